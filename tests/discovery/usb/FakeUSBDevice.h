// A USB device for the USB printer tests whose every answer the test sets: identity, strings,
// device-ID reports and capability flags. Header-only; one thread.
#pragma once

#include "devicekit/usb/IVKUSBDevice.h"

namespace pravon::test {

// Answers every question about a USB device from public fields, so a test describes a device by
// assigning to them before or between calls. The defaults describe a connected QZ multifunction
// device that prints, scans and supports AirPrint but has no fax. The object also serves as its
// own device-ID information, so one instance holds both the descriptor strings and the device-ID
// values, and the two sets can be made to disagree.
class FakeUSBDevice : public IVKUSBDevice {
public:
    bool qz = true;
    std::uint16_t product = 0x0421;
    std::optional<std::uint32_t> location = 0x01100000;
    // Independent of idSerial, the serial number from the device ID, which is empty by default. A
    // test can thus give a device either one, both or neither.
    std::optional<QString> serial = QStringLiteral("QZSN0001");
    std::optional<QString> productString = QStringLiteral("QZ Model 400 MFP");
    std::optional<QString> manufacturerString = QStringLiteral("QZ");
    bool print = true, scan = true, fax = false, airPrint = true, connected = true;
    bool nonAirPrintVesk = false, separatePrint = false;
    QStringList models{QStringLiteral("QZ Model 400")};
    QStringList descriptions{QStringLiteral("QZ Model 400 MFP")};
    std::optional<QString> idManufacturer = QStringLiteral("QZ");
    // One interface locator by default. An empty optional and an empty list are different answers,
    // and a test can set either.
    std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> veskIS =
        QList<std::shared_ptr<VKUSBIterfaceLocator>>{std::make_shared<VKUSBIterfaceLocator>(0xFF, 0x01, 0x02)};
    std::optional<QString> cid;
    std::optional<QString> idSerial;

    // Identity is the object itself: two fakes with equal fields do not match, so a test has to
    // pass the same instance to get a match.
    bool matchesDevice(const IVKUSBDevice *other) const override { return other == this; }
    // The only call that changes a field. The device then reports itself as not connected until
    // the test sets the flag again.
    void disconnect() override { connected = false; }
    // Opening succeeds but is not remembered: isOpened stays false afterwards.
    bool open() override { return true; }
    void close() override {}
    bool isConnected() const override { return connected; }
    bool isQZDevice() const override { return qz; }
    std::uint16_t productID() const override { return product; }
    std::optional<std::uint32_t> locationID() const override { return location; }
    std::optional<QString> serialNumber() const override { return serial; }
    std::optional<QString> productName() const override { return productString; }
    std::optional<QString> manufacturer() const override { return manufacturerString; }
    bool isPrintCapable() const override { return print; }
    bool isScanCapable() const override { return scan; }
    bool isFaxCapable() const override { return fax; }
    bool isAirPrintCapable() const override { return airPrint; }
    // The reference points to this object, so it is valid only as long as the device, and later
    // changes to the fields are visible through it.
    const IVKUSBDeviceIDInformation &deviceIDInfo() const override { return *this; }
    bool isOpened() const override { return false; }
    bool hasNonAirPrintVeskInterfaces() const override { return nonAirPrintVesk; }
    bool hasSeparatePrintInterfaces() const override { return separatePrint; }

    QStringList deviceIDReportedModels() const override { return models; }
    QStringList deviceIDReportedDescriptions() const override { return descriptions; }
    std::optional<QString> deviceIDReportedManufacturer() const override { return idManufacturer; }
    std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> deviceIDReportedVeskIS() const override {
        return veskIS;
    }
    std::optional<QString> deviceIDReportedCID() const override { return cid; }
    std::optional<QString> deviceIDReportedSerialNumber() const override { return idSerial; }
};

} // namespace pravon::test
