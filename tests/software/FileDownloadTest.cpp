// Downloads with fallback sources against real servers in the isolated network: an HTTPS server
// whose certificate comes from the tests' own authority, a plain HTTP server and an FTP server.
// The sources are tried in order; an error page never becomes the file; the usage event names
// every failed scheme; a cancelled or failed transfer leaves no partial file.
#include "platform/dispatch/RunLoop.h"
#include "software/downloads/TVKFTPFileDownloadTask.h"
#include "software/downloads/TVKFileDownload.h"
#include "tests/software/DownloadTestPeers.h"
#include "tests/software/DownloadTestSupport.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"
#include "tests/websetup/RecordingUsageTracker.h"

#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::HTTPScriptedResponse;
using test::HTTPTestServer;

const QByteArray ErrorPage = "<html><body>404 NOT FOUND page of the server</body></html>";

class FileDownloads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        authorityFolder_ = new QTemporaryDir;
        authority_ = new test::TestCertificateAuthority;
        ASSERT_TRUE(authority_->make(authorityFolder_->path(), {QStringLiteral("127.0.0.1")}));
    }
    static void TearDownTestSuite() {
        delete authority_;
        delete authorityFolder_;
    }

    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        ASSERT_TRUE(folder_.isValid() && ftpRoot_.isValid());
        file_ = test::payload(300 * 1024, 'p');
        QFile served(ftpRoot_.filePath(QStringLiteral("pkg.deb")));
        ASSERT_TRUE(served.open(QIODevice::WriteOnly));
        served.write(file_);
        served.close();

        HTTPTestServer::Options tls;
        tls.tls = true;
        tls.certificateFile = authority_->certificateFile;
        tls.keyFile = authority_->keyFile;
        https_ = std::make_unique<HTTPTestServer>(tls);
        ASSERT_TRUE(https_->start()) << https_->errorString().toStdString();
        HTTPTestServer::Options selfSigned;
        selfSigned.tls = true;
        untrusted_ = std::make_unique<HTTPTestServer>(selfSigned);
        ASSERT_TRUE(untrusted_->start()) << untrusted_->errorString().toStdString();
        http_ = std::make_unique<HTTPTestServer>();
        ASSERT_TRUE(http_->start());
        ASSERT_TRUE(ftp_.start(ftpRoot_.path())) << ftp_.errorOutput().toStdString();

        const auto routes = [this](HTTPTestServer &server) {
            server.route("/pkg.deb", HTTPScriptedResponse::ok(file_, "application/octet-stream"));
            server.route("/missing.deb", HTTPScriptedResponse::status_(404, ErrorPage));
            server.route("/broken.deb", HTTPScriptedResponse::status_(500, ErrorPage));
            server.route("/to-ftp.deb",
                         HTTPScriptedResponse::redirect(302, ftp_.url("/pkg.deb").toEncoded()));
            server.route("/to-file.deb", HTTPScriptedResponse::redirect(301, "file:///etc/hostname"));
            // The file in three pieces with 900 ms before each of the later two: at least 1.8 s.
            HTTPScriptedResponse trickled = HTTPScriptedResponse::ok(file_, "application/octet-stream");
            trickled.splitAt = {100 * 1024, 200 * 1024};
            trickled.pauseMs = 900;
            server.route("/trickled.deb", trickled);
            // A 404 that comes only after 2.5 s.
            HTTPScriptedResponse lateError = HTTPScriptedResponse::status_(404, ErrorPage);
            lateError.delayMs = 2500;
            server.route("/late-missing.deb", lateError);
        };
        routes(*https_);
        routes(*untrusted_);
        routes(*http_);
    }

    std::unique_ptr<TVKFileDownload> makeDownload(const QList<QUrl> &sources) {
        auto download = TVKFileDownload::make(sources, QUrl::fromLocalFile(folder_.path()), &delegate_);
        download->setTaskFactory(test::trustingTaskFactory(authority_->authorityFile));
        download->setTracking({&usage_, [this](const QString &event) { networkReports_.append(event); }});
        download->setTrackDownloadInfo(true);
        return download;
    }

    // A source that fails, and whether it is an FTP transfer that stalls (the server stops once
    // the first bytes are in).
    struct SourceCase {
        const char *name;
        QUrl source;
        bool stall;
    };
    // An FTP server of the test's own over the same files, slow enough (16 KiB/s) to be stopped
    // while it sends.
    bool startStallingFtp(test::FtpTestServer &ftp) const {
        return ftp.start(ftpRoot_.path(), QStringLiteral("127.0.0.1"), 0, 16 * 1024);
    }

    // Runs the loop until `ended`. With `ftp`, that server stops once `started` (the first bytes
    // are in) and goes on again after the end: an FTP transfer that stalls.
    static void spinToEnd(const std::function<bool()> &started, const std::function<bool()> &ended,
                          test::FtpTestServer *ftp = nullptr) {
        if (ftp) {
            ASSERT_TRUE(test::spinUntil([&] { return started() || ended(); }));
            ASSERT_TRUE(ftp->pause());
        }
        ASSERT_TRUE(test::spinUntil(ended, std::chrono::seconds(120)));
        if (ftp) {
            ASSERT_TRUE(ftp->resume());
        }
    }

    // The first source failed (code 9), the plain HTTP source delivered, and `folder` holds the
    // whole file and nothing else.
    void expectTheFirstSourceFailedAndPlainHTTPDelivered(const QString &folder) const {
        EXPECT_EQ(delegate_.failures.front().index, 0);
        ASSERT_TRUE(delegate_.failures.front().error);
        EXPECT_EQ(delegate_.failures.front().error->code, 9);
        ASSERT_TRUE(delegate_.finished);
        EXPECT_EQ(delegate_.finishedSource, http_->url("/pkg.deb"));
        const auto files = test::filesBelow(folder);
        ASSERT_EQ(files.size(), 1) << files.keys().join(' ').toStdString();
        EXPECT_TRUE(files.first() == file_) << "the file is not the whole file";
    }

    // The trusting factory, with FTP tasks that give up after 2 s without a byte.
    TVKFileDownload::TaskFactory quickFtpTaskFactory() const {
        const auto trusting = test::trustingTaskFactory(authority_->authorityFile);
        return [trusting](const QUrl &url, const QUrl &into,
                          TVKFileDownloadTaskDelegate *delegate) -> std::unique_ptr<TVKFileDownloadTask> {
            if (url.scheme() != QLatin1String("ftp"))
                return trusting(url, into, delegate);
            auto task = std::make_unique<TVKFTPFileDownloadTask>(url, into, delegate);
            TVKFTPDownloadOperation::Timing timing;
            timing.inactivityTimeout = std::chrono::seconds(2);
            task->downloadManager().setTiming(timing);
            return task;
        };
    }

    static inline QTemporaryDir *authorityFolder_ = nullptr;
    static inline test::TestCertificateAuthority *authority_ = nullptr;
    QTemporaryDir folder_, ftpRoot_;
    QByteArray file_;
    std::unique_ptr<HTTPTestServer> https_, untrusted_, http_;
    test::FtpTestServer ftp_;
    test::RecordingFileDownloadDelegate delegate_;
    test::RecordingUsageTracker usage_;
    QStringList networkReports_;
};

