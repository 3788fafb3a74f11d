#include "devicekit/http/VKHTTPResponseAccumulator.h"

#include "devicekit/http/VKDestructionWatch.h"
#include "devicekit/http/VKHTTPStreamError.h"
#include "platform/net/HttpFieldRules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace pravon {

namespace {

// The body is reserved up to its announced length, but no further than this: the length is the
// peer's claim, and a false one must not make us hold memory the data never fills.
constexpr quint64 kMaximumBodyReservation = 1024 * 1024;

// Field names compare without regard to case; the usual spelling is settled first, cheaply.
bool isFieldName(const QString &name, const QString &wanted) {
    return name.size() == wanted.size() && (name == wanted || name.compare(wanted, Qt::CaseInsensitive) == 0);
}

bool isHead(const QByteArray &method) {
    static constexpr char kHead[] = "HEAD";
    if (method.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        char c = method[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != kHead[i])
            return false;
    }
    return true;
}

// Room made at once for a body whose length is not announced (chunked, or up to the end of the
// data): spares the first several reallocations of a body that is more than a few pieces long.
constexpr qsizetype kInitialUnannouncedBodyCapacity = 16 * 1024;

// Appends with geometric growth: many small pieces (chunk payload, network reads) would
// otherwise each reallocate and copy the whole body.
// The bytes are copied straight behind the body, which is never shared while it grows.
// A large body's memory is asked to be backed by huge pages where the system allows: its pages
// are first touched as the body arrives, and a body of megabytes would otherwise take thousands
// of page faults. Only a hint; the whole 2 MiB pages inside the block.
void adviseHugePages(QByteArray &body) {
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    if (body.capacity() < qsizetype(2 * kHugePage))
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(body.data());
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(body.capacity())) & ~(kHugePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

void reserveBody(QByteArray &body, qsizetype capacity) {
    body.reserve(capacity);
    adviseHugePages(body);
}

void appendGrowing(QByteArray &body, QByteArrayView data) {
    if (data.isEmpty())
        return;
    const qsizetype have = body.size();
    const qsizetype needed = have + data.size();
    if (needed > body.capacity())
        reserveBody(body, std::max({needed, body.capacity() * 2, kInitialUnannouncedBodyCapacity}));
    body.resize(needed);
    std::memcpy(body.data() + have, data.data(), size_t(data.size()));
}

} // namespace

VKHTTPResponseAccumulator::VKHTTPResponseAccumulator(const VKHTTPMessageRef &request,
                                                     VKHTTPResponseAccumulatorDelegate *delegate)
    : delegate_(delegate), responseMessage_(VKHTTPMessage::makeEmptyResponse()) {
    if (request)
        requestMethod_ = request->method();
    isHeadRequest_ = isHead(requestMethod_);
}

VKHTTPResponseAccumulator::~VKHTTPResponseAccumulator() {
    if (destroyed_)
        *destroyed_ = true;
}

std::optional<QString> VKHTTPResponseAccumulator::headerFieldForKey(const QString &name) const {
    if (!headerComplete_ || name.isNull())
        return std::nullopt;
    return responseHeader_.value(name);
}

bool VKHTTPResponseAccumulator::appendData(QByteArrayView data) {
    if (!waitingForData_) {
        if (bodyComplete_)
            bytesAfterEnd_ += quint64(data.size());
        return false;
    }
    return headerComplete_ ? appendBodyData(data) : appendHeaderData(data);
}

void VKHTTPResponseAccumulator::fail(const Error &error) {
    waitingForData_ = false;
    if (delegate_)
        delegate_->accumulatorHeaderDidFailParsingWithError(*this, error);
}

bool VKHTTPResponseAccumulator::appendHeaderData(QByteArrayView data) {
    qsizetype headerBytes = 0;
    int status = 0;
    for (;;) {
        headerBytes = responseMessage_->appendHeaderBytes(data);
        if (headerBytes < 0) {
            fail(VKHTTPStreamError::make(VKHTTPStreamError::HeaderParseFailed));
            return false;
        }
        if (!responseMessage_->isHeaderComplete())
            return true;
        status = responseMessage_->statusCode();
        // An interim response (100 Continue, 103 Early Hints, ...) is passed over: the final one
        // follows it. 101 ends HTTP on the connection and so stays the answer.
        if (status < 100 || status > 199 || status == 101)
            break;
        responseMessage_ = VKHTTPMessage::makeEmptyResponse();
        data = data.sliced(headerBytes);
        if (data.isEmpty())
            return true;
    }
    headerComplete_ = true;
    statusCode_ = status;
    responseHeader_ = responseMessage_->headerFields().merged();
    if (responseHeader_.isEmpty()) {
        // Left waiting: the owner stops feeding on the failure callback. The bytes after a
        // refused header stay with the response message.
        responseMessage_->setBody(data.sliced(headerBytes).toByteArray());
        if (delegate_)
            delegate_->accumulatorHeaderDidFailParsingWithError(
                *this, VKHTTPStreamError::make(VKHTTPStreamError::HeaderParseFailed));
        return false;
    }

    // The two fields that frame the body, found in one pass (names are unique once merged, the
    // values of repeated fields joined as one list), judged by the rules every reader of
    // response headers shares.
    std::optional<QByteArray> contentLength, transferEncoding;
    for (const VKHTTPHeaderFields::Field &f : responseHeader_.fields()) {
        if (isFieldName(f.first, QStringLiteral("Content-Length")))
            contentLength = f.second.toLatin1();
        else if (isFieldName(f.first, QStringLiteral("Transfer-Encoding")))
            transferEncoding = f.second.toLatin1();
    }
    const HttpFieldRules::Framing framing = HttpFieldRules::framing(
        responseMessage_->httpVersion(), int(statusCode_), isHeadRequest_,
        contentLength ? std::optional<QByteArrayView>(*contentLength) : std::nullopt,
        transferEncoding ? std::optional<QByteArrayView>(*transferEncoding) : std::nullopt);
    std::optional<quint64> length;
    switch (framing.kind) {
    case HttpFieldRules::Framing::Malformed:
        responseMessage_->setBody(data.sliced(headerBytes).toByteArray());
        fail(VKHTTPStreamError::make(VKHTTPStreamError::HeaderParseFailed));
        return false;
    case HttpFieldRules::Framing::NoBody:
        // Never a body (a HEAD answer, 101, 204, 304), whatever the fields say; a stated
        // length is still told.
        framing_ = BodyFraming::None;
        if (contentLength)
            length = HttpFieldRules::contentLength(*contentLength);
        break;
    case HttpFieldRules::Framing::Chunked:
        framing_ = BodyFraming::Chunked;
        chunkedBodyParser_ = std::make_unique<VKChunkedBodyParser>(this);
        break;
    case HttpFieldRules::Framing::Length:
        framing_ = BodyFraming::Length;
        length = framing.length;
        reserveBody(body_, qsizetype(std::min(*length, kMaximumBodyReservation)));
        break;
    case HttpFieldRules::Framing::UntilClose:
        framing_ = BodyFraming::UntilEndOfData;
        break;
    }
    expectedContentLength_ = length.value_or(0);

    {
        VKDestructionWatch watch(destroyed_);
        appendBodyData(data.sliced(headerBytes));
        if (watch.destroyed())
            return true;
    }
    if (delegate_)
        delegate_->accumulatorDidFinishParsingHeader(*this);
    return true;
}

void VKHTTPResponseAccumulator::finishBody() {
    waitingForData_ = false;
    bodyComplete_ = true;
    if (delegate_)
        delegate_->accumulatorDidFinishParsingBody(*this);
}

bool VKHTTPResponseAccumulator::appendBodyData(QByteArrayView data) {
    if (!waitingForData_)
        return true;
    if (isHeadRequest_ || framing_ == BodyFraming::None) {
        bytesAfterEnd_ += quint64(data.size());
        finishBody();
        return true;
    }
    switch (framing_) {
    case BodyFraming::Chunked:
        chunkedBodyParser_->appendData(data);
        break;
    case BodyFraming::UntilEndOfData:
        appendGrowing(body_, data);
        break;
    case BodyFraming::Length: {
        const quint64 have = quint64(body_.size());
        if (have + quint64(data.size()) < expectedContentLength_) {
            appendGrowing(body_, data);
        } else {
            const qsizetype taken = qsizetype(expectedContentLength_ - have);
            appendGrowing(body_, data.first(taken));
            bytesAfterEnd_ += quint64(data.size() - taken);
            finishBody();
        }
        break;
    }
    case BodyFraming::None:
    case BodyFraming::Unknown:
        break;
    }
    return true;
}

void VKHTTPResponseAccumulator::appendEndOfData() {
    if (!waitingForData_)
        return;
    if (!headerComplete_) {
        fail(VKHTTPStreamError::make(VKHTTPStreamError::HeaderParseFailed));
    } else if (framing_ == BodyFraming::UntilEndOfData) {
        finishBody();
    } else if (framing_ != BodyFraming::Unknown) {
        fail(VKHTTPStreamError::make(VKHTTPStreamError::MalformedResponse)); // body cut short
    }
}

void VKHTTPResponseAccumulator::parserDidParseData(VKChunkedBodyParser &, QByteArrayView data) {
    appendGrowing(body_, data);
}

void VKHTTPResponseAccumulator::parserDidFinish(VKChunkedBodyParser &parser) {
    bytesAfterEnd_ += parser.bytesAfterEnd();
    finishBody();
}

void VKHTTPResponseAccumulator::parserDidEncounterError(VKChunkedBodyParser &, const Error &error) {
    fail(error);
}

} // namespace pravon
