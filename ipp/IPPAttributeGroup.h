// A group of IPP attributes (operation, job, printer, unsupported, subscription, event
// notification, resource, document, system, or a group tag not yet registered), its attributes in order, and the lookups by name that every
// reader of a message uses. Large groups answer exact-name lookups from an index built on the
// first lookup and dropped by every change. Not locked: one thread at a time (the index is built
// lazily inside const lookups).
#pragma once

#include "ipp/IPPAttribute.h"
#include "ipp/IPPKeyMatch.h"

#include <QMap>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pravon {

class IPPArchiver;
class IPPAttributeGroup;
using IPPAttributeGroupPtr = std::shared_ptr<IPPAttributeGroup>;

class IPPAttributeGroup {
public:
    // A group of the kind of `tag`. A group tag outside the catalog (0x0B to 0x0F, reserved for
    // groups yet to be registered) is kept, so that the group is written back under it, and is
    // named like an unsupported group; any other tag gives an unsupported group.
    explicit IPPAttributeGroup(int tag = IPPTag::UnsupportedGroup);
    virtual ~IPPAttributeGroup() = default;

    // The catalog of group kinds: tag to name ("operation-attributes-tag", ...).
    static QString nameForTag(int tag);
    static int tagForName(const QString &name); // -1 when absent
    static QStringList catalogNames();
    static bool isCatalogTag(int tag);
    // A delimiter tag that opens a group: 0x01, 0x02 and 0x04 to 0x0F.
    static bool isGroupTag(int tag);
    // A new empty group of the kind of `tag` (an IPPOperationGroup for the operation tag).
    static IPPAttributeGroupPtr groupForTag(int tag);
    static IPPAttributeGroupPtr operationGroup();
    static IPPAttributeGroupPtr printerGroup() { return groupForTag(IPPTag::PrinterGroup); }
    static IPPAttributeGroupPtr jobGroup() { return groupForTag(IPPTag::JobGroup); }
    static IPPAttributeGroupPtr subscriptionGroup() { return groupForTag(IPPTag::SubscriptionGroup); }
    static IPPAttributeGroupPtr notificationEventGroup() { return groupForTag(IPPTag::EventNotificationGroup); }
    static IPPAttributeGroupPtr resourceGroup() { return groupForTag(IPPTag::ResourceGroup); }
    static IPPAttributeGroupPtr documentGroup() { return groupForTag(IPPTag::DocumentGroup); }

    int tag() const { return tag_; }
    QString name() const { return nameForTag(tag_); }

    // The attributes in coding order.
    const std::vector<IPPAttribute> &attributes() const { return attributes_; }
    // Appends; gives the index where the attribute now is.
    virtual std::size_t addAttribute(IPPAttribute attribute);
    // Inserts only when index <= the count; otherwise nothing happens.
    virtual void insertAttribute(IPPAttribute attribute, std::size_t index);
    void addAttributesFromArray(const std::vector<IPPAttribute> &attributes);
    void addNamedValues(const std::vector<std::pair<QString, IPPValuePtr>> &namedValues);
    void setAttributeValue(std::size_t index, IPPValuePtr value);

    // Lookups by key (see IPPKeyMatch). Pointers stay valid until the group is changed.
    std::vector<const IPPAttribute *> attributesForName(QStringView key) const;
    const IPPAttribute *attributeForName(QStringView key) const;
    const IPPAttribute *attributeWithName(QStringView key) const { return attributeForName(key); }
    // The object value of the first match; an invalid QVariant when none.
    QVariant attributeValueForKey(QStringView key) const;
    // That object value as a list (a single value wrapped in one); nullopt when none.
    std::optional<QVariantList> attributeValuesArrayForKey(QStringView key) const;
    // Name to object value / to IPP value; nullopt when the group has no attributes.
    std::optional<QVariantMap> namedValues() const;
    std::optional<QMap<QString, IPPValuePtr>> namedIPPValues() const;

    // Same kind and equal attribute lists.
    bool operator==(const IPPAttributeGroup &other) const;
    std::size_t hash() const;
    // "%@ = %@" with the group name and its attribute list.
    QString description() const;
    // A group of the same kind with the same attributes.
    IPPAttributeGroupPtr copy() const;

    // The tag byte, then each attribute.
    void encode(IPPArchiver &archiver) const;

    // Lookups visit the attributes matching `key` in order until `visit` returns false.
    template <typename F>
    void forEachMatch(const IPPKeyMatch::Key &key, F &&visit) const;

protected:
    void changed() { indexBuilt_ = false; }

    int tag_;
    std::vector<IPPAttribute> attributes_;

private:
    static constexpr std::size_t kIndexThreshold = 16;
    void buildIndex() const;

    // Folded name -> first index; next_[i] chains further attributes of the same name.
    mutable std::unordered_map<std::string, uint32_t> index_;
    mutable std::vector<int32_t> next_;
    mutable bool indexBuilt_ = false;
};

// The operation group keeps its attributes ranked: "attributes-charset", then
// "attributes-natural-language", "printer-uri", "job-uri", "requesting-user-name", then all
// others, each rank in the order of adding. It is written and read in that order.
class IPPOperationGroup final : public IPPAttributeGroup {
public:
    IPPOperationGroup() : IPPAttributeGroup(IPPTag::OperationGroup) {}
    static qint64 attributeOrder(std::string_view name);
    std::size_t addAttribute(IPPAttribute attribute) override;
    void insertAttribute(IPPAttribute attribute, std::size_t index) override;
};

template <typename F>
void IPPAttributeGroup::forEachMatch(const IPPKeyMatch::Key &key, F &&visit) const {
    if (!key.wildcard && attributes_.size() >= kIndexThreshold) {
        if (!indexBuilt_)
            buildIndex();
        const auto it = index_.find(key.folded);
        if (it == index_.end())
            return;
        for (int32_t i = static_cast<int32_t>(it->second); i >= 0; i = next_[static_cast<std::size_t>(i)])
            if (!visit(attributes_[static_cast<std::size_t>(i)]))
                return;
        return;
    }
    for (const IPPAttribute &a : attributes_)
        if (IPPKeyMatch::matches(key, a.nameBytes()) && !visit(a))
            return;
}

} // namespace pravon