TEST_F(FileDownloads, SourcesAreTriedInOrderUntilOneDeliversTheFile) {
    struct Case {
        const char *name;
        std::function<QList<QUrl>()> sources;
        int deliveredBy;              // index of the delivering source; -1: none
        QList<int> failedIndexes;
        QString labelErrors;          // what follows the URL in the usage event's label
        int leastSeconds = 0;         // the last source's server holds the transfer this long at least
    };
    const Case cases[] = {
        {"HTTPS trusted through the authority",
         [&] { return QList<QUrl>{https_->url("/pkg.deb"), http_->url("/pkg.deb"), ftp_.url("/pkg.deb")}; }, 0, {}, {}},
        {"HTTPS with a certificate of no trusted authority fails, HTTP delivers",
         [&] { return QList<QUrl>{untrusted_->url("/pkg.deb"), http_->url("/pkg.deb")}; }, 1, {0},
         QStringLiteral(" Err:HTTPS(-1202 NSURLED)")},
        {"HTTPS answers 404, HTTP delivers",
         [&] { return QList<QUrl>{https_->url("/missing.deb"), http_->url("/pkg.deb")}; }, 1, {0},
         QStringLiteral(" Err:HTTPS(-1011 NSURLED)")},
        {"HTTP answers 404, FTP delivers",
         [&] { return QList<QUrl>{http_->url("/missing.deb"), ftp_.url("/pkg.deb")}; }, 1, {0},
         QStringLiteral(" Err:HTTP(-1011 NSURLED)")},
        {"HTTP redirects to ftp://: refused with a code of its own, the next source delivers",
         [&] {
             return QList<QUrl>{http_->url("/to-ftp.deb"), ftp_.url("/pkg.deb")};
         },
         1,
         {0},
         QStringLiteral(" Err:HTTP(-1002 NSURLED)")},
        {"HTTPS redirects to file://: refused with a code of its own",
         [&] {
             return QList<QUrl>{https_->url("/to-file.deb"), http_->url("/pkg.deb")};
         },
         1,
         {0},
         QStringLiteral(" Err:HTTPS(-1002 NSURLED)")},
        {"a scheme without task fails at once, the next source delivers",
         [&] { return QList<QUrl>{QUrl(QStringLiteral("gopher://127.0.0.1/pkg.deb")), http_->url("/pkg.deb")}; }, 1, {0},
         QStringLiteral(" Err:GOPHER(262 NSCocoaED)")},
        {"the third source delivers after two failures",
         [&] { return QList<QUrl>{https_->url("/broken.deb"), http_->url("/missing.deb"), ftp_.url("/pkg.deb")}; }, 2,
         {0, 1}, QStringLiteral(" Err:HTTPS(-1011 NSURLED)HTTP(-1011 NSURLED)")},
        {"every source fails",
         [&] { return QList<QUrl>{https_->url("/broken.deb"), http_->url("/missing.deb"), ftp_.url("/missing.deb")}; },
         -1, {0, 1, 2}, QStringLiteral(" Err:HTTPS(-1011 NSURLED)HTTP(-1011 NSURLED)FTP(78 pravon.net.curl)")},
        {"a body trickled over at least 1.8 s: the value is at least one whole second",
         [&] { return QList<QUrl>{http_->url("/trickled.deb")}; }, 0, {}, {}, 1},
        {"HTTPS delivers slowly after a slow failure of HTTP: the value is of the last source only",
         [&] { return QList<QUrl>{http_->url("/late-missing.deb"), https_->url("/trickled.deb")}; }, 1, {0},
         QStringLiteral(" Err:HTTP(-1011 NSURLED)"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = {};
        usage_.events.clear();
        networkReports_.clear();
        for (const QString &name : QDir(folder_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot))
            QFile::remove(folder_.filePath(name));
        const QList<QUrl> sources = c.sources();
        auto download = makeDownload(sources);
        const auto began = std::chrono::steady_clock::now();
        download->start();
        ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
        const auto ended = std::chrono::steady_clock::now();
        // The last source started once the failure of the one before it was heard.
        const int lastTried = c.deliveredBy >= 0 ? c.deliveredBy : int(sources.size()) - 1;
        auto lastBegan = began;
        for (const auto &f : delegate_.failures)
            if (f.index == lastTried - 1)
                lastBegan = f.at;
        const auto wholeSecondsUpTo = [&](std::chrono::steady_clock::time_point from) {
            return qint64(std::chrono::ceil<std::chrono::seconds>(ended - from).count());
        };
        // Nothing more comes once it has ended.
        test::spinFor(std::chrono::milliseconds(200));

        QList<int> failed;
        for (const auto &f : delegate_.failures) {
            failed.append(f.index);
            ASSERT_TRUE(f.error.has_value());
            EXPECT_EQ(f.error->domain, QStringLiteral("com.qz.software_installation"));
            EXPECT_EQ(f.error->code, 9);
        }
        EXPECT_EQ(failed, c.failedIndexes);
        EXPECT_TRUE(download->isFinished());
        ASSERT_EQ(usage_.events.size(), 1u);
        const auto &event = usage_.events.front();
        EXPECT_EQ(event.category, QStringLiteral("SoftwareDownload"));
        if (c.deliveredBy >= 0) {
            ASSERT_TRUE(delegate_.finished);
            EXPECT_EQ(delegate_.finishedSource, sources[c.deliveredBy]);
            EXPECT_EQ(event.action, QStringLiteral("SoftwareDownloadCompleted"));
            EXPECT_EQ(event.label, sources[c.deliveredBy].toString(QUrl::FullyEncoded) + c.labelErrors);
            EXPECT_TRUE(networkReports_.isEmpty());
            // The folder holds the file and nothing else: no error page, no partial file.
            const auto files = test::filesBelow(folder_.path());
            ASSERT_EQ(files.size(), 1) << files.keys().join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(files.first(), file_);
            EXPECT_EQ(delegate_.finishedLocation, QUrl::fromLocalFile(folder_.filePath(files.firstKey())));
        } else {
            EXPECT_FALSE(delegate_.finished);
            EXPECT_EQ(event.action, QStringLiteral("SoftwareDownloadFailed"));
            EXPECT_EQ(event.label, sources.last().toString(QUrl::FullyEncoded) + c.labelErrors);
            EXPECT_EQ(networkReports_, QStringList{QStringLiteral("SoftwareDownloadFailed")});
            EXPECT_TRUE(test::filesBelow(folder_.path()).isEmpty()) << "an error page or partial file was kept";
        }
        // The event's value is the last source's time in whole seconds: at least what its server
        // held the transfer back, never more than the test saw that source take (not milliseconds,
        // not the time of the sources that failed before it).
        EXPECT_GE(event.value, c.leastSeconds);
        EXPECT_LE(event.value, wholeSecondsUpTo(lastBegan));
    }
}

TEST_F(FileDownloads, FilesWithoutAnnouncedLengthOrWithoutBytesArriveWhole) {
    HTTPScriptedResponse chunked = HTTPScriptedResponse::ok(file_, "application/octet-stream");
    chunked.framing = HTTPScriptedResponse::Framing::Chunked;
    chunked.chunkSizes = {4096};
    http_->route("/chunked.deb", chunked);
    http_->route("/empty.deb", HTTPScriptedResponse::ok({}, "application/octet-stream"));
    QFile empty(ftpRoot_.filePath(QStringLiteral("empty.deb")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    struct Case {
        const char *name;
        QUrl source;
        QByteArray contents;
        quint64 expected; // the download's expected byte count
    };
    const Case cases[] = {
        {"HTTP chunked: no length", http_->url("/chunked.deb"), file_, 0},
        {"HTTP empty body", http_->url("/empty.deb"), {}, 0},
        {"FTP empty file", ftp_.url("/empty.deb"), {}, 0},
        {"FTP file: its size", ftp_.url("/pkg.deb"), file_, quint64(file_.size())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        delegate_ = {};
        auto download = TVKFileDownload::make({c.source}, QUrl::fromLocalFile(folder.path()), &delegate_);
        download->start();
        ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
        ASSERT_TRUE(delegate_.finished);
        EXPECT_EQ(delegate_.expected, QList<quint64>{c.expected});
        const auto files = test::filesBelow(folder.path());
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files.first(), c.contents);
        EXPECT_EQ(delegate_.finishedLocation, QUrl::fromLocalFile(folder.filePath(files.firstKey())));
    }
}

// A file many times larger than what the read stream holds at a time arrives byte for byte, and
// the progress reported adds up to its size before the download finishes.
TEST_F(FileDownloads, ALargeFileArrivesWholeWithItsProgressAddingUpToItsSize) {
    const QByteArray large = test::payload(12 * 1024 * 1024 + 4321, 'L');
    http_->route("/large.deb", HTTPScriptedResponse::ok(large, "application/octet-stream"));
    https_->route("/large.deb", HTTPScriptedResponse::ok(large, "application/octet-stream"));
    HTTPScriptedResponse chunked = HTTPScriptedResponse::ok(large, "application/octet-stream");
    chunked.framing = HTTPScriptedResponse::Framing::Chunked;
    chunked.chunkSizes = {70000};
    http_->route("/large-chunked.deb", chunked);
    QFile served(ftpRoot_.filePath(QStringLiteral("large.deb")));
    ASSERT_TRUE(served.open(QIODevice::WriteOnly));
    ASSERT_EQ(served.write(large), large.size());
    served.close();

    struct Case {
        const char *name;
        QUrl source;
    };
    const Case cases[] = {
        {"HTTP with its length", http_->url("/large.deb")},
        {"HTTPS", https_->url("/large.deb")},
        {"HTTP chunked", http_->url("/large-chunked.deb")},
        {"FTP", ftp_.url("/large.deb")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        delegate_ = {};
        auto download = TVKFileDownload::make({c.source}, QUrl::fromLocalFile(folder.path()), &delegate_);
        download->setTaskFactory(test::trustingTaskFactory(authority_->authorityFile));
        download->start();
        ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }, std::chrono::seconds(120)));
        ASSERT_TRUE(delegate_.finished);
        EXPECT_EQ(delegate_.lastLength, quint64(large.size())) << "the progress reported before the end";
        const auto files = test::filesBelow(folder.path());
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files.first().size(), large.size());
        EXPECT_TRUE(files.first() == large) << "the file differs from what was served";
    }
}

// A source's task that fails as it starts and, given up, reports its failure once more (as a
// task whose transfer ends a moment after its failure was reported may): the download has gone
// on to the next source, which the late report must not fail.
class TwiceFailingTask : public TVKFileDownloadTask {
public:
    TwiceFailingTask(QUrl url, TVKFileDownloadTaskDelegate *delegate) : url_(std::move(url)), delegate_(delegate) {}
    void start() override {
        // Queued before the download gives the task up, so it comes while the task still lives.
        RunLoop::current()->perform([this] { fail(); });
        fail();
    }
    void cancel() override {}
    QUrl URL() const override { return url_; }
    bool isCompletedSuccessfully() const override { return false; }

private:
    void fail() {
        delegate_->fileDownloadTaskDidFail(
            *this, Error::make(ErrorDomain, DownloadFailedError, QStringLiteral("the source failed")));
    }
    QUrl url_;
    TVKFileDownloadTaskDelegate *delegate_;
};

TEST_F(FileDownloads, ALateReportOfAFailedSourceDoesNotFailTheNext) {
    QTemporaryDir folder;
    const QUrl failing(QStringLiteral("http://127.0.0.1:9/twice.deb"));
    auto download = TVKFileDownload::make({failing, http_->url("/pkg.deb")}, QUrl::fromLocalFile(folder.path()),
                                          &delegate_);
    const auto trusting = test::trustingTaskFactory(authority_->authorityFile);
    download->setTaskFactory([&](const QUrl &url, const QUrl &into, TVKFileDownloadTaskDelegate *delegate)
                                 -> std::unique_ptr<TVKFileDownloadTask> {
        if (url == failing)
            return std::make_unique<TwiceFailingTask>(url, delegate);
        return trusting(url, into, delegate);
    });
    download->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }, std::chrono::seconds(120)));
    ASSERT_EQ(delegate_.failures.size(), 1u);
    EXPECT_EQ(delegate_.failures.front().index, 0);
    ASSERT_TRUE(delegate_.finished) << "the next source's download was failed by the first source's late report";
    EXPECT_EQ(delegate_.finishedSource, http_->url("/pkg.deb"));
    const auto files = test::filesBelow(folder.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first() == file_);
}

