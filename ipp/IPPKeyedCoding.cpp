#include "ipp/IPPKeyedCoding.h"

#include "ipp/IPPLimits.h"
#include "ipp/IPPTextEncoding.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"

#include <limits>
#include <mutex>

namespace pravon {

namespace {

const QString kValue = QStringLiteral("value");

struct NamedTag {
    int tag;
    const char *className;
};

// The value classes of the catalog, by tag.
constexpr NamedTag kValueClasses[] = {
    {IPPTag::Unsupported, "IPPUnsupported"},
    {IPPTag::Unknown, "IPPUnknown"},
    {IPPTag::NoValue, "IPPNoValue"},
    {IPPTag::NotSettable, "IPPNotSettable"},
    {IPPTag::DeleteAttribute, "IPPOutOfBoundsDeleteAttribute"},
    {IPPTag::AdminDefine, "IPPAdminDefine"},
    {IPPTag::Integer, "IPPInteger"},
    {IPPTag::Boolean, "IPPBoolean"},
    {IPPTag::Enum, "IPPEnum"},
    {IPPTag::OctetString, "IPPOctetString"},
    {IPPTag::DateTime, "IPPDateTime"},
    {IPPTag::Resolution, "IPPResolutionValue"},
    {IPPTag::RangeOfInteger, "IPPRangeOfInteger"},
    {IPPTag::BeginCollection, "IPPMap"},
    {IPPTag::TextWithLanguage, "IPPTextWithLanguage"},
    {IPPTag::NameWithLanguage, "IPPNameWithLanguage"},
    {IPPTag::TextWithoutLanguage, "IPPText"},
    {IPPTag::NameWithoutLanguage, "IPPName"},
    {IPPTag::Keyword, "IPPKeyword"},
    {IPPTag::Uri, "IPPUri"},
    {IPPTag::UriScheme, "IPPUriScheme"},
    {IPPTag::Charset, "IPPCharset"},
    {IPPTag::NaturalLanguage, "IPPNaturalLanguage"},
    {IPPTag::MimeMediaType, "IPPMimeMediaType"},
};
const QString kRootValueClass = QStringLiteral("IPPValue");
const QString kOpaqueValueClass = QStringLiteral("IPPOpaqueValue");
const QString kTagKey = QStringLiteral("tag");
const QString kArrayClass = QStringLiteral("IPPArray");

constexpr NamedTag kGroupClasses[] = {
    {IPPTag::OperationGroup, "IPPOperationGroup"},
    {IPPTag::JobGroup, "IPPJobGroup"},
    {IPPTag::PrinterGroup, "IPPPrinterGroup"},
    {IPPTag::UnsupportedGroup, "IPPAttributeGroup"},
    {IPPTag::SubscriptionGroup, "IPPSubscriptionGroup"},
    {IPPTag::EventNotificationGroup, "IPPNotificationEventGroup"},
    {IPPTag::ResourceGroup, "IPPResourceGroup"},
    {IPPTag::DocumentGroup, "IPPDocumentGroup"},
};

int tagForClassName(const QString &name, const NamedTag *begin, const NamedTag *end) {
    for (const NamedTag *t = begin; t != end; ++t)
        if (name == QLatin1String(t->className))
            return t->tag;
    return -1;
}

void invalid(KeyedUnarchiver &coder, const QString &what) {
    coder.failWithError(Error::make(KeyedArchiveError::Domain, KeyedArchiveError::InvalidValue,
                                    QStringLiteral("%1: %2").arg(coder.className(), what)));
}

// A counted field of the binary form holds at most this many bytes.
bool fitsField(const std::string &bytes) {
    return bytes.size() <= IPPLimits::kMaxFieldLength;
}

bool fitsInt32(qint64 v) {
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

// The coded forms: thin holders that write their IPP object's fields and make it back.

class ValueCoding final : public ICoding {
public:
    explicit ValueCoding(IPPValuePtr value) : value_(std::move(value)) {}
    const IPPValuePtr &value() const { return value_; }
    QString className() const override { return IPPKeyedCoding::classNameForValue(*value_); }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<ValueCoding> decode(KeyedUnarchiver &coder);

private:
    static IPPValuePtr decodeString(KeyedUnarchiver &coder, int tag);
    static IPPValuePtr decodeArray(KeyedUnarchiver &coder);
    static IPPValuePtr decodeMap(KeyedUnarchiver &coder);
    static IPPValuePtr decodeOpaque(KeyedUnarchiver &coder);
    IPPValuePtr value_;
};

class AttributeCoding final : public ICoding {
public:
    explicit AttributeCoding(IPPAttribute attribute) : attribute_(std::move(attribute)) {}
    const IPPAttribute &attribute() const { return attribute_; }
    QString className() const override { return IPPKeyedCoding::AttributeClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override {
        coder.encodeString(QStringLiteral("name"), attribute_.name());
        if (attribute_.value())
            coder.encodeObject(kValue, IPPKeyedCoding::codingObject(attribute_.value()));
    }
    static std::shared_ptr<AttributeCoding> decode(KeyedUnarchiver &coder) {
        const QString name = coder.decodeString(QStringLiteral("name"));
        IPPValuePtr value = IPPKeyedCoding::value(coder.decodeObject(kValue, IPPKeyedCoding::valueClasses()));
        if (coder.failed())
            return nullptr;
        IPPAttribute attribute(value, name);
        if (!value) {
            invalid(coder, QStringLiteral("an attribute without a value"));
            return nullptr;
        }
        // A nameless attribute would be read from the binary form as a further value of the
        // attribute before it.
        if (attribute.nameBytes().empty() || !fitsField(attribute.nameBytes())) {
            invalid(coder, QStringLiteral("an empty name or one longer than a field"));
            return nullptr;
        }
        return std::make_shared<AttributeCoding>(std::move(attribute));
    }

private:
    IPPAttribute attribute_;
};

class GroupCoding final : public ICoding {
public:
    explicit GroupCoding(IPPAttributeGroupPtr group) : group_(std::move(group)) {}
    const IPPAttributeGroupPtr &group() const { return group_; }
    QString className() const override { return IPPKeyedCoding::classNameForGroupTag(group_->tag()); }
    void encodeWithCoder(KeyedArchiver &coder) const override {
        QVariantList attributes;
        for (const IPPAttribute &a : group_->attributes())
            attributes << codingVariant(IPPKeyedCoding::codingObject(a));
        coder.encodeObject(QStringLiteral("attributes"), attributes);
    }
    static std::shared_ptr<GroupCoding> decode(KeyedUnarchiver &coder) {
        const int tag =
            tagForClassName(coder.className(), std::begin(kGroupClasses), std::end(kGroupClasses));
        IPPAttributeGroupPtr group = IPPAttributeGroup::groupForTag(tag);
        const QVariant list =
            coder.decodeObject(QStringLiteral("attributes"), {IPPKeyedCoding::AttributeClassName});
        if (coder.failed())
            return nullptr;
        if (list.isValid() && list.typeId() != QMetaType::QVariantList) {
            invalid(coder, QStringLiteral("attributes that are not a list"));
            return nullptr;
        }
        for (const QVariant &item : list.toList()) {
            std::optional<IPPAttribute> attribute = IPPKeyedCoding::attribute(item);
            if (!attribute) {
                invalid(coder, QStringLiteral("an element that is not an attribute"));
                return nullptr;
            }
            group->addAttribute(std::move(*attribute));
        }
        return std::make_shared<GroupCoding>(std::move(group));
    }

private:
    IPPAttributeGroupPtr group_;
};

class MessageCoding final : public ICoding {
public:
    explicit MessageCoding(IPPMessagePtr message) : message_(std::move(message)) {}
    const IPPMessagePtr &message() const { return message_; }
    QString className() const override { return IPPKeyedCoding::MessageClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override {
        coder.encodeInt32(QStringLiteral("tag"), message_->tag());
        coder.encodeInt32(QStringLiteral("request-id"), message_->requestId());
        QVariantList groups;
        for (const IPPAttributeGroupPtr &g : message_->groups())
            groups << codingVariant(IPPKeyedCoding::codingObject(g));
        coder.encodeObject(QStringLiteral("groups"), groups);
    }
    static std::shared_ptr<MessageCoding> decode(KeyedUnarchiver &coder) {
        const qint32 tag = coder.decodeInt32(QStringLiteral("tag"));
        const qint32 requestId = coder.decodeInt32(QStringLiteral("request-id"));
        const QVariant list = coder.decodeObject(QStringLiteral("groups"), IPPKeyedCoding::groupClasses());
        if (coder.failed())
            return nullptr;
        if (list.isValid() && list.typeId() != QMetaType::QVariantList) {
            invalid(coder, QStringLiteral("groups that are not a list"));
            return nullptr;
        }
        std::vector<IPPAttributeGroupPtr> groups;
        for (const QVariant &item : list.toList()) {
            IPPAttributeGroupPtr group = IPPKeyedCoding::group(item);
            if (!group) {
                invalid(coder, QStringLiteral("an element that is not a group"));
                return nullptr;
            }
            groups.push_back(std::move(group));
        }
        auto message = std::make_shared<IPPMessage>(tag, requestId, std::move(groups));
        // The keyed form admits only messages the binary form carries again (the decoder refuses
        // an operation group after another group, a collection member named twice, ...): an
        // archived message is always one that could have come over the wire.
        if (!IPPMessage::fromData(message->dataRepresentation())) {
            invalid(coder, QStringLiteral("a message the binary form cannot carry"));
            return nullptr;
        }
        return std::make_shared<MessageCoding>(std::move(message));
    }

private:
    IPPMessagePtr message_;
};

void ValueCoding::encodeWithCoder(KeyedArchiver &coder) const {
    const IPPValue &v = *value_;
    if (const auto *array = dynamic_cast<const IPPArray *>(&v)) {
        QVariantList elements;
        for (const IPPValuePtr &e : array->values())
            elements << codingVariant(IPPKeyedCoding::codingObject(e));
        coder.encodeObject(kValue, elements);
        return;
    }
    if (const auto *map = dynamic_cast<const IPPMap *>(&v)) {
        // A list of [name bytes, value] pairs in the collection's own order: a map would sort the
        // members by name and merge names that differ only in bytes that are not UTF-8.
        QVariantList members;
        for (const auto &[name, member] : map->members())
            members << QVariant(QVariantList{QByteArray::fromStdString(name),
                                             codingVariant(IPPKeyedCoding::codingObject(member))});
        coder.encodeObject(kValue, members);
        return;
    }
    if (const auto *withLanguage = dynamic_cast<const IPPStringValueWithLanguage *>(&v)) {
        coder.encodeString(kValue, QString::fromUtf8(withLanguage->bytes()));
        coder.encodeString(QStringLiteral("language"), withLanguage->language());
        return;
    }
    if (const auto *uri = dynamic_cast<const IPPUri *>(&v)) {
        if (!uri->hasString())
            return;
        const QUrl url = uri->url();
        if (url.isValid() && url.toString(QUrl::FullyEncoded).toStdString() == uri->bytes())
            coder.encodeUrl(kValue, url);
        else
            coder.encodeString(kValue, QString::fromUtf8(uri->bytes()));
        return;
    }
    if (const auto *octets = dynamic_cast<const IPPOctetString *>(&v)) {
        if (octets->hasString())
            coder.encodeBytes(kValue, QByteArray::fromStdString(octets->bytes()));
        return;
    }
    if (const auto *string = dynamic_cast<const IPPStringValue *>(&v)) {
        if (string->hasString())
            coder.encodeString(kValue, QString::fromUtf8(string->bytes()));
        return;
    }
    if (const auto *boolean = dynamic_cast<const IPPBoolean *>(&v)) {
        coder.encodeBool(kValue, boolean->boolValue());
        return;
    }
    if (const auto *number = dynamic_cast<const IPPNumberValue *>(&v)) {
        coder.encodeInt32(kValue, number->rawValue());
        return;
    }
    if (const auto *date = dynamic_cast<const IPPDateTime *>(&v)) {
        coder.encodeDate(kValue, *date->dateTimeValue());
        return;
    }
    if (const auto *range = dynamic_cast<const IPPRangeOfInteger *>(&v)) {
        // The length of a range across the whole 32-bit span does not fit 32 bits itself.
        const IPPRange r = range->rangeValue();
        coder.encodeInt32(QStringLiteral("range-location"), static_cast<qint32>(r.location));
        coder.encodeInt64(QStringLiteral("range-length"), r.length);
        return;
    }
    if (const auto *resolution = dynamic_cast<const IPPResolutionValue *>(&v)) {
        coder.encodeInt32(QStringLiteral("res-horizontal"), resolution->resolutionValue().width());
        coder.encodeInt32(QStringLiteral("res-vertical"), resolution->resolutionValue().height());
        coder.encodeBool(QStringLiteral("unitsAreInches"), resolution->unitsAreInches());
        return;
    }
    if (const auto *opaque = dynamic_cast<const IPPOpaqueValue *>(&v)) {
        coder.encodeInt32(kTagKey, opaque->tag());
        coder.encodeBytes(kValue, QByteArray::fromStdString(opaque->bytes()));
        return;
    }
    // The out-of-band values and the root value have no fields.
}

std::shared_ptr<ValueCoding> ValueCoding::decode(KeyedUnarchiver &coder) {
    const QString name = coder.className();
    IPPValuePtr value;
    if (name == kRootValueClass) {
        value = IPPValue::defaultValue();
    } else if (name == kArrayClass) {
        value = decodeArray(coder);
    } else if (name == kOpaqueValueClass) {
        value = decodeOpaque(coder);
    } else {
        const int tag = tagForClassName(name, std::begin(kValueClasses), std::end(kValueClasses));
        switch (tag) {
        case IPPTag::Unsupported:
            value = IPPValue::unsupportedValue();
            break;
        case IPPTag::Unknown:
            value = IPPValue::unknownValue();
            break;
        case IPPTag::NoValue:
            value = IPPValue::noValue();
            break;
        case IPPTag::NotSettable:
            value = IPPValue::notSettableValue();
            break;
        case IPPTag::DeleteAttribute:
            value = IPPValue::deleteAttributeValue();
            break;
        case IPPTag::AdminDefine:
            value = IPPValue::adminDefineValue();
            break;
        case IPPTag::Integer:
        case IPPTag::Enum: {
            if (!coder.containsValue(kValue)) {
                invalid(coder, QStringLiteral("a number without its value"));
                break;
            }
            const qint32 n = coder.decodeInt32(kValue);
            value = tag == IPPTag::Integer ? IPPValue::integer(n) : IPPValue::enumeration(n);
            break;
        }
        case IPPTag::Boolean:
            if (!coder.containsValue(kValue)) {
                invalid(coder, QStringLiteral("a boolean without its value"));
                break;
            }
            value = IPPValue::boolean(coder.decodeBool(kValue));
            break;
        case IPPTag::DateTime: {
            const QDateTime date = coder.decodeDate(kValue);
            if (coder.failed())
                break;
            if (!date.isValid()) {
                invalid(coder, QStringLiteral("a date-time without a valid date"));
                break;
            }
            value = IPPValue::dateTime(date);
            break;
        }
        case IPPTag::RangeOfInteger: {
            const qint64 location = coder.decodeInt32(QStringLiteral("range-location"));
            const qint64 length = coder.decodeInt64(QStringLiteral("range-length"));
            if (coder.failed())
                break;
            // The upper bound (location + length - 1) must be a 32-bit integer; the length is
            // bounded first so that the sum cannot overflow.
            if (length < std::numeric_limits<qint64>::min() / 2 ||
                length > std::numeric_limits<qint64>::max() / 2 || !fitsInt32(location + length - 1)) {
                invalid(coder, QStringLiteral("a range whose upper bound is outside 32 bits"));
                break;
            }
            value = IPPValue::rangeOfInteger(location, length);
            break;
        }
        case IPPTag::Resolution: {
            const qint32 h = coder.decodeInt32(QStringLiteral("res-horizontal"));
            const qint32 v = coder.decodeInt32(QStringLiteral("res-vertical"));
            const bool inches = coder.decodeBool(QStringLiteral("unitsAreInches"));
            if (!coder.failed())
                value = IPPValue::resolution(QSize(h, v), inches);
            break;
        }
        case IPPTag::BeginCollection:
            value = decodeMap(coder);
            break;
        case -1:
            invalid(coder, QStringLiteral("not a value class"));
            break;
        default:
            value = decodeString(coder, tag);
            break;
        }
    }
    if (coder.failed() || !value)
        return nullptr;
    return std::make_shared<ValueCoding>(std::move(value));
}

IPPValuePtr ValueCoding::decodeString(KeyedUnarchiver &coder, int tag) {
    const QVariant raw = coder.decodeObject(kValue);
    if (coder.failed())
        return nullptr;
    const bool has = raw.isValid() && !raw.isNull();
    std::string bytes;
    if (has) {
        const int kind = raw.typeId();
        if (tag == IPPTag::OctetString && kind == QMetaType::QByteArray)
            bytes = raw.toByteArray().toStdString();
        else if (tag == IPPTag::Uri && kind == QMetaType::QUrl)
            bytes = raw.toUrl().toString(QUrl::FullyEncoded).toStdString();
        else if (tag != IPPTag::OctetString && kind == QMetaType::QString)
            bytes = raw.toString().toStdString();
        else {
            invalid(coder, QStringLiteral("a value of the wrong kind"));
            return nullptr;
        }
    }
    if (!fitsField(bytes)) {
        invalid(coder, QStringLiteral("a string longer than a field"));
        return nullptr;
    }
    if (tag == IPPTag::TextWithLanguage || tag == IPPTag::NameWithLanguage) {
        const std::string language = coder.decodeString(QStringLiteral("language")).toStdString();
        if (coder.failed())
            return nullptr;
        // One field holds both, each with its own 16-bit count.
        if (language.size() + bytes.size() + 4 > IPPLimits::kMaxFieldLength) {
            invalid(coder, QStringLiteral("a language and string longer than a field"));
            return nullptr;
        }
        if (tag == IPPTag::TextWithLanguage)
            return std::make_shared<const IPPTextWithLanguage>(std::move(bytes), language);
        return std::make_shared<const IPPNameWithLanguage>(std::move(bytes), language);
    }
    // An ASCII value holding other characters is written as an empty field, as when a factory
    // made it.
    const bool ascii = IPPTextEncoding::isASCII(bytes);
    switch (tag) {
    case IPPTag::OctetString:
        return std::make_shared<const IPPOctetString>(std::move(bytes), has);
    case IPPTag::TextWithoutLanguage:
        return std::make_shared<const IPPText>(std::move(bytes), true);
    case IPPTag::NameWithoutLanguage:
        return std::make_shared<const IPPName>(std::move(bytes), true);
    case IPPTag::Keyword:
        return std::make_shared<const IPPKeyword>(std::move(bytes), has, !ascii);
    case IPPTag::Uri:
        return std::make_shared<const IPPUri>(std::move(bytes), has, !ascii);
    case IPPTag::UriScheme:
        return std::make_shared<const IPPUriScheme>(std::move(bytes), has, !ascii);
    case IPPTag::Charset:
        return std::make_shared<const IPPCharset>(std::move(bytes), has, !ascii);
    case IPPTag::NaturalLanguage:
        return std::make_shared<const IPPNaturalLanguage>(std::move(bytes), has, !ascii);
    default:
        return std::make_shared<const IPPMimeMediaType>(std::move(bytes), has, !ascii);
    }
}

IPPValuePtr ValueCoding::decodeArray(KeyedUnarchiver &coder) {
    // The elements of a multi-valued attribute are single values.
    static const KeyedUnarchiver::ClassSet elementClasses = [] {
        KeyedUnarchiver::ClassSet set = IPPKeyedCoding::valueClasses();
        set.remove(kArrayClass);
        return set;
    }();
    const QVariant list = coder.decodeObject(kValue, elementClasses);
    if (coder.failed())
        return nullptr;
    if (list.typeId() != QMetaType::QVariantList || list.toList().isEmpty()) {
        invalid(coder, QStringLiteral("an array that is not a non-empty list"));
        return nullptr;
    }
    std::vector<IPPValuePtr> values;
    for (const QVariant &item : list.toList()) {
        IPPValuePtr element = IPPKeyedCoding::value(item);
        if (!element) {
            invalid(coder, QStringLiteral("an element that is not a value"));
            return nullptr;
        }
        values.push_back(std::move(element));
    }
    return IPPValue::array(std::move(values));
}

IPPValuePtr ValueCoding::decodeOpaque(KeyedUnarchiver &coder) {
    const qint32 tag = coder.decodeInt32(kTagKey);
    const QByteArray bytes = coder.decodeBytes(kValue);
    if (coder.failed())
        return nullptr;
    if (!IPPOpaqueValue::isOpaqueTag(tag) || !fitsField(bytes.toStdString()) ||
        (tag == IPPTag::Extension &&
         !IPPOpaqueValue::extensionFault(std::string_view(bytes.constData(), size_t(bytes.size())))
              .isEmpty())) {
        invalid(coder, QStringLiteral("an opaque value of a typed tag, too long, or not a valid extension"));
        return nullptr;
    }
    return std::make_shared<const IPPOpaqueValue>(tag, bytes.toStdString());
}

IPPValuePtr ValueCoding::decodeMap(KeyedUnarchiver &coder) {
    const QVariant map = coder.decodeObject(kValue, IPPKeyedCoding::valueClasses());
    if (coder.failed())
        return nullptr;
    IPPMapMembers members;
    const auto add = [&](std::string name, const QVariant &value) {
        IPPValuePtr member = IPPKeyedCoding::value(value);
        if (!member || name.empty() || !fitsField(name))
            return false;
        for (const auto &m : members)
            if (m.first == name)
                return false; // a collection names each member once
        members.emplace_back(std::move(name), std::move(member));
        return true;
    };
    if (map.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : map.toList()) {
            const QVariantList pair = item.toList();
            if (item.typeId() != QMetaType::QVariantList || pair.size() != 2 ||
                pair.at(0).typeId() != QMetaType::QByteArray || !add(pair.at(0).toByteArray().toStdString(), pair.at(1))) {
                invalid(coder, QStringLiteral("a member that is not a named value"));
                return nullptr;
            }
        }
    } else if (map.typeId() == QMetaType::QVariantMap) {
        // The form of earlier archives: a map from member name to value.
        const QVariantMap source = map.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            if (!add(it.key().toStdString(), it.value())) {
                invalid(coder, QStringLiteral("a member that is not a named value"));
                return nullptr;
            }
    } else {
        invalid(coder, QStringLiteral("a collection that is not a list of members"));
        return nullptr;
    }
    return IPPValue::dictionary(std::move(members));
}

} // namespace

void IPPKeyedCoding::registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const QString &name : valueClasses())
            CodingRegistry::registerClass<ValueCoding>(name);
        for (const QString &name : groupClasses())
            CodingRegistry::registerClass<GroupCoding>(name);
        CodingRegistry::registerClass<AttributeCoding>(AttributeClassName);
        CodingRegistry::registerClass<MessageCoding>(MessageClassName);
    });
}

