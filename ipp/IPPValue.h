// The values of IPP attributes: one class per IPP value tag, with the root class IPPValue, whose
// own instance stands for a value made without a tag (written as "default", 0x11, with an empty
// field); a value read under a tag no class is assigned to is an IPPOpaqueValue. Values are immutable once
// made and shared freely (IPPValuePtr); an attribute with several values holds one IPPArray.
// This header holds the root class, the catalog of tags and syntax names, and the factories;
// the concrete classes live in the headers included below. Any thread (values are immutable; the
// catalog is a constant table).
#pragma once

#include "ipp/IPPTextEncoding.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pravon {

class IPPArchiver;
class IPPUnarchiver;
class IPPValue;

using IPPValuePtr = std::shared_ptr<const IPPValue>;
// Collection members in the order they were added or read; names are unique.
using IPPMapMembers = std::vector<std::pair<std::string, IPPValuePtr>>;

// A range of integers as location and length (upper bound = location + length - 1).
struct IPPRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const IPPRange &) const = default;
};

namespace IPPTag {
// Value tags of the binary form.
constexpr int Unsupported = 0x10, Default = 0x11, Unknown = 0x12, NoValue = 0x13, NotSettable = 0x15,
              DeleteAttribute = 0x16, AdminDefine = 0x17, Integer = 0x21, Boolean = 0x22, Enum = 0x23,
              OctetString = 0x30, DateTime = 0x31, Resolution = 0x32, RangeOfInteger = 0x33,
              BeginCollection = 0x34, TextWithLanguage = 0x35, NameWithLanguage = 0x36,
              EndCollection = 0x37, TextWithoutLanguage = 0x41, NameWithoutLanguage = 0x42,
              Keyword = 0x44, Uri = 0x45, UriScheme = 0x46, Charset = 0x47, NaturalLanguage = 0x48,
              MimeMediaType = 0x49, MemberAttrName = 0x4A;
// The extension tag: the value field begins with a 4-byte extended tag (RFC 8010, 3.5.2).
constexpr int Extension = 0x7F;
// Delimiter tags: 0x00 to 0x0F. 0x00 is reserved and never valid on the wire; 0x0B to 0x0F are
// reserved for groups yet to be registered.
constexpr int OperationGroup = 0x01, JobGroup = 0x02, EndOfAttributes = 0x03, PrinterGroup = 0x04,
              UnsupportedGroup = 0x05, SubscriptionGroup = 0x06, EventNotificationGroup = 0x07,
              ResourceGroup = 0x08, DocumentGroup = 0x09, SystemGroup = 0x0A, LastDelimiter = 0x0F;
} // namespace IPPTag

class IPPValue {
public:
    // How IPPArchiver writes an entry of the value without a virtual call: Empty (a field of
    // count 0), Int32 (4 bytes), Boolean (1 byte), Bytes (the kept bytes as they are), Text
    // (the kept UTF-8 bytes, in the message's charset), Array (each element), Map (members
    // between begin and end entries); Virtual: through encodeWithName. Fixed at construction.
    enum class WireForm : uint8_t { Virtual, Empty, Int32, Boolean, Bytes, Text, Array, Map };

    // A root instance: an empty field under the tag "default".
    IPPValue() = default;
    virtual ~IPPValue() = default;
    IPPValue(const IPPValue &) = delete;
    IPPValue &operator=(const IPPValue &) = delete;

    virtual int tag() const { return IPPTag::Default; }
    virtual QString syntaxName() const { return QStringLiteral("default"); }

    // The plain value: QString, QUrl, int, bool, IPPRange, QSizeF (dots per inch), QDateTime,
    // QVariantList, QVariantMap; the null object (a QVariant holding nullptr) for the
    // out-of-band values; an invalid QVariant for a root instance.
    virtual QVariant objectValue() const { return {}; }
    virtual QString stringValue() const { return {}; }
    virtual qint64 intValue() const { return -1; }
    virtual bool boolValue() const { return false; }
    virtual IPPRange rangeValue() const { return {}; }
    virtual QSize resolutionValue() const { return {0, 0}; }
    virtual bool unitsAreInches() const { return false; }
    virtual std::optional<QDateTime> dateTimeValue() const { return std::nullopt; }
    virtual const std::vector<IPPValuePtr> *arrayValue() const { return nullptr; }
    virtual const IPPMapMembers *dictionaryRepresentationValue() const { return nullptr; }

