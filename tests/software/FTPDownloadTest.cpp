// FTP downloads against the FTP server in the isolated network: a transfer broken while the
// computer sleeps is tried again after it wakes (logind's PrepareForSleep from the mocked logind
// on the private system bus), with the retries after a wake spaced as set; a failure without
// sleep goes up at once; a cancel or a wake that never comes ends the wait; a full disk fails
// with code 10. (The interface vanishing under a transfer is FTPInterfaceLossTest.cpp's: it makes
// links, so it runs in a network namespace of its own.)
#include "platform/power/LogindSleepWakeSource.h"
#include "platform/power/SimulatedSleepWakeSource.h"
#include "software/downloads/TVKFTPFileDownloadTask.h"
#include "tests/software/DownloadTestPeers.h"
#include "tests/software/DownloadTestSupport.h"
#include "tests/software/FTPDownloadFixture.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/RunLoopWait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::FTPDownloads;

// A transfer of the served file at this rate lasts over a minute: far longer than the steps a
// case takes between its first bytes and the server's end, however slowly the test runs.
constexpr int SlowReadLimit = 16 * 1024;
// How long a case waits for the transfer's first bytes: the server's and the task's start-up on a
// loaded machine (every core busy) takes well over the default wait; a task that never receives
// fails all the same.
constexpr auto FirstBytesLimit = 120s;

// PrepareForSleep on the mocked logind, as logind sends it around a sleep.
bool emitPrepareForSleep(bool start) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        LogindSleepWakeSource::Service, LogindSleepWakeSource::Path,
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    call << LogindSleepWakeSource::Interface << LogindSleepWakeSource::Signal << QStringLiteral("b")
         << QVariantList{QVariant::fromValue(QDBusVariant(start))};
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 30000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

TEST_F(FTPDownloads, ATransferBrokenDuringSleepIsTriedAgainAfterTheWake) {
    test::FtpTestServer server;
    ASSERT_TRUE(server.start(root_.path(), QStringLiteral("127.0.0.1"), 0, SlowReadLimit));
    const quint16 port = server.port();
    TVKFTPDownloadOperation::Timing timing;
    timing.retryPause = 200ms;
    auto task = makeTask(server.url(QStringLiteral("/pkg.deb")), timing);
    task->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.received > 0; }, FirstBytesLimit));

    // The computer goes to sleep; the server goes with the network.
    ASSERT_TRUE(emitPrepareForSleep(true));
    ASSERT_TRUE(test::pollUntil(
        [&] { return log_->count(7, QStringLiteral("Got SystemWillSleep notification")) == 1; }));
    server.stop();
    ASSERT_TRUE(test::pollUntil(
        [&] { return log_->count(7, QStringLiteral("FTPDownload - system is in sleep")) == 1; }));
    EXPECT_FALSE(delegate_.ended) << "a failure during sleep went up";

    // The network is back (at full speed) and the computer wakes.
    ASSERT_TRUE(server.start(root_.path(), QStringLiteral("127.0.0.1"), port));
    ASSERT_TRUE(emitPrepareForSleep(false));
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended; }, 120s));
    ASSERT_FALSE(delegate_.failed) << (delegate_.error ? delegate_.error->toString().toStdString() : "");
    EXPECT_EQ(log_->count(7, QStringLiteral("FTPDownload - retrying: 1")), 1);
    EXPECT_EQ(log_->count(7, QStringLiteral("FTPDownload - started")), 2);
    // The retry wrote the file again from its first byte, into the same file.
    EXPECT_EQ(delegate_.responses, (QList<qint64>{file_.size(), file_.size()}));
    ASSERT_EQ(delegate_.destinations.size(), 2);
    EXPECT_EQ(delegate_.destinations[0], delegate_.destinations[1]);
    EXPECT_EQ(delegate_.location, delegate_.destinations[0]);
    const auto files = test::filesBelow(folder_.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first(), file_);
}

TEST_F(FTPDownloads, AfterAWakeFourAttemptsAreMadeThePauseApartThenTheFailureGoesUp) {
    test::FtpTestServer server;
    ASSERT_TRUE(server.start(root_.path(), QStringLiteral("127.0.0.1"), 0, SlowReadLimit));
    TVKFTPDownloadOperation::Timing timing;
    timing.retryPause = 500ms;
    auto task = makeTask(server.url(QStringLiteral("/pkg.deb")), timing);
    task->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.received > 0; }, FirstBytesLimit));
    ASSERT_TRUE(emitPrepareForSleep(true));
    ASSERT_TRUE(test::pollUntil(
        [&] { return log_->count(7, QStringLiteral("Got SystemWillSleep notification")) == 1; }));
    server.stop(); // and it stays away
    ASSERT_TRUE(test::pollUntil(
        [&] { return log_->count(7, QStringLiteral("FTPDownload - system is in sleep")) == 1; }));

    QElapsedTimer sinceWake;
    sinceWake.start();
    ASSERT_TRUE(emitPrepareForSleep(false));
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended; }, 120s));
    EXPECT_TRUE(delegate_.failed);
    // One attempt before the sleep, four after the wake, three pauses between those four.
    EXPECT_EQ(log_->count(7, QStringLiteral("FTPDownload - started")), 5);
    EXPECT_EQ(log_->count(7, QStringLiteral("retrying is requested, sleep between retries")), 3);
    EXPECT_GE(sinceWake.elapsed(), 3 * 500 - 50);
    ASSERT_TRUE(delegate_.error.has_value());
    EXPECT_EQ(delegate_.error->code, 9);
    EXPECT_TRUE(delegate_.error->underlyingError().has_value()) << "a read error carries the stream's error";
    EXPECT_TRUE(test::filesBelow(folder_.path()).isEmpty());
}

