#include "devicekit/http/VKHTTPMessage.h"

#include "platform/net/HttpFieldRules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace pravon {

namespace {

QByteArrayView trimmed(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

// A field value as callers get it: without the blanks around it. The value holds no NUL, CR or
// LF (HttpFieldRules), checked before.
QString fieldValue(QByteArrayView v) {
    return QString::fromLatin1(trimmed(v));
}

// Offset just past the empty line that ends a header ("\r\n\r\n" or "\n\n", also mixed), looking
// at the line feeds from `from` on, or -1.
qsizetype headerEnd(const char *d, qsizetype size, qsizetype from) {
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i < size) {
        const void *lf = std::memchr(d + i, '\n', size_t(size - i));
        if (!lf)
            return -1;
        i = static_cast<const char *>(lf) - d + 1;
        if (i < size && d[i] == '\n')
            return i + 1;
        if (i + 1 < size && d[i] == '\r' && d[i + 1] == '\n')
            return i + 2;
    }
    return -1;
}

struct KnownName {
    QByteArrayView bytes;
    QString string;
};

// The field names device responses carry most often, shared by every message instead of being
// converted and allocated for each one. Matched with their usual spelling only; any other
// spelling is converted as it came. Null when the name is not one of them.
const QString *knownFieldName(QByteArrayView name) {
    static const KnownName known[] = {
        {"Content-Type", QStringLiteral("Content-Type")},
        {"Content-Length", QStringLiteral("Content-Length")},
        {"Transfer-Encoding", QStringLiteral("Transfer-Encoding")},
        {"Server", QStringLiteral("Server")},
        {"Date", QStringLiteral("Date")},
        {"Connection", QStringLiteral("Connection")},
        {"Keep-Alive", QStringLiteral("Keep-Alive")},
        {"Cache-Control", QStringLiteral("Cache-Control")},
        {"Pragma", QStringLiteral("Pragma")},
        {"Expires", QStringLiteral("Expires")},
        {"Last-Modified", QStringLiteral("Last-Modified")},
        {"ETag", QStringLiteral("ETag")},
        {"Location", QStringLiteral("Location")},
        {"WWW-Authenticate", QStringLiteral("WWW-Authenticate")},
        {"Set-Cookie", QStringLiteral("Set-Cookie")},
        {"Content-Encoding", QStringLiteral("Content-Encoding")},
        {"Content-Language", QStringLiteral("Content-Language")},
        {"Accept-Ranges", QStringLiteral("Accept-Ranges")},
        {"X-Frame-Options", QStringLiteral("X-Frame-Options")},
        {"X-Content-Type-Options", QStringLiteral("X-Content-Type-Options")},
        {"X-XSS-Protection", QStringLiteral("X-XSS-Protection")},
    };
    for (const KnownName &k : known) {
        if (k.bytes.size() == name.size() && k.bytes.front() == name.front() &&
            std::memcmp(k.bytes.data(), name.data(), size_t(name.size())) == 0)
            return &k.string;
    }
    return nullptr;
}

// The usual methods as shared constants: the readers of an exchange keep copies of the method,
// and copies of a constant cost nothing.
QByteArray sharedMethod(const QByteArray &method) {
    if (method == "GET")
        return QByteArrayLiteral("GET");
    if (method == "HEAD")
        return QByteArrayLiteral("HEAD");
    if (method == "POST")
        return QByteArrayLiteral("POST");
    if (method == "PUT")
        return QByteArrayLiteral("PUT");
    return method;
}

} // namespace

std::shared_ptr<VKHTTPMessage> VKHTTPMessage::makeRequest(const QByteArray &method, const QUrl &url,
                                                          const QByteArray &httpVersion) {
    auto m = std::make_shared<VKHTTPMessage>();
    m->isRequest_ = true;
    m->method_ = sharedMethod(method);
    m->url_ = url;
    m->httpVersion_ = httpVersion;
    return m;
}

