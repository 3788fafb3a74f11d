// Turns the raw bytes of one HTTP/1.1 response into status, header fields and body, for
// transports without an HTTP engine of their own (USB, files). The body is framed by
// Content-Length, by chunked transfer coding, or (neither given) by the end of the transport's
// data, which the owner reports with appendEndOfData(); a header whose fields break the rules
// every reader of headers shares (HttpFieldRules) fails as unparsable. Pure parsing, no I/O.
// Not thread-safe: one request, one thread. Owns its chunked-body parser and the response message.
#pragma once

#include "devicekit/http/VKChunkedBodyParser.h"
#include "devicekit/http/VKHTTPMessage.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <memory>

namespace pravon {

class VKHTTPResponseAccumulator;

class VKHTTPResponseAccumulatorDelegate {
public:
    virtual ~VKHTTPResponseAccumulatorDelegate() = default;
    virtual void accumulatorDidFinishParsingHeader(VKHTTPResponseAccumulator &accumulator) = 0;
    virtual void accumulatorDidFinishParsingBody(VKHTTPResponseAccumulator &accumulator) = 0;
    // Header failures and body failures alike.
    virtual void accumulatorHeaderDidFailParsingWithError(VKHTTPResponseAccumulator &accumulator,
                                                          const Error &error) = 0;
};

class VKHTTPResponseAccumulator : public VKChunkedBodyParserDelegate {
public:
    static constexpr quint64 kInitialExpectedContentLength = 9223372036854775807ULL;

    enum class BodyFraming { Unknown, None, Length, Chunked, UntilEndOfData };

    // The request's method decides whether a body follows (HEAD: never); request may be null.
    explicit VKHTTPResponseAccumulator(const VKHTTPMessageRef &request,
                                       VKHTTPResponseAccumulatorDelegate *delegate = nullptr);
    ~VKHTTPResponseAccumulator() override;

    VKHTTPResponseAccumulatorDelegate *delegate() const { return delegate_; }
    void setDelegate(VKHTTPResponseAccumulatorDelegate *delegate) { delegate_ = delegate; }

    // Feeds the next bytes. False without doing anything once no longer waiting for data, and
    // false when the header is refused.
    bool appendData(QByteArrayView data);
    // The bytes given after the end of a complete response, dropped: the transport carried more
    // than this response (a byte stream that lost step with its peer). Known before
    // accumulatorDidFinishParsingBody() is called, and counts later bytes too.
    quint64 bytesAfterEnd() const { return bytesAfterEnd_; }
    // The transport has no more bytes: completes a body delimited by the end of the data; any
    // other unfinished response fails (header: code 7, body: code 3 of the stream domain).
    void appendEndOfData();

    bool isWaitingForData() const { return waitingForData_; }
    bool isHeaderComplete() const { return headerComplete_; }
    qint64 statusCode() const { return statusCode_; }
    const VKHTTPMessageRef &responseMessage() const { return responseMessage_; }
    // All fields of the response, repeated names joined by ", ".
    const VKHTTPHeaderFields &responseHeader() const { return responseHeader_; }
    std::optional<QString> headerFieldForKey(const QString &name) const;
    QByteArray requestMethod() const { return requestMethod_; }
    const QByteArray &responseBody() const { return body_; }
    const QByteArray &body() const { return body_; }
    quint64 expectedContentLength() const { return expectedContentLength_; }
    VKChunkedBodyParser *chunkedBodyParser() const { return chunkedBodyParser_.get(); }
    BodyFraming bodyFraming() const { return framing_; }

    // VKChunkedBodyParserDelegate
    void parserDidParseData(VKChunkedBodyParser &parser, QByteArrayView data) override;
    void parserDidFinish(VKChunkedBodyParser &parser) override;
    void parserDidEncounterError(VKChunkedBodyParser &parser, const Error &error) override;

private:
    bool appendHeaderData(QByteArrayView data);
    bool appendBodyData(QByteArrayView data);
    void finishBody();
    void fail(const Error &error);

    VKHTTPResponseAccumulatorDelegate *delegate_ = nullptr;
    bool waitingForData_ = true;
    bool headerComplete_ = false;
    qint64 statusCode_ = 0;
    VKHTTPMessageRef responseMessage_;
    VKHTTPHeaderFields responseHeader_;
    QByteArray requestMethod_;
    bool isHeadRequest_ = false;
    QByteArray body_;
    quint64 expectedContentLength_ = kInitialExpectedContentLength;
    std::unique_ptr<VKChunkedBodyParser> chunkedBodyParser_;
    BodyFraming framing_ = BodyFraming::Unknown;
    bool bodyComplete_ = false;
    quint64 bytesAfterEnd_ = 0;
    bool *destroyed_ = nullptr; // the flag of the innermost call watching for destruction
};

} // namespace pravon