// A source that does not deliver the whole file fails and the next one (plain HTTP) is tried:
// a body cut short where the stream cannot tell (no length announced, the connection closed)
// against the size the listing gives; an answer of partial or of no content that nobody asked
// for; an FTP transfer that stalls (no byte for the inactivity time-out). Nothing of the failed
// source stays on disk.
TEST_F(FileDownloads, ASourceThatDoesNotDeliverTheWholeFileFailsOverToTheNext) {
    HTTPScriptedResponse cutShort =
        HTTPScriptedResponse::ok(file_.left(file_.size() / 3), "application/octet-stream");
    cutShort.framing = HTTPScriptedResponse::Framing::Close;
    http_->route("/short.deb", cutShort);
    HTTPScriptedResponse partial = HTTPScriptedResponse::ok(file_.left(1000), "application/octet-stream");
    partial.status = 206;
    partial.headers.append({"Content-Range", "bytes 0-999/" + QByteArray::number(file_.size())});
    http_->route("/partial.deb", partial);
    HTTPScriptedResponse noContent = HTTPScriptedResponse::status_(204);
    http_->route("/nothing.deb", noContent);
    test::FtpTestServer stallingFtp;
    ASSERT_TRUE(startStallingFtp(stallingFtp));
    const SourceCase cases[] = {
        {"HTTP body without a length, shorter than listed", http_->url("/short.deb"), false},
        {"HTTP 206 that was never asked for", http_->url("/partial.deb"), false},
        {"HTTP 204", http_->url("/nothing.deb"), false},
        {"FTP transfer that stalls", stallingFtp.url("/pkg.deb"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = {};
        QTemporaryDir folder;
        auto download = TVKFileDownload::make({c.source, http_->url("/pkg.deb")},
                                              QUrl::fromLocalFile(folder.path()), &delegate_);
        download->setTaskFactory(quickFtpTaskFactory());
        download->setExpectedSize(quint64(file_.size()));
        download->start();
        ASSERT_NO_FATAL_FAILURE(spinToEnd([&] { return delegate_.lastLength > 0; },
                                          [&] { return delegate_.ended(); },
                                          c.stall ? &stallingFtp : nullptr));
        ASSERT_EQ(delegate_.failures.size(), 1u) << [&] {
            std::string heard;
            for (const auto &f : delegate_.failures)
                heard += "\nsource " + std::to_string(f.index) + ": " +
                         (f.error ? f.error->toString().toStdString() : std::string("no error"));
            return heard;
        }();
        ASSERT_NO_FATAL_FAILURE(expectTheFirstSourceFailedAndPlainHTTPDelivered(folder.path()));
    }
}

// A source's file counts only at the size known for it: the listed size, else the length the
// source announced itself. Without a listed size (the listing could not measure it) a body cut
// short within its own announced length fails as well; a file longer than listed is not the
// listed file. The next source (plain HTTP, the whole file) delivers; the user's delegate hears
// of the one failure and the folder holds the whole file only.
TEST_F(FileDownloads, AFileOfAnotherSizeThanKnownFailsOverToTheNext) {
    HTTPScriptedResponse cutWithinLength = HTTPScriptedResponse::ok(file_, "application/octet-stream");
    cutWithinLength.dropAfterBytes = int(cutWithinLength.serialize().size() - 2 * file_.size() / 3);
    http_->route("/cut-within-length.deb", cutWithinLength);
    const QByteArray longer = file_ + QByteArray(4096, 'x');
    http_->route("/longer.deb", HTTPScriptedResponse::ok(longer, "application/octet-stream"));
    HTTPScriptedResponse longerWithoutLength = HTTPScriptedResponse::ok(longer, "application/octet-stream");
    longerWithoutLength.framing = HTTPScriptedResponse::Framing::Close;
    http_->route("/longer-without-length.deb", longerWithoutLength);
    QFile longerOnFtp(ftpRoot_.filePath(QStringLiteral("longer.deb")));
    ASSERT_TRUE(longerOnFtp.open(QIODevice::WriteOnly));
    longerOnFtp.write(longer);
    longerOnFtp.close();

    struct Case {
        const char *name;
        QUrl source;
        quint64 listedSize; // 0: the listing did not measure it
    };
    const Case cases[] = {
        {"no listed size, HTTP body cut to a third of its own length", http_->url("/cut-within-length.deb"), 0},
        {"listed size, HTTP body longer than listed, with its own length", http_->url("/longer.deb"),
         quint64(file_.size())},
        {"listed size, HTTP body longer than listed, without a length", http_->url("/longer-without-length.deb"),
         quint64(file_.size())},
        {"listed size, FTP file longer than listed", ftp_.url("/longer.deb"), quint64(file_.size())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = {};
        QTemporaryDir folder;
        auto download = TVKFileDownload::make({c.source, http_->url("/pkg.deb")}, QUrl::fromLocalFile(folder.path()),
                                              &delegate_);
        download->setExpectedSize(c.listedSize);
        download->start();
        ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }, std::chrono::seconds(120)));
        ASSERT_EQ(delegate_.failures.size(), 1u);
        ASSERT_NO_FATAL_FAILURE(expectTheFirstSourceFailedAndPlainHTTPDelivered(folder.path()));
    }
}