const KeyedUnarchiver::ClassSet &IPPKeyedCoding::messageClasses() {
    static const KeyedUnarchiver::ClassSet set{MessageClassName};
    return set;
}

const KeyedUnarchiver::ClassSet &IPPKeyedCoding::groupClasses() {
    static const KeyedUnarchiver::ClassSet set = [] {
        KeyedUnarchiver::ClassSet s;
        for (const NamedTag &t : kGroupClasses)
            s.insert(QLatin1String(t.className));
        return s;
    }();
    return set;
}

const KeyedUnarchiver::ClassSet &IPPKeyedCoding::valueClasses() {
    static const KeyedUnarchiver::ClassSet set = [] {
        KeyedUnarchiver::ClassSet s{kRootValueClass, kArrayClass, kOpaqueValueClass};
        for (const NamedTag &t : kValueClasses)
            s.insert(QLatin1String(t.className));
        return s;
    }();
    return set;
}

QString IPPKeyedCoding::classNameForValue(const IPPValue &value) {
    if (dynamic_cast<const IPPArray *>(&value))
        return kArrayClass;
    if (dynamic_cast<const IPPOpaqueValue *>(&value))
        return kOpaqueValueClass;
    const int tag = value.tag();
    for (const NamedTag &t : kValueClasses)
        if (t.tag == tag)
            return QLatin1String(t.className);
    return kRootValueClass;
}

