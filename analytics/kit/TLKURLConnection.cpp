/*
 * Runs one request on the calling thread's run loop, where the stream's end or failure, the
 * time-out timer or a refused open can finish it. Whichever comes first runs end(), which sets
 * done_; the others then find done_ set and return, so at most one final callback is made. The
 * object must be held by a shared_ptr, because its handlers take shared or weak references to it.
 */
#include "analytics/kit/TLKURLConnection.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/net/URLError.h"
#include "buildpaths/AnalyticsPaths.h"

#include <chrono>

namespace pravon {

bool TLKURLConnection::canHandleRequest(const TLKURLRequest &request) {
    const QString scheme = request.url.scheme().toLower();
    return request.url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !request.url.host().isEmpty();
}

TLKURLConnection::TLKURLConnection(TLKURLRequest request, Callbacks callbacks)
    : request_(std::move(request)), callbacks_(std::move(callbacks)) {}

TLKURLConnection::~TLKURLConnection() {
    cancel();
}

QString TLKURLConnection::description() const {
    return QStringLiteral("<TLKURLConnection: %1>").arg(request_.description());
}

void TLKURLConnection::start() {
    HttpRequest http;
    http.method = request_.method;
    http.url = request_.url;
    http.body = request_.body;
    HttpReadStreamOptions options;
    options.certificateAuthorityFile = QString::fromUtf8(buildpaths::analyticsCertificateAuthority());
    stream_ = std::make_unique<HttpReadStream>(http, options);
    stream_->setClient(this);
    std::weak_ptr<TLKURLConnection> weakSelf = weak_from_this();
    const auto loop = RunLoop::current();
    // One timer covers the whole exchange and is not restarted by arriving data; an interval of 0
    // or less sets none. The cap of 1e7 seconds keeps a huge interval from overflowing the clock's
    // ticks.
    if (request_.timeoutInterval > 0) {
        const auto limit = std::chrono::duration_cast<RunLoop::Clock::duration>(
            std::chrono::duration<double>(std::min(request_.timeoutInterval, 1e7)));
        timeout_ = RunLoopTimer::scheduled(loop, RunLoop::Clock::now() + limit, [weakSelf](RunLoopTimer &) {
            if (auto self = weakSelf.lock()) {
                if (self->done_)
                    return;
                self->end();
                if (const auto callback = self->callbacks_.didFail)
                    callback(URLError::make(URLError::TimedOut, QStringLiteral("The request timed out.")));
            }
        });
    }
    // The refusal is handed to the run loop so that didFail does not run inside start(); a cancel
    // in between sets done_ and silences it.
    if (Status opened = stream_->open(); !opened) {
        const Error error = opened.error();
        loop->perform([weakSelf, error] {
            if (auto self = weakSelf.lock()) {
                if (self->done_)
                    return;
                self->end();
                if (const auto callback = self->callbacks_.didFail)
                    callback(error);
            }
        });
    }
}

void TLKURLConnection::end() {
    done_ = true;
    if (timeout_) {
        timeout_->invalidate();
        timeout_.reset();
    }
    if (stream_) {
        // Detached before closing, so that close() cannot report back. The stream object itself is
        // kept, since end() may be running inside one of its callbacks.
        stream_->setClient(nullptr);
        stream_->close();
    }
}

void TLKURLConnection::cancel() {
    if (!done_)
        end();
    // Also releases whatever the callbacks captured, even when the exchange had already ended.
    callbacks_ = {};
}

void TLKURLConnection::httpReadStreamHasResponseHead(HttpReadStream &stream) {
    // The callback may release the last outside reference; this one keeps the object alive until
    // the method returns.
    auto keep = shared_from_this();
    if (!done_ && stream.responseHead() && callbacks_.didReceiveResponse) {
        const auto callback = callbacks_.didReceiveResponse; // the callback may cancel
        callback(stream.responseHead()->statusCode);
    }
}

void TLKURLConnection::httpReadStreamHasBytes(HttpReadStream &stream) {
    while (stream.bytesAvailable() > 0)
        stream.read(stream.bytesAvailable());
}

void TLKURLConnection::httpReadStreamDidEnd(HttpReadStream &) {
    auto keep = shared_from_this();
    if (done_)
        return;
    end();
    if (const auto callback = callbacks_.didFinishLoading) // a copy: the callback may cancel
        callback();
}

void TLKURLConnection::httpReadStreamDidFail(HttpReadStream &, const Error &error) {
    auto keep = shared_from_this();
    if (done_)
        return;
    end();
    if (const auto callback = callbacks_.didFail) // a copy: the callback may cancel
        callback(error);
}

} // namespace pravon
