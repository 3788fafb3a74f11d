/*
 * Parses a JSON object from a file of at most 1 MiB into a variant map and serves two nested
 * tables from it; the shared provider keeps whatever its first load gave, even an empty map.
 */
#include "discovery/usb/TVKDeviceMatchingInfoProvider.h"

#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace pravon {

TVKDeviceMatchingInfoProvider::TVKDeviceMatchingInfoProvider(QVariantMap deviceMatchingInfo)
    : deviceMatchingInfo_(std::move(deviceMatchingInfo)) {}

const TVKDeviceMatchingInfoProvider &TVKDeviceMatchingInfoProvider::sharedProvider() {
    static const TVKDeviceMatchingInfoProvider provider(
        deviceMatchingInfoFromFile(Bundle::mainBundle().pathForResource(ResourceName, ResourceType)));
    return provider;
}

QVariantMap TVKDeviceMatchingInfoProvider::deviceMatchingInfoFromFile(const QString &path) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxResourceBytes)
        return {};
    // The read is bounded on its own as well, so a file that grows after the size check still
    // cannot fill memory.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxResourceBytes + 1));
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

QVariantMap TVKDeviceMatchingInfoProvider::USBDevices() const {
    // A missing key gives an invalid QVariant, which converts to an empty map.
    return deviceMatchingInfo_.value(USBDevicesKey).toMap();
}

QVariantMap TVKDeviceMatchingInfoProvider::deviceExtendedInfo() const {
    return deviceMatchingInfo_.value(DeviceExtendedInfoKey).toMap();
}

} // namespace pravon
