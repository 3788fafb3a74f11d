// Discovery of 200 devices, end to end, inside the isolated network: each device is published
// as an IPP service and an LPD service of the same name and UUID, one avahi entry group per
// device from one client of this program (one avahi-publish process per service would need 400
// system-bus connections, above the bus's limit for one user). Measured:
//   ours: a network printers manager from startBrowsing() until it has reported all 200
//         printers, and the main thread's CPU time over that span divided by the reports;
//   peer: `avahi-browse -rpt _ipp._tcp` from its start until it has printed a resolved line for
//         all 200 devices, and its CPU time (user + system) divided by the 200 devices.
// And the peak memory (VmHWM, the most resident memory) of each side's process: ours runs as a
// child process of this program (`bench_discovery --ours`) that does nothing but the discovery
// above and reports its own; avahi-browse's is read while it runs. Printed as peer ÷ ours (above
// 1: ours is faster, or smaller). A Qt program holds more before it discovers anything than
// avahi-browse at its peak, so the memory goal is on what discovery adds to our process: the
// child resets its peak (/proc/self/clear_refs) just before it starts browsing, and the growth of
// its peak above what it held then must be at most twice avahi-browse's whole peak.
//
// Nothing listens on the published ports, so every IPP query is refused at once; our side still
// resolves both services of every device (one at a time per device) and makes that query, while
// avahi-browse resolves the IPP service only. Our CPU time is the main thread's alone (the
// browsing operation's thread is not counted); avahi-browse's is its whole process. The two run
// in turn for several rounds after one unmeasured round of each, so both find the daemon's cache
// filled; each figure is the median over the rounds.
//
// Runs only inside tests/peers/isolated-net (scripts/bench does that); starts avahi-daemon with
// tests/peers/peer and withdraws its devices by freeing its avahi client at the end.
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/images/TVKImageLoader.h"
#include "discovery/network/TVKNetworkPrintersManager.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"

#include <QCoreApplication>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <optional>
#include <vector>

extern char **environ;

using namespace pravon;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int DeviceCount = 200;
constexpr int FirstPort = 19000; // nothing listens on FirstPort .. FirstPort + 2 * DeviceCount
constexpr auto PublishTimeout = std::chrono::seconds(60);
constexpr auto DiscoveryTimeout = std::chrono::seconds(120);
constexpr auto RecordRepeatHold = std::chrono::milliseconds(1500); // above the one-second hold
constexpr int Rounds = 7; // counted rounds of each side, after one that is not

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "bench_discovery: %s\n", message.c_str());
    std::exit(1);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double threadCPUSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A field of a running process's status ("VmHWM: %ld kB", the peak resident set size, or
// "VmRSS: %ld kB", the resident set size now), in KiB; 0 when it cannot be read.
// (The rusage of a child started by a large process counts that process's pages too: they are
// the child's until it runs its program.)
long statusKiB(const std::string &pid, const char *format) {
    FILE *status = std::fopen(("/proc/" + pid + "/status").c_str(), "r");
    if (!status)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, format, &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

long peakRSSKiB(const std::string &pid) {
    return statusKiB(pid, "VmHWM: %ld kB");
}

// Sets this process's peak resident set size back to what it holds now; false when the kernel
// does not allow it.
bool resetOwnPeakRSS() {
    FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

// Starts argv[0] from PATH; its output goes to `outFd` (-1: /dev/null), its input is /dev/null,
// its error output to ours when `keepErrors`, else to /dev/null.
pid_t spawn(const std::vector<std::string> &args, int outFd = -1, bool keepErrors = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!keepErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        fail("cannot start " + args[0]);
    return pid;
}

std::string deviceName(int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "QZ Bench %03d", i);
    return buf;
}

std::string deviceUUID(int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "6D4FF0CE-7156-11F5-9D3B-%012d", 500000 + i);
    return buf;
}

