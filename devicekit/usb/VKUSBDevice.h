// One of the maker's USB devices: the platform device with the information read once when it was
// found (VKUSBDeviceInfo). Answers identity and capability questions, reports over its device
// IDs, and hands out its interfaces (not opened). Connected from creation until disconnect(), or
// until an interface look-up finds the device gone; a device that comes back is a new object.
//
// Threads: not thread-safe; one thread at a time. Owns a reference on the platform device.
#pragma once

#include "devicekit/usb/IVKUSBDevice.h"
#include "devicekit/usb/VKUSBDeviceInfo.h"
#include "devicekit/usb/VKUSBInterface.h"
#include "platform/usb/IUsbDevice.h"

#include <functional>
#include <memory>

namespace pravon {

class VKUSBDevice : public IVKUSBDevice, public std::enable_shared_from_this<VKUSBDevice> {
public:
    // Null when the device is not the maker's or cannot be read.
    static std::shared_ptr<VKUSBDevice> deviceWithService(const IUsbDeviceRef &service);
    // Null without a platform device.
    static std::shared_ptr<VKUSBDevice> make(IUsbDeviceRef baseInterface,
                                             std::shared_ptr<VKUSBDeviceInfo> deviceInfo);
    VKUSBDevice(IUsbDeviceRef baseInterface, std::shared_ptr<VKUSBDeviceInfo> deviceInfo);

    std::uint32_t service() const { return service_; }
    void setService(std::uint32_t service) { service_ = service; }
    const IUsbDeviceRef &baseInterface() const { return baseInterface_; }
    const std::shared_ptr<VKUSBDeviceInfo> &deviceInfo() const { return deviceInfo_; }
    bool matchesService(std::uint32_t service) const { return service_ == service; }

    // IVKUSBDevice
    bool matchesDevice(const IVKUSBDevice *other) const override;
    void disconnect() override { connected_ = false; }
    bool open() override;
    void close() override;
    bool isConnected() const override { return connected_; }
    bool isQZDevice() const override { return deviceInfo_->isQZDevice(); }
    std::uint16_t productID() const override { return deviceInfo_->productID(); }
    std::optional<std::uint32_t> locationID() const override { return deviceInfo_->locationID(); }
    std::optional<QString> serialNumber() const override { return deviceInfo_->serialNumber(); }
    std::optional<QString> productName() const override { return deviceInfo_->productName(); }
    std::optional<QString> manufacturer() const override { return deviceInfo_->manufacturer(); }
    bool isPrintCapable() const override;
    bool isScanCapable() const override;
    bool isFaxCapable() const override { return deviceInfo_->isFaxCapable(); }
    bool isAirPrintCapable() const override { return deviceInfo_->isAirPrintCapable(); }
    const IVKUSBDeviceIDInformation &deviceIDInfo() const override { return *this; }
    bool isOpened() const override { return opened_; }
    bool hasNonAirPrintVeskInterfaces() const override;
    bool hasSeparatePrintInterfaces() const override;

    // IVKUSBDeviceIDInformation
    QStringList deviceIDReportedModels() const override;
    QStringList deviceIDReportedDescriptions() const override;
    std::optional<QString> deviceIDReportedManufacturer() const override;
    std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> deviceIDReportedVeskIS() const override;
    std::optional<QString> deviceIDReportedCID() const override;
    std::optional<QString> deviceIDReportedSerialNumber() const override;

    QStringList deviceIDStrings() const;
    QList<VKUSBInterfaceDescriptorRef>
    alternateInterfacesForDescriptor(const VKUSBInterfaceDescriptorRef &d) const;
    bool interfaceDescriptorHasAlternatesMatchingPredicate(
        const VKUSBInterfaceDescriptorRef &d,
        const std::function<bool(const VKUSBInterfaceDescriptor &)> &test) const;
    std::optional<QList<VKUSBInterfaceDescriptorRef>> interfaceDescriptorsForLocators(
        const std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> &locators) const;
    VKUSBInterfaceRef interfaceForDescriptor(const VKUSBInterfaceDescriptorRef &d);
    VKUSBInterfaceRef interfaceForDescriptor(const VKUSBInterfaceDescriptorRef &d,
                                             std::uint8_t requestedAlternate);

private:
    QStringList distinctValues(const std::function<std::optional<QString>(const QString &)> &field) const;
    std::optional<QString>
    firstValue(const std::function<std::optional<QString>(const QString &)> &field) const;

    IUsbDeviceRef baseInterface_;
    std::shared_ptr<VKUSBDeviceInfo> deviceInfo_;
    std::uint32_t service_ = 0;
    bool connected_ = true;
    bool opened_ = false;
};

using VKUSBDeviceRef = std::shared_ptr<VKUSBDevice>;

} // namespace pravon
