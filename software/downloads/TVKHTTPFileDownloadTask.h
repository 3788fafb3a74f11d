// The HTTP and HTTPS download task: runs one TVKHTTPDownloadOperation on a serial queue of its
// own and turns its reports into the task reports. Every failure reaches the delegate as code 9
// with the operation's error underneath. cancel() waits for the operation to end; the file of a
// transfer that did not complete is deleted (by the operation, and on cancel again here for the
// file the task was told of), a completed file is kept. A failed transfer's file is gone before
// its failure is reported; the task then forgets it, as a file of that name may then be the next
// source's.
//
// Threads: see TVKFileDownloadTask. Owns its queue and operation.
#pragma once

#include "software/downloads/TVKFileDownloadTask.h"
#include "software/downloads/TVKHTTPDownloadOperation.h"

#include <memory>

namespace pravon {

class OperationQueue;

class TVKHTTPFileDownloadTask : public TVKFileDownloadTask, private TVKHTTPDownloadOperationDelegate {
public:
    static QSet<QString> supportedURLSchemes();

    TVKHTTPFileDownloadTask(const QUrl &sourceURL, const QUrl &destinationFolderURL, TVKFileDownloadTaskDelegate *delegate);
    ~TVKHTTPFileDownloadTask() override;

    void start() override;
    void cancel() override;
    QUrl URL() const override { return URL_; }
    bool isCompletedSuccessfully() const override { return completedSuccessfully_; }

    QUrl destinationFolderURL() const { return destinationFolderURL_; }
    QUrl destinationURL() const { return destinationURL_; }
    quint64 countOfBytesReceived() const { return countOfBytesReceived_; }
    TVKFileDownloadTaskDelegate *delegate() const { return delegate_; }
    // For tests: the stream options and time-out of the operation; before start().
    void setStreamOptions(const HttpReadStreamOptions &options) { streamOptions_ = options; }
    void setTimeoutInterval(Seconds interval) { timeoutInterval_ = interval; }

    // Deletes the file at a file URL when it exists and is not a folder.
    static void removeDownloadedFileAtURL(const QUrl &fileURL);

private:
    void downloadOperationDidReceiveResponse(TVKHTTPDownloadOperation &, const TVKURLResponse &response) override;
    void downloadOperationDidCreateDestinationFile(TVKHTTPDownloadOperation &, const QString &path) override;
    void downloadOperationDidReceiveData(TVKHTTPDownloadOperation &, quint64 length) override;
    void downloadOperationDidFinish(TVKHTTPDownloadOperation &) override;
    void downloadOperationDidFail(TVKHTTPDownloadOperation &, const Error &error) override;

    const QUrl URL_;
    const QUrl destinationFolderURL_;
    TVKFileDownloadTaskDelegate *delegate_;
    QUrl destinationURL_;
    quint64 countOfBytesReceived_ = 0;
    bool completedSuccessfully_ = false;
    std::shared_ptr<OperationQueue> queue_;
    std::shared_ptr<TVKHTTPDownloadOperation> fileDownloadOperation_;
    HttpReadStreamOptions streamOptions_;
    Seconds timeoutInterval_ = TVKHTTPDownloadOperation::DefaultTimeoutInterval;
};

} // namespace pravon
