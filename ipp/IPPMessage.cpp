#include "ipp/IPPMessage.h"

#include "ipp/IPPArchiver.h"
#include "ipp/IPPBytesReader.h"
#include "ipp/IPPUnarchiver.h"

#include <QIODevice>
#include <cerrno>
#include <unistd.h>

namespace pravon {

IPPMessage::IPPMessage(qint32 tag, qint32 requestId, std::vector<IPPAttributeGroupPtr> groups)
    : tag_(tag), requestId_(requestId), groups_(std::move(groups)) {
    std::erase(groups_, nullptr);
}

void IPPMessage::addGroup(IPPAttributeGroupPtr group) {
    if (group)
        groups_.push_back(std::move(group));
}

Status IPPMessage::decodeFromReader(IPPBytesReader *reader) {
    if (!reader)
        return Error::make(ErrorDomain, kDecodeErrorCode, QStringLiteral("No IPP message in empty input"));
    try {
        IPPUnarchiver u(*reader);
        const uint8_t major = u.decodeByte();
        const uint8_t minor = u.decodeByte();
        // Versions above 1.0 with both bytes below 0x80.
        if (major >= 0x80 || minor >= 0x80 || major == 0 || (major == 1 && minor == 0))
            return Error::make(ErrorDomain, kDecodeErrorCode,
                               QStringLiteral("Unsupported IPP version %1.%2").arg(major).arg(minor));
        const qint32 tag = u.decodeInt16();
        const qint32 requestId = u.decodeInt32();
        auto groups = u.decodeIPPGroups();
        tag_ = tag;
        requestId_ = requestId;
        groups_ = std::move(groups);
        return {};
    } catch (const IPPDecodeError &e) {
        return Error::make(ErrorDomain, kDecodeErrorCode, e.reason());
    } catch (const std::bad_alloc &) {
        return Error::make(ErrorDomain, kDecodeErrorCode, QStringLiteral("Out of memory decoding an IPP message"));
    }
}

Status IPPMessage::decodeFromData(QByteArrayView bytes) {
    auto reader = IPPBytesReader::readerWithBytes(bytes);
    return decodeFromReader(reader.get());
}

Status IPPMessage::decodeFromStream(QIODevice *stream) {
    auto reader = IPPBytesReader::readerWithStream(stream);
    return decodeFromReader(reader.get());
}

Status IPPMessage::decodeFromFileHandle(int fd) {
    auto reader = IPPBytesReader::readerWithFileHandle(fd);
    return decodeFromReader(reader.get());
}

namespace {
Result<IPPMessagePtr> made(IPPMessagePtr message, const Status &status) {
    if (!status)
        return status.error();
    return message;
}
} // namespace

Result<IPPMessagePtr> IPPMessage::fromData(QByteArrayView bytes) {
    auto m = std::make_shared<IPPMessage>();
    return made(m, m->decodeFromData(bytes));
}

Result<IPPMessagePtr> IPPMessage::fromStream(QIODevice *stream) {
    auto m = std::make_shared<IPPMessage>();
    return made(m, m->decodeFromStream(stream));
}

Result<IPPMessagePtr> IPPMessage::fromFileHandle(int fd) {
    auto m = std::make_shared<IPPMessage>();
    return made(m, m->decodeFromFileHandle(fd));
}

std::vector<const IPPAttributeGroup *> IPPMessage::sortedGroupsForIPPCoding() const {
    std::vector<const IPPAttributeGroup *> sorted;
    sorted.reserve(groups_.size());
    for (const auto &g : groups_)
        sorted.push_back(g.get());
    return sorted;
}

void IPPMessage::encodeWithCoder(IPPArchiver &archiver) const {
    archiver.encodeByte(1);
    archiver.encodeByte(1);
    archiver.encodeInt16(static_cast<uint16_t>(tag_));
    archiver.encodeInt32(static_cast<uint32_t>(requestId_));
    for (const IPPAttributeGroup *g : sortedGroupsForIPPCoding()) {
        g->encode(archiver);
        // Text after the operation group is written in the charset that group names, as the
        // reader will decode it.
        // (A reader takes the attribute's first value when the next group begins.)
        if (g->tag() == IPPTag::OperationGroup)
            if (const IPPAttribute *charset = g->attributeForName(u"attributes-charset")) {
                const IPPValue *v = charset->value().get();
                if (v && v->arrayValue())
                    v = v->arrayValue()->front().get();
                if (const auto *s = dynamic_cast<const IPPStringValue *>(v))
                    archiver.setNaturalLanguageEncoding(IPPTextEncoding::fromCharsetName(s->bytes()));
            }
    }
    archiver.encodeByte(IPPTag::EndOfAttributes);
}

void IPPMessage::appendDataRepresentation(QByteArray &out) const {
    IPPArchiver archiver(out);
    archiver.encodeRootObject(*this);
}

QByteArray IPPMessage::dataRepresentation() const {
    QByteArray out;
    appendDataRepresentation(out);
    return out;
}

bool IPPMessage::writeToStream(QIODevice *stream) const {
    if (!stream)
        return false;
    const QByteArray data = dataRepresentation();
    return stream->write(data) == data.size();
}

bool IPPMessage::writeToFileHandle(int fd) const {
    const QByteArray data = dataRepresentation();
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

std::vector<const IPPAttribute *> IPPMessage::attributesForKey(QStringView key) const {
    const IPPKeyMatch::Key k = IPPKeyMatch::makeKey(key);
    std::vector<const IPPAttribute *> found;
    for (const auto &g : groups_)
        g->forEachMatch(k, [&](const IPPAttribute &a) {
            found.push_back(&a);
            return true;
        });
    return found;
}

const IPPAttribute *IPPMessage::attributeForKey(QStringView key) const {
    const IPPKeyMatch::Key k = IPPKeyMatch::makeKey(key);
    const IPPAttribute *found = nullptr;
    for (const auto &g : groups_) {
        g->forEachMatch(k, [&](const IPPAttribute &a) {
            found = &a;
            return false;
        });
        if (found)
            break;
    }
    return found;
}

QVariant IPPMessage::attributeValueForKey(QStringView key) const {
    const IPPAttribute *a = attributeForKey(key);
    return a ? a->objectValue() : QVariant();
}

std::optional<QVariantList> IPPMessage::attributeValuesArrayForKey(QStringView key) const {
    return IPPAttribute::objectValuesArray(attributeForKey(key));
}

QVariantList IPPMessage::attributeValuesForKey(QStringView key) const {
    QVariantList values;
    for (const IPPAttribute *a : attributesForKey(key))
        values << a->objectValue();
    return values;
}

std::vector<std::vector<IPPAttribute>> IPPMessage::allAttributes() const {
    std::vector<std::vector<IPPAttribute>> all;
    for (const auto &g : groups_)
        all.push_back(g->attributes());
    return all;
}

QVariantList IPPMessage::allNamedValues() const {
    QVariantList all;
    for (const auto &g : groups_)
        all << g->namedValues().value_or(QVariantMap());
    return all;
}

std::optional<QVariantMap> IPPMessage::namedValues() const {
    if (groups_.empty())
        return std::nullopt;
    return groups_.front()->namedValues();
}

std::vector<IPPAttributeGroupPtr> IPPMessage::groupsWithName(QStringView key) const {
    const IPPKeyMatch::Key k = IPPKeyMatch::makeKey(key);
    std::vector<IPPAttributeGroupPtr> found;
    for (const auto &g : groups_)
        if (IPPKeyMatch::matches(k, g->name().toStdString()))
            found.push_back(g);
    return found;
}

std::vector<IPPAttributeGroupPtr> IPPMessage::groupsWithTag(int tag) const {
    std::vector<IPPAttributeGroupPtr> found;
    for (const auto &g : groups_)
        if (g->tag() == tag)
            found.push_back(g);
    return found;
}

IPPAttributeGroupPtr IPPMessage::operationGroup() const {
    for (const auto &g : groups_)
        if (g->tag() == IPPTag::OperationGroup)
            return g;
    return nullptr;
}

IPPAttributeGroupPtr IPPMessage::subscriptionGroup() const {
    for (const auto &g : groups_)
        if (g->tag() == IPPTag::SubscriptionGroup)
            return g;
    return nullptr;
}

std::vector<IPPAttribute> IPPMessage::operationAttributes() const {
    const auto g = operationGroup();
    return g ? g->attributes() : std::vector<IPPAttribute>{};
}

std::vector<IPPAttribute> IPPMessage::subscriptionAttributes() const {
    const auto g = subscriptionGroup();
    return g ? g->attributes() : std::vector<IPPAttribute>{};
}

bool IPPMessage::operator==(const IPPMessage &other) const {
    if (typeid(*this) != typeid(other) || tag_ != other.tag_ || requestId_ != other.requestId_
        || groups_.size() != other.groups_.size())
        return false;
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (!(*groups_[i] == *other.groups_[i]))
            return false;
    return true;
}

std::size_t IPPMessage::hash() const {
    std::size_t h = groups_.size();
    for (const auto &g : groups_)
        h = h * 31 + g->hash();
    return h;
}

QString IPPMessage::description() const {
    QStringList parts;
    for (const auto &g : groups_)
        parts << g->description();
    return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(",\n")));
}

IPPMessagePtr IPPMessage::copy() const {
    return std::make_shared<IPPMessage>(tag_, requestId_, groups_);
}

} // namespace pravon