// A source that announces another length than the listed size is not waited for: it fails at its
// answer, before its body (here the body would then stall for ten minutes), and the user's
// delegate never hears of its answer. A source that announces no length is cut off as soon as it
// has sent more than the listed size (its body too goes on and then stalls). Either failure says
// it is about the size; the next source (plain HTTP) delivers the whole file.
TEST_F(FileDownloads, ASourceAnnouncingAnotherLengthOrSendingMoreThanListedIsCutOff) {
    const auto stalling = [](const QByteArray &body, int stallAt, HTTPScriptedResponse::Framing framing) {
        HTTPScriptedResponse response = HTTPScriptedResponse::ok(body, "application/octet-stream");
        response.framing = framing;
        response.splitAt = {stallAt};
        response.pauseMs = 600000;
        return response;
    };
    const QByteArray longer = file_ + test::payload(256 * 1024, 'l');
    http_->route("/announces-more.deb", stalling(longer, 1000, HTTPScriptedResponse::Framing::ContentLength));
    http_->route("/announces-less.deb",
                 stalling(file_.left(file_.size() / 3), 1000, HTTPScriptedResponse::Framing::ContentLength));
    http_->route("/sends-more.deb",
                 stalling(longer, int(file_.size()) + 64 * 1024, HTTPScriptedResponse::Framing::Close));
    struct Case {
        const char *name;
        QString path;
        bool answerHeard; // the delegate hears of the failing source's answer
    };
    const Case cases[] = {
        {"a length beyond the listed size announced", QStringLiteral("/announces-more.deb"), false},
        {"a length short of the listed size announced", QStringLiteral("/announces-less.deb"), false},
        {"no length announced, more than the listed size sent", QStringLiteral("/sends-more.deb"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = {};
        QTemporaryDir folder;
        const QUrl failing = http_->url(c.path);
        auto download = TVKFileDownload::make({failing, http_->url("/pkg.deb")}, QUrl::fromLocalFile(folder.path()),
                                              &delegate_);
        download->setExpectedSize(quint64(file_.size()));
        download->start();
        ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }, std::chrono::seconds(120)));
        ASSERT_EQ(delegate_.failures.size(), 1u);
        ASSERT_TRUE(delegate_.failures.front().error);
        EXPECT_TRUE(TVKFileDownload::isSizeMismatch(*delegate_.failures.front().error))
            << delegate_.failures.front().error->toString().toStdString();
        EXPECT_EQ(delegate_.responses.contains(failing), c.answerHeard);
        ASSERT_NO_FATAL_FAILURE(expectTheFirstSourceFailedAndPlainHTTPDelivered(folder.path()));
    }
}

