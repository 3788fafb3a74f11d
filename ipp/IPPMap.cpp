#include "ipp/IPPMap.h"

#include "ipp/IPPArchiver.h"
#include "ipp/IPPUnarchiver.h"

#include <algorithm>
#include <cstring>

namespace pravon {

namespace {
void put(IPPMapMembers &members, std::string name, IPPValuePtr value) {
    for (auto &m : members)
        if (m.first == name) {
            m.second = std::move(value);
            return;
        }
    members.emplace_back(std::move(name), std::move(value));
}
} // namespace

IPPMap::IPPMap(IPPMapMembers members) : IPPValue(WireForm::Map, kTag) {
    members_.reserve(members.size());
    for (auto &m : members)
        if (m.second)
            put(members_, std::move(m.first), std::move(m.second));
}

IPPValuePtr IPPMap::member(std::string_view name) const {
    for (const auto &m : members_)
        if (m.first == name)
            return m.second;
    return nullptr;
}

QVariant IPPMap::objectValue() const {
    QVariantMap map;
    for (const auto &m : members_) {
        QVariant o = m.second->objectValue();
        if (o.isValid())
            map.insert(QString::fromUtf8(m.first), o);
    }
    return map;
}

QString IPPMap::stringValue() const {
    QStringList parts;
    for (const auto &m : members_)
        parts << QStringLiteral("%1 = %2;").arg(QString::fromUtf8(m.first), m.second->description());
    return parts.join(QLatin1Char(' '));
}

bool IPPMap::isEqual(const IPPValue &other) const {
    const auto *o = dynamic_cast<const IPPMap *>(&other);
    if (!o || o->members_.size() != members_.size())
        return false;
    for (const auto &m : members_) {
        const IPPValuePtr v = o->member(m.first);
        if (!v || !v->isEqual(*m.second))
            return false;
    }
    return true;
}

std::size_t IPPMap::hash() const {
    std::size_t h = members_.size();
    for (const auto &m : members_)
        h ^= std::hash<std::string>()(m.first) + m.second->hash();
    return h;
}

QString IPPMap::description() const {
    return QStringLiteral("{%1} of %2").arg(stringValue(), syntaxName());
}

void IPPMap::encodeField(IPPArchiver &archiver) const {
    archiver.encodeInt16(0);
    for (const auto &m : members_) {
        // The member's name is the value of a nameless memberAttrName entry.
        char *p = archiver.beginEntry(IPPTag::MemberAttrName, {}, m.first.size());
        if (!m.first.empty())
            std::memcpy(p, m.first.data(), m.first.size());
        archiver.commit(p + m.first.size());
        m.second->encodeWithName(archiver, {});
    }
    archiver.commit(archiver.beginEntry(IPPTag::EndCollection, {}, 0));
}

IPPValuePtr IPPMap::decode(IPPUnarchiver &u) {
    u.enterCollection();
    // The begCollection value and the endCollection name and value are empty on the wire.
    if (!u.decodeBytes().empty())
        IPPUnarchiver::fail(QStringLiteral("Invalid length read for IPP begCollection value"));
    IPPMapMembers members;
    std::string name;
    bool haveMember = false;
    int firstTag = 0;
    std::vector<IPPValuePtr> gathered;
    const auto store = [&] {
        // A member name stands once in a collection: libcups keeps both values of a repeated
        // one, which no map of members can hold, so it is refused rather than one value lost.
        if (haveMember && std::any_of(members.cbegin(), members.cend(), [&](const auto &m) { return m.first == name; }))
            IPPUnarchiver::fail(QStringLiteral("Collection member %1 given twice").arg(QString::fromUtf8(name)));
        if (haveMember && !gathered.empty())
            put(members, std::move(name),
                gathered.size() == 1 ? gathered.front() : u.valuePool().array(std::move(gathered)));
        gathered.clear();
        name.clear();
        haveMember = false;
    };
    for (;;) {
        const int tag = u.decodeIPPTag();
        if (tag == IPPTag::EndCollection) {
            if (!u.decodeBytes().empty() || !u.decodeBytes().empty())
                IPPUnarchiver::fail(QStringLiteral("Invalid length read for IPP endCollection value"));
            store();
            break;
        }
        if (tag == IPPTag::MemberAttrName) {
            store();
            if (!u.decodeBytes().empty())
                IPPUnarchiver::fail(QStringLiteral("Invalid parameter"));
            name = std::string(u.decodeBytes());
            haveMember = !name.empty();
            firstTag = u.decodeIPPTag();
            // A member's values are nameless (RFC 8010, 3.1.7); libcups refuses a name there too.
            if (!u.decodeBytes().empty())
                IPPUnarchiver::fail(QStringLiteral("Collection member value with a name"));
            gathered.push_back(IPPValue::decodeField(firstTag, u));
            continue;
        }
        // A further value of the current member.
        if (gathered.empty())
            IPPUnarchiver::fail(QStringLiteral("Collection value without a member name"));
        IPPUnarchiver::checkAdditionalValueTag(firstTag, tag);
        if (!u.decodeBytes().empty())
            IPPUnarchiver::fail(QStringLiteral("Collection member value with a name"));
        gathered.push_back(IPPValue::decodeField(tag, u));
    }
    u.leaveCollection();
    return u.valuePool().collection(std::move(members));
}

} // namespace pravon
