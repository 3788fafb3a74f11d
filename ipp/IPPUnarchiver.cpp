#include "ipp/IPPUnarchiver.h"

#include "ipp/IPPAttributeGroup.h"
#include "ipp/IPPLimits.h"
#include "ipp/IPPOpaqueValue.h"

namespace pravon {

IPPUnarchiver::IPPUnarchiver(IPPBytesReader &reader) : reader_(reader) {
    inMemory_ = reader_.contiguous(memory_);
    // About one value in 16 bytes of a message.
    if (inMemory_) {
        pool_.readInPlace(memory_);
        pool_.reserve(memory_.size() / 16);
    }
}

IPPUnarchiver::~IPPUnarchiver() {
    // Tell an in-memory reader how far decoding went.
    if (inMemory_)
        reader_.advance(static_cast<qint64>(memoryPos_));
}

void IPPUnarchiver::fail(const QString &reason) {
    throw IPPDecodeError(reason);
}

void IPPUnarchiver::setNaturalLanguageEncoding(const IPPTextEncoding &encoding) {
    // Pooled text was read in the encoding before: forgotten when that converts otherwise.
    const bool same = encoding.kind() == encoding_.kind() &&
                      (encoding.kind() != IPPTextEncoding::Kind::Other || encoding.name() == encoding_.name());
    encoding_ = encoding;
    if (!same)
        pool_.clear();
}

void IPPUnarchiver::installCharsetArrived(std::string_view charsetName) {
    setNaturalLanguageEncoding(IPPTextEncoding::fromCharsetName(charsetName));
}

const uint8_t *IPPUnarchiver::readData(std::size_t length) {
    if (inMemory_) {
        const std::size_t left = memory_.size() - memoryPos_;
        if (length > left)
            fail(QStringLiteral("Unexpected bytes read: %1 while requested: %2").arg(left).arg(length));
        const uint8_t *p = memory_.data() + memoryPos_;
        memoryPos_ += length;
        return p;
    }
    if (cache_.size() < length)
        cache_.resize(std::max<std::size_t>(length, 64));
    auto *dst = reinterpret_cast<uint8_t *>(cache_.data());
    const qint64 got = length ? reader_.readData(dst, static_cast<qint64>(length)) : 0;
    if (got != static_cast<qint64>(length))
        fail(QStringLiteral("Unexpected bytes read: %1 while requested: %2").arg(got).arg(length));
    return dst;
}

std::string_view IPPUnarchiver::decodeBytes() {
    const int16_t count = decodeInt16();
    if (count < 0)
        fail(QStringLiteral("Unexpected length decoded - it could not be more then 65535decoded: %1").arg(count));
    if (count == 0)
        return {};
    const uint8_t *p = readData(static_cast<std::size_t>(count));
    return {reinterpret_cast<const char *>(p), static_cast<std::size_t>(count)};
}

std::optional<std::string> IPPUnarchiver::decodeStringUsingEncoding(const IPPTextEncoding &encoding) {
    const std::string_view f = decodeBytes();
    if (f.empty())
        return std::nullopt;
    std::string s;
    if (!encoding.toUTF8(f, s))
        return std::nullopt;
    return s;
}

std::string IPPUnarchiver::decodeNaturalLanguageString() {
    const std::string_view f = decodeBytes();
    std::string s;
    if (!f.empty() && !encoding_.toUTF8(f, s))
        s.clear();
    return s;
}

int IPPUnarchiver::decodeIPPTag() {
    // Every byte is a tag: 0x00 to 0x0F delimiters, 0x10 to 0xFF value tags (RFC 8010, 3.1); a
    // value tag no type is assigned to is read as an opaque value.
    const uint8_t tag = decodeByte();
    currentTag_ = tag;
    return tag;
}

IPPValuePtr IPPUnarchiver::decodeIPPValue() {
    return IPPValue::decodeField(currentTag_, *this);
}

IPPAttribute IPPUnarchiver::decodeIPPAttribute(bool &hasName) {
    std::string name(decodeBytes());
    hasName = !name.empty();
    return IPPAttribute(decodeIPPValue(), std::move(name));
}

void IPPUnarchiver::enterCollection() {
    if (++depth_ > IPPLimits::kMaxCollectionDepth)
        fail(QStringLiteral("Collections nested deeper than %1 levels").arg(IPPLimits::kMaxCollectionDepth));
}

void IPPUnarchiver::countValue() {
    if (++values_ > IPPLimits::kMaxValuesPerMessage)
        fail(QStringLiteral("More than %1 values in one message").arg(IPPLimits::kMaxValuesPerMessage));
}

bool IPPUnarchiver::valueTagsMayShareASet(int first, int further) {
    if (first == further)
        return true;
    // Text-like values may be mixed (keyword | name, say), and so may integers and ranges; any
    // other mixture is not one attribute. Stricter than libcups on purpose: an out-of-band value
    // stands alone (libcups keeps just one of the values of such a set).
    const auto textLike = [](int t) {
        return t == IPPTag::TextWithLanguage || t == IPPTag::NameWithLanguage ||
               t == IPPTag::TextWithoutLanguage || t == IPPTag::NameWithoutLanguage ||
               (t >= IPPTag::Keyword && t <= IPPTag::MimeMediaType);
    };
    // A tag without a type here among the character-string tags that text and names take (from
    // textWithoutLanguage to mimeMediaType: the reserved 0x43) is a string of a kind not known
    // yet: RFC 8010 does not make a set of it and text malformed, and libcups reads it. Its value
    // joins the set opaque (IPPOpaqueValue), in either order, and is written back as it came.
    const auto stringLike = [&](int t) {
        return textLike(t) ||
               (IPPOpaqueValue::isOpaqueTag(t) && t >= IPPTag::TextWithoutLanguage && t <= IPPTag::MimeMediaType);
    };
    const auto integral = [](int t) { return t == IPPTag::Integer || t == IPPTag::RangeOfInteger; };
    return (stringLike(first) && stringLike(further)) || (integral(first) && integral(further));
}

void IPPUnarchiver::checkAdditionalValueTag(int first, int further) {
    if (!valueTagsMayShareASet(first, further))
        fail(QStringLiteral("Additional value of tag 0x%1 in a set of tag 0x%2")
                 .arg(further, 2, 16, QLatin1Char('0'))
                 .arg(first, 2, 16, QLatin1Char('0')));
}

std::vector<std::shared_ptr<IPPAttributeGroup>> IPPUnarchiver::decodeIPPGroups() {
    std::vector<std::shared_ptr<IPPAttributeGroup>> groups;
    IPPAttributeGroup *current = nullptr;
    // The most recent named attribute of the current group, which additional values (empty
    // name) join; a group tag ends it.
    IPPAttributeGroup *lastGroup = nullptr;
    std::size_t lastIndex = 0;
    int lastTag = 0;
    bool haveLast = false;
    std::vector<IPPValuePtr> pending;

    const auto merge = [&] {
        if (pending.empty())
            return;
        std::vector<IPPValuePtr> values;
        values.reserve(pending.size() + 1);
        values.push_back(lastGroup->attributes()[lastIndex].value());
        for (auto &v : pending)
            values.push_back(std::move(v));
        pending.clear();
        lastGroup->setAttributeValue(lastIndex, pool_.array(std::move(values)));
    };

    for (;;) {
        const int tag = decodeIPPTag();
        if (tag == IPPTag::EndOfAttributes) {
            if (haveLast)
                merge();
            return groups;
        }
        if (tag == 0x00)
            fail(QStringLiteral("Invalid group tag 0x00"));
        if (IPPAttributeGroup::isGroupTag(tag)) {
            // The operation attributes come first and once (RFC 8010, 3.1.1); libcups refuses a
            // later operation group as well.
            if (tag == IPPTag::OperationGroup && !groups.empty())
                fail(QStringLiteral("Operation group after another group"));
            if (haveLast)
                merge();
            haveLast = false;
            // The operation group's charset applies to everything after it.
            if (current && current->tag() == IPPTag::OperationGroup)
                if (const IPPAttribute *charset = current->attributeForName(u"attributes-charset")) {
                    // Its first value, when further ones joined it.
                    const IPPValue *v = charset->value().get();
                    if (v && v->arrayValue())
                        v = v->arrayValue()->front().get();
                    if (const auto *s = dynamic_cast<const IPPStringValue *>(v))
                        installCharsetArrived(s->bytes());
                }
            groups.push_back(IPPAttributeGroup::groupForTag(tag));
            current = groups.back().get();
            continue;
        }
        bool hasName = false;
        IPPAttribute attribute = decodeIPPAttribute(hasName);
        if (!hasName) {
            if (!haveLast)
                fail(QStringLiteral("Additional values without an attribute"));
            checkAdditionalValueTag(lastTag, tag);
            pending.push_back(attribute.value());
            continue;
        }
        if (haveLast)
            merge();
        lastTag = tag;
        if (!current) {
            // Before the first group: read and dropped.
            haveLast = false;
            continue;
        }
        lastIndex = current->addAttribute(std::move(attribute));
        lastGroup = current;
        haveLast = true;
    }
}

} // namespace pravon
