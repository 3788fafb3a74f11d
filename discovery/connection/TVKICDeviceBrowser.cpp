/*
 * Watches the scanning system for a device's scanners and tells a delegate which one serves it.
 * start() hands a watcher two handlers; each report passes the type mask first, then the name,
 * service or USB location matching, then the module and AirScan check. What passes is held as the
 * maker's scanner or the AirScan scanner before the delegate hears of it. The handlers reach the
 * browser through a weak pointer, so it has to be owned by a shared pointer, as make() arranges.
 */
#include "discovery/connection/TVKICDeviceBrowser.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "discovery/connection/ITVKUSBLocatedPrinter.h"
#include "platform/foundation/UserDefaults.h"

namespace pravon {

std::shared_ptr<TVKICDeviceBrowser> TVKICDeviceBrowser::make(std::shared_ptr<ITVKPrinter> device,
                                                             std::shared_ptr<IScannerBackend> backend,
                                                             UsbPortPaths portPaths, Seconds interval) {
    // Uses new because std::make_shared cannot reach the private constructor.
    return std::shared_ptr<TVKICDeviceBrowser>(
        new TVKICDeviceBrowser(std::move(device), std::move(backend), std::move(portPaths), interval));
}

TVKICDeviceBrowser::TVKICDeviceBrowser(std::shared_ptr<ITVKPrinter> device,
                                       std::shared_ptr<IScannerBackend> backend, UsbPortPaths portPaths,
                                       Seconds interval)
    : device_(std::move(device)), backend_(std::move(backend)), portPaths_(std::move(portPaths)),
      interval_(interval) {}

TVKICDeviceBrowser::~TVKICDeviceBrowser() {
    // The weak pointers in the handlers have expired by now, so a report arriving during this stop
    // finds no browser and is dropped.
    stop();
}

void TVKICDeviceBrowser::start() {
    if (deviceBrowser_)
        return;
    deviceBrowser_ = ScannerDeviceWatcher::make(backend_, portPaths_, interval_);
    // Worked out once per start: if the device's location type changes later, the mask follows
    // only after stop() and a new start().
    const std::uint32_t mask = makeICDeviceTypeMask();
    // Weak, because the browser owns the watcher that is given these handlers; a strong pointer in
    // them could keep both alive for ever.
    const std::weak_ptr<TVKICDeviceBrowser> weakSelf = weak_from_this();
    ScannerDeviceWatcher::Handlers handlers;
    handlers.added = [weakSelf, mask](const ScannerDevice &scanner, bool moreComing) {
        if (const auto self = weakSelf.lock(); self && isAdmittedByTypeMask(mask, scanner))
            self->deviceBrowserDidAddDevice(scanner, moreComing);
    };
    handlers.removed = [weakSelf, mask](const ScannerDevice &scanner, bool moreGoing) {
        if (const auto self = weakSelf.lock(); self && isAdmittedByTypeMask(mask, scanner))
            self->deviceBrowserDidRemoveDevice(scanner, moreGoing);
    };
    deviceBrowser_->start(std::move(handlers));
}

void TVKICDeviceBrowser::stop() {
    if (!deviceBrowser_)
        return;
    // The member is emptied before the watcher stops, so a nested stop() returns at once and
    // start() can make a fresh watcher.
    const std::shared_ptr<ScannerDeviceWatcher> watcher = std::move(deviceBrowser_);
    deviceBrowser_.reset();
    watcher->stop();
}

std::uint32_t TVKICDeviceBrowser::makeICDeviceTypeMask() const {
    using namespace TVKICDeviceTypeMask;
    // A missing device also gets the remote mask, but matchesDevice() then refuses every scanner.
    if (!device_ || device_->locationType() != TVKPrinterLocationTypeUSB)
        return Scanner | LocationRemote; // 0xFE02
    if (device_->isAirPrintCapable())
        return Scanner | LocationLocal | LocationRemote; // 0xFF02
    return Scanner | LocationLocal;                      // 0x0102
}

bool TVKICDeviceBrowser::isAdmittedByTypeMask(std::uint32_t mask, const ScannerDevice &device) {
    using namespace TVKICDeviceTypeMask;
    // Kind and place must both pass. With mask 0x0102 a USB scanner passes (0x0002 and 0x0100 are
    // set), while a network scanner fails because 0x0102 & 0xFE00 is 0.
    if (!(mask & (device.isScanner ? Scanner : Camera)))
        return false;
    const bool remote = device.transport == ScannerTransport::TCPIP;
    return (mask & (remote ? LocationRemote : LocationLocal)) != 0;
}

QString TVKICDeviceBrowser::QZScanModule() {
    // Read anew at each call, so a changed setting affects the next report without a restart; an
    // empty value counts as unset.
    const QString configured = UserDefaults::standard().stringForKey(QZScanModuleKey);
    return configured.isEmpty() ? DefaultQZScanModule : configured;
}

bool TVKICDeviceBrowser::isDeviceUseQZScanModule(const ScannerDevice &device) {
    // A scanner that names no module is never taken for the maker's; the comparison minds case.
    return !device.module.isEmpty() && device.module == QZScanModule();
}

bool TVKICDeviceBrowser::matchesDevice(const ScannerDevice &scanner) const {
    if (!device_ || !scanner.isScanner)
        return false;
    // The scanning system tells neither a scanner UUID nor a serial number: the UUID and serial
    // comparisons have nothing to compare, so the matching starts at the AirPrint service name.
    if (device_->respondsTo(ITVKPrinter::OptionalMember::AirPrintServiceName)) {
        // A name that differs does not end the matching, it only leaves the decision to the steps
        // below.
        const QString serviceName = device_->airPrintServiceName();
        if (!serviceName.isEmpty()) {
            if (!scanner.locationDescription().isEmpty() &&
                scanner.locationDescription().compare(serviceName, Qt::CaseInsensitive) == 0)
                return true;
            if (!scanner.displayName().isEmpty() &&
                scanner.displayName().compare(serviceName, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    // This step is final both ways: a Bonjour device and a network scanner with another service
    // name never reach the USB comparison. Unlike the AirPrint name, the identifier must match in
    // case too.
    if (device_->locationType() == TVKPrinterLocationTypeBonjour &&
        scanner.transport == ScannerTransport::TCPIP && !scanner.bonjourServiceName.isEmpty())
        return scanner.bonjourServiceName == device_->identifier();
    // A USB printer's own URI (usb://maker/model?serial=...) does not end the matching: the
    // scanner's serial number, which would have decided for it above, is not known here, so its
    // USB location is what ties the scanner to it.
    const auto *usbPrinter = dynamic_cast<const ITVKUSBLocatedPrinter *>(device_.get());
    if (device_->printerURI() && !usbPrinter)
        return false;
    if (scanner.transport == ScannerTransport::USB) {
        // Both sides must know their location. If both say 0x14200000 the scanner matches; if
        // either has none, the result is false, not a guess.
        if (usbPrinter && scanner.usbLocationID) {
            const std::optional<std::uint32_t> location = usbPrinter->USBLocationID();
            if (location)
                return *location == *scanner.usbLocationID;
        }
    }
    return false;
}

bool TVKICDeviceBrowser::isProperICDevice(const ScannerDevice &scanner) const {
    // Matching comes first so that the message below is logged only for a scanner that does belong
    // to the device.
    if (!matchesDevice(scanner))
        return false;
    if (isDeviceUseQZScanModule(scanner) || TVKSystemVersionHelper::isAirScanSupported())
        return true;
    TVKLog(LogLevel::Info,
           "[TVKICDeviceBrowser] - AirScan scanner found but the current system doesn't support it");
    return false;
}

void TVKICDeviceBrowser::deviceBrowserDidAddDevice(const ScannerDevice &scanner, bool moreComing) {
    // With both kinds held there is nothing left to find, so the matching is skipped.
    if (QZScanner_ && airScanScanner_)
        return;
    if (!isProperICDevice(scanner))
        return;
    TVKLog(LogLevel::Debug, "[TVKICDeviceBrowser] - Proper scanner found");
    // The delegate may release the browser: keep it alive until this report has ended.
    const std::shared_ptr<TVKICDeviceBrowser> keepAlive = weak_from_this().lock();
    if (isDeviceUseQZScanModule(scanner)) {
        // Stored before the delegate is called, so the delegate can already read it from the
        // browser. While no AirScan scanner is held, another maker's scanner replaces this one and
        // is reported again.
        QZScanner_ = scanner;
        if (delegate_)
            delegate_->deviceBrowserDidResolveProperQZDevice(*this, scanner);
        TVKLog(LogLevel::Debug, "[TVKICDeviceBrowser] - QZ Scanner found.");
    } else if (!QZScanner_) {
        airScanScanner_ = scanner;
        if (delegate_)
            delegate_->deviceBrowserDidResolveProperAirScanDevice(*this, scanner);
        TVKLog(LogLevel::Debug, "[TVKICDeviceBrowser] - AirPrint Scanner found.");
    }
}

void TVKICDeviceBrowser::deviceBrowserDidRemoveDevice(const ScannerDevice &scanner, bool moreGoing) {
    // Judged afresh rather than against the held scanners, so an AirScan scanner that was passed
    // over when added is still reported when it goes.
    if (!isProperICDevice(scanner))
        return;
    const std::shared_ptr<TVKICDeviceBrowser> keepAlive = weak_from_this().lock();
    if (delegate_)
        delegate_->deviceBrowserDidRemoveProperDevice(*this, scanner);
}

} // namespace pravon
