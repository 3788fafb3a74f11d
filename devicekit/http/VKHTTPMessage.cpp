#include "VKHTTPMessage.h"

#include <cctype>
#include <cstring>

namespace pravon {

namespace {

bool isTokenChar(char c) {
    if (c >= '0' && c <= '9')
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

QByteArrayView trimmed(QByteArrayView v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

// Offset just past the empty line that ends a header ("\r\n\r\n" or "\n\n", also mixed), or -1.
qsizetype headerEnd(const QByteArray &raw, qsizetype from) {
    const char *d = raw.constData();
    for (qsizetype i = std::max<qsizetype>(from, 0); i < raw.size(); ++i) {
        if (d[i] != '\n')
            continue;
        qsizetype j = i + 1;
        if (j < raw.size() && d[j] == '\n')
            return j + 1;
        if (j + 1 < raw.size() && d[j] == '\r' && d[j + 1] == '\n')
            return j + 2;
    }
    return -1;
}

} // namespace

std::shared_ptr<VKHTTPMessage> VKHTTPMessage::makeRequest(const QByteArray &method, const QUrl &url,
                                                          const QByteArray &httpVersion) {
    auto m = std::make_shared<VKHTTPMessage>();
    m->isRequest_ = true;
    m->method_ = method;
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
    const qsizetype searchFrom = raw_.size() - 3;
    raw_.append(bytes);
    const qsizetype end = headerEnd(raw_, searchFrom);
    if (end < 0) {
        if (raw_.size() > kMaximumHeaderBytes) {
            refused_ = true;
            raw_.clear();
            return false;
        }
        return true;
    }
    if (end > kMaximumHeaderBytes || !parseHeader(QByteArrayView(raw_).first(end))) {
        refused_ = true;
        raw_.clear();
        return false;
    }
    body_ = raw_.mid(end);
    raw_.clear();
    raw_.squeeze();
    headerComplete_ = true;
    return true;
}

bool VKHTTPMessage::parseHeader(QByteArrayView block) {
    qsizetype pos = 0;
    // Empty lines before the status line are tolerated (left over from a previous message).
    while (pos < block.size() && (block[pos] == '\r' || block[pos] == '\n'))
        ++pos;
    bool statusSeen = false;
    QList<VKHTTPHeaderFields::Field> fields;
    while (pos < block.size()) {
        qsizetype nl = block.indexOf('\n', pos);
        if (nl < 0)
            nl = block.size();
        QByteArrayView line = block.sliced(pos, nl - pos);
        pos = nl + 1;
        if (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        if (!statusSeen) {
            // HTTP/x.y SP 3DIGIT [SP reason]
            if (line.size() < 12 || !line.startsWith("HTTP/") || line[6] != '.' || line[8] != ' ')
                return false;
            if (!std::isdigit(uchar(line[5])) || !std::isdigit(uchar(line[7])))
                return false;
            int status = 0;
            for (int i = 9; i < 12; ++i) {
                if (!std::isdigit(uchar(line[i])))
                    return false;
                status = status * 10 + (line[i] - '0');
            }
            if (line.size() > 12 && line[12] != ' ')
                return false;
            httpVersion_ = line.first(8).toByteArray();
            statusCode_ = status;
            reasonPhrase_ = line.size() > 13 ? line.sliced(13).toByteArray() : QByteArray();
            statusSeen = true;
            continue;
        }
        if (line.isEmpty())
            break;
        if (line.front() == ' ' || line.front() == '\t') {
            // Obsolete line folding: the line continues the previous value.
            if (fields.isEmpty())
                return false;
            fields.back().second += QLatin1Char(' ') + QString::fromLatin1(trimmed(line));
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArrayView name = line.first(colon);
        for (char c : name) {
            if (!isTokenChar(c))
                return false;
        }
        if (fields.size() >= kMaximumHeaderFields)
            return false;
        fields.append({QString::fromLatin1(name), QString::fromLatin1(trimmed(line.sliced(colon + 1)))});
    }
    if (!statusSeen)
        return false;
    fields_ = VKHTTPHeaderFields();
    for (const auto &f : fields)
        fields_.append(f.first, f.second);
    return true;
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
