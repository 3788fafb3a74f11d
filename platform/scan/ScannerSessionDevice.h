// One scanner as a session sees it: opening and closing its session, selecting a functional
// unit, an overview (preview) scan and a full scan delivered in bands of rows, cancelling, and
// the reports of each step to a delegate. The blocking work runs on a serial worker queue of the
// device's own over its driver (the system's scanner library unless another is given); every
// report and every state change happens on the main thread, in the order of the requests.
//
// Opening reads the scanner's units and selects the first, as a scanner does when its session
// opens: the delegate hears the open, then the unit selection, then that the device is ready.
// A scan sends its frames as bands of whole rows (several frames for a three-pass scanner), at
// most kMaximumBandsInFlight of them waiting for the main thread at a time (the scanner's reads
// pause meanwhile), ends the scanner's scan after the last frame and reports its completion; a
// scanner that is warming up is asked again once a second (for at most two minutes), its status
// reported. A frame whose parameters break the named limits ends the scan with the Invalid
// status.
//
// A scanner that goes away is learned from the device watcher: every watcher that sees a scanner
// leave tells each live session device of that device name (noteScannerRemoved), so the helper
// above it hears of the loss and the session ends.
//
// Threads: main thread only (the worker queue is internal). Owns the driver and its worker
// queue; the delegate is not owned (its holder clears it). A device released with its session
// open closes it on the worker.
#pragma once

#include "platform/scan/IScannerSessionDriver.h"
#include "platform/scan/ScanTypes.h"

#include <QVariantMap>
#include <functional>
#include <memory>

namespace pravon {

class DispatchQueue;
class ScannerSessionDevice;

class IScannerSessionDeviceDelegate {
public:
    virtual ~IScannerSessionDeviceDelegate() = default;
    virtual void deviceDidOpenSession(ScannerSessionDevice &, const std::optional<Error> &) {}
    virtual void deviceDidBecomeReady(ScannerSessionDevice &) {}
    virtual void deviceDidCloseSession(ScannerSessionDevice &, const std::optional<Error> &) {}
    virtual void didRemoveDevice(ScannerSessionDevice &) {}
    virtual void deviceDidReceiveStatusInformation(ScannerSessionDevice &, const QVariantMap &) {}
    virtual void deviceDidEncounterError(ScannerSessionDevice &, const Error &) {}
    virtual void scannerDeviceDidSelectFunctionalUnit(ScannerSessionDevice &,
                                                      const std::optional<ScanFunctionalUnit> &,
                                                      const std::optional<Error> &) {}
    virtual void scannerDeviceDidScanToBandData(ScannerSessionDevice &, const ScanBand &) {}
    virtual void scannerDeviceDidCompleteOverviewScan(ScannerSessionDevice &, const std::optional<Error> &) {}
    virtual void scannerDeviceDidCompleteScan(ScannerSessionDevice &, const std::optional<Error> &) {}
};

class ScannerSessionDevice : public std::enable_shared_from_this<ScannerSessionDevice> {
public:
    // The rows of a band hold about this many bytes (at least one row).
    static constexpr int kBandBytes = 1 << 18;
    // At most this many bands of a scan are on their way to the main thread at a time; the
    // worker waits for the main thread before it sends another. Four bands (a megabyte beside
    // the image) carry the scanner's reads over the main thread's pauses; more only hold memory.
    static constexpr int kMaximumBandsInFlight = 4;

    using DriverFactory = std::function<std::shared_ptr<IScannerSessionDriver>(const ScannerDevice &)>;

    // A null driver: one from the process's driver factory (the scanner library's by default).
    static std::shared_ptr<ScannerSessionDevice>
    make(ScannerDevice scanner, std::shared_ptr<IScannerSessionDriver> driver = nullptr);
    // Replaces the process's driver factory (nullptr: the scanner library); for tests.
    static void setDriverFactory(DriverFactory factory);
    ~ScannerSessionDevice();
    ScannerSessionDevice(const ScannerSessionDevice &) = delete;
    ScannerSessionDevice &operator=(const ScannerSessionDevice &) = delete;

    const ScannerDevice &scanner() const { return scanner_; }
    // The scanner's identity: its device name (empty when it has none).
    const QString &UUIDString() const { return scanner_.name(); }
    IScannerSessionDeviceDelegate *delegate() const { return delegate_; }
    void setDelegate(IScannerSessionDeviceDelegate *delegate) { delegate_ = delegate; }

    bool hasOpenSession() const { return hasOpenSession_; }
    // An open was requested and has not been reported yet.
    bool isOpening() const { return opening_; }
    void requestOpenSession();
    void requestCloseSession();
    // The owner learned that the scanner is gone: the delegate hears of it, the session ends.
    void noteRemoved();
    // Every live device of the scanner with that device name learns that it is gone
    // (noteRemoved); the device watcher calls it for each scanner it no longer lists. Main thread.
    static void noteScannerRemoved(const QString &deviceName);

    // The unit types of the open scanner, in its order (empty while closed).
    const std::vector<ScanFunctionalUnitType> &availableFunctionalUnitTypes() const {
        return availableTypes_;
    }
    const std::optional<ScanFunctionalUnit> &selectedFunctionalUnit() const { return selected_; }
    void requestSelectFunctionalUnit(ScanFunctionalUnitType type);

    // The settings of the next full scan (its preview flag is ignored).
    ScanSettings &scanSettings() { return settings_; }
    void setOverviewResolution(int dpi);
    void requestOverviewScan();
    void requestScan();
    void cancelScan();

    // Receives the bands of an overview scan (nullptr: nobody).
    void setOverviewObserver(std::function<void(const ScanBand &)> observer) {
        overviewObserver_ = std::move(observer);
    }
    bool hasOverviewObserver() const { return bool(overviewObserver_); }

    // A running scan (internal).
    struct Scan;

private:
    ScannerSessionDevice(ScannerDevice scanner, std::shared_ptr<IScannerSessionDriver> driver);
    void startScan(bool overview);
    // Runs on the worker: the whole scan, reporting through `post`.
    static void runScan(const std::shared_ptr<IScannerSessionDriver> &driver,
                        const std::shared_ptr<Scan> &scan,
                        const std::function<void(std::function<void(ScannerSessionDevice &)>)> &post);
    // Queues a block for the main thread that runs while the device lives.
    std::function<void(std::function<void(ScannerSessionDevice &)>)> poster();

    ScannerDevice scanner_;
    std::shared_ptr<IScannerSessionDriver> driver_;
    std::shared_ptr<DispatchQueue> queue_;
    IScannerSessionDeviceDelegate *delegate_ = nullptr;
    bool hasOpenSession_ = false;
    bool opening_ = false;
    bool removed_ = false;
    std::vector<ScanFunctionalUnit> units_;
    std::vector<ScanFunctionalUnitType> availableTypes_;
    std::optional<ScanFunctionalUnit> selected_;
    ScanSettings settings_;
    std::shared_ptr<Scan> scan_;
    std::function<void(const ScanBand &)> overviewObserver_;
};

} // namespace pravon