// The caller's check of a delivered file: a file it refuses fails its source like a failed
// transfer (the file goes, the next source is tried, the usage event names the refusal), and the
// verdict may come later. A cancel while a file waits for its verdict deletes the file, and the
// verdict given after it changes nothing.
TEST_F(FileDownloads, AFileTheCheckRefusesFailsItsSourceAndTheNextIsTried) {
    std::vector<std::pair<QUrl, TVKFileDownload::FileCheckVerdict>> asked;
    const auto checkLater = [&](const QUrl &location, const QUrl &, TVKFileDownload::FileCheckVerdict verdict) {
        asked.emplace_back(location, std::move(verdict));
    };
    {
        auto download = makeDownload({https_->url("/pkg.deb"), http_->url("/pkg.deb")});
        download->setFileCheck(checkLater);
        download->start();
        ASSERT_TRUE(test::spinUntil([&] { return asked.size() == 1; }));
        const QString first = asked[0].first.toLocalFile();
        EXPECT_TRUE(QFileInfo::exists(first));
        EXPECT_TRUE(download->isCheckingFile());
        EXPECT_FALSE(delegate_.ended()) << "the file counted before its check";
        asked[0].second(Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                                    QStringLiteral("refused by the check")));
        EXPECT_FALSE(QFileInfo::exists(first)) << "the refused file stayed";
        ASSERT_EQ(delegate_.failures.size(), 1u);
        EXPECT_EQ(delegate_.failures.front().index, 0);
        ASSERT_TRUE(test::spinUntil([&] { return asked.size() == 2; }));
        asked[1].second(std::nullopt);
        ASSERT_TRUE(delegate_.finished);
        EXPECT_EQ(delegate_.finishedSource, http_->url("/pkg.deb"));
        EXPECT_EQ(delegate_.finishedLocation, asked[1].first);
        const auto files = test::filesBelow(folder_.path());
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files.first() == file_);
        ASSERT_EQ(usage_.events.size(), 1u);
        EXPECT_EQ(usage_.events.front().action, QStringLiteral("SoftwareDownloadCompleted"));
        EXPECT_EQ(usage_.events.front().label, http_->url("/pkg.deb").toString(QUrl::FullyEncoded) +
                                                   QStringLiteral(" Err:HTTPS(9 com.qz.software_installation)"));
        asked[1].second(Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                                    QStringLiteral("a second verdict")));
        EXPECT_TRUE(QFileInfo::exists(asked[1].first.toLocalFile())) << "a second verdict took the file";
        EXPECT_EQ(delegate_.failures.size(), 1u);
    }

    asked.clear();
    delegate_ = {};
    QTemporaryDir folder;
    auto download = TVKFileDownload::make({http_->url("/pkg.deb")}, QUrl::fromLocalFile(folder.path()), &delegate_);
    download->setFileCheck(checkLater);
    download->start();
    ASSERT_TRUE(test::spinUntil([&] { return asked.size() == 1; }));
    const int before = delegate_.messages;
    download->cancel();
    EXPECT_FALSE(QFileInfo::exists(asked[0].first.toLocalFile())) << "the file under check stayed";
    asked[0].second(std::nullopt);
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(delegate_.messages, before) << "the delegate heard of a verdict after the cancel";
    EXPECT_TRUE(test::filesBelow(folder.path()).isEmpty());
}

