/*
 * Runs one transfer from start to clean-up, standing between the operation that does the work and
 * the delegate that hears of it. start() makes a queue and an operation and takes the operation's
 * reports itself. Those callbacks update destinationURL_, countOfBytesReceived_ and
 * completedSuccessfully_ before they pass the event on. cancel(), which the destructor runs too,
 * reads the same state to decide whether a file has to be deleted.
 */
#include "software/downloads/TVKHTTPFileDownloadTask.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/OperationQueue.h"

#include <QFileInfo>

namespace pravon {

QSet<QString> TVKHTTPFileDownloadTask::supportedURLSchemes() {
    return {QStringLiteral("HTTPS"), QStringLiteral("HTTP")};
}

TVKHTTPFileDownloadTask::TVKHTTPFileDownloadTask(const QUrl &sourceURL, const QUrl &destinationFolderURL,
                                                 TVKFileDownloadTaskDelegate *delegate)
    : URL_(sourceURL), destinationFolderURL_(destinationFolderURL), delegate_(delegate) {}

TVKHTTPFileDownloadTask::~TVKHTTPFileDownloadTask() {
    cancel();
}

void TVKHTTPFileDownloadTask::start() {
    // A non-null queue_ means the task is started; a second call does nothing until cancel() has
    // reset it.
    if (queue_)
        return;
    TVKLog(LogLevel::Debug, "[%@] - Start downloading file. {source: %@}",
           QStringLiteral("TVKHTTPFileDownloadTask"), URL_.toString(QUrl::RemoveUserInfo));
    queue_ = OperationQueue::make(QStringLiteral("TVKHTTPFileDownloadTask"));
    queue_->setMaxConcurrentOperationCount(1);
    fileDownloadOperation_ = TVKHTTPDownloadOperation::make(
        URL_, destinationFolderURL_.isEmpty() ? QString() : destinationFolderURL_.toLocalFile());
    // Options, time-out and delegate are set before addOperation(), because the operation may
    // begin on its own thread as soon as it is queued.
    fileDownloadOperation_->setStreamOptions(streamOptions_);
    fileDownloadOperation_->setTimeoutInterval(timeoutInterval_);
    fileDownloadOperation_->setDelegate(this);
    queue_->addOperation(fileDownloadOperation_);
}

void TVKHTTPFileDownloadTask::cancel() {
    if (!queue_)
        return;
    if (fileDownloadOperation_) {
        // Detached first, so that no report can reach the task while it is being torn down.
        fileDownloadOperation_->setDelegate(nullptr);
        fileDownloadOperation_->cancel();
    }
    queue_->cancelAllOperations();
    // createdFilePath() may be read only once the operation has ended, and the file must have no
    // writer left when it is deleted below.
    queue_->waitUntilAllOperationsAreFinished();
    // A file whose reports the cancel dropped is still this task's: it goes too.
    if (!completedSuccessfully_ && destinationURL_.isEmpty() && fileDownloadOperation_ &&
        !fileDownloadOperation_->createdFilePath().isEmpty())
        destinationURL_ = QUrl::fromLocalFile(fileDownloadOperation_->createdFilePath());
    queue_.reset();
    fileDownloadOperation_.reset();
    // After a failure destinationURL_ is empty, so nothing is deleted; after a success the flag
    // keeps the file.
    if (!completedSuccessfully_ && destinationURL_.isLocalFile())
        removeDownloadedFileAtURL(destinationURL_);
}

void TVKHTTPFileDownloadTask::removeDownloadedFileAtURL(const QUrl &fileURL) {
    if (!removeFileIfPresent(fileURL.toLocalFile()))
        TVKLog(LogLevel::Error, "[TVKHTTPFileDownloadTask] - Unable to remove downloaded file %@", fileURL.toString());
}

void TVKHTTPFileDownloadTask::downloadOperationDidReceiveResponse(TVKHTTPDownloadOperation &,
                                                                  const TVKURLResponse &response) {
    if (delegate_)
        delegate_->fileDownloadTaskDidReceiveResponse(*this, response);
}

void TVKHTTPFileDownloadTask::downloadOperationDidCreateDestinationFile(TVKHTTPDownloadOperation &, const QString &path) {
    destinationURL_ = QUrl::fromLocalFile(path);
    if (delegate_)
        delegate_->fileDownloadTaskDidCreateDestination(*this, destinationURL_);
}

void TVKHTTPFileDownloadTask::downloadOperationDidReceiveData(TVKHTTPDownloadOperation &, quint64 length) {
    // The operation reports increments, the delegate gets the running total: lengths of 1000 and
    // 500 are passed on as 1000 and 1500.
    countOfBytesReceived_ += length;
    if (delegate_)
        delegate_->fileDownloadTaskDidReceiveDataOfLength(*this, countOfBytesReceived_);
}

void TVKHTTPFileDownloadTask::downloadOperationDidFinish(TVKHTTPDownloadOperation &) {
    // Set before the delegate is told, so that a cancel() made from inside its callback keeps the
    // file.
    completedSuccessfully_ = true;
    if (delegate_)
        delegate_->fileDownloadTaskDidFinish(*this, destinationURL_);
}

void TVKHTTPFileDownloadTask::downloadOperationDidFail(TVKHTTPDownloadOperation &, const Error &error) {
    // The operation took its partial file with it before reporting; a file of that name is now
    // someone else's (the next source of the same file), so the task forgets the path.
    destinationURL_.clear();
    const Error reported = Error::make(ErrorDomain, DownloadFailedError, error.localizedDescription(), error);
    if (delegate_)
        delegate_->fileDownloadTaskDidFail(*this, reported);
}

} // namespace pravon
