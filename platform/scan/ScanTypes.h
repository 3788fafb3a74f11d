// Plain values of the scanner platform layer: a scanner as the scanning system lists it, and the
// description derived from that listing (its module, transport, network service name and USB
// location). Values only; any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace pravon {

// One scanner as the scanning system lists it: its unique device name ("<module>:<rest>"), the
// vendor, model and device-type texts, each as the module gave them.
struct ScannerDeviceEntry {
    QString name;
    QString vendor;
    QString model;
    QString type;

    bool operator==(const ScannerDeviceEntry &) const = default;
};

// How the computer reaches a scanner.
enum class ScannerTransport {
    Unknown, // neither listed as a network nor as a USB device (virtual devices, parallel ports)
    USB,
    TCPIP,
};

// A scanner with what its listing tells beyond the plain texts.
struct ScannerDevice {
    ScannerDeviceEntry entry;
    // The module (backend) that serves it: the device name up to its first ':'.
    QString module;
    ScannerTransport transport = ScannerTransport::Unknown;
    // For a network scanner known by its DNS-SD service instance: that instance name.
    QString bonjourServiceName;
    // For a USB scanner whose bus and port path could be read: its location identifier
    // (platform/usb/UsbLocationID.h).
    std::optional<std::uint32_t> usbLocationID;
    // False for cameras and frame grabbers, which the scanning system lists as well.
    bool isScanner = true;

    const QString &name() const { return entry.name; }
    // The name a person reads: the model text (for a network scanner its network name).
    const QString &displayName() const { return entry.model; }
    // Where the device is, as a person reads it: the network service name, empty elsewhere.
    const QString &locationDescription() const { return bonjourServiceName; }

    bool operator==(const ScannerDevice &) const = default;
};

} // namespace pravon