// What one task said, for driving a task on its own.
class RecordingTaskDelegate : public TVKFileDownloadTaskDelegate {
public:
    void fileDownloadTaskDidReceiveResponse(TVKFileDownloadTask &, const TVKURLResponse &) override {}
    void fileDownloadTaskDidReceiveDataOfLength(TVKFileDownloadTask &, quint64 total) override { length = total; }
    void fileDownloadTaskDidCreateDestination(TVKFileDownloadTask &, const QUrl &fileURL) override {
        destination = fileURL;
    }
    void fileDownloadTaskDidFinish(TVKFileDownloadTask &, const QUrl &) override { finished = true; }
    void fileDownloadTaskDidFail(TVKFileDownloadTask &, const std::optional<Error> &) override { failed = true; }

    quint64 length = 0;
    QUrl destination;
    bool finished = false, failed = false;
};

// Mirrors of one file give it one name. A failed source's task lives on a moment after its report
// while the download already asks the next source, whose file takes the name the failed one gave
// up: when the failed task goes, that file stays.
TEST_F(FileDownloads, AFailedSourcesTaskLeavesTheNextSourcesFileOfTheSameNameAlone) {
    HTTPScriptedResponse cut = HTTPScriptedResponse::ok(file_, "application/octet-stream");
    cut.dropAfterBytes = 64 * 1024;
    http_->route("/cut/pkg.deb", cut);
    test::FtpTestServer stallingFtp;
    ASSERT_TRUE(startStallingFtp(stallingFtp));
    const SourceCase cases[] = {
        {"HTTP transfer cut short", http_->url("/cut/pkg.deb"), false},
        {"FTP transfer that stalls", stallingFtp.url("/pkg.deb"), true},
    };
    const QByteArray nextSourcesFile = "the file the next source delivered";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        RecordingTaskDelegate heard;
        auto task = quickFtpTaskFactory()(c.source, QUrl::fromLocalFile(folder.path()), &heard);
        task->start();
        ASSERT_NO_FATAL_FAILURE(spinToEnd([&] { return heard.length > 0; },
                                          [&] { return heard.failed || heard.finished; },
                                          c.stall ? &stallingFtp : nullptr));
        ASSERT_TRUE(heard.failed);
        ASSERT_TRUE(heard.destination.isLocalFile()) << "the task made no file";
        const QString path = heard.destination.toLocalFile();
        EXPECT_FALSE(QFile::exists(path)) << "the failed source's partial file stayed";

        QFile next(path);
        ASSERT_TRUE(next.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        next.write(nextSourcesFile);
        next.close();
        task.reset();
        test::spinFor(std::chrono::milliseconds(50)); // anything the task left queued runs
        const auto files = test::filesBelow(folder.path());
        EXPECT_EQ(files.keys(), QStringList{QFileInfo(path).fileName()})
            << "the next source's file went with the task";
        EXPECT_EQ(files.value(QFileInfo(path).fileName()).toStdString(), nextSourcesFile.toStdString());
    }
}

