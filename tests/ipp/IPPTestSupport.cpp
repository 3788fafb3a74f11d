#include "tests/ipp/IPPTestSupport.h"

#include "ipp/IPPArchiver.h"
#include "buildpaths/IPPTestPaths.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace pravon::test {

QByteArray unhex(const char *hex) {
    QByteArray clean;
    for (const char *p = hex; *p; ++p)
        if (!isspace(static_cast<unsigned char>(*p)))
            clean.append(*p);
    return QByteArray::fromHex(clean);
}

QString hex(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' '));
}

QByteArray readFixture(const QString &name) {
    // The folder is compiled in: CTest does not pass PRAVON_SOURCE_DIR to these tests reliably.
    QFile f(QString::fromUtf8(pravon::buildpaths::ippFixturesDir()) + QStringLiteral("/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {

std::string hexOf(const void *data, std::size_t n) {
    static const char *digits = "0123456789abcdef";
    std::string s;
    const auto *p = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string tagName(int tag) {
    char b[8];
    snprintf(b, sizeof b, "%02x", tag);
    return b;
}

// The tags of the values libcups keeps as C strings.
bool isTextTag(int tag) {
    return tag == IPPTag::TextWithLanguage || tag == IPPTag::NameWithLanguage || tag == IPPTag::TextWithoutLanguage ||
           tag == IPPTag::NameWithoutLanguage || (tag >= IPPTag::Keyword && tag <= IPPTag::MimeMediaType);
}

// A string as libcups keeps it in the comparable form: up to its first NUL.
std::string upToNul(const std::string &s, bool comparable) {
    return comparable ? s.substr(0, s.find('\0')) : s;
}

// Ours: each value from its own fields.
std::string render(const IPPValue &v, bool comparable = false);

std::string renderOne(const IPPValue &v, bool comparable, bool textOfASet) {
    const int tag = v.tag();
    std::string s = textOfASet ? std::string("text:") : tagName(tag) + ":";
    if (const auto *m = dynamic_cast<const IPPMap *>(&v)) {
        s += "{";
        for (const auto &[name, member] : m->members())
            s += upToNul(name, comparable) + "=" + render(*member, comparable) + ";";
        return s + "}";
    }
    if (const auto *l = dynamic_cast<const IPPStringValueWithLanguage *>(&v))
        return s + (textOfASet ? "" : upToNul(l->languageBytes(), comparable) + "|") + upToNul(l->bytes(), comparable);
    if (const auto *opaque = dynamic_cast<const IPPOpaqueValue *>(&v))
        return s + (textOfASet ? upToNul(opaque->bytes(), comparable) : hexOf(opaque->bytes().data(), opaque->bytes().size()));
    if (const auto *str = dynamic_cast<const IPPStringValue *>(&v))
        return s + (tag == IPPTag::OctetString ? hexOf(str->bytes().data(), str->bytes().size())
                                               : upToNul(str->bytes(), comparable));
    switch (tag) {
    case IPPTag::Integer:
    case IPPTag::Enum:
        return s + std::to_string(static_cast<qint32>(v.intValue()));
    case IPPTag::Boolean:
        return s + (v.boolValue() ? "true" : "false");
    case IPPTag::Resolution:
        return s + std::to_string(v.resolutionValue().width()) + "x" + std::to_string(v.resolutionValue().height())
               + (v.unitsAreInches() ? "/3" : "/4");
    case IPPTag::RangeOfInteger:
        return s + std::to_string(v.rangeValue().location) + "-"
               + std::to_string(v.rangeValue().location + v.rangeValue().length - 1);
    case IPPTag::DateTime: {
        if (comparable)
            return s + std::to_string(v.intValue());
        QByteArray out;
        IPPArchiver a(out);
        v.encodeField(a);
        return s + hexOf(out.constData() + 2, static_cast<std::size_t>(out.size() - 2));
    }
    default:
        return s;
    }
}

std::string render(const IPPValue &v, bool comparable) {
    if (const auto *arr = v.arrayValue()) {
        // libcups keeps one tag for a set, and a language with each value of a set of text.
        // A member of the reserved string tag 0x43 among text is text to libcups.
        const bool textSet = comparable && arr->size() > 1 &&
                             std::all_of(arr->begin(), arr->end(),
                                         [](const auto &e) { return isTextTag(e->tag()) || e->tag() == 0x43; }) &&
                             std::any_of(arr->begin(), arr->end(), [](const auto &e) { return isTextTag(e->tag()); });
        std::string s;
        for (const auto &e : *arr)
            s += (s.empty() ? "" : ",") + renderOne(*e, comparable, textSet);
        return s;
    }
    return renderOne(v, comparable, false);
}

// libcups: the same rendering from its accessors.
std::string renderCups(ipp_attribute_t *attr, bool comparable = false);

// A text or name as ours reads it in the comparable form: ours converts it from the message's
// charset (UTF-8 in the fixtures) and reads bytes not valid in it as the empty text; libcups
// keeps the bytes.
const char *naturalLanguageText(const char *text, bool comparable) {
    if (!text)
        return "";
    if (!comparable)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(text));
    return utf8.hasError() ? "" : text;
}

// The value field of the i-th value of an attribute whose tag libcups has no type for, as
// libcups writes it (its accessors give no such value's bytes): the attribute alone, copied into a
// message of its own and written, then read back entry by entry.
std::string cupsOpaqueField(ipp_attribute_t *attr, int i) {
    ipp_t *one = ippNew();
    ipp_attribute_t *copy = ippCopyAttribute(one, attr, 0);
    ippSetGroupTag(one, &copy, IPP_TAG_PRINTER);
    const QByteArray bytes = cupsWrite(one);
    ippDelete(one);
    const auto u16 = [&](qsizetype at) {
        return at + 1 < bytes.size() ? (quint8(bytes[at]) << 8 | quint8(bytes[at + 1])) : 0;
    };
    qsizetype pos = 9; // the header and the group tag
    for (int k = 0; pos + 3 <= bytes.size(); ++k) {
        pos += 1 + 2 + u16(pos + 1); // the tag and the name
        const int length = u16(pos);
        pos += 2;
        if (k == i)
            return hexOf(bytes.constData() + pos,
                         static_cast<std::size_t>(std::min<qsizetype>(length, bytes.size() - pos)));
        pos += length;
    }
    return "(not written)";
}

// The out-of-band tags with a type: their field, if any, has no meaning (ours passes over it).
bool isTypedOutOfBandTag(int tag) {
    return tag == IPP_TAG_UNSUPPORTED_VALUE || tag == IPP_TAG_UNKNOWN || tag == IPP_TAG_NOVALUE ||
           tag == IPP_TAG_NOTSETTABLE || tag == IPP_TAG_DELETEATTR || tag == IPP_TAG_ADMINDEFINE;
}

std::string renderCupsValue(ipp_attribute_t *attr, int i, bool comparable) {
    const int tag = ippGetValueTag(attr);
    const bool textOfASet = comparable && ippGetCount(attr) > 1 && isTextTag(tag);
    std::string s = textOfASet ? std::string("text:") : tagName(tag) + ":";
    switch (tag) {
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM:
        return s + std::to_string(ippGetInteger(attr, i));
    case IPP_TAG_BOOLEAN:
        return s + (ippGetBoolean(attr, i) ? "true" : "false");
    case IPP_TAG_RESOLUTION: {
        // Read as a plain integer: a message may carry a units byte that is no ipp_res_t.
        std::underlying_type_t<ipp_res_t> units = 0;
        int y;
        const int x = ippGetResolution(attr, i, &y, reinterpret_cast<ipp_res_t *>(&units));
        return s + std::to_string(x) + "x" + std::to_string(y) + "/" + std::to_string(static_cast<int>(units));
    }
    case IPP_TAG_RANGE: {
        int upper;
        const int lower = ippGetRange(attr, i, &upper);
        return s + std::to_string(lower) + "-" + std::to_string(upper);
    }
    case IPP_TAG_DATE:
        if (comparable)
            return s + std::to_string(static_cast<qint64>(ippDateToTime(ippGetDate(attr, i))));
        return s + hexOf(ippGetDate(attr, i), 11);
    case IPP_TAG_STRING: {
        int len = 0;
        const void *data = ippGetOctetString(attr, i, &len);
        return s + hexOf(data, static_cast<std::size_t>(len));
    }
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_NAMELANG: {
        const char *lang = nullptr;
        const char *text = naturalLanguageText(ippGetString(attr, i, &lang), comparable);
        return s + (textOfASet ? std::string() : std::string(lang ? lang : "") + "|") + (text ? text : "");
    }
    case IPP_TAG_BEGIN_COLLECTION: {
        ipp_t *col = ippGetCollection(attr, i);
        s += "{";
        for (ipp_attribute_t *m = ippFirstAttribute(col); m; m = ippNextAttribute(col))
            s += std::string(ippGetName(m)) + "=" + renderCups(m, comparable) + ";";
        return s + "}";
    }
    case IPP_TAG_TEXT:
    case IPP_TAG_NAME:
        return s + naturalLanguageText(ippGetString(attr, i, nullptr), comparable);
    case IPP_TAG_KEYWORD:
    case IPP_TAG_URI:
    case IPP_TAG_URISCHEME:
    case IPP_TAG_CHARSET:
    case IPP_TAG_LANGUAGE:
    case IPP_TAG_MIMETYPE: {
        const char *text = ippGetString(attr, i, nullptr);
        return s + (text ? text : "");
    }
    default:
        // A tag without a type: its bytes, as ours keeps them.
        return isTypedOutOfBandTag(tag) ? s : s + cupsOpaqueField(attr, i);
    }
}

std::string renderCups(ipp_attribute_t *attr, bool comparable) {
    std::string s;
    for (int i = 0; i < ippGetCount(attr); ++i)
        s += (i ? "," : "") + renderCupsValue(attr, i, comparable);
    return s;
}

// The attributes of each operation group in name order: ours keeps that group in the order
// the protocol asks for (the charset first, the language second), libcups as read.
void sortOperationGroups(std::vector<std::string> &lines) {
    const std::string operation = "group " + tagName(IPPTag::OperationGroup);
    for (auto it = lines.begin(); it != lines.end();) {
        if (*it != operation) {
            ++it;
            continue;
        }
        const auto first = it + 1;
        const auto end =
            std::find_if(first, lines.end(), [](const std::string &l) { return l.rfind("group ", 0) == 0; });
        std::sort(first, end);
        it = end;
    }
}

ssize_t readCallback(void *context, ipp_uchar_t *buffer, size_t bytes) {
    auto *src = static_cast<std::pair<const QByteArray *, qsizetype> *>(context);
    const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(bytes), src->first->size() - src->second);
    std::memcpy(buffer, src->first->constData() + src->second, static_cast<size_t>(n));
    src->second += n;
    return n;
}

ssize_t writeCallback(void *context, ipp_uchar_t *buffer, size_t bytes) {
    static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(bytes));
    return static_cast<ssize_t>(bytes);
}

} // namespace

