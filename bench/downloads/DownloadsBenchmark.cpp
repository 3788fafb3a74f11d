// The download tasks against the curl command, run by `scripts/bench bench_downloads` inside the
// isolated network: a 200 MB file over loopback, by the HTTP task and by `curl -o`, and by the
// FTP task and by `curl ftp://`, from the same servers (python3's http.server and the tests' FTP
// server, each a child process), both sides writing the file to the same folder on disk.
// The two sides run in turn for several rounds, the order swapped every round; the figure is the
// median of the rounds' ratios curl ÷ ours (goal: at least 0.95). Both halves of a round meet the
// same load of the machine, which the ratio cancels, and the median leaves out the rounds a burst
// of load disturbed (the best of each side alone may come from different moments). Also printed:
// the growth of our peak resident memory during a transfer, the most of any round (goal: at most
// 16 MB, whatever the size).
#include "software/downloads/TVKFileDownloadTask.h"
#include "software/downloads/TVKFTPFileDownloadTask.h"
#include "software/downloads/TVKHTTPFileDownloadTask.h"
#include "platform/dispatch/RunLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pravon;

namespace {

constexpr qint64 FileSize = 200LL * 1024 * 1024;
constexpr int Rounds = 9;

// Kilobytes of /proc/self/status's field (VmRSS, VmHWM).
qint64 statusKilobytes(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak anew at the current resident size.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

class Waiter : public TVKFileDownloadTaskDelegate {
public:
    void fileDownloadTaskDidReceiveResponse(TVKFileDownloadTask &, const TVKURLResponse &) override {}
    void fileDownloadTaskDidReceiveDataOfLength(TVKFileDownloadTask &, quint64 total) override { received = total; }
    void fileDownloadTaskDidCreateDestination(TVKFileDownloadTask &, const QUrl &) override {}
    void fileDownloadTaskDidFinish(TVKFileDownloadTask &, const QUrl &url) override {
        location = url;
        done = true;
    }
    void fileDownloadTaskDidFail(TVKFileDownloadTask &, const std::optional<Error> &e) override {
        std::fprintf(stderr, "download failed: %s\n", e ? qPrintable(e->toString()) : "unknown");
        done = true;
    }
    bool done = false;
    quint64 received = 0;
    QUrl location;
};

QByteArray lastOutput;

struct Measure {
    double seconds = -1;
    qint64 peakGrowthKB = -1;
};

Measure ours(const QUrl &url, const QString &folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    Waiter waiter;
    std::unique_ptr<TVKFileDownloadTask> task =
        TVKFileDownloadTask::fileDownloadTaskWithSourceURL(url, QUrl::fromLocalFile(folder), &waiter);
    const qint64 before = statusKilobytes("VmRSS:");
    resetPeakMemory();
    QElapsedTimer t;
    t.start();
    task->start();
    while (!waiter.done)
        RunLoop::current()->runOnce();
    Measure m;
    m.seconds = t.nsecsElapsed() / 1e9;
    m.peakGrowthKB = statusKilobytes("VmHWM:") - before;
    if (qint64(QFileInfo(waiter.location.toLocalFile()).size()) != FileSize) {
        std::fprintf(stderr, "ours: the file arrived with %lld bytes\n",
                     qint64(QFileInfo(waiter.location.toLocalFile()).size()));
        m.seconds = -1;
    }
    task.reset();
    QDir(folder).removeRecursively();
    return m;
}

double curl(const QUrl &url, const QString &folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("curl.bin"));
    QProcess p;
    QElapsedTimer t;
    t.start();
    // The request fields the HTTP task sends (a reload past any cache), so that both ask alike.
    QStringList arguments{"-s", "--noproxy", "*", "-o", file, url.toString()};
    if (url.scheme() == QLatin1String("http"))
        arguments << "-H" << "Cache-Control: no-cache" << "-H" << "Pragma: no-cache";
    p.start(QStringLiteral("curl"), arguments);
    if (!p.waitForFinished(600000) || p.exitCode() != 0 || QFileInfo(file).size() != FileSize) {
        std::fprintf(stderr, "curl failed for %s\n", qPrintable(url.toString()));
        return -1;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    QDir(folder).removeRecursively();
    return seconds;
}

// Waits until the process has written `text` to its standard output.
bool waitForOutput(QProcess &process, const QByteArray &text) {
    QByteArray output;
    QElapsedTimer t;
    t.start();
    while (!output.contains(text) && t.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        output += process.readAllStandardOutput();
    }
    lastOutput = output;
    return output.contains(text);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1")) {
        std::fprintf(stderr, "run inside tests/peers/isolated-net (scripts/bench does)\n");
        return 2;
    }
    QTemporaryDir work;
    const QString served = work.filePath(QStringLiteral("served"));
    QDir().mkpath(served);
    {
        QFile f(QDir(served).filePath(QStringLiteral("package.bin")));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + 7);
        for (qint64 n = 0; n < FileSize; n += block.size())
            f.write(block);
    }
    const quint16 httpPort = 18746;
    QProcess http, ftp;
    http.start(QStringLiteral("/usr/bin/python3"),
               {"-u", "-m", "http.server", QString::number(httpPort), "--bind", "127.0.0.1", "--directory", served});
    ftp.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PRAVON_FTP_SERVER_SCRIPT), "--root", served});
    if (!waitForOutput(ftp, "\n")) {
        std::fprintf(stderr, "the FTP server did not start\n");
        return 1;
    }
    const quint16 ftpPort = quint16(lastOutput.mid(6).trimmed().toUInt());
    if (!waitForOutput(http, "Serving HTTP")) {
        std::fprintf(stderr, "the HTTP server did not start\n");
        return 1;
    }
    const QUrl httpURL(QStringLiteral("http://127.0.0.1:%1/package.bin").arg(httpPort));
    const QUrl ftpURL(QStringLiteral("ftp://127.0.0.1:%1/package.bin").arg(ftpPort));
    const QString folder = work.filePath(QStringLiteral("downloads"));

    struct Side {
        std::vector<double> ours, curl, ratio;
        qint64 growthKB = 0;
    } sides[2];
    const QUrl urls[2] = {httpURL, ftpURL};
    bool ok = true;
    for (int round = 0; round < Rounds && ok; ++round) {
        for (int k = 0; k < 2 && ok; ++k) {
            Measure m;
            double c = -1;
            if (round % 2 == 0) {
                m = ours(urls[k], folder);
                c = curl(urls[k], folder);
            } else {
                c = curl(urls[k], folder);
                m = ours(urls[k], folder);
            }
            ok = m.seconds > 0 && c > 0;
            sides[k].ours.push_back(m.seconds);
            sides[k].curl.push_back(c);
            sides[k].ratio.push_back(c / m.seconds);
            sides[k].growthKB = std::max(sides[k].growthKB, m.peakGrowthKB);
        }
    }
    http.terminate();
    ftp.terminate();
    http.waitForFinished(10000);
    ftp.waitForFinished(10000);
    if (!ok)
        return 1;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const char *names[2] = {"HTTP", "FTP"};
    std::printf("200 MB over loopback, %d rounds in turn (ours: the download task; peer: curl -o), medians:\n", Rounds);
    for (int k = 0; k < 2; ++k) {
        const Side &side = sides[k];
        const double ratio = median(side.ratio);
        std::printf("  %-4s ours %.3f s (%.0f MB/s), curl %.3f s; curl / ours per round %.2f to %.2f, median %.2f "
                    "(goal >= 0.95: %s); peak resident growth %.1f MB (goal <= 16: %s)\n",
                    names[k], median(side.ours), FileSize / 1048576.0 / median(side.ours), median(side.curl),
                    *std::min_element(side.ratio.begin(), side.ratio.end()),
                    *std::max_element(side.ratio.begin(), side.ratio.end()), ratio,
                    ratio >= 0.95 ? "met" : "NOT met", side.growthKB / 1024.0,
                    side.growthKB <= 16 * 1024 ? "met" : "NOT met");
    }
    return 0;
}
