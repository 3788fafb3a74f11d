/*
 * Keeps a group's attributes in coding order, finds them by name and writes them behind the
 * group's tag. Lookups go through forEachMatch, which scans small groups and wildcard keys but
 * uses the index from buildIndex for exact names in larger ones. Since that index stores
 * positions, code that adds or moves attributes has to call changed() afterwards. The operation
 * group overrides adding and inserting to hold its attributes sorted by rank, and the factories
 * here choose that subclass for the operation tag.
 */
#include "ipp/IPPAttributeGroup.h"

#include "ipp/IPPArchiver.h"

#include <algorithm>
#include <limits>

namespace pravon {

namespace {

struct GroupKind {
    int tag;
    const char *name;
};

constexpr GroupKind kGroups[] = {
    {IPPTag::OperationGroup, "operation-attributes-tag"},
    {IPPTag::JobGroup, "job-attributes-tag"},
    {IPPTag::PrinterGroup, "printer-attributes-tag"},
    {IPPTag::UnsupportedGroup, "unsupported-attributes-tag"},
    {IPPTag::SubscriptionGroup, "subscription-attributes-tag"},
    {IPPTag::EventNotificationGroup, "event-notification-attributes-tag"},
    {IPPTag::ResourceGroup, "ipp-get-resources"},
    {IPPTag::DocumentGroup, "document-attributes-tag"},
    {IPPTag::SystemGroup, "system-attributes-tag"},
};

} // namespace

// A reserved tag such as 0x0C is kept, while 0x03, which ends the attributes, becomes the
// unsupported group's tag.
IPPAttributeGroup::IPPAttributeGroup(int tag) : tag_(isGroupTag(tag) ? tag : IPPTag::UnsupportedGroup) {}

QString IPPAttributeGroup::nameForTag(int tag) {
    for (const auto &g : kGroups)
        if (g.tag == tag)
            return QLatin1String(g.name);
    // Reserved group tags end up here too, so a name does not lead back to them: tagForName gives
    // the unsupported group's tag for this text.
    return QStringLiteral("unsupported-attributes-tag");
}

int IPPAttributeGroup::tagForName(const QString &name) {
    for (const auto &g : kGroups)
        if (name == QLatin1String(g.name))
            return g.tag;
    return -1;
}

QStringList IPPAttributeGroup::catalogNames() {
    QStringList names;
    for (const auto &g : kGroups)
        names << QLatin1String(g.name);
    return names;
}

bool IPPAttributeGroup::isCatalogTag(int tag) {
    // The end-of-attributes tag lies between the job and printer tags, which is why this is not a
    // single range.
    return tag == IPPTag::OperationGroup || tag == IPPTag::JobGroup || (tag >= IPPTag::PrinterGroup && tag <= IPPTag::SystemGroup);
}

bool IPPAttributeGroup::isGroupTag(int tag) {
    return tag > 0x00 && tag <= IPPTag::LastDelimiter && tag != IPPTag::EndOfAttributes;
}

// The operation tag needs its own class, as a plain group with that tag would not rank its
// attributes.
IPPAttributeGroupPtr IPPAttributeGroup::groupForTag(int tag) {
    if (tag == IPPTag::OperationGroup)
        return std::make_shared<IPPOperationGroup>();
    return std::make_shared<IPPAttributeGroup>(tag);
}

IPPAttributeGroupPtr IPPAttributeGroup::operationGroup() {
    return std::make_shared<IPPOperationGroup>();
}

std::size_t IPPAttributeGroup::addAttribute(IPPAttribute attribute) {
    attributes_.push_back(std::move(attribute));
    changed();
    return attributes_.size() - 1;
}

void IPPAttributeGroup::insertAttribute(IPPAttribute attribute, std::size_t index) {
    if (index > attributes_.size())
        return;
    attributes_.insert(attributes_.begin() + static_cast<std::ptrdiff_t>(index), std::move(attribute));
    changed();
}

// Goes through the virtual addAttribute, so an operation group ranks each element instead of
// keeping the array's order.
void IPPAttributeGroup::addAttributesFromArray(const std::vector<IPPAttribute> &attributes) {
    for (const IPPAttribute &a : attributes)
        addAttribute(a);
}

void IPPAttributeGroup::addNamedValues(const std::vector<std::pair<QString, IPPValuePtr>> &namedValues) {
    for (const auto &[name, value] : namedValues)
        if (value)
            addAttribute(IPPAttribute(value, name));
}

// The index depends on names and positions alone, so replacing a value leaves it valid and
// changed() is not needed. An index past the end is ignored.
void IPPAttributeGroup::setAttributeValue(std::size_t index, IPPValuePtr value) {
    if (index < attributes_.size())
        attributes_[index].setValue(std::move(value));
}

void IPPAttributeGroup::buildIndex() const {
    index_.clear();
    index_.reserve(attributes_.size());
    next_.assign(attributes_.size(), -1);
    // Walk backwards so that each name maps to its first attribute and chains forwards.
    for (std::size_t i = attributes_.size(); i-- > 0;) {
        // The names are folded here because forEachMatch searches with key.folded; both sides must
        // use the same folding. With names a, b, a, position 2 enters a as 2, position 1 enters b
        // as 1, and position 0 finds a taken, so next_[0] becomes 2 and a now maps to 0. A lookup
        // of a then visits 0 and 2, ending at next_[2], which is -1.
        auto [it, inserted] = index_.try_emplace(IPPKeyMatch::fold(attributes_[i].nameBytes()), static_cast<uint32_t>(i));
        if (!inserted) {
            next_[i] = static_cast<int32_t>(it->second);
            it->second = static_cast<uint32_t>(i);
        }
    }
    indexBuilt_ = true;
}

std::vector<const IPPAttribute *> IPPAttributeGroup::attributesForName(QStringView key) const {
    std::vector<const IPPAttribute *> found;
    forEachMatch(IPPKeyMatch::makeKey(key), [&](const IPPAttribute &a) {
        found.push_back(&a);
        return true;
    });
    return found;
}

// Returning false from the visitor stops at the first match, so with duplicate names the earliest
// attribute wins.
const IPPAttribute *IPPAttributeGroup::attributeForName(QStringView key) const {
    const IPPAttribute *found = nullptr;
    forEachMatch(IPPKeyMatch::makeKey(key), [&](const IPPAttribute &a) {
        found = &a;
        return false;
    });
    return found;
}

QVariant IPPAttributeGroup::attributeValueForKey(QStringView key) const {
    const IPPAttribute *a = attributeForName(key);
    return a ? a->objectValue() : QVariant();
}

std::optional<QVariantList> IPPAttributeGroup::attributeValuesArrayForKey(QStringView key) const {
    return IPPAttribute::objectValuesArray(attributeForName(key));
}

// With duplicate names the last valid value replaces earlier ones, unlike attributeForName, which
// gives the first. Attributes without a valid object value are left out, so the map can be empty
// even though the group is not.
std::optional<QVariantMap> IPPAttributeGroup::namedValues() const {
    if (attributes_.empty())
        return std::nullopt;
    QVariantMap map;
    for (const IPPAttribute &a : attributes_) {
        const QVariant v = a.objectValue();
        if (v.isValid())
            map.insert(a.name(), v);
    }
    return map;
}

std::optional<QMap<QString, IPPValuePtr>> IPPAttributeGroup::namedIPPValues() const {
    if (attributes_.empty())
        return std::nullopt;
    QMap<QString, IPPValuePtr> map;
    // Null values are kept here, unlike in namedValues.
    for (const IPPAttribute &a : attributes_)
        map.insert(a.name(), a.value());
    return map;
}

bool IPPAttributeGroup::operator==(const IPPAttributeGroup &other) const {
    return tag_ == other.tag_ && attributes_ == other.attributes_;
}

// The order of the attributes counts, as in operator==, but the tag does not: groups of different
// kinds with the same attributes share a hash.
std::size_t IPPAttributeGroup::hash() const {
    std::size_t h = attributes_.size();
    for (const IPPAttribute &a : attributes_)
        h = h * 31 + a.hash();
    return h;
}

QString IPPAttributeGroup::description() const {
    QStringList parts;
    for (const IPPAttribute &a : attributes_)
        parts << a.description();
    return QStringLiteral("%1 = (%2)").arg(name(), parts.join(QStringLiteral(", ")));
}

IPPAttributeGroupPtr IPPAttributeGroup::copy() const {
    IPPAttributeGroupPtr g = groupForTag(tag_);
    // Copied directly because the source is already in its final order; the new group starts
    // without an index and builds its own when needed.
    g->attributes_ = attributes_;
    return g;
}

void IPPAttributeGroup::encode(IPPArchiver &archiver) const {
    archiver.encodeByte(static_cast<uint8_t>(tag_));
    archiver.encodeAttributes(attributes_.data(), attributes_.size());
}

qint64 IPPOperationGroup::attributeOrder(std::string_view name) {
    static constexpr std::string_view kRanked[] = {"attributes-charset", "attributes-natural-language", "printer-uri",
                                                   "job-uri", "requesting-user-name"};
    for (std::size_t i = 0; i < std::size(kRanked); ++i)
        if (name == kRanked[i])
            return static_cast<qint64>(i);
    // Unranked names share the highest rank, so they sort behind the ranked ones and keep their
    // order among themselves.
    return std::numeric_limits<qint64>::max();
}

std::size_t IPPOperationGroup::addAttribute(IPPAttribute attribute) {
    // After every attribute of the same or a lower rank: a stable order by rank.
    const qint64 rank = attributeOrder(attribute.nameBytes());
    // An unranked attribute goes to the end without a search. With attributes-charset, job-uri and
    // one unranked attribute present, printer-uri (rank 2) goes before job-uri (rank 3), and 1 is
    // returned.
    auto at = attributes_.end();
    if (rank != std::numeric_limits<qint64>::max())
        at = std::find_if(attributes_.begin(), attributes_.end(),
                          [&](const IPPAttribute &a) { return attributeOrder(a.nameBytes()) > rank; });
    // Taken before the insertion, which can reallocate the vector and invalidate the iterator.
    const auto index = at - attributes_.begin();
    attributes_.insert(at, std::move(attribute));
    changed();
    return static_cast<std::size_t>(index);
}

void IPPOperationGroup::insertAttribute(IPPAttribute attribute, std::size_t index) {
    if (index > attributes_.size())
        return;
    attributes_.insert(attributes_.begin() + static_cast<std::ptrdiff_t>(index), std::move(attribute));
    // The requested index only decides the place among attributes of equal rank; the stable sort
    // then moves the new one to its rank's section.
    std::stable_sort(attributes_.begin(), attributes_.end(), [](const IPPAttribute &a, const IPPAttribute &b) {
        return attributeOrder(a.nameBytes()) < attributeOrder(b.nameBytes());
    });
    changed();
}

} // namespace pravon