std::vector<std::string> dump(const IPPMessage &message, bool comparable) {
    std::vector<std::string> lines;
    lines.push_back("tag " + std::to_string(message.tag() & 0xFFFF) + " id " + std::to_string(message.requestId()));
    for (const auto &g : message.groups()) {
        if (g->attributes().empty())
            continue;
        lines.push_back("group " + tagName(g->tag()));
        for (const IPPAttribute &a : g->attributes())
            lines.push_back(upToNul(a.nameBytes(), comparable) + " " + render(*a.value(), comparable));
    }
    if (comparable)
        sortOperationGroups(lines);
    return lines;
}

std::vector<std::string> dump(ipp_t *ipp, bool comparable) {
    std::vector<std::string> lines;
    lines.push_back("tag " + std::to_string(ippGetOperation(ipp)) + " id " + std::to_string(ippGetRequestId(ipp)));
    int group = -1;
    for (ipp_attribute_t *a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp)) {
        if (!ippGetName(a)) { // a separator between two groups of one kind
            group = -1;
            continue;
        }
        if (ippGetGroupTag(a) != group) {
            group = ippGetGroupTag(a);
            lines.push_back("group " + tagName(group));
        }
        lines.push_back(std::string(ippGetName(a)) + " " + renderCups(a, comparable));
    }
    if (comparable)
        sortOperationGroups(lines);
    return lines;
}

ipp_t *cupsRead(const QByteArray &bytes) {
    std::pair<const QByteArray *, qsizetype> src{&bytes, 0};
    ipp_t *ipp = ippNew();
    if (ippReadIO(&src, readCallback, 1, nullptr, ipp) != IPP_STATE_DATA) {
        ippDelete(ipp);
        return nullptr;
    }
    return ipp;
}

QByteArray cupsWrite(ipp_t *ipp) {
    QByteArray out;
    ippSetState(ipp, IPP_STATE_IDLE);
    ippWriteIO(&out, writeCallback, 1, nullptr, ipp);
    return out;
}

} // namespace pravon::test
