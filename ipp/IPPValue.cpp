#include "ipp/IPPValue.h"

#include "ipp/IPPArchiver.h"
#include "ipp/IPPLimits.h"
#include "ipp/IPPUnarchiver.h"

#include <QSizeF>
#include <QtEndian>
#include <stdexcept>
#include <typeinfo>

namespace pravon {

namespace {

struct CatalogEntry {
    int tag;
    const char *syntax;
};

// The root and the 24 concrete classes.
constexpr CatalogEntry kCatalog[] = {
    {IPPTag::Default, "default"},
    {IPPTag::Unsupported, "unsupported"},
    {IPPTag::Unknown, "unknown"},
    {IPPTag::NoValue, "no-value"},
    {IPPTag::NotSettable, "not-settable"},
    {IPPTag::DeleteAttribute, "delete-attribute"},
    {IPPTag::AdminDefine, "admin-define"},
    {IPPTag::Integer, "integer"},
    {IPPTag::Boolean, "boolean"},
    {IPPTag::Enum, "enum"},
    {IPPTag::OctetString, "octetString"},
    {IPPTag::DateTime, "dateTime"},
    {IPPTag::Resolution, "resolution"},
    {IPPTag::RangeOfInteger, "rangeOfInteger"},
    {IPPTag::BeginCollection, "collection"},
    {IPPTag::TextWithLanguage, "textWithLanguage"},
    {IPPTag::NameWithLanguage, "nameWithLanguage"},
    {IPPTag::TextWithoutLanguage, "textWithoutLanguage"},
    {IPPTag::NameWithoutLanguage, "nameWithoutLanguage"},
    {IPPTag::Keyword, "keyword"},
    {IPPTag::Uri, "uri"},
    {IPPTag::UriScheme, "uriScheme"},
    {IPPTag::Charset, "charset"},
    {IPPTag::NaturalLanguage, "naturalLanguage"},
    {IPPTag::MimeMediaType, "mimeMediaType"},
};

[[noreturn]] void invalidParameter() {
    throw std::invalid_argument("Invalid parameter");
}

std::string cutAtZero(const QString &s) {
    QByteArray b = s.toUtf8();
    const auto z = b.indexOf('\0');
    if (z >= 0)
        b.truncate(z);
    return b.toStdString();
}

bool isASCII(const QString &s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

template <typename T>
IPPValuePtr makeString(const QString &s, int maxLength, bool asciiOnly) {
    if (s.size() >= maxLength)
        invalidParameter();
    // A character outside ASCII makes an ASCII value that is written as an empty field.
    return std::make_shared<const T>(cutAtZero(s), true, asciiOnly && !isASCII(s));
}

template <typename T>
IPPValuePtr makeWithLanguage(const QString &s, const QString &language, int maxLength) {
    if (s.size() >= maxLength || language.size() >= 64)
        invalidParameter();
    return std::make_shared<T>(cutAtZero(s), cutAtZero(language));
}

template <typename T>
const IPPValuePtr &singleton() {
    static const IPPValuePtr value = std::make_shared<T>();
    return value;
}

bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

int stringLimit(int tag) {
    switch (tag) {
    case IPPTag::OctetString:
    case IPPTag::TextWithoutLanguage:
    case IPPTag::TextWithLanguage:
    case IPPTag::Uri:
        return IPPLimits::kMaxURILength;
    case IPPTag::NameWithoutLanguage:
    case IPPTag::NameWithLanguage:
    case IPPTag::Keyword:
    case IPPTag::MimeMediaType:
        return 256;
    default:
        return 64;
    }
}

} // namespace

bool IPPValue::isEqual(const IPPValue &other) const {
    return typeid(*this) == typeid(other);
}

std::size_t IPPValue::hash() const {
    return std::hash<int>()(tag());
}

QString IPPValue::variantText(const QVariant &object) {
    if (!object.isValid())
        return QStringLiteral("(null)");
    if (object.typeId() == QMetaType::Nullptr)
        return QStringLiteral("<null>");
    if (object.typeId() == QMetaType::QUrl)
        return object.toUrl().toString();
    if (object.typeId() == QMetaType::QSizeF) {
        const QSizeF s = object.toSizeF();
        return QStringLiteral("{%1, %2}").arg(s.width()).arg(s.height());
    }
    if (object.canConvert<IPPRange>() && object.userType() == qMetaTypeId<IPPRange>()) {
        const auto r = object.value<IPPRange>();
        return QStringLiteral("{%1, %2}").arg(r.location).arg(r.length);
    }
    if (object.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &v : object.toList())
            parts << variantText(v);
        return parts.join(QStringLiteral(", "));
    }
    return object.toString();
}

QString IPPValue::describeObject(const QVariant &object) const {
    return QStringLiteral("'%1' of %2").arg(variantText(object), syntaxName());
}

QString IPPValue::description() const {
    return describeObject(objectValue());
}

void IPPValue::encodeField(IPPArchiver &archiver) const {
    archiver.encodeInt16(0);
}

void IPPValue::encodeWithName(IPPArchiver &archiver, std::string_view name) const {
    char *p = archiver.reserve(3 + name.size());
    p = IPPArchiver::put8(p, static_cast<uint8_t>(tag()));
    archiver.commit(IPPArchiver::putCounted(p, name));
    encodeField(archiver);
}

void IPPNullValue::encodeEmptyEntry(IPPArchiver &archiver, std::string_view name, int tag) {
    archiver.commit(archiver.beginEntry(static_cast<uint8_t>(tag), name, 0));
}

IPPValuePtr IPPValue::decodeField(int tag, IPPUnarchiver &u) {
    u.countValue();
    // A delimiter tag (0x00 to 0x0F) where a value belongs: inside a collection, where groups
    // cannot begin (libcups refuses it as well).
    if (tag >= 0x00 && tag <= IPPTag::LastDelimiter)
        IPPUnarchiver::fail(QStringLiteral("Delimiter tag 0x%1 where a value belongs").arg(tag, 2, 16, QLatin1Char('0')));
    switch (tag) {
    // The registered out-of-band values: a field they carry has no meaning, and a client
    // ignores it (RFC 8010, 3.8).
    case IPPTag::Unsupported:
        u.skipField();
        return singleton<IPPUnsupported>();
    case IPPTag::Unknown:
        u.skipField();
        return singleton<IPPUnknown>();
    case IPPTag::NoValue:
        u.skipField();
        return singleton<IPPNoValue>();
    case IPPTag::NotSettable:
        u.skipField();
        return singleton<IPPNotSettable>();
    case IPPTag::DeleteAttribute:
        u.skipField();
        return singleton<IPPOutOfBoundsDeleteAttribute>();
    case IPPTag::AdminDefine:
        u.skipField();
        return singleton<IPPAdminDefine>();
    case IPPTag::Integer:
    case IPPTag::Enum: {
        const std::string_view f = u.decodeBytes();
        if (f.size() != 4)
            IPPUnarchiver::fail(QStringLiteral("Invalid length read for number IPP value"));
        return u.valuePool().field(tag, f, [&]() -> IPPValuePtr {
            const auto v = qFromBigEndian<qint32>(f.data());
            if (tag == IPPTag::Integer)
                return std::make_shared<const IPPInteger>(v);
            return std::make_shared<const IPPEnum>(v);
        });
    }
    case IPPTag::Boolean: {
        const std::string_view f = u.decodeBytes();
        if (f.size() != 1)
            IPPUnarchiver::fail(QStringLiteral("Invalid length read for bool IPP value"));
        return boolean(f[0] != 0);
    }
    case IPPTag::OctetString: {
        const std::string_view f = u.decodeBytes();
        return u.valuePool().field(tag, f, [&] { return std::make_shared<const IPPOctetString>(std::string(f), !f.empty()); });
    }
    case IPPTag::DateTime: {
        const std::string_view f = u.decodeBytes();
        return u.valuePool().field(tag, f, [&] { return IPPDateTime::decode(f); });
    }
    case IPPTag::Resolution: {
        const std::string_view f = u.decodeBytes();
        return u.valuePool().field(tag, f, [&] { return IPPResolutionValue::decode(f); });
    }
    case IPPTag::RangeOfInteger: {
        const std::string_view f = u.decodeBytes();
        return u.valuePool().field(tag, f, [&] { return IPPRangeOfInteger::decode(f); });
    }
    case IPPTag::BeginCollection:
        return IPPMap::decode(u);
    case IPPTag::EndCollection:
    case IPPTag::MemberAttrName:
        // Delimiters of a collection, which reads them itself: here they stand where a value
        // belongs, outside a collection or in place of a member's value (RFC 8010, 3.1.6 and
        // 3.1.7): malformed. libcups refuses them outside a collection; it takes a member name
        // in place of a member's value as a member without values, which the protocol has not.
        IPPUnarchiver::fail(QStringLiteral("Collection delimiter 0x%1 where a value belongs").arg(tag, 2, 16, QLatin1Char('0')));
    case IPPTag::TextWithLanguage: {
        const std::string_view f = u.decodeBytes();
        return u.valuePool().field(tag, f, [&] {
            return IPPStringValueWithLanguage::decode<IPPTextWithLanguage>(f, u.naturalLanguageEncoding());
        });
    }
    case IPPTag::NameWithLanguage: {
        const std::string_view f = u.decodeBytes();
        return u.valuePool().field(tag, f, [&] {
            return IPPStringValueWithLanguage::decode<IPPNameWithLanguage>(f, u.naturalLanguageEncoding());
        });
    }
    case IPPTag::TextWithoutLanguage:
    case IPPTag::NameWithoutLanguage: {
        // In the message's charset; missing or invalid becomes "".
        const std::string_view f = u.decodeBytes();
        return u.valuePool().field(tag, f, [&]() -> IPPValuePtr {
            std::string s;
            if (!f.empty() && !u.naturalLanguageEncoding().toUTF8(f, s))
                s.clear();
            if (tag == IPPTag::TextWithoutLanguage)
                return std::make_shared<const IPPText>(std::move(s));
            return std::make_shared<const IPPName>(std::move(s));
        });
    }
    case IPPTag::Keyword:
    case IPPTag::Uri:
    case IPPTag::UriScheme:
    case IPPTag::Charset:
    case IPPTag::NaturalLanguage:
    case IPPTag::MimeMediaType: {
        // Kept as read, so that it is written back byte for byte.
        const std::string_view f = u.decodeBytes();
        return u.valuePool().field(tag, f, [&]() -> IPPValuePtr {
            std::string s(f);
            const bool has = !f.empty();
            switch (tag) {
            case IPPTag::Keyword:
                return std::make_shared<const IPPKeyword>(std::move(s), has);
            case IPPTag::Uri:
                return std::make_shared<const IPPUri>(std::move(s), has);
            case IPPTag::UriScheme:
                return std::make_shared<const IPPUriScheme>(std::move(s), has);
            case IPPTag::Charset:
                return std::make_shared<const IPPCharset>(std::move(s), has);
            case IPPTag::NaturalLanguage:
                return std::make_shared<const IPPNaturalLanguage>(std::move(s), has);
            default:
                return std::make_shared<const IPPMimeMediaType>(std::move(s), has);
            }
        });
    }
    default: {
        // A tag no value type is assigned to (0x11, 0x14, 0x18 to 0x20, 0x24 to 0x2F, 0x38 to
        // 0x40, 0x43, 0x4B to 0xFF): the value is kept opaque, its bytes as they came, so that
        // it is written back unchanged (RFC 8010, 3.5.2: the encoding is built to be extended).
        // The root value's own form, "default" with an empty field, reads back as the root.
        const std::string_view f = u.decodeBytes();
        if (tag == IPPTag::Default && f.empty())
            return defaultValue();
        return u.valuePool().field(tag, f, [&] { return IPPOpaqueValue::decode(tag, f); });
    }
    }
}

QStringList IPPValue::catalogSyntaxNames() {
    QStringList names;
    for (const auto &e : kCatalog)
        names << QLatin1String(e.syntax);
    return names;
}

int IPPValue::tagForSyntaxName(const QString &syntaxName) {
    for (const auto &e : kCatalog)
        if (syntaxName == QLatin1String(e.syntax))
            return e.tag;
    return -1;
}

QString IPPValue::syntaxNameForTag(int tag) {
    for (const auto &e : kCatalog)
        if (e.tag == tag)
            return QLatin1String(e.syntax);
    return QStringLiteral("default");
}

bool IPPValue::isCatalogTag(int tag) {
    for (const auto &e : kCatalog)
        if (e.tag == tag)
            return true;
    return false;
}

bool IPPValue::isValueConformant(const QVariant &value, const QString &syntaxName) {
    const int tag = tagForSyntaxName(syntaxName);
    switch (tag) {
    case -1:
    case IPPTag::Default:
        return false;
    case IPPTag::Unsupported:
    case IPPTag::Unknown:
    case IPPTag::NoValue:
    case IPPTag::NotSettable:
    case IPPTag::DeleteAttribute:
    case IPPTag::AdminDefine:
        return true;
    case IPPTag::Integer:
    case IPPTag::Boolean:
    case IPPTag::Enum:
        return isNumber(value);
    case IPPTag::DateTime:
        return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid();
    case IPPTag::Resolution:
        return value.typeId() == QMetaType::QSize;
    case IPPTag::RangeOfInteger:
        return value.userType() == qMetaTypeId<IPPRange>();
    case IPPTag::BeginCollection:
        return value.typeId() == QMetaType::QVariantMap;
    case IPPTag::Uri: {
        const QUrl url = value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString());
        return (value.typeId() == QMetaType::QUrl || isText(value)) && url.isValid()
               && url.toString(QUrl::FullyEncoded).size() < IPPLimits::kMaxURILength;
    }
    default:
        return isText(value) && value.toString().size() < stringLimit(tag);
    }
}

