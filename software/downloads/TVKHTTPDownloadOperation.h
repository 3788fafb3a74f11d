// The transfer of one HTTP or HTTPS download: on an operation thread of its own, one GET (a
// reload that bypasses caches, through the environment's proxy) whose body is written to disk as
// it arrives, under the server's suggested file name (sanitised) in the destination folder, a
// numbered name when that one is taken. Every report goes back to the run loop of the thread that
// made the operation, in the order of the events, and is dropped there once the operation is
// cancelled.
//
// An answer with an HTTP status other than 2xx (an error, or a redirection left unfollowed), or
// with 204, 205 or 206 (no file, or a piece of it that was never asked for), is a failure: its
// body is never saved. A failed or cancelled transfer deletes the file it made. No
// data for the time-out interval (60 seconds) fails the transfer with the URL-loading time-out.
//
// Threads: made on the caller's thread; the work on the operation's thread; setDelegate() and the
// reports on the caller's thread. Owns the stream and the file it writes.
#pragma once

#include "devicekit/runloop/VKRunLoopOperation.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Duration.h"
#include "platform/net/HttpReadStream.h"
#include "software/downloads/TVKDownloadDestinationFile.h"
#include "software/downloads/TVKFileDownloadTaskDelegate.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

namespace pravon {

class RunLoop;
class TVKHTTPDownloadOperation;

class TVKHTTPDownloadOperationDelegate {
public:
    virtual ~TVKHTTPDownloadOperationDelegate() = default;
    virtual void downloadOperationDidReceiveResponse(TVKHTTPDownloadOperation &operation, const TVKURLResponse &response) = 0;
    virtual void downloadOperationDidCreateDestinationFile(TVKHTTPDownloadOperation &operation, const QString &path) = 0;
    // The length written since the previous report (the lengths add up to the body's; several
    // pieces written in quick succession come as one report).
    virtual void downloadOperationDidReceiveData(TVKHTTPDownloadOperation &operation, quint64 length) = 0;
    virtual void downloadOperationDidFinish(TVKHTTPDownloadOperation &operation) = 0;
    virtual void downloadOperationDidFail(TVKHTTPDownloadOperation &operation, const Error &error) = 0;
};

class TVKHTTPDownloadOperation : public VKRunLoopOperation, private HttpReadStreamClient {
public:
    static constexpr Seconds DefaultTimeoutInterval{60};

    static std::shared_ptr<TVKHTTPDownloadOperation> make(const QUrl &resourceURL, const QString &destinationFolder);
    ~TVKHTTPDownloadOperation() override;

    // Caller's thread; null to hear nothing more.
    void setDelegate(TVKHTTPDownloadOperationDelegate *delegate) { delegate_ = delegate; }
    TVKHTTPDownloadOperationDelegate *delegate() const { return delegate_; }
    QUrl resourceURL() const { return resourceURL_; }
    QString destinationFolderPath() const { return destinationFolderPath_; }
    // Before the operation is queued.
    void setTimeoutInterval(Seconds interval) { timeoutInterval_ = interval; }
    // For tests: how the stream is opened (certificates, proxy); before the operation is queued.
    void setStreamOptions(const HttpReadStreamOptions &options) { streamOptions_ = options; }
    // The file this operation made (it may be whole), or empty (none made, or a failure took it
    // away); read only once it has ended.
    QString createdFilePath() const { return destinationPath_; }

    void performOperationTask() override;

private:
    TVKHTTPDownloadOperation(const QUrl &resourceURL, const QString &destinationFolder);

    void httpReadStreamHasResponseHead(HttpReadStream &stream) override;
    void httpReadStreamHasBytes(HttpReadStream &stream) override;
    void httpReadStreamDidEnd(HttpReadStream &stream) override;
    void httpReadStreamDidFail(HttpReadStream &stream, const Error &error) override;

    bool openDestination(const HttpResponseHead &head);
    void fail(const Error &error);
    // Reports `length` more bytes written (operation thread).
    void reportWritten(quint64 length);
    // Posts `report` to the caller's run loop, for this operation's delegate.
    void post(std::function<void(TVKHTTPDownloadOperation &, TVKHTTPDownloadOperationDelegate &)> report);

    const QUrl resourceURL_;
    const QString destinationFolderPath_;
    const std::shared_ptr<RunLoop> callerRunLoop_;
    TVKHTTPDownloadOperationDelegate *delegate_ = nullptr;
    Seconds timeoutInterval_ = DefaultTimeoutInterval;
    HttpReadStreamOptions streamOptions_;
    std::weak_ptr<TVKHTTPDownloadOperation> self_;

    // Operation thread.
    std::unique_ptr<HttpReadStream> stream_;
    TVKDownloadDestinationFile destination_;
    QString destinationPath_;
    bool done_ = false;
    bool succeeded_ = false;
    quint64 activity_ = 0;

    // Written and not yet reported; added on the operation thread, taken on the caller's.
    std::atomic<quint64> unreportedLength_{0};
    std::atomic<bool> lengthReportPosted_{false};
};

} // namespace pravon
