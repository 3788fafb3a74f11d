/*
 * Plays a whole HTTP exchange against one file within a single call: the request's URL becomes a
 * path, the method picks the branch, and the delegate is called back before openInRunLoop returns.
 * The outcome goes out twice, through the delegate and as the returned Status. The delegate must
 * therefore be set before opening; without one the report methods do nothing, and the content a
 * GET has read reaches nobody.
 */
#include "devicekit/http/VKLocalFileHTTPStream.h"

#include "devicekit/http/VKHTTPStreamError.h"
#include "platform/net/URLError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pravon {

VKLocalFileHTTPStream::VKLocalFileHTTPStream(VKHTTPMessageRef request) : request_(std::move(request)) {}

// Asks the disk at each call, so the answer changes once a folder appears. A folder /res/info
// gives /res/info/index whether or not that file exists.
QUrl VKLocalFileHTTPStream::adjustRequestURL(const QUrl &url) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
        return QUrl::fromLocalFile(QDir(url.toLocalFile()).filePath(QStringLiteral("index")));
    return url;
}

void VKLocalFileHTTPStream::reportReceiveResponse() {
    if (delegate_)
        delegate_->streamDidReceiveResponse(*this);
}

void VKLocalFileHTTPStream::reportData(const QByteArray &data) {
    if (delegate_)
        delegate_->streamDidReceiveData(*this, data);
}

void VKLocalFileHTTPStream::reportStreamDidEnd() {
    if (delegate_)
        delegate_->streamDidEnd(*this);
}

void VKLocalFileHTTPStream::reportError(const std::optional<Error> &error) {
    if (delegate_)
        delegate_->streamDidFailWithError(*this, error.value_or(VKHTTPStreamError::make(VKHTTPStreamError::TransferFailed)));
}

Status VKLocalFileHTTPStream::openInRunLoop(const std::shared_ptr<RunLoop> &, Seconds, const std::function<bool()> &) {
    const QUrl target = adjustRequestURL(request_->url());
    // A URL that is no file URL leaves the path empty, which GET, PUT and HEAD each refuse.
    const QString path = target.isLocalFile() ? target.toLocalFile() : QString();
    const QByteArray method = request_->method().toUpper();
    if (method == "GET") {
        QFile f(path);
        // The folder test catches an "index" that is itself a folder.
        if (path.isEmpty() || QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) {
            reportError(std::nullopt);
            return VKHTTPStreamError::make(VKHTTPStreamError::TransferFailed);
        }
        const QByteArray content = f.readAll();
        reportReceiveResponse();
        // The content comes in one piece; an empty file still gives one call, with no bytes.
        reportData(content);
        reportStreamDidEnd();
        return {};
    }
    if (method == "PUT") {
        Status result;
        if (request_->body().isEmpty() || path.isEmpty()) {
            reportError(std::nullopt);
            result = VKHTTPStreamError::make(VKHTTPStreamError::TransferFailed);
        } else {
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // short or failed write leaves the old file as it was.
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(request_->body()) != request_->body().size() || !f.commit()) {
                reportError(std::nullopt);
                result = Error::make(QStringLiteral("NSCocoaErrorDomain"), 512, f.errorString());
            }
        }
        reportReceiveResponse();
        reportStreamDidEnd();
        return result;
    }
    if (method == "HEAD") {
        // A folder passes too: existence is all that is asked.
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            const Error e(URLError::domain(), URLError::FileDoesNotExist);
            reportError(e);
            return e;
        }
        reportReceiveResponse();
        reportStreamDidEnd();
        return {};
    }
    reportReceiveResponse();
    reportStreamDidEnd();
    return {};
}

} // namespace pravon