IPPValuePtr IPPValue::make(const QVariant &value, const QString &syntaxName) {
    const int tag = tagForSyntaxName(syntaxName);
    switch (tag) {
    case -1:
        return nullptr;
    case IPPTag::Default:
        invalidParameter();
    case IPPTag::Unsupported:
        return unsupportedValue();
    case IPPTag::Unknown:
        return unknownValue();
    case IPPTag::NoValue:
        return noValue();
    case IPPTag::NotSettable:
        return notSettableValue();
    case IPPTag::DeleteAttribute:
        return deleteAttributeValue();
    case IPPTag::AdminDefine:
        return adminDefineValue();
    case IPPTag::Integer:
    case IPPTag::Boolean:
    case IPPTag::Enum:
        if (!value.isValid())
            return nullptr;
        if (!isNumber(value))
            invalidParameter();
        if (tag == IPPTag::Integer)
            return integer(value.toInt());
        if (tag == IPPTag::Enum)
            return enumeration(static_cast<qint32>(value.toLongLong()));
        return boolean(value.toBool());
    case IPPTag::DateTime:
        if (!value.isValid())
            return nullptr;
        if (!isValueConformant(value, syntaxName))
            invalidParameter();
        return dateTime(value.toDateTime());
    case IPPTag::Resolution:
        if (!value.isValid())
            return nullptr;
        if (!isValueConformant(value, syntaxName))
            invalidParameter();
        return resolution(value.toSize(), true);
    case IPPTag::RangeOfInteger: {
        if (!value.isValid())
            return nullptr;
        if (!isValueConformant(value, syntaxName))
            invalidParameter();
        const auto r = value.value<IPPRange>();
        return rangeOfInteger(r.location, r.length);
    }
    case IPPTag::BeginCollection:
    case IPPTag::TextWithLanguage:
    case IPPTag::NameWithLanguage:
        // Made from IPP values or with a language: through their own factories.
        return nullptr;
    case IPPTag::Uri:
        if (!value.isValid())
            return nullptr;
        return URI(value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString()));
    default: {
        if (!value.isValid())
            return nullptr;
        if (!isText(value))
            invalidParameter();
        const QString s = value.toString();
        switch (tag) {
        case IPPTag::OctetString:
            return octetString(s);
        case IPPTag::TextWithoutLanguage:
            return textWithoutLanguage(s);
        case IPPTag::NameWithoutLanguage:
            return nameWithoutLanguage(s);
        case IPPTag::Keyword:
            return keyword(s);
        case IPPTag::UriScheme:
            return URIScheme(s);
        case IPPTag::Charset:
            return charset(s);
        case IPPTag::NaturalLanguage:
            return naturalLanguage(s);
        default:
            return MIMEMediaType(s);
        }
    }
    }
}

