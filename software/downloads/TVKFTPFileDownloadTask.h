// The FTP download task: a TVKFTPDownloadManager for the source, whose destination file is the
// destination folder plus the source's last path segment (sanitised), or a fresh temporary folder
// when no folder is given. A failure reaches the delegate with the operation's error unchanged.
// cancel() (and destroying the task) removes the destination file unless the task completed.
//
// Threads: see TVKFileDownloadTask. Owns the manager.
#pragma once

#include "software/downloads/TVKFTPDownloadManager.h"
#include "software/downloads/TVKFileDownloadTask.h"

#include <memory>

namespace pravon {

class TVKFTPFileDownloadTask : public TVKFileDownloadTask, private TVKFTPDownloadManagerDelegate {
public:
    static QSet<QString> supportedURLSchemes();

    TVKFTPFileDownloadTask(const QUrl &sourceURL, const QUrl &destinationFolderURL, TVKFileDownloadTaskDelegate *delegate);
    ~TVKFTPFileDownloadTask() override;

    void start() override;
    void cancel() override;
    QUrl URL() const override { return downloadManager_->resourceURL(); }
    bool isCompletedSuccessfully() const override { return completedSuccessfully_; }

    TVKFTPDownloadManager &downloadManager() { return *downloadManager_; }

private:
    void downloadManagerDidReceiveResponseWithResourceSize(TVKFTPDownloadManager &, std::optional<quint64> size) override;
    void downloadManagerDidReceiveDataOfLength(TVKFTPDownloadManager &, quint64 total) override;
    void downloadManagerDidCreateDestinationFile(TVKFTPDownloadManager &, const QString &path) override;
    void downloadManagerDidFinish(TVKFTPDownloadManager &) override;
    void downloadManagerDidFail(TVKFTPDownloadManager &, const Error &error) override;

    std::unique_ptr<TVKFTPDownloadManager> downloadManager_;
    TVKFileDownloadTaskDelegate *delegate_;
    bool completedSuccessfully_ = false;
};

} // namespace pravon