// Publishes the devices from one avahi client on a threaded poll of its own; each device is one
// entry group with both services. Freeing the client withdraws them.
class Publisher {
public:
    Publisher() {
        poll_ = avahi_threaded_poll_new();
        if (!poll_)
            fail("avahi_threaded_poll_new");
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, nullptr, nullptr, &error);
        if (!client_)
            fail(std::string("avahi client: ") + avahi_strerror(error));
        avahi_threaded_poll_lock(poll_);
        for (int i = 0; i < DeviceCount; ++i) {
            AvahiEntryGroup *group = avahi_entry_group_new(client_, &Publisher::groupChanged, this);
            if (!group)
                fail(std::string("entry group: ") + avahi_strerror(avahi_client_errno(client_)));
            const std::string name = deviceName(i);
            const std::string uuid = "UUID=" + deviceUUID(i);
            int rc = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                   name.c_str(), "_ipp._tcp", nullptr, nullptr,
                                                   static_cast<uint16_t>(FirstPort + 2 * i), "ty=QZ Model 400",
                                                   "product=(QZ Model 400)", "rp=ipp/print", uuid.c_str(),
                                                   "usb_MFG=QZ", "usb_MDL=Model 400", nullptr);
            if (rc == 0)
                rc = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                   name.c_str(), "_printer._tcp", nullptr, nullptr,
                                                   static_cast<uint16_t>(FirstPort + 2 * i + 1), "ty=QZ Model 400",
                                                   "rp=queue1", uuid.c_str(), nullptr);
            if (rc == 0)
                rc = avahi_entry_group_commit(group);
            if (rc != 0)
                fail("publishing " + name + ": " + avahi_strerror(rc));
        }
        avahi_threaded_poll_unlock(poll_);
        if (avahi_threaded_poll_start(poll_) != 0)
            fail("avahi_threaded_poll_start");
    }
    ~Publisher() {
        avahi_threaded_poll_stop(poll_);
        avahi_client_free(client_);
        avahi_threaded_poll_free(poll_);
    }
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;

    int established() const { return established_; }
    int failed() const { return failed_; }

private:
    static void groupChanged(AvahiEntryGroup *, AvahiEntryGroupState state, void *context) {
        auto *self = static_cast<Publisher *>(context);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
            ++self->established_;
        else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
            ++self->failed_;
    }

    AvahiThreadedPoll *poll_ = nullptr;
    AvahiClient *client_ = nullptr;
    std::atomic<int> established_ = 0;
    std::atomic<int> failed_ = 0;
};

// Runs `avahi-browse` with `options` on `type`, reading its parseable lines until `done` says
// so or the time-out passes; returns the process's CPU seconds (it is ended by its pid when it
// has not ended by itself within a few seconds of `done`).
struct BrowseRun {
    Clock::duration elapsed{};
    double cpuSeconds = 0;
    long maxRSSKiB = 0;
    bool complete = false;
};

BrowseRun runBrowse(const std::string &options, const std::string &type, char kind, int wanted,
                    Clock::duration timeout) {
    int fds[2];
    if (pipe(fds) != 0)
        fail("pipe");
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn({"avahi-browse", options, type}, fds[1]);
    close(fds[1]);
    QSet<QByteArray> names;
    QByteArray pending;
    BrowseRun run;
    bool eof = false;
    Clock::time_point deadline = start + timeout;
    while (!eof && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (poll(&p, 1, std::max(left, 1)) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            eof = true;
            break;
        }
        pending.append(buf, n);
        run.maxRSSKiB = std::max(run.maxRSSKiB, peakRSSKiB(std::to_string(pid)));
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            // "=;lo;IPv4;QZ\032Bench\032001;_ipp._tcp;local;host;addr;port;txt"
            const QList<QByteArray> fields = line.split(';');
            if (fields.size() >= 5 && fields[0].size() == 1 && fields[0][0] == kind &&
                fields[3].startsWith("QZ\\032Bench"))
                names.insert(fields[3]);
        }
        if (!run.complete && names.size() >= wanted) {
            run.complete = true;
            run.elapsed = Clock::now() - start;
            deadline = std::min(deadline, Clock::now() + std::chrono::seconds(5));
        }
    }
    close(fds[0]);
    if (!eof)
        kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!run.complete)
        run.elapsed = Clock::now() - start;
    return run;
}

class Counter : public ITVKNetworkPrintersManagerDelegate {
public:
    void networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &,
                                             const std::shared_ptr<TVKNetworkPrinter> &printer) override {
        if (printer->humanReadableName().startsWith(QLatin1String("QZ Bench ")))
            names.insert(printer->identifier());
        if (names.size() == DeviceCount && !done) {
            done = Clock::now();
            cpuAtDone = threadCPUSeconds();
        }
        ++reports;
    }
    QSet<QString> names;
    int reports = 0;
    std::optional<Clock::time_point> done;
    double cpuAtDone = 0;
};

