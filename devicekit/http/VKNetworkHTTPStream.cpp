/*
 * Runs one HTTP exchange and turns the events of a platform read stream into delegate calls.
 * Opening builds a read stream for the request's URL; its response head either starts a
 * redirection, which swaps in a new read stream and leaves the status unset, or is stored and
 * announced. Body bytes, the end and failures are then passed on, with failures mapped to the HTTP
 * stream's own error domain. Blocks queued on the run loop hold a weak pointer to alive_, so they
 * do nothing once the object is gone.
 */
#include "devicekit/http/VKNetworkHTTPStream.h"

#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/http/VKNetworkHTTPHelper.h"
#include "devicekit/http/VKNetworkURLAuthenticationRequest.h"
#include "devicekit/runloop/VKLog.h"
#include "platform/net/URLError.h"

#include <cerrno>

namespace pravon {

VKNetworkHTTPStream::VKNetworkHTTPStream(VKHTTPMessageRef request, bool useProxy, bool validateCertificate,
                                         bool preferPlainSocket)
    : request_(std::move(request)), useProxy_(useProxy), validateCertificate_(validateCertificate),
      preferPlainSocket_(preferPlainSocket) {}

// Closing detaches the client while the members still exist, so the read stream cannot call into a
// half-destroyed object.
VKNetworkHTTPStream::~VKNetworkHTTPStream() {
    close();
}

Status VKNetworkHTTPStream::openInRunLoop(const std::shared_ptr<RunLoop> &runLoop, Seconds,
                                          const std::function<bool()> &) {
    // runLoop_ is tested as well because a queued open leaves stream_ null until its block runs; a
    // second call in between must not queue another. Neither member is reset by close(), so a
    // closed stream is not reopened.
    if (stream_ || runLoop_)
        return {};
    runLoop_ = runLoop ? runLoop : RunLoop::current();
    if (runLoop_->isCurrent()) {
        openStreamForRequest(*request_, request_->url());
    } else {
        // The object may be destroyed before the block runs, so the block tests this pointer
        // before it touches any member.
        std::weak_ptr<int> alive = alive_;
        runLoop_->perform([this, alive] {
            if (!alive.expired())
                openStreamForRequest(*request_, request_->url());
        });
    }
    return {};
}

void VKNetworkHTTPStream::close() {
    if (stream_) {
        // The client goes first, so closing reports nothing here. stream_ itself is kept, because
        // close() may be called from a delegate callback while the read stream is still on the
        // call stack.
        stream_->setClient(nullptr);
        stream_->close();
    }
}

std::unique_ptr<HttpReadStream> VKNetworkHTTPStream::makeInputStreamForRequest(const VKHTTPMessage &request,
                                                                               const QUrl &url) {
    HttpRequest r;
    r.method = request.method();
    r.url = url;
    for (const auto &f : request.headerFields().fields())
        r.headers.append({f.first.toLatin1(), f.second.toLatin1()});
    r.body = request.body();
    // Judged by the URL of this hop, not by the original request: with validation off, an https
    // hop gets neither automatic redirects nor certificate checks, while an http hop after it
    // follows redirects again if the request allows them.
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    HttpReadStreamOptions o;
    // The read stream follows by itself only what needs no check here; a request that may not be
    // redirected is never followed.
    o.followRedirects = request.followsRedirections() && !(https && !validateCertificate_);
    o.persistentConnection = true;
    o.validateCertificates = !(https && !validateCertificate_);
    o.useSystemProxy = useProxy_;
    o.preferPlainSocket = preferPlainSocket_;
    return std::make_unique<HttpReadStream>(std::move(r), o);
}

void VKNetworkHTTPStream::openStreamForRequest(const VKHTTPMessage &request, const QUrl &url) {
    // Each hop records its own URL, since a relative Location is resolved against the hop that
    // sent it: after a move to /x/y, a target of "z" means /x/z.
    lastURL_ = url;
    stream_ = makeInputStreamForRequest(request, url);
    if (!stream_)
        return; // nothing is reported; the connection timer ends the wait
    stream_->setClient(this);
    const Status s = stream_->open();
    if (!s.ok()) {
        VKLog(LogLevel::Warning, "[VKNetworkHTTPStream] - Network stream did report the error: %@",
              s.error().toString());
        std::weak_ptr<int> alive = alive_;
        // Mapped now and captured by value, because the status is a local that is gone when the
        // block runs.
        const Error mapped = mapReadStreamError(s.error());
        // Reported from the run loop, as every other stream event.
        runLoop_->perform([this, alive, mapped] {
            if (!alive.expired() && delegate_)
                delegate_->streamDidFailWithError(*this, mapped);
        });
    }
}

Error VKNetworkHTTPStream::mapReadStreamError(const Error &error) {
    // Stays in force for unknown domains and for POSIX errors other than a refused connection. In
    // the URL domain, whatever is neither a bad response nor a timeout becomes TransferFailed.
    int code = VKHTTPStreamError::OtherFailure;
    if (error.domain == URLError::domain()) {
        if (error.code == URLError::BadServerResponse)
            code = VKHTTPStreamError::MalformedResponse;
        else if (error.code == URLError::TimedOut)
            code = VKHTTPStreamError::TimedOut;
        else
            code = VKHTTPStreamError::TransferFailed;
    } else if (error.domain == POSIXError::domain() && error.code == ECONNREFUSED) {
        code = VKHTTPStreamError::ConnectionRefused;
    }
    // The original error goes along with the code.
    return VKHTTPStreamError::make(code, error);
}

bool VKNetworkHTTPStream::performRedirectionForResponse(const VKHTTPHeaderFields &response,
                                                        HttpReadStream &stream) {
    if (!request_->followsRedirections()) {
        VKLog(LogLevel::Warning,
              "[VKNetworkHTTPStream] - The request may not be redirected; its 3xx is the response");
        return false;
    }
    const std::optional<QUrl> target = VKNetworkHTTPHelper::redirectLocationURL(response, lastURL_, &stream);
    if (!target) {
        VKLog(LogLevel::Warning, "[VKNetworkHTTPStream] - Redirection failed");
        return false;
    }
    // Tested before the count goes up, so exactly kMaximumManualRedirections hops are made; the
    // next 3xx is delivered as the response.
    if (redirections_ >= kMaximumManualRedirections) {
        VKLog(LogLevel::Warning, "[VKNetworkHTTPStream] - redirection to %@ failed: too many redirections",
              target->toString());
        return false;
    }
    // Built from the original request, not from the previous hop, so the same-origin test for
    // Authorization and the body always compares with where the caller first sent them.
    VKHTTPMessageRef next = VKNetworkHTTPHelper::newRedirectedRequestForDestination(target, request_);
    if (!next) {
        VKLog(LogLevel::Warning, "[VKNetworkHTTPStream] - redirection to %@ failed", target->toString());
        return false;
    }
    ++redirections_;
    // The old read stream is done with; it is destroyed after this event's handling.
    std::unique_ptr<HttpReadStream> old = std::move(stream_);
    // This runs inside the old stream's own callback. It is moved out of stream_ first, as the
    // assignment in openStreamForRequest would otherwise destroy it there; the empty block below
    // holds the last reference until the run loop gets to it.
    old->setClient(nullptr);
    old->close();
    runLoop_->perform([o = std::shared_ptr<HttpReadStream>(std::move(old))] {});
    openStreamForRequest(*next, *target);
    VKLog(LogLevel::Debug, "[VKNetworkHTTPStream] - redirected to %@", target->toString());
    return true;
}

void VKNetworkHTTPStream::httpReadStreamHasResponseHead(HttpReadStream &stream) {
    // A stored status means that a head was already announced; later ones are ignored. A followed
    // redirection leaves it unset, so the next hop's head gets through.
    if (statusCode_)
        return;
    const HttpResponseHead &head = *stream.responseHead();
    VKHTTPHeaderFields fields;
    for (const auto &h : head.headers)
        fields.append(QString::fromLatin1(h.first), QString::fromLatin1(h.second));
    // A body follows a redirection only when its target is unambiguous: with several Location
    // fields the 3xx is the response.
    int locations = 0;
    for (const auto &h : head.headers)
        locations += h.first.compare("Location", Qt::CaseInsensitive) == 0 ? 1 : 0;
    // Without a body the number of Location fields does not matter here. With one, both none and
    // two make the 3xx the response.
    const bool redirectable = request_->body().isEmpty() || locations == 1;
    fields = fields.merged();
    if (head.statusCode >= 300 && head.statusCode <= 399 && redirectable &&
        performRedirectionForResponse(fields, stream))
        return;
    // Status, fields and authentication request are set before the delegate is called, so that it
    // can read them from within the callback.
    statusCode_ = head.statusCode;
    responseHeader_ = fields;
    if (head.statusCode == 401)
        authenticationRequest_ = VKNetworkURLAuthenticationRequest::authenticationInfoWithURL(
            requestURL(), head.statusCode, fields, stream.remotePort());
    if (delegate_)
        delegate_->streamDidReceiveResponse(*this);
}

void VKNetworkHTTPStream::httpReadStreamHasBytes(HttpReadStream &stream) {
    std::weak_ptr<int> alive = alive_;
    while (stream.bytesAvailable() > 0) {
        // All that is waiting, in one piece: the read stream hands its buffer on uncopied.
        const QByteArray piece = stream.read(stream.bytesAvailable());
        // An empty read despite announced bytes ends the loop instead of spinning.
        if (piece.isEmpty())
            break;
        if (delegate_)
            delegate_->streamDidReceiveData(*this, piece);
        // The delegate may have destroyed or closed this object during the call. The weak pointer
        // is tested first, because the other two tests read a member and the read stream it owns;
        // a cleared client is the mark that close() leaves.
        if (alive.expired() || stream_.get() != &stream || stream.client() != this)
            return;
    }
}

void VKNetworkHTTPStream::httpReadStreamDidEnd(HttpReadStream &) {
    if (delegate_)
        delegate_->streamDidEnd(*this);
}

// Failures after opening take the same mapping as those of open(), so the delegate sees one set of
// codes.
void VKNetworkHTTPStream::httpReadStreamDidFail(HttpReadStream &, const Error &error) {
    VKLog(LogLevel::Warning, "[VKNetworkHTTPStream] - Network stream did report the error: %@",
          error.toString());
    if (delegate_)
        delegate_->streamDidFailWithError(*this, mapReadStreamError(error));
}

} // namespace pravon
