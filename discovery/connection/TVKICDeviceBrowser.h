// Finds, among the scanners the scanning system lists, the one that belongs to a device, and
// tells whether the maker's own scanner module or another module (the AirScan module) serves
// it. The maker's module is the scanning module named by the setting QZScanModuleKey.
//
// A scanner belongs to the device when, in this order: it is a scanner at all; the device
// answers an AirPrint service name and the scanner's location description (its network service
// name) or else its name equals it, ignoring case; for a device found by Bonjour, a network
// scanner with a service name decides alone by whether that name is the device's identifier;
// a device with a printer URI matches nothing further, unless it is a USB printer; a USB scanner
// matches a USB printer at the same USB location. The scanning system tells no UUID or serial
// number of a scanner, so those two comparisons never decide, and a USB printer, whose URI names
// its serial number, is matched by its location instead. A match served by another module than the maker's is
// accepted only where the running system supports AirScan.
//
// The maker's scanner wins: once it is held, an AirScan scanner of the device is ignored, while
// a maker's scanner that comes after an AirScan scanner is reported as well.
//
// Threads: made, started, stopped and told of scanners on one thread (the main thread in the
// program); the listing itself runs on the watcher's worker thread. Owns the watcher while
// started and the scanners it found; the delegate is not owned (its holder clears it).
#pragma once

#include "discovery/printer/ITVKPrinter.h"
#include "platform/scan/ScannerDeviceWatcher.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pravon {

class TVKICDeviceBrowser;

class TVKICDeviceBrowserDelegate {
public:
    virtual ~TVKICDeviceBrowserDelegate() = default;
    virtual void deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &browser,
                                                       const ScannerDevice &device) {}
    virtual void deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &browser,
                                                            const ScannerDevice &device) {}
    virtual void deviceBrowserDidRemoveProperDevice(TVKICDeviceBrowser &browser,
                                                    const ScannerDevice &device) {}
};

// The device-type and location bits of the browser's type mask.
namespace TVKICDeviceTypeMask {
inline constexpr std::uint32_t Camera = 0x0001;
inline constexpr std::uint32_t Scanner = 0x0002;
inline constexpr std::uint32_t LocationLocal = 0x0100;
inline constexpr std::uint32_t LocationShared = 0x0200;
inline constexpr std::uint32_t LocationBonjour = 0x0400;
inline constexpr std::uint32_t LocationBluetooth = 0x0800;
inline constexpr std::uint32_t LocationRemote = 0xFE00;
} // namespace TVKICDeviceTypeMask

class TVKICDeviceBrowser : public std::enable_shared_from_this<TVKICDeviceBrowser> {
public:
    // The setting that names the maker's scanning module, and its default.
    static inline const QString QZScanModuleKey = QStringLiteral("QZScanModule");
    static inline const QString DefaultQZScanModule = QStringLiteral("qz");

    // A null backend: the shared one. The port paths locate USB scanners.
    static std::shared_ptr<TVKICDeviceBrowser>
    make(std::shared_ptr<ITVKPrinter> device, std::shared_ptr<IScannerBackend> backend = nullptr,
         UsbPortPaths portPaths = UsbPortPaths(), Seconds interval = ScannerDeviceWatcher::kDefaultInterval);
    ~TVKICDeviceBrowser();
    TVKICDeviceBrowser(const TVKICDeviceBrowser &) = delete;
    TVKICDeviceBrowser &operator=(const TVKICDeviceBrowser &) = delete;

    // When no watcher exists: makes one and starts it.
    void start();
    // Stops the watcher and drops it; the scanners found stay held.
    void stop();

    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    const std::shared_ptr<ScannerDeviceWatcher> &deviceBrowser() const { return deviceBrowser_; }
    const std::optional<ScannerDevice> &QZScanner() const { return QZScanner_; }
    const std::optional<ScannerDevice> &airScanScanner() const { return airScanScanner_; }
    TVKICDeviceBrowserDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKICDeviceBrowserDelegate *delegate) { delegate_ = delegate; }

    // Scanners at remote locations for a device not on USB; scanners anywhere for an
    // AirPrint-capable USB device; local scanners for another USB device.
    std::uint32_t makeICDeviceTypeMask() const;
    // Whether a scanner of that kind and place passes the mask: a network scanner is remote,
    // every other one local.
    static bool isAdmittedByTypeMask(std::uint32_t mask, const ScannerDevice &device);
    bool isProperICDevice(const ScannerDevice &device) const;
    // The scanner's module is the one the setting names.
    static bool isDeviceUseQZScanModule(const ScannerDevice &device);
    static QString QZScanModule();

    // The watcher's reports (the tests call them directly too).
    void deviceBrowserDidAddDevice(const ScannerDevice &device, bool moreComing);
    void deviceBrowserDidRemoveDevice(const ScannerDevice &device, bool moreGoing);

private:
    TVKICDeviceBrowser(std::shared_ptr<ITVKPrinter> device, std::shared_ptr<IScannerBackend> backend,
                       UsbPortPaths portPaths, Seconds interval);
    // The matching steps without the module and AirScan check.
    bool matchesDevice(const ScannerDevice &device) const;

    std::shared_ptr<ITVKPrinter> device_;
    std::shared_ptr<IScannerBackend> backend_;
    UsbPortPaths portPaths_;
    Seconds interval_;
    std::shared_ptr<ScannerDeviceWatcher> deviceBrowser_;
    std::optional<ScannerDevice> QZScanner_;
    std::optional<ScannerDevice> airScanScanner_;
    TVKICDeviceBrowserDelegate *delegate_ = nullptr;
};

} // namespace pravon