// Ours, in the child process: browses until all devices are reported and prints
// "<seconds> <main-thread CPU seconds per report> <reports> <peak RSS KiB> <KiB discovery added
// to the peak> <KiB of files> <KiB of anonymous memory> (resident once all are reported, above
// the start)" on its output.
int runOurs() {
    TVKBonjourServices::registerClasses();
    TVKImageLoader::Configuration configuration;
    configuration.deviceDataServerURL = QUrl("http://127.0.0.1:9/");
    configuration.networkTimeout = 2;
    const auto loader = TVKImageLoader::make(configuration);
    Counter counter;
    Clock::duration ourTime{};
    double ourCPUPerReport = 0;
    int ourReports = 0;
    long heldBeforeKiB = 0, anonBeforeKiB = 0, fileBeforeKiB = 0, anonGrowthKiB = 0, fileGrowthKiB = 0;
    {
        auto manager = TVKNetworkPrintersManager::make();
        manager->setImageLoader(loader);
        manager->setDelegate(&counter);
        if (!resetOwnPeakRSS())
            fail("cannot reset the peak resident memory (/proc/self/clear_refs)");
        heldBeforeKiB = statusKiB("self", "VmRSS: %ld kB");
        anonBeforeKiB = statusKiB("self", "RssAnon: %ld kB");
        fileBeforeKiB = statusKiB("self", "RssFile: %ld kB");
        const double cpuStart = threadCPUSeconds();
        const Clock::time_point start = Clock::now();
        manager->startBrowsing({});
        while (!counter.done && Clock::now() - start < DiscoveryTimeout)
            RunLoop::current()->runOnce(RunLoop::Clock::now() + std::chrono::milliseconds(50));
        ourReports = counter.reports;
        // What is resident once every device is reported: mapped files (the libraries discovery
        // loads) and anonymous memory (heaps, stacks), each above what it was before.
        anonGrowthKiB = statusKiB("self", "RssAnon: %ld kB") - anonBeforeKiB;
        fileGrowthKiB = statusKiB("self", "RssFile: %ld kB") - fileBeforeKiB;
        if (counter.done) {
            ourTime = *counter.done - start;
            ourCPUPerReport = (counter.cpuAtDone - cpuStart) / std::max(ourReports, 1);
        }
        manager->stopBrowsing();
        manager->setDelegate(nullptr);
        for (const auto &p : manager->discoveredPrintersData())
            p->cancelLoadPrinterImage();
        loader->operationQueue()->waitUntilAllOperationsAreFinished();
    }
    if (!counter.done) {
        fail("ours reported " + std::to_string(counter.names.size()) + " of " + std::to_string(DeviceCount) +
             " printers within the time-out");
    }
    const long peak = peakRSSKiB("self");
    std::printf("%.6f %.9f %d %ld %ld %ld %ld\n", seconds(ourTime), ourCPUPerReport, ourReports, peak,
                std::max(0L, peak - heldBeforeKiB), fileGrowthKiB, anonGrowthKiB);
    std::fflush(stdout);
    return 0;
}

struct OursRun {
    double seconds = 0;
    double cpuPerReport = 0;
    int reports = 0;
    long maxRSSKiB = 0;
    long addedKiB = 0;
    long fileKiB = 0;
    long anonKiB = 0;
};

