// Reads what a scanner's listing tells beyond its texts. The scanning system names every device
// "<module>:<rest>", and the modules follow conventions for the rest:
// - the AirScan module ("airscan") names a device "airscan:<protocol><index>:<network name>",
//   the protocol "e" for eSCL and "w" for WSD; an eSCL device's network name is its DNS-SD
//   service instance name (or the name a device entry of its configuration gives it);
// - the network modules ("airscan", "escl", "net") and names holding a URL are network devices;
// - a USB device's name holds "libusb:<bus>:<address>" (three digits each), from which the
//   device's bus and port path, and so its location, are looked up;
// - a device type naming a camera or a frame grabber is not a scanner.
//
// Threads: any thread; stateless apart from the port-path lookup's root folder.
#pragma once

#include "platform/scan/ScanTypes.h"
#include "platform/scan/UsbPortPaths.h"

namespace pravon {

class ScannerDeviceNames {
public:
    static inline const QString AirScanModule = QStringLiteral("airscan");

    static ScannerDevice describe(const ScannerDeviceEntry &entry,
                                  const UsbPortPaths &portPaths = UsbPortPaths());

    // The module part of a device name; the whole name when it has no ':'.
    static QString moduleOfName(const QString &name);
    // The DNS-SD service name of an AirScan module's eSCL device name; empty for others.
    static QString airScanServiceName(const QString &name);
    // The bus and address of a name holding "libusb:BBB:DDD".
    static std::optional<std::pair<int, int>> usbBusAndAddress(const QString &name);
};

} // namespace pravon