TEST_F(FTPDownloads, AFailureWithoutSleepGoesUpAtOnce) {
    test::FtpTestServer server;
    ASSERT_TRUE(server.start(root_.path(), QStringLiteral("127.0.0.1"), 0, SlowReadLimit));
    auto task = makeTask(server.url(QStringLiteral("/pkg.deb")), {});
    task->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.received > 0; }, FirstBytesLimit));
    server.stop();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended; }));
    EXPECT_TRUE(delegate_.failed);
    EXPECT_EQ(log_->count(7, QStringLiteral("FTPDownload - started")), 1);
    ASSERT_TRUE(delegate_.error.has_value());
    EXPECT_EQ(delegate_.error->code, 9);
    EXPECT_TRUE(test::filesBelow(folder_.path()).isEmpty()) << "the partial file was kept";
}

TEST_F(FTPDownloads, ASleepWithoutWakeOrACancelEndsTheWaitForTheWake) {
    // The wake never comes: after the wait limit the failure goes up. A cancel during the wait
    // (limit left at its hours) ends the transfer at once, with no report.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "never woken");
        delegate_ = {};
        test::ScopedProgramLogger log;
        test::FtpTestServer server;
        ASSERT_TRUE(server.start(root_.path(), QStringLiteral("127.0.0.1"), 0, SlowReadLimit));
        const auto power = std::make_shared<SimulatedSleepWakeSource>();
        TVKFTPDownloadOperation::Timing timing;
        if (!cancel)
            timing.wakeWaitLimit = 1s;
        auto task = makeTask(server.url(QStringLiteral("/pkg.deb")), timing);
        task->downloadManager().setSleepWakeSource(power);
        task->start();
        ASSERT_TRUE(test::spinUntil([&] { return delegate_.received > 0; }, FirstBytesLimit));
        ASSERT_EQ(power->registrationCount(), 1);
        power->post(SleepWakeMessage::WillSleep);
        ASSERT_TRUE(test::pollUntil(
            [&] { return log->count(7, QStringLiteral("Got SystemWillSleep notification")) == 1; }));
        server.stop();
        ASSERT_TRUE(test::pollUntil(
            [&] { return log->count(7, QStringLiteral("FTPDownload - system is in sleep")) == 1; }));
        const QString partial = delegate_.destinations.value(0).toLocalFile();
        if (cancel) {
            task->cancel();
            EXPECT_EQ(power->registrationCount(), 0) << "the operation is still waiting";
            test::spinFor(200ms);
            EXPECT_FALSE(delegate_.ended) << "a report came after the cancel";
        } else {
            ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended; }, 120s));
            EXPECT_TRUE(delegate_.failed);
            EXPECT_EQ(log->count(7, QStringLiteral("FTPDownload - retrying: 0")), 1);
            EXPECT_EQ(log->count(7, QStringLiteral("FTPDownload - started")), 1);
        }
        EXPECT_FALSE(QFileInfo::exists(partial)) << "the partial file was kept";
        task.reset();
    }
}

TEST_F(FTPDownloads, AFullDiskFailsWithCode10AndLeavesNoPartialFile) {
    // A file system of 256 KiB of its own (the test runs in a mount namespace of its own) for a
    // file of 1 MiB.
    QTemporaryDir small;
    ASSERT_TRUE(small.isValid());
    if (QProcess::execute(QStringLiteral("mount"),
                          {"-t", "tmpfs", "-o", "size=256k", "tmpfs", small.path()}) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {small.path()}); });
    test::FtpTestServer server;
    ASSERT_TRUE(server.start(root_.path()));
    TVKFTPFileDownloadTask task(server.url(QStringLiteral("/pkg.deb")), QUrl::fromLocalFile(small.path()),
                                &delegate_);
    task.start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended; }));
    ASSERT_TRUE(delegate_.failed);
    ASSERT_TRUE(delegate_.error.has_value());
    EXPECT_EQ(delegate_.error->code, 10);
    ASSERT_TRUE(delegate_.error->underlyingError().has_value());
    EXPECT_EQ(delegate_.error->underlyingError()->code, ENOSPC);
    EXPECT_TRUE(test::filesBelow(small.path()).isEmpty()) << "the partial file was kept";
}

} // namespace
} // namespace pravon
