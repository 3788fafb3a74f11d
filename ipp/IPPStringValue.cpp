/*
 * Renders string values as Qt types and integers, and moves them to and from IPP fields. An
 * encoded string leaves as its kept bytes or, for text and names, through the message's charset; a
 * missing or unencodable one leaves as a field of count 0. Values with a language nest two counted
 * parts in one field, and the language part decides the charset of the text part, so decoding and
 * encoding both settle it from the language.
 */
#include "ipp/IPPStringValue.h"

#include "ipp/IPPArchiver.h"
#include "ipp/IPPUnarchiver.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace pravon {

// An empty string that is present gives a valid QVariant holding an empty QString, so a caller can
// tell it from no string, which stringValue cannot show.
QVariant IPPStringValue::objectValue() const {
    if (!hasString_)
        return {};
    return QString::fromUtf8(bytes_);
}

QString IPPStringValue::stringValue() const {
    if (!hasString_)
        return {};
    return QString::fromUtf8(bytes_);
}

qint64 IPPStringValue::intValue() const {
    // Leading white space, an optional sign, then decimal digits; saturates at 32 bits.
    std::size_t i = 0;
    while (i < bytes_.size() && (bytes_[i] == ' ' || bytes_[i] == '\t' || bytes_[i] == '\n' || bytes_[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < bytes_.size() && (bytes_[i] == '+' || bytes_[i] == '-'))
        negative = bytes_[i++] == '-';
    qint64 v = 0;
    for (; i < bytes_.size() && bytes_[i] >= '0' && bytes_[i] <= '9'; ++i) {
        v = v * 10 + (bytes_[i] - '0');
        // Tested after each digit, so v stays far below the 64-bit limit however long the digits
        // run. "-2147483648" also ends here and yields the 32-bit minimum, its exact value.
        if (v > std::numeric_limits<qint32>::max())
            return negative ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max();
    }
    return negative ? -v : v;
}

bool IPPStringValue::isEqual(const IPPValue &other) const {
    // The exact class must match, so a keyword and a name with the same bytes differ. The casts
    // here and in IPPStringValueWithLanguage::isEqual rest on this test.
    if (typeid(*this) != typeid(other))
        return false;
    const auto &o = static_cast<const IPPStringValue &>(other);
    return o.hasString_ == hasString_ && o.bytes_ == bytes_;
}

void IPPStringValue::encodeField(IPPArchiver &archiver) const {
    if (!hasString_ || unencodable_) {
        archiver.encodeInt16(0);
        return;
    }
    if (wire() == Wire::NaturalLanguage)
        archiver.encodeConverted(bytes_, archiver.naturalLanguageEncoding());
    else
        archiver.encodeBytes(bytes_);
}

void IPPStringValue::encodeEntry(IPPArchiver &archiver, std::string_view name, int tag, Wire wire) const {
    if (!hasString_ || unencodable_) {
        archiver.commit(archiver.beginEntry(static_cast<uint8_t>(tag), name, 0));
        return;
    }
    // beginEntry needs the field's size up front, and conversion can change it, so the one-write
    // path serves only bytes that go out unchanged.
    if (wire == Wire::NaturalLanguage && !archiver.naturalLanguageEncoding().isUTF8()) {
        IPPValue::encodeWithName(archiver, name); // converted, through encodeField
        return;
    }
    // The kept bytes as they are (for text in UTF-8, what encodeField writes too).
    char *p = archiver.beginEntry(static_cast<uint8_t>(tag), name, bytes_.size());
    if (!bytes_.empty())
        std::memcpy(p, bytes_.data(), bytes_.size());
    archiver.commit(p + bytes_.size());
}

QVariant IPPUri::objectValue() const {
    const QUrl u = url();
    if (!u.isValid())
        return {};
    return u;
}

// Strict parsing leaves malformed text as an invalid QUrl, which objectValue turns into an invalid
// QVariant; the kept bytes still encode as they are.
QUrl IPPUri::url() const {
    if (!hasString_)
        return {};
    return QUrl(QString::fromUtf8(bytes_), QUrl::StrictMode);
}

bool IPPStringValueWithLanguage::isEqual(const IPPValue &other) const {
    return IPPStringValue::isEqual(other)
           && static_cast<const IPPStringValueWithLanguage &>(other).language_ == language_;
}

// Exactly one dot selects a charset: "en.iso-8859-1" gives Latin-1, while "en" and "a.b.c" give
// UTF-8. A name that fromCharsetName does not know also ends as UTF-8.
IPPTextEncoding IPPStringValueWithLanguage::encodingFromLanguage(std::string_view language) {
    const auto dot = language.find('.');
    if (dot == std::string_view::npos || language.find('.', dot + 1) != std::string_view::npos)
        return IPPTextEncoding::utf8();
    return IPPTextEncoding::fromCharsetName(language.substr(dot + 1));
}

// A part that its charset cannot represent is written empty, and the other part is kept. The clear
// calls matter because a failed conversion may leave partial output behind.
void IPPStringValueWithLanguage::encodeField(IPPArchiver &archiver) const {
    std::string language, text;
    if (!archiver.naturalLanguageEncoding().fromUTF8(language_, language))
        language.clear();
    if (!encodingFromLanguage(language_).fromUTF8(bytes_, text))
        text.clear();
    // Each part brings its own two-byte count: "en" with "Hi" gives 2 + 2 + 2 + 2 = 8.
    archiver.encodeInt16(static_cast<uint16_t>(language.size() + 2 + text.size() + 2));
    archiver.encodeBytes(language);
    archiver.encodeBytes(text);
}

template <typename T>
IPPValuePtr IPPStringValueWithLanguage::decode(std::string_view f, const IPPTextEncoding &naturalLanguage) {
    // The language and the text must fill the value exactly: a value too short for their two
    // counts (an empty one included), a part that claims more bytes than the value holds, or
    // one that leaves some unread, is refused. RFC 8010 (3.9) makes the value's count the sum of
    // the two parts; libcups passes over bytes left after them, which could not be written back.
    // Stricter on purpose.
    const auto *p = reinterpret_cast<const uint8_t *>(f.data());
    const QString reason = QStringLiteral("Invalid length read for IPP %1 value")
                               .arg(T::kTag == IPPTag::TextWithLanguage ? QStringLiteral("textWithLanguage")
                                                                        : QStringLiteral("nameWithLanguage"));
    if (f.size() < 4)
        IPPUnarchiver::fail(reason);
    const std::size_t languageLength = qFromBigEndian<quint16>(p);
    // Must hold before the second count is read, since that count lies just after the language and
    // a false languageLength would place it beyond the field. fail throws, so nothing below runs
    // on a bad length.
    if (2 + languageLength + 2 > f.size())
        IPPUnarchiver::fail(reason);
    const std::size_t textLength = qFromBigEndian<quint16>(p + 2 + languageLength);
    // For the bytes 00 02 "en" 00 02 "Hi", languageLength is 2, the second count is read at offset
    // 4, and 4 + 2 + 2 equals the field size of 8.
    if (4 + languageLength + textLength != f.size())
        IPPUnarchiver::fail(reason);
    std::string language, text;
    // The language is converted first because its suffix names the charset of the text. Bytes
    // invalid in their charset empty that part without refusing the value, unlike a wrong length.
    if (!naturalLanguage.toUTF8(f.substr(2, languageLength), language))
        language.clear();
    if (!encodingFromLanguage(language).toUTF8(f.substr(4 + languageLength, textLength), text))
        text.clear();
    return std::make_shared<const T>(std::move(text), std::move(language));
}

// The template body is visible only in this source file, so callers elsewhere link against these
// two instantiations; another value class would need its own line.
template IPPValuePtr IPPStringValueWithLanguage::decode<IPPTextWithLanguage>(std::string_view, const IPPTextEncoding &);
template IPPValuePtr IPPStringValueWithLanguage::decode<IPPNameWithLanguage>(std::string_view, const IPPTextEncoding &);

} // namespace pravon