std::shared_ptr<VKHTTPMessage> VKHTTPMessage::makeEmptyResponse() {
    return std::make_shared<VKHTTPMessage>();
}

std::shared_ptr<VKHTTPMessage> VKHTTPMessage::makeResponse(int statusCode, const VKHTTPHeaderFields &fields,
                                                           const QByteArray &httpVersion) {
    auto m = std::make_shared<VKHTTPMessage>();
    m->statusCode_ = statusCode;
    m->fields_ = fields;
    m->httpVersion_ = httpVersion;
    m->headerComplete_ = true;
    return m;
}

bool VKHTTPMessage::appendBytes(QByteArrayView bytes) {
    if (refused_ || isRequest_)
        return false;
    if (headerComplete_) {
        body_.append(bytes);
        return true;
    }
    const qsizetype used = appendHeaderBytes(bytes);
    if (used < 0)
        return false;
    if (headerComplete_)
        body_ = bytes.sliced(used).toByteArray();
    return true;
}

qsizetype VKHTTPMessage::appendHeaderBytes(QByteArrayView bytes) {
    if (refused_ || isRequest_)
        return -1;
    if (headerComplete_ || bytes.isEmpty())
        return 0;
    const auto refuse = [this] {
        refused_ = true;
        raw_ = QByteArray();
        return qsizetype(-1);
    };
    qsizetype end = -1;
    if (raw_.isEmpty()) {
        // Usually the whole header comes in one piece: then it is read where it lies, in one pass
        // (unless it opens with empty lines, which the careful path below handles).
        if (bytes.front() != '\r' && bytes.front() != '\n') {
            switch (scanHeader(bytes, false, &end)) {
            case HeaderScan::Complete:
                headerComplete_ = true;
                return end;
            case HeaderScan::Incomplete:
                end = -1;
                break;
            case HeaderScan::Malformed:
                end = headerEnd(bytes.data(), bytes.size(), 0);
                break;
            }
        } else {
            end = headerEnd(bytes.data(), bytes.size(), 0);
        }
        if (end < 0) {
            if (bytes.size() > kMaximumHeaderBytes)
                return refuse();
            raw_ = bytes.toByteArray();
            return bytes.size();
        }
        qsizetype parsedEnd = -1;
        if (end > kMaximumHeaderBytes || scanHeader(bytes.first(end), true, &parsedEnd) != HeaderScan::Complete)
            return refuse();
        headerComplete_ = true;
        return end;
    }
    // The end of the header lies in the new bytes: the kept ones were searched already, and an
    // empty line takes at most three bytes.
    const qsizetype kept = raw_.size();
    raw_.append(bytes);
    end = headerEnd(raw_.constData(), raw_.size(), kept - 3);
    if (end < 0) {
        if (raw_.size() > kMaximumHeaderBytes)
            return refuse();
        return bytes.size();
    }
    qsizetype parsedEnd = -1;
    if (end > kMaximumHeaderBytes ||
        scanHeader(QByteArrayView(raw_).first(end), true, &parsedEnd) != HeaderScan::Complete)
        return refuse();
    raw_ = QByteArray();
    headerComplete_ = true;
    return end - kept;
}

