// An HTTP/1.1 request or response message: start line, header fields and body. Responses can be
// built from raw bytes (appendBytes), the way a transport without an HTTP engine of its own
// reads them. Shared between the caller that fills a request and the stream that sends it
// (a stream keeps the very object, so fields set after the stream was made still go out).
// Not thread-safe; used on the thread of the exchange.
#pragma once

#include "devicekit/http/VKHTTPHeaderFields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>
#include <memory>

namespace pravon {

class VKHTTPMessage {
public:
    // Limits on a response header read from raw bytes; beyond them the bytes are refused.
    static constexpr qsizetype kMaximumHeaderBytes = 64 * 1024;
    static constexpr int kMaximumHeaderFields = 256;

    static std::shared_ptr<VKHTTPMessage> makeRequest(const QByteArray &method, const QUrl &url,
                                                      const QByteArray &httpVersion = "HTTP/1.1");
    // An empty response to be filled by appendBytes.
    static std::shared_ptr<VKHTTPMessage> makeEmptyResponse();
    // A complete response (used by streams that get status and fields from elsewhere).
    static std::shared_ptr<VKHTTPMessage> makeResponse(int statusCode, const VKHTTPHeaderFields &fields,
                                                       const QByteArray &httpVersion = "HTTP/1.1");

    bool isRequest() const { return isRequest_; }

    // Request line.
    QByteArray method() const { return method_; }
    QUrl url() const { return url_; }
    void setUrl(const QUrl &url) { url_ = url; }
    QByteArray httpVersion() const { return httpVersion_; }

    // Status line of a response.
    int statusCode() const { return statusCode_; }
    QByteArray reasonPhrase() const { return reasonPhrase_; }

    const VKHTTPHeaderFields &headerFields() const { return fields_; }
    VKHTTPHeaderFields &headerFields() { return fields_; }
    std::optional<QString> headerField(const QString &name) const { return fields_.value(name); }
    void setHeaderField(const QString &name, const QString &value) { fields_.set(name, value); }
    void removeHeaderField(const QString &name) { fields_.remove(name); }

    const QByteArray &body() const { return body_; }
    void setBody(const QByteArray &body) { body_ = body; }

    // Whether a stream may follow a redirection of this request (true unless the caller says
    // otherwise). A request that must reach exactly its URL or fail, such as a write that carries
    // a secret, sets it false: its 3xx answer is then the response.
    bool followsRedirections() const { return followsRedirections_; }
    void setFollowsRedirections(bool follows) { followsRedirections_ = follows; }

    // Raw response bytes: appended to the header until it is complete (status line, fields, empty
    // line), then to the body. Answers false when the bytes cannot be a response header (bad
    // status line or field line, a field breaking HttpFieldRules: a name that is no token, a
    // value holding NUL or a bare CR, a framing field folded over lines; or a header beyond the
    // limits); the message is then unusable. Obsolete folding of other fields becomes a space.
    bool appendBytes(QByteArrayView bytes);
    // The same for a reader that keeps the body itself: while the header is incomplete, answers
    // how many of the bytes belong to the header (all of them until it completes; the bytes after
    // it are left to the caller and not kept as body), or -1 when the bytes are refused. Answers
    // 0 once the header is complete.
    qsizetype appendHeaderBytes(QByteArrayView bytes);
    bool isHeaderComplete() const { return headerComplete_; }

    // The request as it goes on the wire: request line with the URL's path and query, the fields,
    // an empty line and the body.
    QByteArray serializedRequest() const;

private:
    enum class HeaderScan { Complete, Incomplete, Malformed };
    // Reads a header from the start of the bytes line by line: status line, field lines and the
    // empty line that ends it. Complete: the header (no longer than the limit) ends at *end and
    // is stored. Incomplete: the bytes end before the empty line. Malformed: a line cannot be
    // part of a header, or the header is too long (whether the header's end is among the bytes
    // is then not known). The status line is stored as soon as it is read when
    // storeStatusAtOnce, otherwise together with the fields.
    HeaderScan scanHeader(QByteArrayView bytes, bool storeStatusAtOnce, qsizetype *end);

    bool isRequest_ = false;
    QByteArray method_;
    QUrl url_;
    QByteArray httpVersion_ = QByteArrayLiteral("HTTP/1.1");
    int statusCode_ = 0;
    QByteArray reasonPhrase_;
    VKHTTPHeaderFields fields_;
    QByteArray body_;
    bool followsRedirections_ = true;

    bool headerComplete_ = false;
    bool refused_ = false;
    QByteArray raw_; // header bytes while the header is incomplete and spans several pieces
};

using VKHTTPMessageRef = std::shared_ptr<VKHTTPMessage>;

} // namespace pravon
