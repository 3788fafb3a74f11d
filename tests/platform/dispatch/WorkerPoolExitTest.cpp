// What the end of the application leaves of the worker threads (a program of its own, since the
// pool ends only with the QCoreApplication): every worker has finished, its thread-exit clean-up
// included, before the application's destructor returns; a job that was still running (longer
// than a moment) has run to its end by then; a job still waiting to start is dropped.
#include "platform/dispatch/OperationQueue.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::atomic<int> threadStatesUsed{0};
std::atomic<int> threadStatesEnded{0};
std::atomic<bool> longJobEnded{false};
std::atomic<bool> queuedJobRan{false};
// Set by the main thread as it leaves the application's scope.
std::atomic<bool> applicationEnding{false};

// Thread-local state of the kind libraries keep per thread; its clean-up takes a while.
struct SlowThreadState {
    bool used = false;
    ~SlowThreadState() {
        if (!used)
            return;
        std::this_thread::sleep_for(300ms);
        ++threadStatesEnded;
    }
};
thread_local SlowThreadState threadState;

void useThreadState() {
    if (!threadState.used) {
        threadState.used = true;
        ++threadStatesUsed;
    }
}

int failures = 0;
void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

} // namespace

int main(int argc, char **argv) {
    std::atomic<bool> longJobStarted{false};
    {
        QCoreApplication app(argc, argv);
        auto queue = pravon::OperationQueue::make(QStringLiteral("exit"));
        queue->setMaxConcurrentOperationCount(2);
        // Ends at once; its worker then waits idle for the next job.
        queue->addOperation([] { useThreadState(); });
        queue->waitUntilAllOperationsAreFinished();
        // Still running when the application ends, longer than a moment.
        queue->addOperation([&] {
            useThreadState();
            longJobStarted = true;
            std::this_thread::sleep_for(3s);
            longJobEnded = true;
        });
        // Waits behind a job on a serial queue: dropped when the application ends. The job ahead of
        // it runs until the application's end has begun and a while longer (the main thread only
        // has to reach the end of the scope meanwhile), so that however slowly this program gets
        // there, the waiting job has not been started when the pool stops.
        auto serial = pravon::OperationQueue::make(QStringLiteral("serial"));
        serial->setMaxConcurrentOperationCount(1);
        serial->addOperation([] {
            while (!applicationEnding)
                std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(3s);
        });
        serial->addOperation([] { queuedJobRan = true; });
        while (!longJobStarted)
            std::this_thread::sleep_for(10ms);
        applicationEnding = true;
    }
    check(longJobEnded, "a running job ran to its end before the application's end returned");
    check(threadStatesUsed > 0 && threadStatesEnded == threadStatesUsed, "the workers' thread-exit clean-up was over when the application's end returned");
    check(!queuedJobRan, "a job waiting to start when the application ended did not run");
    if (failures == 0)
        std::puts("passed");
    return failures == 0 ? 0 : 1;
}
