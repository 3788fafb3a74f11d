#include "VKHTTPResponseAccumulator.h"

#include "VKHTTPStreamError.h"

namespace pravon {

namespace {

// Content-Length as a number; several equal values (joined by ", ") count as one. Anything
// else (signs, letters, differing values, overflow) is malformed.
std::optional<quint64> parseContentLength(const QString &value) {
    std::optional<quint64> result;
    for (const QString &part : value.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        if (t.isEmpty() || t.size() > 19)
            return std::nullopt;
        quint64 n = 0;
        for (QChar c : t) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            n = n * 10 + quint64(c.unicode() - '0');
        }
        if (result && *result != n)
            return std::nullopt;
        result = n;
    }
    return result;
}

// Appends with geometric growth: many small pieces (chunk payload, network reads) would
// otherwise each reallocate and copy the whole body.
void appendGrowing(QByteArray &body, QByteArrayView data) {
    const qsizetype needed = body.size() + data.size();
    if (needed > body.capacity())
        body.reserve(std::max(needed, body.capacity() * 2));
    body.append(data);
}

} // namespace

VKHTTPResponseAccumulator::VKHTTPResponseAccumulator(const VKHTTPMessageRef &request,
                                                     VKHTTPResponseAccumulatorDelegate *delegate)
    : delegate_(delegate), responseMessage_(VKHTTPMessage::makeEmptyResponse()) {
    if (request)
        requestMethod_ = request->method();
}

VKHTTPResponseAccumulator::~VKHTTPResponseAccumulator() = default;

std::optional<QString> VKHTTPResponseAccumulator::headerFieldForKey(const QString &name) const {
    if (!headerComplete_ || name.isNull())
        return std::nullopt;
    return responseHeader_.value(name);
}

bool VKHTTPResponseAccumulator::appendData(QByteArrayView data) {
    if (!waitingForData_)
        return false;
    return headerComplete_ ? appendBodyData(data) : appendHeaderData(data);
}

void VKHTTPResponseAccumulator::fail(const Error &error) {
    waitingForData_ = false;
    if (delegate_)
        delegate_->accumulatorHeaderDidFailParsingWithError(*this, error);
}

bool VKHTTPResponseAccumulator::appendHeaderData(QByteArrayView data) {
    if (!responseMessage_->appendBytes(data)) {
        fail(VKHTTPStreamError::make(VKHTTPStreamError::HeaderParseFailed));
        return false;
    }
    if (!responseMessage_->isHeaderComplete())
        return true;

    headerComplete_ = true;
    statusCode_ = responseMessage_->statusCode();
    responseHeader_ = responseMessage_->headerFields().merged();
    if (responseHeader_.isEmpty()) {
        // Left waiting: the owner stops feeding on the failure callback.
        if (delegate_)
            delegate_->accumulatorHeaderDidFailParsingWithError(
                *this, VKHTTPStreamError::make(VKHTTPStreamError::HeaderParseFailed));
        return false;
    }

    const auto contentLength = responseHeader_.value(QStringLiteral("Content-Length"));
    const bool chunked = responseHeader_.valueOr(QStringLiteral("Transfer-Encoding"))
                             .contains(QLatin1String("chunked"), Qt::CaseInsensitive);
    std::optional<quint64> length;
    if (contentLength && !chunked) {
        length = parseContentLength(*contentLength);
        if (!length) {
            fail(VKHTTPStreamError::make(VKHTTPStreamError::HeaderParseFailed));
            return false;
        }
    }
    if (statusCode_ == 204 || statusCode_ == 304) {
        framing_ = BodyFraming::None; // never a body, whatever the fields say
    } else if (chunked) {
        framing_ = BodyFraming::Chunked;
        chunkedBodyParser_ = std::make_unique<VKChunkedBodyParser>(this);
    } else if (length) {
        framing_ = BodyFraming::Length;
    } else {
        framing_ = BodyFraming::UntilEndOfData;
    }
    expectedContentLength_ = length.value_or(0);

    std::weak_ptr<int> alive = alive_;
    QByteArray early = responseMessage_->body();
    responseMessage_->setBody({});
    appendBodyData(early);
    if (alive.expired())
        return true;
    if (delegate_)
        delegate_->accumulatorDidFinishParsingHeader(*this);
    return true;
}

void VKHTTPResponseAccumulator::finishBody() {
    waitingForData_ = false;
    if (delegate_)
        delegate_->accumulatorDidFinishParsingBody(*this);
}

bool VKHTTPResponseAccumulator::appendBodyData(QByteArrayView data) {
    if (!waitingForData_)
        return true;
    if (requestMethod_.toUpper() == "HEAD" || framing_ == BodyFraming::None) {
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
            appendGrowing(body_, data.first(qsizetype(expectedContentLength_ - have)));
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

void VKHTTPResponseAccumulator::parserDidFinish(VKChunkedBodyParser &) {
    finishBody();
}

void VKHTTPResponseAccumulator::parserDidEncounterError(VKChunkedBodyParser &, const Error &error) {
    fail(error);
}

} // namespace pravon
