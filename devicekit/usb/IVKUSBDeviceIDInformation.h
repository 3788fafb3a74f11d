// What a USB device's IEEE 1284 device IDs report, over all of its printer-class interfaces.
// Read-only; used on the thread that holds the device.
#pragma once

#include "devicekit/deviceid/VKUSBIterfaceLocator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pravon {

class IVKUSBDeviceIDInformation {
public:
    virtual ~IVKUSBDeviceIDInformation() = default;
    // Distinct non-empty values, in no particular order.
    virtual QStringList deviceIDReportedModels() const = 0;
    virtual QStringList deviceIDReportedDescriptions() const = 0;
    // The first non-empty value; nullopt when none.
    virtual std::optional<QString> deviceIDReportedManufacturer() const = 0;
    virtual std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> deviceIDReportedVeskIS() const = 0;
    virtual std::optional<QString> deviceIDReportedCID() const = 0;
    virtual std::optional<QString> deviceIDReportedSerialNumber() const = 0;
};

} // namespace pravon
