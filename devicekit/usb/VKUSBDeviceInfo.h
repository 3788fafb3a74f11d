// What is read once from one of the maker's USB devices: device descriptor, the current
// configuration with its interfaces and endpoints, the strings these name, the IEEE 1284 device
// ID of every printer-class interface setting, the IPP-over-USB class descriptor and the
// location. The class functions talk to the device; each request runs under one process-wide
// lock, between a device open and close of its own.
//
// Threads: the class functions on any thread (serialised by the lock); the object is immutable
// and read from any thread. Owns its descriptors and tables.
#pragma once

#include "devicekit/usb/VKUSBConfigurationDescriptor.h"
#include "devicekit/usb/VKUSBDeviceDescriptor.h"
#include "devicekit/usb/VKUSBDeviceInfoDescriptor.h"
#include "platform/usb/IUsbDevice.h"

#include <QMap>
#include <QString>
#include <optional>

namespace pravon {

class VKUSBDeviceInfo {
public:
    // The largest device-ID answer a control request can carry (wLength is 16 bits).
    static constexpr std::uint32_t kMaximumDeviceIDAnswer = 0xFFFF;

    VKUSBDeviceInfo(std::optional<std::uint32_t> locationID,
                    std::shared_ptr<VKUSBDeviceDescriptor> deviceDescriptor,
                    std::shared_ptr<VKUSBConfigurationDescriptor> configurationDescriptor,
                    std::shared_ptr<VKUSBDeviceInfoDescriptor> deviceInfoDescriptor,
                    QMap<std::uint8_t, QString> stringDescriptors, QMap<QString, QString> deviceIDs);

    // Null for a missing device, a device of another vendor or an unreadable configuration.
    static std::shared_ptr<VKUSBDeviceInfo> deviceInfoForInterface(const IUsbDeviceRef &device);
    static std::shared_ptr<VKUSBDeviceDescriptor> deviceDescriptorForDevice(IUsbDevice &device,
                                                                            UsbStatus *returnValue);
    static std::shared_ptr<VKUSBConfigurationDescriptor>
    configurationDescriptorForDevice(IUsbDevice &device, UsbStatus *returnValue);
    static std::optional<QByteArray>
    configurationDescriptorDataForDevice(IUsbDevice &device, std::uint8_t index, UsbStatus *returnValue);
    static std::optional<QString> stringDescriptorForDevice(IUsbDevice &device, std::uint8_t index,
                                                            UsbStatus *returnValue);
    static std::shared_ptr<VKUSBDeviceInfoDescriptor> deviceInfoDescriptorFordevice(IUsbDevice &device,
                                                                                    UsbStatus *returnValue);
    static std::optional<QString> deviceIDStringForDevice(IUsbDevice &device, std::uint8_t configuration,
                                                          const VKUSBInterfaceDescriptor &interface,
                                                          UsbStatus *returnValue);
    // The bytes of a printer-class interface request, without the two-byte big-endian length.
    static std::optional<QByteArray> interfaceDataForDevice(IUsbDevice &device, std::uint8_t configuration,
                                                            const VKUSBInterfaceDescriptor &interface,
                                                            std::uint8_t request, UsbStatus *returnValue);
    // One request under the process-wide lock, between a device open and close.
    static UsbStatus deviceRequest(IUsbDevice &device, const UsbControlSetup &setup, void *buffer,
                                   std::uint32_t *transferred);

    const std::optional<std::uint32_t> &locationID() const { return locationID_; }
    const std::shared_ptr<VKUSBDeviceDescriptor> &deviceDescriptor() const { return deviceDescriptor_; }
    const std::shared_ptr<VKUSBConfigurationDescriptor> &configurationDescriptor() const {
        return configuration_;
    }
    const std::shared_ptr<VKUSBDeviceInfoDescriptor> &deviceInfoDescriptor() const { return infoDescriptor_; }
    const QMap<std::uint8_t, QString> &stringDescriptors() const { return strings_; }
    // Interface identifier ("7-1-2") -> device-ID string.
    const QMap<QString, QString> &deviceIDs() const { return deviceIDs_; }

    std::optional<QString> serialNumber() const;
    std::optional<QString> productName() const;
    std::optional<QString> manufacturer() const;
    std::uint16_t productID() const;
    bool isQZDevice() const;
    bool isPrintCapable() const;
    bool isAirPrintCapable() const;
    bool isScanCapable() const;
    bool isFaxCapable() const;
    const QList<VKUSBInterfaceDescriptorRef> &interfaceDescriptors() const;
    VKUSBInterfaceDescriptorRef descriptorForClass(std::uint8_t c, std::uint8_t s, std::uint8_t p) const;
    QList<VKUSBInterfaceDescriptorRef>
    alternateInterfacesForDescriptor(const VKUSBInterfaceDescriptorRef &d) const;

private:
    std::optional<QString> string(std::uint8_t index) const;

    std::optional<std::uint32_t> locationID_;
    std::shared_ptr<VKUSBDeviceDescriptor> deviceDescriptor_;
    std::shared_ptr<VKUSBConfigurationDescriptor> configuration_;
    std::shared_ptr<VKUSBDeviceInfoDescriptor> infoDescriptor_;
    QMap<std::uint8_t, QString> strings_;
    QMap<QString, QString> deviceIDs_;
};

} // namespace pravon
