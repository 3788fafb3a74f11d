// One of the maker's USB devices as its users see it: identity, capabilities, device-ID reports
// and interface tests. Used on one thread at a time.
#pragma once

#include "devicekit/usb/IVKUSBDeviceIDInformation.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace pravon {

class IVKUSBDevice : public IVKUSBDeviceIDInformation {
public:
    virtual bool matchesDevice(const IVKUSBDevice *other) const = 0;
    virtual void disconnect() = 0;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    virtual bool isQZDevice() const = 0;
    virtual std::uint16_t productID() const = 0;
    virtual std::optional<std::uint32_t> locationID() const = 0;
    virtual std::optional<QString> serialNumber() const = 0;
    virtual std::optional<QString> productName() const = 0;
    virtual std::optional<QString> manufacturer() const = 0;
    virtual bool isPrintCapable() const = 0;
    virtual bool isScanCapable() const = 0;
    virtual bool isFaxCapable() const = 0;
    virtual bool isAirPrintCapable() const = 0;
    virtual const IVKUSBDeviceIDInformation &deviceIDInfo() const = 0;
    virtual bool isOpened() const = 0;
    virtual bool hasNonAirPrintVeskInterfaces() const = 0;
    virtual bool hasSeparatePrintInterfaces() const = 0;
};

} // namespace pravon
