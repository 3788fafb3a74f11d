// The stall meter both ways, each on a thread with an event loop of its own: a slot that blocks
// (asleep, on a lock another thread holds, in a socket read) or computes is a stall of at least
// its block, also while every core is kept busy by spinning threads; a loop that only waits for a CPU behind
// spinning threads (pinned to one core with them, at the lowest priority) is not a stall, though
// its turns come far apart in wall time.
#include "tests/support/MainLoopStallMeter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pravon::test {
namespace {

using namespace std::chrono_literals;

// The bound the tests hold the main loop to.
constexpr std::chrono::milliseconds MaximumStall{250};
constexpr std::chrono::milliseconds Stall{400};
// How long a slot's wait lasts: the stall it must show, and room for the time the slot may have
// waited for a CPU between starting its peer and blocking (taken off, rightly).
constexpr std::chrono::milliseconds Block = Stall + 50ms;

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

void pinCallingThread(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0); // 0: the calling thread
}

// Threads that spin until destroyed: `perCpu` on each given core, each pinned there.
class Spinners {
public:
    Spinners(const std::vector<int>& cpus, int perCpu) {
        for (const int cpu : cpus) {
            for (int i = 0; i < perCpu; ++i) {
                threads_.emplace_back([this, cpu] {
                    pinCallingThread(cpu);
                    started_.fetch_add(1);
                    while (!stop_.load(std::memory_order_relaxed)) {
                    }
                });
            }
        }
        while (started_.load() < int(threads_.size())) {
            std::this_thread::yield();
        }
    }
    ~Spinners() {
        stop_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> started_{0};
    std::vector<std::thread> threads_;
};

// Runs on the CPU until the calling thread has used `cpuTime` of its own processor time.
void computeFor(std::chrono::nanoseconds cpuTime) {
    timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        if ((now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec) >= cpuTime.count()) {
            return;
        }
    }
}

struct Measured {
    std::chrono::milliseconds stall{};
    std::chrono::milliseconds longestWallGap{};
};

// Runs an event loop on a thread of its own with a meter on it: `prepare` first on that thread,
// then `slot` from a timer once the loop turns, and the loop on for `after` once the slot ends;
// `eachTurn`, when given, runs at every turn of the loop meanwhile.
// Beside the meter, the loop's longest gap in plain wall time is noted, to show what the meter
// took off.
Measured measureOnOwnLoop(const std::function<void()>& prepare, const std::function<void()>& slot,
                          std::chrono::milliseconds after, const std::function<void()>& eachTurn = {}) {
    Measured measured;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        prepare();
        QEventLoop loop;
        MainLoopStallMeter meter;
        QElapsedTimer wall;
        wall.start();
        QTimer wallTicks;
        wallTicks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&wallTicks, &QTimer::timeout, [&] {
            measured.longestWallGap = std::max(measured.longestWallGap, std::chrono::milliseconds(wall.restart()));
        });
        wallTicks.start(MainLoopStallMeter::Tick);
        QTimer turns;
        if (eachTurn) {
            QObject::connect(&turns, &QTimer::timeout, eachTurn);
            turns.start(0);
        }
        QTimer::singleShot(50ms, [&] {
            if (slot) {
                slot();
            }
            QTimer::singleShot(after, &loop, &QEventLoop::quit);
        });
        loop.exec();
        measured.stall = meter.longestStall();
    }));
    thread->start();
    thread->wait();
    return measured;
}

TEST(MainLoopStallMeter, ABlockInASlotIsAStallHoweverBusyTheMachine) {
    struct Case {
        const char* name;
        std::function<void()> block;
    };
    const std::vector<Case> cases{
        {"asleep", [] { std::this_thread::sleep_for(Block); }},
        {"on a lock another thread holds",
         [] {
             std::mutex lock;
             std::atomic<bool> held{false};
             std::thread holder([&] {
                 const std::lock_guard guard(lock);
                 held = true;
                 std::this_thread::sleep_for(Block);
             });
             while (!held) {
                 std::this_thread::yield();
             }
             { const std::lock_guard waited(lock); }
             holder.join();
         }},
        {"in a socket read",
         [] {
             int ends[2];
             ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
             std::thread writer([&] {
                 std::this_thread::sleep_for(Block);
                 const char byte = 'x';
                 EXPECT_EQ(::write(ends[1], &byte, 1), 1);
             });
             char byte = 0;
             EXPECT_EQ(::read(ends[0], &byte, 1), 1);
             writer.join();
             ::close(ends[0]);
             ::close(ends[1]);
         }},
        // Its own processor time is the loop's too: a meter that took it off would miss a slot
        // that computes where it should hand the work to a worker.
        {"computing", [] { computeFor(Block); }},
    };
    const std::vector<int> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    for (const bool busy : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (busy ? ", every core busy" : ", quiet"));
            std::unique_ptr<Spinners> spinners;
            if (busy) {
                spinners = std::make_unique<Spinners>(cpus, 2);
            }
            const Measured measured = measureOnOwnLoop([] {}, c.block, 50ms);
            EXPECT_GE(measured.stall, Stall);
        }
    }
}

TEST(MainLoopStallMeter, WaitingForACpuAloneIsNoStall) {
    const std::vector<int> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    const int cpu = cpus.front();
    // The measured loop shares one core with four spinning threads, at the lowest priority: the
    // scheduler lets it run a few milliseconds in seconds, so its turns come far apart, though it
    // never waits for anything but the CPU. Each turn it also computes for a millisecond of its
    // own CPU time, as a busy loop would.
    Spinners spinners({cpu}, 4);
    const auto prepare = [cpu] {
        pinCallingThread(cpu);
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19), 0);
    };
    const auto computeForAMillisecond = [] { computeFor(1ms); };
    const Measured measured = measureOnOwnLoop(prepare, {}, 3s, computeForAMillisecond);
    // The wall-time gaps show the contention was real; the meter's are the loop's own.
    EXPECT_GT(measured.longestWallGap, MaximumStall) << "the spinning threads did not hold the loop back";
    EXPECT_LT(measured.stall, MaximumStall);
}

} // namespace
} // namespace pravon::test