TEST_F(FileDownloads, TheErrorPageOfAFailedSourceIsNeverWrittenAnywhere) {
    // No destination folder: the error page has nowhere to hide but the task's temporary folder,
    // and is looked for by its bytes there too.
    const QList<QUrl> sources{http_->url("/missing.deb")};
    auto download = TVKFileDownload::make(sources, QUrl(), &delegate_);
    download->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
    EXPECT_TRUE(delegate_.destinations.isEmpty()) << "a destination was made for an error page";
    EXPECT_TRUE(delegate_.responses.isEmpty()) << "an error page was reported as the response";
    const QString temporary = QFileInfo(TVKFileDownloadTask::freshTemporaryDownloadFolder()).absolutePath();
    const auto files = test::filesBelow(temporary);
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_NE(it.value(), ErrorPage) << it.key().toStdString();
}

TEST_F(FileDownloads, TheDelegateCanForbidFurtherSources) {
    delegate_.stopOnFailure = true;
    auto download = makeDownload({http_->url("/missing.deb"), https_->url("/pkg.deb")});
    download->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
    test::spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(delegate_.failures.size(), 1u);
    EXPECT_TRUE(https_->requests().isEmpty()) << "the next source was tried";
    EXPECT_TRUE(download->isFinished());
    ASSERT_EQ(usage_.events.size(), 1u);
    EXPECT_EQ(usage_.events.front().action, QStringLiteral("SoftwareDownloadFailed"));
}

