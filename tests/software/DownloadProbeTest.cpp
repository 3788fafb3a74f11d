// Probes of downloads against real servers in the isolated network: what a failed or cancelled
// transfer does to files it did not make, what is logged and tracked about a source URL that
// carries a login, and a cancel that comes after the transfer ended but before its reports.
#include "platform/foundation/Log.h"
#include "software/downloads/TVKFileDownload.h"
#include "tests/software/DownloadTestPeers.h"
#include "tests/software/DownloadTestSupport.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"
#include "tests/websetup/RecordingUsageTracker.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::HTTPScriptedResponse;
using test::HTTPTestServer;

class RecordingLogger : public ILogger {
public:
    void logWithLevel(unsigned, const QString &message) override {
        QMutexLocker lock(&mutex_);
        lines_.append(message);
    }
    QStringList lines() {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    QMutex mutex_;
    QStringList lines_;
};

class DownloadProbes : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        ASSERT_TRUE(folder_.isValid() && ftpRoot_.isValid());
        file_ = test::payload(300 * 1024, 'q');
        QFile served(ftpRoot_.filePath(QStringLiteral("pkg.deb")));
        ASSERT_TRUE(served.open(QIODevice::WriteOnly));
        served.write(file_);
        served.close();
        ASSERT_TRUE(ftp_.start(ftpRoot_.path())) << ftp_.errorOutput().toStdString();
        http_ = std::make_unique<HTTPTestServer>();
        ASSERT_TRUE(http_->start());
        http_->route("/pkg.deb", HTTPScriptedResponse::ok(file_, "application/octet-stream"));
    }

    void keepUsersFile(const QString &name) {
        QFile existing(folder_.filePath(name));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("the user's own file");
        existing.close();
    }

    QTemporaryDir folder_, ftpRoot_;
    QByteArray file_;
    test::FtpTestServer ftp_;
    std::unique_ptr<HTTPTestServer> http_;
    test::RecordingFileDownloadDelegate delegate_;
};

// A file of the same name that was in the folder before is not the download's to delete.
TEST_F(DownloadProbes, AFailedFTPSourceKeepsTheFileOfTheSameNameThatWasThereBefore) {
    keepUsersFile(QStringLiteral("missing.deb"));
    auto download = TVKFileDownload::make({ftp_.url("/missing.deb")}, QUrl::fromLocalFile(folder_.path()), &delegate_);
    download->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
    EXPECT_FALSE(delegate_.finished);
    EXPECT_EQ(test::filesBelow(folder_.path()).value(QStringLiteral("missing.deb")), QByteArray("the user's own file"))
        << "the failed FTP download deleted a file it never made";
}

// A cancel is a cancel: whatever the transfer had done when it came, no file stays.
TEST_F(DownloadProbes, ACancelAfterTheTransferEndedButBeforeItsReportsLeavesNoFile) {
    auto download = TVKFileDownload::make({http_->url("/pkg.deb")}, QUrl::fromLocalFile(folder_.path()), &delegate_);
    download->start();
    // The main run loop is not spun: the operation's reports wait there while the file lands.
    bool landed = false;
    for (int i = 0; i < 600 && !landed; ++i) {
        const auto files = test::filesBelow(folder_.path());
        landed = files.size() == 1 && files.first() == file_;
        if (!landed)
            QThread::msleep(50);
    }
    ASSERT_TRUE(landed);
    QThread::msleep(500); // the operation's thread leaves its work
    download->cancel();
    download.reset();
    test::spinFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(delegate_.finished);
    EXPECT_TRUE(test::filesBelow(folder_.path()).isEmpty())
        << "a cancelled download left " << test::filesBelow(folder_.path()).keys().join(' ').toStdString();
}

// A login in a source URL is a secret: it is neither logged nor sent in a usage event.
TEST_F(DownloadProbes, ALoginInASourceURLReachesNeitherTheLogNorTheUsageEvent) {
    const auto logger = std::make_shared<RecordingLogger>();
    Log::install(logger);
    test::RecordingUsageTracker usage;
    QUrl failing = http_->url("/missing.deb");
    failing.setUserName(QStringLiteral("agent"));
    failing.setPassword(QStringLiteral("S3cretWord"));
    QUrl working = http_->url("/pkg.deb");
    working.setUserName(QStringLiteral("agent"));
    working.setPassword(QStringLiteral("S3cretWord"));
    auto download = TVKFileDownload::make({failing, working}, QUrl::fromLocalFile(folder_.path()), &delegate_);
    download->setTracking({&usage, [](const QString &) {}});
    download->setTrackDownloadInfo(true);
    download->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
    Log::uninstall();
    EXPECT_TRUE(delegate_.finished);
    for (const QString &line : logger->lines())
        EXPECT_FALSE(line.contains(QLatin1String("S3cretWord"))) << "logged: " << line.toStdString();
    for (const auto &event : usage.events)
        EXPECT_FALSE(event.label.contains(QLatin1String("S3cretWord"))) << "tracked: " << event.label.toStdString();
}

// A 3xx the stream does not follow (no Location) is no more the file than a 404 page is.
TEST_F(DownloadProbes, ARedirectionWithoutTargetIsNotTakenForTheFile) {
    HTTPScriptedResponse moved = HTTPScriptedResponse::status_(302, "<html>moved, somewhere</html>");
    http_->route("/moved.deb", moved);
    auto download = TVKFileDownload::make({http_->url("/moved.deb")}, QUrl::fromLocalFile(folder_.path()), &delegate_);
    download->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
    EXPECT_FALSE(delegate_.finished) << "a 302 page was reported as the downloaded file";
    EXPECT_TRUE(test::filesBelow(folder_.path()).isEmpty());
}

} // namespace
} // namespace pravon
