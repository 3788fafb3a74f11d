#include "software/downloads/TVKFTPDownloadManager.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/OperationQueue.h"
#include "software/downloads/TVKFileDownloadTask.h"

namespace pravon {

TVKFTPDownloadManager::TVKFTPDownloadManager(const QUrl &url, const QString &destinationPath)
    : resourceURL_(url), destinationPath_(destinationPath),
      queue_(OperationQueue::make(QStringLiteral("TVKFTPDownloadManager"))) {
    queue_->setMaxConcurrentOperationCount(1);
}

TVKFTPDownloadManager::~TVKFTPDownloadManager() {
    if (operation_) {
        operation_->setDelegate(nullptr);
        operation_->cancel();
    }
}

void TVKFTPDownloadManager::start() {
    if (operation_)
        return;
    operation_ = TVKFTPDownloadOperation::make(resourceURL_, destinationPath_);
    if (timing_)
        operation_->setTiming(*timing_);
    if (sleepWakeSource_)
        operation_->setSleepWakeSource(sleepWakeSource_);
    if (interfaces_)
        operation_->setInterfaceProvider(interfaces_);
    operation_->setDelegate(this);
    queue_->addOperation(operation_);
}

void TVKFTPDownloadManager::cancel(bool removeFile) {
    if (operation_) {
        operation_->setDelegate(nullptr);
        operation_->cancel();
        queue_->cancelAllOperations();
        queue_->waitUntilAllOperationsAreFinished();
        // The operation has ended: the file it made is known even when its report never came.
        if (const QString made = operation_->createdFilePath(); !made.isEmpty()) {
            destinationPath_ = made;
            destinationCreated_ = true;
        }
        operation_.reset();
    }
    if (removeFile && destinationCreated_ && !destinationPath_.isEmpty())
        removeDestinationFile(destinationPath_);
    destinationPath_.clear();
    destinationCreated_ = false;
}

void TVKFTPDownloadManager::pause() {
    if (!operation_)
        return;
    operation_->setDelegate(nullptr);
    operation_->cancel();
    operation_.reset();
}

void TVKFTPDownloadManager::removeDestinationFile(const QString &path) {
    if (!TVKFileDownloadTask::removeFileIfPresent(path))
        TVKLog(LogLevel::Error, "[TVKFTPDownloadManager] - Unable to delete downloaded file. %@", path);
}

void TVKFTPDownloadManager::downloadOperationDidReceiveResponseWithResourceSize(TVKFTPDownloadOperation &,
                                                                               std::optional<quint64> size) {
    if (delegate_)
        delegate_->downloadManagerDidReceiveResponseWithResourceSize(*this, size);
}

void TVKFTPDownloadManager::downloadOperationDidCreateDestinationFile(TVKFTPDownloadOperation &, const QString &path) {
    destinationPath_ = path;
    destinationCreated_ = true;
    if (delegate_)
        delegate_->downloadManagerDidCreateDestinationFile(*this, path);
}

void TVKFTPDownloadManager::downloadOperationDidReceiveData(TVKFTPDownloadOperation &, quint64 total) {
    if (delegate_)
        delegate_->downloadManagerDidReceiveDataOfLength(*this, total);
}

void TVKFTPDownloadManager::downloadOperationDidFinish(TVKFTPDownloadOperation &) {
    const auto keep = operation_; // the report runs inside it
    operation_.reset();
    if (delegate_)
        delegate_->downloadManagerDidFinish(*this);
}

void TVKFTPDownloadManager::downloadOperationDidFail(TVKFTPDownloadOperation &, const Error &error) {
    const auto keep = operation_;
    operation_.reset();
    // The operation removed its partial file before it reported. A file of that name from now on
    // belongs to someone else (the next source of the same file): nothing here removes it later.
    destinationCreated_ = false;
    if (delegate_)
        delegate_->downloadManagerDidFail(*this, error);
}

} // namespace pravon
