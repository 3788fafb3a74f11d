// The FTP download tests' fixture: a served file of 1 MiB in a folder of the test's own, a
// destination folder, a delegate that records the task's reports and the program log. Header-only;
// main thread. Cases need tests/peers/isolated-net (they skip outside it).
#pragma once

#include "software/downloads/TVKFTPFileDownloadTask.h"
#include "tests/software/DownloadTestSupport.h"
#include "tests/support/RecordingProgramLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon::test {

// Records the task reports; the test owns the task.
class RecordingTaskDelegate : public TVKFileDownloadTaskDelegate {
public:
    void fileDownloadTaskDidReceiveResponse(TVKFileDownloadTask &, const TVKURLResponse &r) override {
        responses.append(r.expectedContentLength);
    }
    void fileDownloadTaskDidReceiveDataOfLength(TVKFileDownloadTask &, quint64 total) override {
        received = total;
    }
    void fileDownloadTaskDidCreateDestination(TVKFileDownloadTask &, const QUrl &url) override {
        destinations.append(url);
    }
    void fileDownloadTaskDidFinish(TVKFileDownloadTask &, const QUrl &url) override {
        location = url;
        ended = true;
    }
    void fileDownloadTaskDidFail(TVKFileDownloadTask &, const std::optional<Error> &e) override {
        error = e;
        failed = true;
        ended = true;
    }
    QList<qint64> responses;
    quint64 received = 0;
    QList<QUrl> destinations;
    QUrl location;
    std::optional<Error> error;
    bool failed = false;
    bool ended = false;
};

class FTPDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        ASSERT_TRUE(root_.isValid() && folder_.isValid());
        file_ = payload(1024 * 1024, 'f');
        QFile served(root_.filePath(QStringLiteral("pkg.deb")));
        ASSERT_TRUE(served.open(QIODevice::WriteOnly));
        served.write(file_);
    }

    std::unique_ptr<TVKFTPFileDownloadTask> makeTask(const QUrl &source,
                                                     const TVKFTPDownloadOperation::Timing &timing) {
        auto task =
            std::make_unique<TVKFTPFileDownloadTask>(source, QUrl::fromLocalFile(folder_.path()), &delegate_);
        task->downloadManager().setTiming(timing);
        return task;
    }

    QTemporaryDir root_, folder_;
    QByteArray file_;
    RecordingTaskDelegate delegate_;
    test::ScopedProgramLogger log_;
};

} // namespace pravon::test
