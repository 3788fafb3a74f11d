// The table of the maker's USB products and of per-model settings, read once from the resource
// "DeviceMatchingInfo" (JSON) of the main bundle: "USBDevices" (keyed by the product identifier
// written "0x%04x", each entry with its "Product Identification") and "DeviceExtendedInfo"
// (keyed by model name). A missing or unreadable resource gives an empty table.
//
// Threads: the shared provider is made once under a once-only guard and is read-only afterwards,
// so any thread may read it. Owns its dictionary.
#pragma once

#include <QVariantMap>
#include <memory>

namespace pravon {

class TVKDeviceMatchingInfoProvider {
public:
    static inline const QString ResourceName = QStringLiteral("DeviceMatchingInfo");
    static inline const QString ResourceType = QStringLiteral("json");
    static inline const QString USBDevicesKey = QStringLiteral("USBDevices");
    static inline const QString DeviceExtendedInfoKey = QStringLiteral("DeviceExtendedInfo");
    static inline const QString ProductIdentificationKey = QStringLiteral("Product Identification");
    // The resource is small; a larger file is not read.
    static constexpr qint64 MaxResourceBytes = 1024 * 1024;

    static const TVKDeviceMatchingInfoProvider &sharedProvider();
    // An empty map stands for no table.
    explicit TVKDeviceMatchingInfoProvider(QVariantMap deviceMatchingInfo = {});
    // The table of a JSON file; empty when it is missing, too large or not a JSON object.
    static QVariantMap deviceMatchingInfoFromFile(const QString &path);

    const QVariantMap &deviceMatchingInfo() const { return deviceMatchingInfo_; }
    QVariantMap USBDevices() const;
    QVariantMap deviceExtendedInfo() const;

private:
    QVariantMap deviceMatchingInfo_;
};

} // namespace pravon