QString IPPKeyedCoding::classNameForGroupTag(int tag) {
    for (const NamedTag &t : kGroupClasses)
        if (t.tag == tag)
            return QLatin1String(t.className);
    return QStringLiteral("IPPAttributeGroup");
}

CodingObject IPPKeyedCoding::codingObject(const IPPMessagePtr &message) {
    return message ? std::make_shared<MessageCoding>(message) : nullptr;
}

CodingObject IPPKeyedCoding::codingObject(const IPPAttributeGroupPtr &group) {
    return group ? std::make_shared<GroupCoding>(group) : nullptr;
}

CodingObject IPPKeyedCoding::codingObject(const IPPAttribute &attribute) {
    return std::make_shared<AttributeCoding>(attribute);
}

CodingObject IPPKeyedCoding::codingObject(const IPPValuePtr &value) {
    return value ? std::make_shared<ValueCoding>(value) : nullptr;
}

IPPMessagePtr IPPKeyedCoding::message(const QVariant &decoded) {
    const auto coding = codingObjectCast<MessageCoding>(decoded);
    return coding ? coding->message() : nullptr;
}

IPPAttributeGroupPtr IPPKeyedCoding::group(const QVariant &decoded) {
    const auto coding = codingObjectCast<GroupCoding>(decoded);
    return coding ? coding->group() : nullptr;
}

std::optional<IPPAttribute> IPPKeyedCoding::attribute(const QVariant &decoded) {
    const auto coding = codingObjectCast<AttributeCoding>(decoded);
    if (!coding)
        return std::nullopt;
    return coding->attribute();
}

IPPValuePtr IPPKeyedCoding::value(const QVariant &decoded) {
    const auto coding = codingObjectCast<ValueCoding>(decoded);
    return coding ? coding->value() : nullptr;
}

Result<QByteArray> IPPKeyedCoding::archivedData(const IPPMessagePtr &message) {
    return KeyedArchiver::archivedData(codingObject(message));
}

Result<IPPMessagePtr> IPPKeyedCoding::unarchivedMessage(const QByteArray &data) {
    registerClasses();
    Result<QVariant> root = KeyedUnarchiver::unarchivedObject(data, messageClasses());
    if (!root)
        return root.error();
    if (IPPMessagePtr m = message(root.value()))
        return m;
    return Error::make(KeyedArchiveError::Domain, KeyedArchiveError::InvalidValue,
                       QStringLiteral("The archive's root is not an IPP message."));
}

} // namespace pravon
