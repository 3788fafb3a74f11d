/*
 * Decides whether a device description is complete enough to use, and writes it to and reads it
 * from a keyed archive. Address sets travel as sorted string lists.
 */
#include "discovery/wsd/TVKWSDiscoveryResponseInfo.h"

#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QStringList>
#include <algorithm>

namespace pravon {

namespace {
// QSet has no fixed order, so sorting makes equal sets produce equal archives.
QVariant sortedList(const QSet<QString> &set) {
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Items that are not strings are skipped, and a value that is not a list gives an empty set.
QSet<QString> setFromVariant(const QVariant &value) {
    QSet<QString> result;
    for (const QVariant &item : value.toList())
        if (item.typeId() == QMetaType::QString)
            result.insert(item.toString());
    return result;
}
} // namespace

bool TVKWSDiscoveryResponseInfo::isValid() const {
    // One address of either family is enough: a UUID, a model name and a single IPv6 address pass,
    // while both sets empty fail.
    return !deviceUUID.isEmpty() && !modelName.isEmpty() && (!IPv4Addresses.isEmpty() || !IPv6Addresses.isEmpty());
}

// The key strings are the archive format and must stay the same as those in decode(); renaming one
// on either side loses that field.
void TVKWSDiscoveryResponseInfo::encodeWithCoder(KeyedArchiver &coder) const {
    coder.encodeString(QStringLiteral("deviceUUID"), deviceUUID);
    coder.encodeObject(QStringLiteral("IPv4Addresses"), sortedList(IPv4Addresses));
    coder.encodeObject(QStringLiteral("IPv6Addresses"), sortedList(IPv6Addresses));
    coder.encodeString(QStringLiteral("hostName"), hostName);
    coder.encodeString(QStringLiteral("modelName"), modelName);
    coder.encodeString(QStringLiteral("deviceDescription"), deviceDescription);
    coder.encodeBool(QStringLiteral("printCapable"), printCapable);
    coder.encodeBool(QStringLiteral("scanCapable"), scanCapable);
}

// The fields are taken as they come, without a check, so a caller that needs a complete
// description has to ask isValid().
std::shared_ptr<TVKWSDiscoveryResponseInfo> TVKWSDiscoveryResponseInfo::decode(KeyedUnarchiver &coder) {
    auto info = std::make_shared<TVKWSDiscoveryResponseInfo>();
    info->deviceUUID = coder.decodeString(QStringLiteral("deviceUUID"));
    info->IPv4Addresses = setFromVariant(coder.decodeObject(QStringLiteral("IPv4Addresses")));
    info->IPv6Addresses = setFromVariant(coder.decodeObject(QStringLiteral("IPv6Addresses")));
    info->hostName = coder.decodeString(QStringLiteral("hostName"));
    info->modelName = coder.decodeString(QStringLiteral("modelName"));
    info->deviceDescription = coder.decodeString(QStringLiteral("deviceDescription"));
    info->printCapable = coder.decodeBool(QStringLiteral("printCapable"));
    info->scanCapable = coder.decodeBool(QStringLiteral("scanCapable"));
    return info;
}

void TVKWSDiscoveryResponseInfo::registerCodingClasses() {
    // Registered under the same name that className() returns, which ties the archived name to
    // this type.
    CodingRegistry::registerClass<TVKWSDiscoveryResponseInfo>(ClassName);
}

} // namespace pravon