TEST_F(FileDownloads, AStartedOrCancelledDownloadDoesNotStartAgain) {
    EXPECT_EQ(TVKFileDownload::make({}, QUrl::fromLocalFile(folder_.path()), &delegate_), nullptr);
    auto download = makeDownload({http_->url("/pkg.deb")});
    download->cancel(); // before start: nothing
    EXPECT_FALSE(download->isCancelled());
    download->start();
    download->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
    download->start();
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(http_->requests().size(), 1);
}

TEST_F(FileDownloads, AnUnfinishedTransferLeavesNoPartialFile) {
    // HTTP: the first 64 KiB, then nothing for a long while (cancelled) or a dropped connection
    // (failed). FTP: a slow transfer, cancelled.
    HTTPScriptedResponse stalls = HTTPScriptedResponse::ok(file_, "application/octet-stream");
    stalls.splitAt = {65536};
    stalls.pauseMs = 600000;
    http_->route("/stalls.deb", stalls);
    HTTPScriptedResponse drops = HTTPScriptedResponse::ok(file_, "application/octet-stream");
    drops.dropAfterBytes = 100000;
    http_->route("/drops.deb", drops);
    test::FtpTestServer slowFtp;
    ASSERT_TRUE(slowFtp.start(ftpRoot_.path(), QStringLiteral("127.0.0.1"), 0, 32 * 1024));

    struct Case {
        const char *name;
        QUrl source;
        bool cancel; // else it fails by itself
    };
    const Case cases[] = {
        {"HTTP cancelled", http_->url("/stalls.deb"), true},
        {"HTTP connection dropped", http_->url("/drops.deb"), false},
        {"FTP cancelled", slowFtp.url("/pkg.deb"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delegate_ = {};
        auto download = makeDownload({c.source});
        download->start();
        if (c.cancel) {
            ASSERT_TRUE(test::spinUntil([&] { return !delegate_.destinations.isEmpty() && delegate_.lastLength > 0; }));
            const QString partial = delegate_.destinations.first().toLocalFile();
            EXPECT_TRUE(QFileInfo::exists(partial));
            const int before = delegate_.messages;
            download->cancel();
            EXPECT_TRUE(download->isCancelled());
            EXPECT_FALSE(QFileInfo::exists(partial)) << "the partial file is still there";
            test::spinFor(std::chrono::milliseconds(300));
            EXPECT_EQ(delegate_.messages, before) << "a report came after the cancel";
        } else {
            ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
            EXPECT_FALSE(delegate_.finished);
        }
        download.reset();
        test::spinFor(std::chrono::milliseconds(100));
        EXPECT_TRUE(test::filesBelow(folder_.path()).isEmpty()) << test::filesBelow(folder_.path()).keys().join(' ').toStdString();
    }
}

TEST_F(FileDownloads, AFileAlreadyInTheFolderIsKeptAndTheDownloadTakesANumberedName) {
    struct Case {
        const char *name;
        QUrl source;
        QString expectedName;
    };
    const Case cases[] = {
        {"HTTP", http_->url("/pkg.deb"), QStringLiteral("pkg (2).deb")},
        {"FTP", ftp_.url("/pkg.deb"), QStringLiteral("pkg(2).deb")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        QFile existing(folder.filePath(QStringLiteral("pkg.deb")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("the user's own file");
        existing.close();
        delegate_ = {};
        auto download = TVKFileDownload::make({c.source}, QUrl::fromLocalFile(folder.path()), &delegate_);
        download->start();
        ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended(); }));
        ASSERT_TRUE(delegate_.finished);
        const QUrl expected = QUrl::fromLocalFile(folder.filePath(c.expectedName));
        EXPECT_EQ(delegate_.finishedLocation, expected);
        EXPECT_EQ(delegate_.destinations, QList<QUrl>{expected});
        const auto files = test::filesBelow(folder.path());
        EXPECT_EQ(files.value(QStringLiteral("pkg.deb")), QByteArray("the user's own file"));
        EXPECT_EQ(files.value(c.expectedName), file_);
    }
}

} // namespace
} // namespace pravon