    // Same class and, for wrapping classes, equal contents.
    virtual bool isEqual(const IPPValue &other) const;
    virtual std::size_t hash() const;
    virtual QString description() const;
    bool operator==(const IPPValue &other) const { return isEqual(other); }

    // Binary form. The value field: a 16-bit count and the bytes (a collection adds its
    // members). encodeWithName writes the value tag, the name and the field; an array writes
    // one such entry per element, the further ones with an empty name.
    virtual void encodeField(IPPArchiver &archiver) const;
    virtual void encodeWithName(IPPArchiver &archiver, std::string_view name) const;
    // Reads the value field of a value with `tag`; raises IPPDecodeError on bad input.
    static IPPValuePtr decodeField(int tag, IPPUnarchiver &unarchiver);

    // The catalog: the root ("default") and the 24 concrete classes.
    static QStringList catalogSyntaxNames();
    static int tagForSyntaxName(const QString &syntaxName); // -1 when absent
    static QString syntaxNameForTag(int tag);                // "default" for an unknown tag
    static bool isCatalogTag(int tag);
    // Whether `value` may be wrapped by the class registered for the syntax name.
    static bool isValueConformant(const QVariant &value, const QString &syntaxName);
    // The checked factory of the class registered for the syntax name: nullptr for an unknown
    // name or a value of the wrong kind; throws std::invalid_argument("Invalid parameter") when
    // the value fails the class's check (a programming error of the caller).
    static IPPValuePtr make(const QVariant &value, const QString &syntaxName);

    // Factories. The checked ones throw std::invalid_argument("Invalid parameter") when the
    // value fails the class's check.
    static IPPValuePtr octetString(const QString &s);
    static IPPValuePtr octetStringBytes(std::string bytes);
    static IPPValuePtr textWithoutLanguage(const QString &s);
    static IPPValuePtr nameWithoutLanguage(const QString &s);
    static IPPValuePtr text(const QString &s, const QString &language);
    static IPPValuePtr name(const QString &s, const QString &language);
    static IPPValuePtr keyword(const QString &s);
    static IPPValuePtr URIScheme(const QString &s);
    static IPPValuePtr MIMEMediaType(const QString &s);
    static IPPValuePtr charset(const QString &s);
    static IPPValuePtr naturalLanguage(const QString &s);
    static IPPValuePtr URI(const QUrl &url);
    static IPPValuePtr integer(qint32 v);
    static IPPValuePtr enumeration(qint32 v);
    static IPPValuePtr boolean(bool v);
    static IPPValuePtr rangeOfInteger(qint64 location, qint64 length);
    static IPPValuePtr resolution(QSize size, bool inches);
    static IPPValuePtr dateTime(const QDateTime &date);
    static IPPValuePtr array(std::vector<IPPValuePtr> values);
    // Elements made by make(element, syntaxName); elements that give nothing are skipped.
    // nullptr when the syntax name is unknown.
    static IPPValuePtr array(const QVariantList &values, const QString &syntaxName);
    static IPPValuePtr arrayOfKeywords(const QStringList &keywords);
    static IPPValuePtr dictionary(IPPMapMembers members);
    static IPPValuePtr unknownValue();
    static IPPValuePtr unsupportedValue();
    static IPPValuePtr noValue();
    static IPPValuePtr notSettableValue();
    static IPPValuePtr deleteAttributeValue();
    static IPPValuePtr adminDefineValue();
    // The shared root instance (a value made without a tag).
    static IPPValuePtr defaultValue();

    WireForm wireForm() const { return wireForm_; }
    // The value tag written for every form but Array and Virtual.
    uint8_t wireTag() const { return wireTag_; }

protected:
    IPPValue(WireForm form, int tag) : wireForm_(form), wireTag_(static_cast<uint8_t>(tag)) {}

    // "'%@' of %@" with the object value's text and the syntax name.
    QString describeObject(const QVariant &object) const;
    static QString variantText(const QVariant &object);

private:
    WireForm wireForm_ = WireForm::Empty;
    uint8_t wireTag_ = IPPTag::Default;
};

} // namespace pravon

Q_DECLARE_METATYPE(pravon::IPPRange)

#include "ipp/IPPArray.h"
#include "ipp/IPPDateTime.h"
#include "ipp/IPPMap.h"
#include "ipp/IPPNullValue.h"
#include "ipp/IPPNumberValue.h"
#include "ipp/IPPOpaqueValue.h"
#include "ipp/IPPRangeOfInteger.h"
#include "ipp/IPPResolutionValue.h"
#include "ipp/IPPStringValue.h"
