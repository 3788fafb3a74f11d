// The configuration processor for a device plugged in over USB: every Vesk request travels
// through the device's USB Vesk interface, so the computer joins no setup network. It judges the
// networks by the device's wireless capabilities and selected band, lets the base write the
// network settings, then waits for the device to appear on the network while a USB search
// watches the cable: a device found on the network while still plugged in is reported only once
// it is unplugged, and while it is plugged the user is asked to unplug it (again 30 seconds after
// each dismissal, and never once it is unplugged).
//
// Threads: main thread. The USB search (TVKUSBDeviceSearch) runs on its own thread and reports
// on the main thread; stopping it cancels it and returns at once, and a new search starts only
// once the stopped ones have ended. Owns the search, the reminder timer and the matched USB
// device; a search still ending when the processor goes is held by the search's queue.
#pragma once

#include "devicekit/usb/VKUSBDevice.h"
#include "discovery/usb/TVKUSBDeviceSearch.h"
#include "discovery/usb/TVKUSBDevicesDiscoveryOperation.h"
#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"

#include <QList>

namespace pravon {

class IUsbBackend;
class TVKUSBPrinter;

class TVKUSBPrinterConfigurationProcessor : public TVKPrinterConfigurationProcessor,
                                            public ITVKUSBDevicesDiscoveryOperationDelegate {
public:
    static inline const QString BandAuto = QStringLiteral("auto");
    static inline const QString Band24GHz = QStringLiteral("2.4GHz");
    static inline const QString Band5GHz = QStringLiteral("5GHz");

    struct USBEnvironment {
        // The process's USB backend when empty.
        std::shared_ptr<IUsbBackend> usbBackend;
        Seconds unplugReminderInterval{30.0};
    };

    // Null without a printer.
    static std::shared_ptr<TVKUSBPrinterConfigurationProcessor> make(std::shared_ptr<TVKUSBPrinter> printer);
    static std::shared_ptr<TVKUSBPrinterConfigurationProcessor> make(std::shared_ptr<TVKUSBPrinter> printer,
                                                                     Environment environment,
                                                                     USBEnvironment usbEnvironment);
    ~TVKUSBPrinterConfigurationProcessor() override;

    // Whether the USB device is the maker's and carries the printer's serial number (exactly).
    static bool configurationProcessor_matchesPrinter(const VKUSBDevice &device, const ITVKPrinter &printer);
    // The compatibility of networks for a device that reports these bands, 5 GHz channels and
    // selected band (null when unknown).
    static TVKCompatibilityChecker compatibilityChecker(const std::optional<QStringList> &supportedBands,
                                                        const std::optional<QList<int>> &supported5GHzChannels,
                                                        const QString &selectedBand);

    const std::shared_ptr<TVKUSBPrinter> &USBPrinter() const { return USBPrinter_; }
    const std::shared_ptr<ITVKPrinter> &configuredPrinter() const { return configuredPrinter_; }
    const VKUSBDeviceRef &USBDevice() const { return USBDevice_; }
    bool hasUnplugReminderPending() const { return USBPrinterUnplugWaitTimer_ != nullptr; }
    bool isSearchingUSBDevices() const { return USBSearch_.isSearching(); }

    std::shared_ptr<ITVKPrinter> printer() const override;
    bool canBeSkipped() const override { return false; }
    QString prentViewDescription() const override;
    QString connectionNotesFormat() const override { return {}; }
    QString connectionErrorSolvingNotes() const override;
    bool disableSnapjoinOnCompletion() const override { return false; }
    // The device's Vesk-over-USB URL.
    std::optional<QUrl> baseVeskURL() const override;
    void cancelConfiguration() override;

    // TVKConfiguredPrinterSearcherDelegate: the device shows up (or goes away) as an IPP-over-USB
    // printer; the processor also calls these itself, with null.
    void configuredPrinterSearcherDidFindIPPUSBPrinter(TVKConfiguredPrinterSearcher *searcher,
                                                       const std::shared_ptr<TVKNetworkPrinter> &printer);
    void configuredPrinterSearcherDidLostIPPUSBPrinter(TVKConfiguredPrinterSearcher *searcher);
    void configuredPrinterSearcherDidFindIPPUSBPrinter(TVKConfiguredPrinterSearcher &searcher,
                                                       const std::shared_ptr<TVKNetworkPrinter> &printer) override {
        configuredPrinterSearcherDidFindIPPUSBPrinter(&searcher, printer);
    }
    void configuredPrinterSearcherDidLostIPPUSBPrinter(TVKConfiguredPrinterSearcher &searcher) override {
        configuredPrinterSearcherDidLostIPPUSBPrinter(&searcher);
    }

    // ITVKUSBDevicesDiscoveryOperationDelegate
    void USBDevicesDiscoveryOperationDidFindDevice(TVKUSBDevicesDiscoveryOperation &operation,
                                                   const VKUSBDeviceRef &device) override;
    void USBDevicesDiscoveryOperationDidLoseDeviceService(TVKUSBDevicesDiscoveryOperation &operation,
                                                          std::uint32_t service) override;
    void USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &operation,
                                                    const Error &error) override;

    void USBPrinterUnplugWaitTimerDidFire();

protected:
    TVKUSBPrinterConfigurationProcessor(std::shared_ptr<TVKUSBPrinter> printer, Environment environment,
                                        USBEnvironment usbEnvironment);

    void prepareForConfigurationWithContinuationBlock(const CompatibilityContinuation &block) override;
    void prepareForVeskConfigurationWithCompatibleNetworks(const QList<TVKWirelessNetworkPtr> &networks,
                                                           const ErrorContinuation &block) override;
    void prepareForConnectingToTargetNetworkWithContinuationBlock(const Continuation &block) override;
    void findConfiguredPrinter() override;
    void reportCompletion(std::shared_ptr<ITVKPrinter> printer) override;

private:
    // Cancels the running search without waiting for its end.
    void stopUSBSearch();
    void invalidateReminderTimer();

    const std::shared_ptr<TVKUSBPrinter> USBPrinter_;
    const USBEnvironment usbEnvironment_;
    TVKUSBDeviceSearch USBSearch_;
    std::shared_ptr<ITVKPrinter> configuredPrinter_;
    std::shared_ptr<RunLoopTimer> USBPrinterUnplugWaitTimer_;
    VKUSBDeviceRef USBDevice_;
    // Counts reminders shown: a dismissal of an older one schedules nothing.
    quint64 reminderGeneration_ = 0;
};

} // namespace pravon
