// 100,000 small output pieces from one process to another: through Pakrun's output channel
// (scheduled in the background, as Pakrun relays the package tool's output) into Pravon's output
// reader (as Pravon reads it, on its event loop), against the same pieces written to a plain
// pipe and read by the parent. Both sides check that every piece arrives, in order. Run with:
// scripts/bench bench_installer. Prints both times and the ratio (channel / pipe; the goal is at
// most 2).
#include "installer-tool/TVKPakrunOutputChannel.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerOutputReader.h"
#include "software/installer/TVKInstallerOutputReaderDelegate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace pravon {
namespace {

// Piece numbers are padded to six digits, so up to 1,000,000 pieces keep one length; at 13 bytes
// each, this count makes 1,300,000 bytes.
constexpr int kPieces = 100000;

// The number in the text makes a lost, repeated or swapped piece show up when the whole output is
// compared: piece(42) is "piece 000042" and a newline.
QByteArray piece(int i) {
    return QByteArray("piece ") + QByteArray::number(i).rightJustified(6, '0') + '\n';
}

QByteArray allPieces() {
    QByteArray all;
    for (int i = 0; i < kPieces; ++i)
        all += piece(i);
    return all;
}

int channelChild(const QString &path) {
    const TVKPakrunOutputChannelRef channel = TVKPakrunOutputChannel::channelWithPortName(path);
    if (!channel)
        return 1;
    for (int i = 0; i < kPieces; ++i)
        channel->scheduleOutputData(piece(i));
    // The pieces were only scheduled, while the markers below are written directly, so the queue
    // is synchronized first to keep a marker from overtaking pieces.
    channel->synchronize();
    (void)channel->writeOutput(TVKInstallerChannel::EndOfStreamMarker);
    (void)channel->writeError(TVKInstallerChannel::EndOfStreamMarker);
    return 0;
}

int pipeChild() {
    for (int i = 0; i < kPieces; ++i) {
        const QByteArray p = piece(i);
        // One unbuffered system call per piece, so the pipe side also pays for 100,000 small
        // writes. A short write counts as failure, since the rest of the piece would be missing.
        if (::write(1, p.constData(), size_t(p.size())) != p.size())
            return 1;
    }
    return 0;
}

// `done` ends the wait in channelSeconds on either outcome; `ok` is set only by a normal finish,
// so a reported error gives -1 there.
class Collector : public TVKInstallerOutputReaderDelegate {
public:
    bool done = false;
    bool ok = false;
    void installerOutputReaderIsReadyForData(TVKInstallerOutputReader &, TVKIPCSocketRef) override {}
    void installerOutputReaderDidFinish(TVKInstallerOutputReader &) override { done = ok = true; }
    void installerOutputReaderDidReportError(TVKInstallerOutputReader &, const Error &) override {
        done = true;
    }
};

// Returns the seconds from starting the child to the reader's finish, or -1 on failure. The reader
// is registered and opened before the child starts, because the child looks the channel up by this
// path.
double channelSeconds(const QByteArray &expected) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench"));
    std::unique_ptr<TVKInstallerOutputReader> reader =
        TVKInstallerOutputReader::outputReaderRegisteredWithName(path);
    if (!reader)
        return -1;
    Collector collector;
    QProcess child;
    // The child speaks only through the channel.
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    reader->setDelegate(&collector);
    // The process id is read when the check runs, not here: the child has not started yet and its
    // id would still be 0.
    reader->setPeerCheck(
        [&child](const TVKIPCPeerIdentity &peer) { return peer.pid == pid_t(child.processId()); });
    reader->open();
    QElapsedTimer t;
    t.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--channel-child"), path});
    while (!collector.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Taken before waiting for the child's exit, so neither that nor the comparison below is
    // counted.
    const double s = double(t.nsecsElapsed()) / 1e9;
    child.waitForFinished();
    return collector.ok && reader->outputData().toUtf8() == expected ? s : -1;
}

double pipeSeconds(const QByteArray &expected) {
    QProcess child;
    QElapsedTimer t;
    t.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pipe-child")});
    QByteArray received;
    // A failed wait alone doesn't end the loop; the child must also have stopped. Its exit is
    // therefore part of the pipe's time.
    while (child.waitForReadyRead(-1) || child.state() != QProcess::NotRunning)
        received += child.readAllStandardOutput();
    // Picks up what was still buffered when the loop ended.
    received += child.readAllStandardOutput();
    const double s = double(t.nsecsElapsed()) / 1e9;
    return received == expected ? s : -1;
}

} // namespace
} // namespace pravon

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The benchmark starts its own executable again as the writing child; these arguments select
    // that role.
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--channel-child"))
        return pravon::channelChild(arguments.at(2));
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("--pipe-child"))
        return pravon::pipeChild();

    const QByteArray expected = pravon::allPieces();
    double channel = 1e9, pipe = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double c = pravon::channelSeconds(expected);
        const double p = pravon::pipeSeconds(expected);
        // Checked before the minimum is taken, as -1 would otherwise win as the best time.
        if (c < 0 || p < 0) {
            std::fprintf(stderr, "pieces lost or out of order (channel %.3f s, pipe %.3f s)\n", c, p);
            return 1;
        }
        channel = std::min(channel, c);
        pipe = std::min(pipe, p);
    }
    // Each side's best may come from a different round: 0.30 s against 0.20 s gives 1.50, within
    // the goal. A missed goal is only printed; the exit code stays 0.
    const double ratio = channel / pipe;
    std::printf("%d output pieces, best of 3: installer channel %.3f s, pipe %.3f s, ratio channel/pipe %.2f "
                "(goal: at most 2): %s, order kept\n",
                pravon::kPieces, channel, pipe, ratio, ratio <= 2 ? "goal met" : "goal not met");
    return 0;
}
