// The scan helper against scanimage: one A4 page at 300 dpi in 8-bit colour from the simulated
// eSCL scanner (an A4 platen, its one resolution 300 dpi) through the AirScan module.
//   ours: `scanning_helper` (ScanningHelperMain.cpp), a program of the scan helper and what it
//         links alone, that opens the scanner with the scan helper, scans the whole platen and
//         keeps the assembled page (the completion pause of the newest platforms, a deliberate
//         wait, is set to 0 there);
//   theirs: `scanimage -d <scanner> --format=pnm --resolution 300 -x 210 -y 297 -o <file>`, the
//         page written to a file on a memory file system (tmpfs, /dev/shm), so that it keeps the
//         whole page as ours does (written to /dev/null it would keep nothing); its time includes
//         the removal of that file, which gives the page back as ours' process end does.
// Each side is one whole process from start to exit (library start, open, scan, end), run in
// turn for 5 rounds after an unmeasured one (which also makes the simulator's page); figures are
// medians. It prints scanimage's time / ours (goal: at least 0.9) with the rounds' lowest and
// highest ratio, and ours' peak memory over one full image: the most resident memory of the
// child during the scan above what it held before, against the page's bytes (goal: at most 1.1),
// each with "goal met" or "goal not met". Each side's processor time is printed beside, median
// and lowest (scanimage's without the removal of its page, which this process does).
// Run inside the isolated network (scripts/bench bench_scanning): the simulator listens on
// loopback in this process. `bench_scanning --serve` only starts the simulator and writes the
// scanner library's configuration, for profiling either side by hand (see --serve below).
#include "tests/sim/escl/EsclSimDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pravon;

namespace {

const QString kEntryName = QStringLiteral("Bench A4");
constexpr int kRounds = 5;

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "bench_scanning: %s\n", message.c_str());
    std::exit(1);
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;
    // Processor time of the whole process, user and system.
    double cpuSeconds = 0;
    QByteArray output;
};

