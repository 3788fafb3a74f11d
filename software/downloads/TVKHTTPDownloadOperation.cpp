#include "software/downloads/TVKHTTPDownloadOperation.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/HttpFieldRules.h"
#include "platform/net/URLError.h"
#include "software/downloads/TVKDownloadFileNames.h"
#include "software/downloads/TVKFileDownloadTask.h"

#include <QDir>

namespace pravon {

namespace {

const char *const ClassName = "TVKHTTPDownloadOperation";

// The body's length as the stream framed it: the stream has refused a header whose framing fields
// break the rules (HttpFieldRules); under a transfer coding, Content-Length is not the body's.
qint64 contentLength(const HttpResponseHead &head) {
    std::optional<QByteArray> value;
    for (const auto &h : head.headers) {
        if (h.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            return TVKURLResponse::UnknownLength;
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            value = value ? *value + ", " + h.second : h.second;
    }
    const std::optional<quint64> n = value ? HttpFieldRules::contentLength(*value) : std::nullopt;
    return n ? qint64(*n) : TVKURLResponse::UnknownLength;
}

QString mimeType(const HttpResponseHead &head) {
    for (const auto &h : head.headers)
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(h.second.split(';').value(0).trimmed());
    return {};
}

Error wrapped(const Error &error) {
    return Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                       error.localizedDescription(), error);
}

} // namespace

std::shared_ptr<TVKHTTPDownloadOperation> TVKHTTPDownloadOperation::make(const QUrl &resourceURL,
                                                                         const QString &destinationFolder) {
    std::shared_ptr<TVKHTTPDownloadOperation> operation(new TVKHTTPDownloadOperation(resourceURL, destinationFolder));
    operation->self_ = operation;
    return operation;
}

TVKHTTPDownloadOperation::TVKHTTPDownloadOperation(const QUrl &resourceURL, const QString &destinationFolder)
    : resourceURL_(resourceURL), destinationFolderPath_(destinationFolder), callerRunLoop_(RunLoop::current()) {}

TVKHTTPDownloadOperation::~TVKHTTPDownloadOperation() = default;

void TVKHTTPDownloadOperation::post(
    std::function<void(TVKHTTPDownloadOperation &, TVKHTTPDownloadOperationDelegate &)> report) {
    if (isCancelled())
        return;
    std::weak_ptr<TVKHTTPDownloadOperation> weak = self_;
    callerRunLoop_->perform([weak, report = std::move(report)] {
        const auto operation = weak.lock();
        if (!operation || operation->isCancelled() || !operation->delegate_)
            return;
        report(*operation, *operation->delegate_);
    });
}

void TVKHTTPDownloadOperation::performOperationTask() {
    if (resourceURL_.isEmpty()) {
        TVKLog(LogLevel::Error, "[%@] - Failed to start downloading. The source URL is nil", QString::fromLatin1(ClassName));
        return;
    }
    HttpRequest request;
    request.url = resourceURL_;
    // A reload: nothing may come from a cache on the way.
    request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    stream_ = std::make_unique<HttpReadStream>(request, streamOptions_);
    stream_->setClient(this);
    const Status opened = stream_->open();
    if (!opened.ok()) {
        fail(opened.error());
    } else {
        TVKLog(LogLevel::Debug, "[%@] - Did begin downloading file from %@", QString::fromLatin1(ClassName),
               resourceURL_.toString(QUrl::RemoveUserInfo));
        // The time-out counts from the last sign of life of the transfer.
        auto lastActivity = RunLoop::Clock::now();
        while (!done_ && !isCancelled()) {
            const quint64 seen = activity_;
            const auto left = timeoutInterval_ - std::chrono::duration_cast<Seconds>(RunLoop::Clock::now() - lastActivity);
            runUntil([&] { return done_ || activity_ != seen; }, left);
            if (activity_ != seen)
                lastActivity = RunLoop::Clock::now();
            else if (!done_ && !isCancelled() && RunLoop::Clock::now() - lastActivity >= timeoutInterval_)
                fail(URLError::make(URLError::TimedOut, QStringLiteral("The request timed out.")));
        }
    }
    stream_->setClient(nullptr);
    stream_->close();
    stream_.reset();
    (void)destination_.close();
    // Only a whole file stays: a failed or cancelled transfer takes its partial file with it.
    if (!succeeded_ && !destinationPath_.isEmpty())
        TVKFileDownloadTask::removeFileIfPresent(destinationPath_);
}

void TVKHTTPDownloadOperation::httpReadStreamHasResponseHead(HttpReadStream &stream) {
    ++activity_;
    const HttpResponseHead head = *stream.responseHead();
    // 204 and 205 carry no file, and 206 only a piece of it (no range was asked for).
    const bool noWholeFile = head.statusCode == 204 || head.statusCode == 205 || head.statusCode == 206;
    if (head.statusCode < 200 || head.statusCode >= 300 || noWholeFile) {
        // An error page is not the file, nor is the page of a redirection that was not followed
        // (no target, or too many): the source has failed.
        Error status = URLError::make(URLError::BadServerResponse,
                                      QStringLiteral("The server answered with HTTP status %1").arg(head.statusCode));
        status.userInfo.insert(QStringLiteral("HTTPStatusCode"), head.statusCode);
        fail(status);
        return;
    }
    TVKURLResponse response;
    response.url = head.url.isEmpty() ? resourceURL_ : head.url;
    response.expectedContentLength = contentLength(head);
    response.mimeType = mimeType(head);
    response.statusCode = head.statusCode;
    post([response](TVKHTTPDownloadOperation &op, TVKHTTPDownloadOperationDelegate &d) {
        d.downloadOperationDidReceiveResponse(op, response);
    });
    if (!openDestination(head))
        return;
    const QString path = destinationPath_;
    post([path](TVKHTTPDownloadOperation &op, TVKHTTPDownloadOperationDelegate &d) {
        d.downloadOperationDidCreateDestinationFile(op, path);
    });
}

bool TVKHTTPDownloadOperation::openDestination(const HttpResponseHead &head) {
    QString folder = destinationFolderPath_;
    if (folder.isEmpty())
        folder = TVKFileDownloadTask::freshTemporaryDownloadFolder();
    if (!QDir().mkpath(folder))
        TVKLog(LogLevel::Error, "[%@] - Unable to create directory to download file. %@", QString::fromLatin1(ClassName),
               folder);
    const QString name = TVKDownloadFileNames::suggestedFileName(head.headers, head.url.isEmpty() ? resourceURL_ : head.url);
    const Result<QString> created =
        TVKDownloadFileNames::createUniqueFile(folder, name, TVKDownloadFileNames::NumberStyle::Spaced);
    if (!created.ok()) {
        fail(created.error());
        return false;
    }
    destinationPath_ = created.value();
    const Status opened = destination_.open(destinationPath_);
    if (!opened.ok()) {
        fail(opened.error());
        return false;
    }
    return true;
}

void TVKHTTPDownloadOperation::httpReadStreamHasBytes(HttpReadStream &stream) {
    ++activity_;
    if (done_ || stream.bytesAvailable() == 0)
        return;
    // All that is waiting, in one piece and one write: the stream hands its buffer on uncopied.
    const QByteArray piece = stream.read(stream.bytesAvailable());
    if (!destination_.isOpen())
        return;
    const Status written = destination_.write(piece.constData(), piece.size());
    if (!written.ok()) {
        fail(written.error());
        return;
    }
    reportWritten(quint64(piece.size()));
}

void TVKHTTPDownloadOperation::reportWritten(quint64 length) {
    unreportedLength_ += length;
    // One report at a time is on its way to the caller's thread; it takes every length added
    // until it runs, so a fast transfer does not wake that thread for each piece.
    if (isCancelled() || lengthReportPosted_.exchange(true))
        return;
    std::weak_ptr<TVKHTTPDownloadOperation> weak = self_;
    callerRunLoop_->perform([weak] {
        const auto operation = weak.lock();
        if (!operation)
            return;
        operation->lengthReportPosted_ = false;
        const quint64 written = operation->unreportedLength_.exchange(0);
        if (written == 0 || operation->isCancelled() || !operation->delegate_)
            return;
        operation->delegate_->downloadOperationDidReceiveData(*operation, written);
    });
}

void TVKHTTPDownloadOperation::httpReadStreamDidEnd(HttpReadStream &) {
    ++activity_;
    if (done_)
        return;
    if (!destination_.isOpen()) {
        fail(URLError::make(URLError::BadServerResponse, QStringLiteral("The answer held no file")));
        return;
    }
    const Status closed = destination_.close();
    if (!closed.ok()) {
        fail(closed.error());
        return;
    }
    done_ = true;
    succeeded_ = true;
    post([](TVKHTTPDownloadOperation &op, TVKHTTPDownloadOperationDelegate &d) { d.downloadOperationDidFinish(op); });
}

void TVKHTTPDownloadOperation::httpReadStreamDidFail(HttpReadStream &, const Error &error) {
    ++activity_;
    fail(error);
}

void TVKHTTPDownloadOperation::fail(const Error &error) {
    if (done_)
        return;
    done_ = true;
    (void)destination_.close();
    // The partial file goes before the failure is reported: the next source may make a file of
    // the same name as soon as it hears, and that one must outlive this operation.
    if (!destinationPath_.isEmpty()) {
        TVKFileDownloadTask::removeFileIfPresent(destinationPath_);
        destinationPath_.clear();
    }
    const Error reported = wrapped(error);
    post([reported](TVKHTTPDownloadOperation &op, TVKHTTPDownloadOperationDelegate &d) {
        d.downloadOperationDidFail(op, reported);
    });
}

} // namespace pravon