VKHTTPMessage::HeaderScan VKHTTPMessage::scanHeader(QByteArrayView bytes, bool storeStatusAtOnce,
                                                    qsizetype *end) {
    const char *d = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    // Empty lines before the status line are tolerated (left over from a previous message).
    while (pos < size && (d[pos] == '\r' || d[pos] == '\n'))
        ++pos;
    bool statusSeen = false;
    QByteArray version;
    int status = 0;
    QByteArray reason;
    QList<VKHTTPHeaderFields::Field> fields;
    fields.reserve(16); // enough for most responses; more fields make the list grow
    while (pos < size) {
        const void *lf = std::memchr(d + pos, '\n', size_t(size - pos));
        if (!lf)
            return HeaderScan::Incomplete; // a line is only read once it is whole
        const qsizetype nl = static_cast<const char *>(lf) - d;
        QByteArrayView line(d + pos, nl - pos);
        pos = nl + 1;
        if (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        if (!statusSeen) {
            // HTTP/x.y SP 3DIGIT [SP reason]
            if (line.size() < 12 || std::memcmp(line.data(), "HTTP/", 5) != 0 || line[6] != '.' || line[8] != ' ')
                return HeaderScan::Malformed;
            if (!std::isdigit(uchar(line[5])) || !std::isdigit(uchar(line[7])))
                return HeaderScan::Malformed;
            for (int i = 9; i < 12; ++i) {
                if (!std::isdigit(uchar(line[i])))
                    return HeaderScan::Malformed;
                status = status * 10 + (line[i] - '0');
            }
            if (line.size() > 12 && line[12] != ' ')
                return HeaderScan::Malformed;
            // The reason phrase holds no NUL or bare CR (RFC 9112 4 and 2.2): a reader that ends
            // lines at a bare CR would find fields in it that this one does not.
            if (!HttpFieldRules::isFieldValue(line.sliced(12)))
                return HeaderScan::Malformed;
            // The usual version and reason are shared rather than copied.
            if (std::memcmp(line.data(), "HTTP/1.1", 8) == 0)
                version = QByteArrayLiteral("HTTP/1.1");
            else if (std::memcmp(line.data(), "HTTP/1.0", 8) == 0)
                version = QByteArrayLiteral("HTTP/1.0");
            else
                version = line.first(8).toByteArray();
            const QByteArrayView r = line.size() > 13 ? line.sliced(13) : QByteArrayView();
            if (r.size() == 2 && r[0] == 'O' && r[1] == 'K')
                reason = QByteArrayLiteral("OK");
            else
                reason = r.toByteArray();
            if (storeStatusAtOnce) {
                httpVersion_ = version;
                statusCode_ = status;
                reasonPhrase_ = reason;
            }
            statusSeen = true;
            continue;
        }
        if (line.isEmpty()) {
            if (pos > kMaximumHeaderBytes)
                return HeaderScan::Malformed; // refused by the caller, which checks the size first
            httpVersion_ = std::move(version);
            statusCode_ = status;
            reasonPhrase_ = std::move(reason);
            fields_ = VKHTTPHeaderFields(std::move(fields));
            *end = pos;
            return HeaderScan::Complete;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            // Obsolete line folding: the line continues the previous value, after a space. A
            // framing field must stand on one line (HttpFieldRules).
            if (fields.isEmpty() || !HttpFieldRules::isFieldValue(line) ||
                HttpFieldRules::isFramingField(fields.back().first.toLatin1()))
                return HeaderScan::Malformed;
            fields.back().second += QLatin1Char(' ') + fieldValue(line);
            continue;
        }
        const void *colonAt = std::memchr(line.data(), ':', size_t(line.size()));
        const qsizetype colon = colonAt ? static_cast<const char *>(colonAt) - line.data() : -1;
        if (colon <= 0)
            return HeaderScan::Malformed;
        const QByteArrayView name = line.first(colon);
        const QString *known = knownFieldName(name);
        if (!known && !HttpFieldRules::isFieldName(name))
            return HeaderScan::Malformed;
        const QByteArrayView value = line.sliced(colon + 1);
        if (!HttpFieldRules::isFieldValue(value))
            return HeaderScan::Malformed;
        if (fields.size() >= kMaximumHeaderFields)
            return HeaderScan::Malformed;
        fields.emplaceBack(known ? *known : QString::fromLatin1(name), fieldValue(value));
    }
    return HeaderScan::Incomplete;
}

QByteArray VKHTTPMessage::serializedRequest() const {
    QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url_.hasQuery())
        target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
    QByteArray out = method_ + ' ' + target + ' ' + httpVersion_ + "\r\n";
    for (const auto &f : fields_.fields())
        out += f.first.toLatin1() + ": " + f.second.toLatin1() + "\r\n";
    out += "\r\n";
    out += body_;
    return out;
}

} // namespace pravon