// Runs ours as `bench_discovery --ours` and reads its figures and its peak memory.
OursRun runOursInChild() {
    int fds[2];
    if (pipe(fds) != 0)
        fail("pipe");
    const pid_t pid = spawn({"/proc/self/exe", "--ours"}, fds[1], true);
    close(fds[1]);
    std::string output;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    OursRun run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%lf %lf %d %ld %ld %ld %ld", &run.seconds, &run.cpuPerReport, &run.reports,
                    &run.maxRSSKiB, &run.addedKiB, &run.fileKiB, &run.anonKiB) != 7)
        fail("our discovery did not finish");
    return run;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        fail("run me inside tests/peers/isolated-net (scripts/bench bench_discovery)");
    if (argc > 1 && std::string(argv[1]) == "--ours")
        return runOurs();
    const QString source = qEnvironmentVariable("PRAVON_SOURCE_DIR");
    if (source.isEmpty())
        fail("PRAVON_SOURCE_DIR is not set");
    if (QProcess::execute(source + "/tests/peers/peer", {"start", "avahi"}) != 0)
        fail("avahi-daemon did not start");

    // Publish every device, then wait until every group is established and avahi-browse lists
    // every device of both types.
    const Clock::time_point publishStart = Clock::now();
    auto publisher = std::make_unique<Publisher>();
    while (publisher->established() + publisher->failed() < DeviceCount && Clock::now() - publishStart < PublishTimeout)
        usleep(100000);
    if (publisher->established() < DeviceCount)
        fail("published " + std::to_string(publisher->established()) + " of " + std::to_string(DeviceCount) +
             " devices (" + std::to_string(publisher->failed()) + " failed)");
    for (const char *type : {"_ipp._tcp", "_printer._tcp"})
        if (!runBrowse("-pt", type, '+', DeviceCount, std::chrono::seconds(20)).complete)
            fail(std::string("avahi-browse does not list every device as ") + type);
    std::printf("published %d devices (IPP + LPD) in %.2f s\n", DeviceCount, seconds(Clock::now() - publishStart));
    // Rounds in turn, ours then the peer, each after the hold below: the daemon's answers vary from
    // one moment to the next on a busy machine, so each figure is the median over the rounds and
    // the time ratio is the median of the rounds' ratios. The first round of each side is not
    // counted (the daemon's cache fills in it).
    // The listing just made had the daemon multicast the devices' records, and a responder sends a
    // record again only a second after it last did: a resolve started at once would wait out that
    // second for some devices. Each run starts once it has passed.
    std::vector<OursRun> oursRuns;
    std::vector<BrowseRun> peerRuns;
    std::vector<double> timeRatios;
    for (int round = 0; round <= Rounds; ++round) {
        std::this_thread::sleep_for(RecordRepeatHold);
        const OursRun ours = runOursInChild();
        std::this_thread::sleep_for(RecordRepeatHold);
        // The peer: resolve every IPP service.
        const BrowseRun peer = runBrowse("-rpt", "_ipp._tcp", '=', DeviceCount, DiscoveryTimeout);
        if (!peer.complete)
            fail("avahi-browse -rpt did not resolve every device");
        if (round == 0)
            continue;
        oursRuns.push_back(ours);
        peerRuns.push_back(peer);
        timeRatios.push_back(seconds(peer.elapsed) / ours.seconds);
    }
    publisher.reset();

    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto oursMedian = [&](double OursRun::*field) {
        std::vector<double> v;
        for (const OursRun &r : oursRuns)
            v.push_back(r.*field);
        return median(v);
    };
    std::vector<double> peerSeconds, peerCPU, peerRSS, ourRSS, ourAdded, ourFile, ourAnon;
    for (const BrowseRun &r : peerRuns) {
        peerSeconds.push_back(seconds(r.elapsed));
        peerCPU.push_back(r.cpuSeconds / DeviceCount);
        peerRSS.push_back(static_cast<double>(r.maxRSSKiB));
    }
    for (const OursRun &r : oursRuns) {
        ourRSS.push_back(static_cast<double>(r.maxRSSKiB));
        ourAdded.push_back(static_cast<double>(r.addedKiB));
        ourFile.push_back(static_cast<double>(r.fileKiB));
        ourAnon.push_back(static_cast<double>(r.anonKiB));
    }
    const double ourSeconds = oursMedian(&OursRun::seconds);
    const double ourCPUPerReport = oursMedian(&OursRun::cpuPerReport);
    const double peerCPUPerReport = median(peerCPU);
    const double ourPeak = median(ourRSS), peerPeak = median(peerRSS), added = median(ourAdded);

    std::printf("medians of %d rounds in turn\n", Rounds);
    std::printf("%-44s %12s %12s %8s\n", "measure", "ours", "avahi-browse", "ratio");
    std::printf("%-44s %10.3f s %10.3f s %8.3f\n", "time until all 200 devices are reported", ourSeconds,
                median(peerSeconds), median(timeRatios));
    std::printf("%-44s %9.1f us %9.1f us %8.3f\n", "main-thread CPU time per report", ourCPUPerReport * 1e6,
                peerCPUPerReport * 1e6, peerCPUPerReport / ourCPUPerReport);
    std::printf("%-44s %8.1f MiB %8.1f MiB %8.3f\n", "peak memory (most resident, VmHWM)", ourPeak / 1024,
                peerPeak / 1024, peerPeak / ourPeak);
    std::printf("%-44s %8.1f MiB %8.1f MiB %8.3f\n", "memory discovery adds / avahi-browse's peak", added / 1024,
                peerPeak / 1024, added / peerPeak);
    std::printf("  of which resident once all are reported: files (the libraries it loads) %.1f MiB, anonymous "
                "%.1f MiB\n",
                median(ourFile) / 1024, median(ourAnon) / 1024);
    std::printf("goal: what discovery adds to our process at most 2x avahi-browse's whole peak: %.2f, %s\n",
                added / peerPeak, added <= 2 * peerPeak ? "goal met" : "goal not met");
    std::string rounds;
    for (double r : timeRatios) {
        if (!rounds.empty())
            rounds += ' ';
        rounds += QString::number(r, 'f', 2).toStdString();
    }
    std::printf("(ratio: avahi-browse / ours, above 1: ours is faster; the time ratio is the median of the "
                "rounds' ratios: %s; ours made %d reports, resolving both services of each device with a "
                "refused IPP query; avahi-browse CPU is its whole process)\n",
                rounds.c_str(), oursRuns.back().reports);
    return 0;
}