// Runs a program to its end with stdout to a pipe (or /dev/null), timing it and reading its
// peak memory from wait4.
Run runProcess(const std::vector<std::string> &arguments, bool keepOutput) {
    int fds[2];
    if (pipe(fds) != 0)
        fail("pipe");
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (keepOutput) {
            dup2(fds[1], 1);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        }
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> argv;
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    Run run;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, n);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.peakKiB = usage.ru_maxrss;
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("a side failed: " + arguments.front());
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);

    // The simulator with an A4 platen (2480 x 3508 at 300 dpi).
    QTemporaryDir folder;
    const QString source =
        QString::fromUtf8(qgetenv("PRAVON_SOURCE_DIR")) + QStringLiteral("/tests/sim/escl/device");
    QFile capabilities(source + QStringLiteral("/ScannerCapabilities.xml"));
    if (!capabilities.open(QIODevice::ReadOnly))
        fail("no simulator documents (PRAVON_SOURCE_DIR)");
    QByteArray a4 = capabilities.readAll();
    a4.replace("<scan:MaxWidth>2550</scan:MaxWidth>", "<scan:MaxWidth>2480</scan:MaxWidth>");
    QDir().mkpath(folder.filePath(QStringLiteral("device")));
    QFile::copy(source + QStringLiteral("/ScannerStatus.xml"),
                folder.filePath(QStringLiteral("device/ScannerStatus.xml")));
    QFile out(folder.filePath(QStringLiteral("device/ScannerCapabilities.xml")));
    if (!out.open(QIODevice::WriteOnly) || out.write(a4) != a4.size())
        fail("cannot write the capabilities");
    out.close();
    pravon::test::EsclSimDevice::Options options;
    options.documentsFolder = folder.filePath(QStringLiteral("device"));
    pravon::test::EsclSimDevice scanner(options);
    if (!scanner.start())
        fail("the simulator did not start");
    QDir().mkpath(folder.filePath(QStringLiteral("sane")));
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile file(folder.filePath(QStringLiteral("sane/") + name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            fail("cannot write the scanner library's configuration");
    };
    write(QStringLiteral("dll.conf"), "airscan\n");
    write(QStringLiteral("airscan.conf"), "[devices]\n\"" + kEntryName.toUtf8() +
                                              "\" = " + scanner.baseURL().toString().toUtf8() +
                                              ", eSCL\n[options]\ndiscovery = disable\nws-discovery = off\n");
    qputenv("SANE_CONFIG_DIR", folder.filePath(QStringLiteral("sane")).toUtf8());
    const QString scanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    if (scanimage.isEmpty())
        fail("scanimage (sane-utils) is missing");

    // --serve: the simulator and the scanner library's configuration only, for profiling either
    // side by hand; prints the configuration folder and the device name, and serves until its
    // standard input closes.
    if (argc == 2 && qstrcmp(argv[1], "--serve") == 0) {
        std::printf("SANE_CONFIG_DIR=%s\nairscan:e0:%s\n",
                    folder.filePath(QStringLiteral("sane")).toUtf8().constData(),
                    kEntryName.toUtf8().constData());
        std::fflush(stdout);
        char buffer[256];
        while (read(0, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }

    // The server runs on its own thread; the children are waited for on this one.
    const std::vector<std::string> ours = {
        (QCoreApplication::applicationDirPath() + QStringLiteral("/scanning_helper")).toStdString(),
        ("airscan:e0:" + kEntryName).toStdString()};
    // scanimage's page goes to a file in memory, as ours stays in memory.
    const QString memory =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir memoryFolder(memory + QStringLiteral("/bench_scanning-XXXXXX"));
    const QString page = memoryFolder.filePath(QStringLiteral("page.pnm"));
    const std::vector<std::string> theirs = {scanimage.toStdString(),
                                             "-d",
                                             ("airscan:e0:" + kEntryName).toStdString(),
                                             "--format=pnm",
                                             "--resolution",
                                             "300",
                                             "-x",
                                             "210",
                                             "-y",
                                             "297",
                                             "-o",
                                             page.toStdString()};
    // scanimage's time runs until its page is given back (the file removed), as ours' runs until
    // its process has ended and given its page back.
    const auto runTheirs = [&] {
        Run run = runProcess(theirs, false);
        QElapsedTimer removal;
        removal.start();
        if (!QFile::remove(page))
            fail("scanimage wrote no page");
        run.seconds += removal.nsecsElapsed() / 1e9;
        return run;
    };
    runProcess(ours, true);
    runTheirs();
    std::vector<double> ourTimes, theirTimes, ratios, ourPeaks, theirPeaks, memoryRatios, ourCpu, theirCpu;
    qint64 imageBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Run o = runProcess(ours, true);
        const Run t = runTheirs();
        long long scanPeak = 0, bytes = 0;
        if (std::sscanf(o.output.constData(), "%lld %lld", &scanPeak, &bytes) != 2 || bytes <= 0)
            fail("ours printed no figures");
        imageBytes = bytes;
        ourTimes.push_back(o.seconds);
        theirTimes.push_back(t.seconds);
        ratios.push_back(t.seconds / o.seconds);
        ourCpu.push_back(o.cpuSeconds);
        theirCpu.push_back(t.cpuSeconds);
        ourPeaks.push_back(o.peakKiB / 1024.0);
        theirPeaks.push_back(t.peakKiB / 1024.0);
        memoryRatios.push_back(double(scanPeak) / double(bytes));
        std::printf("round %d: ours %.3f s, scanimage %.3f s, ratio %.3f; ours' scan peak %.1f MiB over a "
                    "%.1f MiB page\n",
                    round + 1, o.seconds, t.seconds, t.seconds / o.seconds, scanPeak / 1048576.0,
                    bytes / 1048576.0);
    }
    std::printf("\n%-52s %10s %10s %8s\n", "A4, 300 dpi, colour (median of 5)", "ours", "scanimage", "ratio");
    const double timeRatio = median(ratios);
    const double memoryRatio = median(memoryRatios);
    std::printf("%-52s %8.3f s %8.3f s %8.3f  (scanimage / ours, goal >= 0.9: %s)\n",
                "time, whole process, like work", median(ourTimes), median(theirTimes), timeRatio,
                timeRatio >= 0.9 ? "goal met" : "goal not met");
    // The rounds' spread beside the median: on a busy machine single rounds swing widely.
    const auto [fewest, most] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%-52s %30.3f - %.3f\n", "  the rounds' ratios, lowest - highest", *fewest, *most);
    std::printf("%-52s %8.3f s %8.3f s\n", "processor time, whole process (user + system)", median(ourCpu),
                median(theirCpu));
    std::printf("%-52s %8.3f s %8.3f s\n", "  lowest of the rounds",
                *std::min_element(ourCpu.begin(), ourCpu.end()),
                *std::min_element(theirCpu.begin(), theirCpu.end()));
    std::printf("%-52s %6.1f MiB %6.1f MiB\n", "peak memory of the process (maxrss)", median(ourPeaks),
                median(theirPeaks));
    std::printf("%-52s %8.3f  (goal <= 1.1: %s; page %.1f MiB)\n",
                "ours: scan's peak above its start / page bytes", memoryRatio,
                memoryRatio <= 1.1 ? "goal met" : "goal not met", imageBytes / 1048576.0);
    return 0;
}