IPPValuePtr IPPValue::octetString(const QString &s) {
    return makeString<IPPOctetString>(s, IPPLimits::kMaxURILength, false);
}
IPPValuePtr IPPValue::octetStringBytes(std::string bytes) {
    if (bytes.size() >= IPPLimits::kMaxFieldLength)
        invalidParameter();
    const bool has = !bytes.empty();
    return std::make_shared<const IPPOctetString>(std::move(bytes), has);
}
IPPValuePtr IPPValue::textWithoutLanguage(const QString &s) {
    return makeString<IPPText>(s, 1024, false);
}
IPPValuePtr IPPValue::nameWithoutLanguage(const QString &s) {
    return makeString<IPPName>(s, 256, false);
}
IPPValuePtr IPPValue::text(const QString &s, const QString &language) {
    return makeWithLanguage<IPPTextWithLanguage>(s, language, 1024);
}
IPPValuePtr IPPValue::name(const QString &s, const QString &language) {
    return makeWithLanguage<IPPNameWithLanguage>(s, language, 256);
}
IPPValuePtr IPPValue::keyword(const QString &s) {
    return makeString<IPPKeyword>(s, 256, true);
}
IPPValuePtr IPPValue::URIScheme(const QString &s) {
    return makeString<IPPUriScheme>(s, 64, true);
}
IPPValuePtr IPPValue::MIMEMediaType(const QString &s) {
    return makeString<IPPMimeMediaType>(s, 256, true);
}
IPPValuePtr IPPValue::charset(const QString &s) {
    return makeString<IPPCharset>(s, 64, true);
}
IPPValuePtr IPPValue::naturalLanguage(const QString &s) {
    return makeString<IPPNaturalLanguage>(s, 64, true);
}
IPPValuePtr IPPValue::URI(const QUrl &url) {
    if (!url.isValid())
        invalidParameter();
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.size() >= IPPLimits::kMaxURILength)
        invalidParameter();
    return std::make_shared<const IPPUri>(text.toStdString());
}
IPPValuePtr IPPValue::integer(qint32 v) {
    return std::make_shared<const IPPInteger>(v);
}
IPPValuePtr IPPValue::enumeration(qint32 v) {
    return std::make_shared<const IPPEnum>(v);
}
IPPValuePtr IPPValue::boolean(bool v) {
    static const IPPValuePtr yes = std::make_shared<const IPPBoolean>(true);
    static const IPPValuePtr no = std::make_shared<const IPPBoolean>(false);
    return v ? yes : no;
}
IPPValuePtr IPPValue::rangeOfInteger(qint64 location, qint64 length) {
    return std::make_shared<const IPPRangeOfInteger>(static_cast<qint32>(location),
                                                     static_cast<qint32>(location + length - 1));
}
IPPValuePtr IPPValue::resolution(QSize size, bool inches) {
    return std::make_shared<const IPPResolutionValue>(size.width(), size.height(), inches);
}
IPPValuePtr IPPValue::dateTime(const QDateTime &date) {
    if (!date.isValid())
        throw std::invalid_argument("Invalid parameter");
    const qint64 ms = date.toMSecsSinceEpoch();
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return std::make_shared<const IPPDateTime>(secs);
}
IPPValuePtr IPPValue::array(std::vector<IPPValuePtr> values) {
    std::erase(values, nullptr);
    if (values.empty())
        invalidParameter();
    return std::make_shared<const IPPArray>(std::move(values));
}
IPPValuePtr IPPValue::array(const QVariantList &values, const QString &syntaxName) {
    if (tagForSyntaxName(syntaxName) < 0)
        return nullptr;
    std::vector<IPPValuePtr> made;
    for (const QVariant &v : values)
        if (IPPValuePtr p = make(v, syntaxName))
            made.push_back(std::move(p));
    return array(std::move(made));
}
IPPValuePtr IPPValue::arrayOfKeywords(const QStringList &keywords) {
    QVariantList list;
    for (const QString &k : keywords)
        list << k;
    return array(list, QStringLiteral("keyword"));
}
IPPValuePtr IPPValue::dictionary(IPPMapMembers members) {
    return std::make_shared<const IPPMap>(std::move(members));
}
IPPValuePtr IPPValue::unknownValue() {
    return singleton<IPPUnknown>();
}
IPPValuePtr IPPValue::unsupportedValue() {
    return singleton<IPPUnsupported>();
}
IPPValuePtr IPPValue::noValue() {
    return singleton<IPPNoValue>();
}
IPPValuePtr IPPValue::notSettableValue() {
    return singleton<IPPNotSettable>();
}
IPPValuePtr IPPValue::deleteAttributeValue() {
    return singleton<IPPOutOfBoundsDeleteAttribute>();
}
IPPValuePtr IPPValue::adminDefineValue() {
    return singleton<IPPAdminDefine>();
}
IPPValuePtr IPPValue::defaultValue() {
    static const IPPValuePtr root = std::make_shared<const IPPValue>();
    return root;
}

} // namespace pravon
