// An IPP message (request or response): version-independent header fields (operation id or
// status code, request id), its attribute groups, the binary form (RFC 8010) both ways, and
// lookups by attribute name across its groups. Decoding never throws: bad input gives an error
// of "IPPErrorDomain" (code 0x0500) whose description says what was wrong. Requests and
// responses derive from it. Not locked: one thread at a time.
#pragma once

#include "ipp/IPPAttributeGroup.h"

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

class QIODevice;

namespace pravon {

class IPPArchiver;
class IPPBytesReader;
class IPPMessage;
using IPPMessagePtr = std::shared_ptr<IPPMessage>;

class IPPMessage {
public:
    static inline const QString ErrorDomain = QStringLiteral("IPPErrorDomain");
    // The status code (server-error-internal-error) of a message that could not be decoded.
    static constexpr int kDecodeErrorCode = 0x0500;

    IPPMessage() = default;
    IPPMessage(qint32 tag, qint32 requestId, std::vector<IPPAttributeGroupPtr> groups = {});
    virtual ~IPPMessage() = default;

    // For a request the operation id, for a response the status code (16 bits on the wire).
    qint32 tag() const { return tag_; }
    void setTag(qint32 tag) { tag_ = tag; }
    qint32 requestId() const { return requestId_; }
    void setRequestId(qint32 id) { requestId_ = id; }

    const std::vector<IPPAttributeGroupPtr> &groups() const { return groups_; }
    void addGroup(IPPAttributeGroupPtr group);

    // Decoding. Each fills this message (header and groups) or leaves it unchanged and fails.
    Status decodeFromData(QByteArrayView bytes);
    Status decodeFromStream(QIODevice *stream);
    Status decodeFromFileHandle(int fd);
    Status decodeFromReader(IPPBytesReader *reader);
    static Result<IPPMessagePtr> fromData(QByteArrayView bytes);
    static Result<IPPMessagePtr> fromStream(QIODevice *stream);
    static Result<IPPMessagePtr> fromFileHandle(int fd);

    // Encoding. Cannot fail.
    QByteArray dataRepresentation() const;
    void appendDataRepresentation(QByteArray &out) const;
    void encodeWithCoder(IPPArchiver &archiver) const;
    // The groups in the order they are written: the list order here; requests sort by tag.
    virtual std::vector<const IPPAttributeGroup *> sortedGroupsForIPPCoding() const;
    // Writes the whole encoding in one write; true when every byte was accepted.
    bool writeToStream(QIODevice *stream) const;
    bool writeToFileHandle(int fd) const;

    // Lookups by key (see IPPKeyMatch), across the groups in order. Pointers stay valid until
    // the message or the group holding the attribute is changed.
    std::vector<const IPPAttribute *> attributesForKey(QStringView key) const;
    const IPPAttribute *attributeForKey(QStringView key) const;
    QVariant attributeValueForKey(QStringView key) const;
    std::optional<QVariantList> attributeValuesArrayForKey(QStringView key) const;
    QVariantList attributeValuesForKey(QStringView key) const;
    std::vector<std::vector<IPPAttribute>> allAttributes() const;
    QVariantList allNamedValues() const;
    std::optional<QVariantMap> namedValues() const;
    std::vector<IPPAttributeGroupPtr> groupsWithName(QStringView key) const;
    IPPAttributeGroupPtr operationGroup() const;
    IPPAttributeGroupPtr subscriptionGroup() const;
    std::vector<IPPAttributeGroupPtr> printerGroups() const { return groupsWithTag(IPPTag::PrinterGroup); }
    std::vector<IPPAttributeGroupPtr> jobGroups() const { return groupsWithTag(IPPTag::JobGroup); }
    std::vector<IPPAttributeGroupPtr> subscriptionGroups() const { return groupsWithTag(IPPTag::SubscriptionGroup); }
    std::vector<IPPAttributeGroupPtr> notificationEventsGroups() const { return groupsWithTag(IPPTag::EventNotificationGroup); }
    std::vector<IPPAttributeGroupPtr> resourceGroups() const { return groupsWithTag(IPPTag::ResourceGroup); }
    std::vector<IPPAttributeGroupPtr> documentGroups() const { return groupsWithTag(IPPTag::DocumentGroup); }
    std::vector<IPPAttribute> operationAttributes() const;
    std::vector<IPPAttribute> subscriptionAttributes() const;

    // Same tag, request id and equal group lists.
    bool operator==(const IPPMessage &other) const;
    std::size_t hash() const;
    QString description() const;
    // Same tag and request id, sharing the groups.
    IPPMessagePtr copy() const;

protected:
    std::vector<IPPAttributeGroupPtr> groupsWithTag(int tag) const;

    qint32 tag_ = 0;
    qint32 requestId_ = 0;
    std::vector<IPPAttributeGroupPtr> groups_;
};

} // namespace pravon
