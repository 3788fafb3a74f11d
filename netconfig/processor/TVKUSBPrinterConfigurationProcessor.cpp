/*
 * Runs the configuration of a USB-attached printer, where the preparation steps mostly pass
 * straight through and the real work is holding back success until the cable is out. USBDevice_ is
 * the switch for that: the USB search callbacks set and clear it, reportCompletion() parks the
 * found printer in configuredPrinter_ while it is set, and the loss callback releases the parked
 * printer. The unplug reminder cycles through message, dismissal, timer and message again, with
 * reminderGeneration_ making older dismissals stale. Cancellation clears this state before the
 * base class does its own part.
 */
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Bundle.h"

namespace pravon {

namespace {


} // namespace

std::shared_ptr<TVKUSBPrinterConfigurationProcessor>
TVKUSBPrinterConfigurationProcessor::make(std::shared_ptr<TVKUSBPrinter> printer) {
    return make(std::move(printer), Environment(), USBEnvironment());
}

std::shared_ptr<TVKUSBPrinterConfigurationProcessor>
TVKUSBPrinterConfigurationProcessor::make(std::shared_ptr<TVKUSBPrinter> printer, Environment environment,
                                          USBEnvironment usbEnvironment) {
    // Other methods, baseVeskURL() among them, dereference USBPrinter_ without a check, so a null
    // printer has to be turned away before an object exists.
    if (!printer)
        return nullptr;
    // The constructor is protected and std::make_shared cannot reach it, hence the plain new
    // handed straight to the shared pointer.
    return std::shared_ptr<TVKUSBPrinterConfigurationProcessor>(
        new TVKUSBPrinterConfigurationProcessor(std::move(printer), std::move(environment), std::move(usbEnvironment)));
}

// USBSearch_ reads its backend from the member usbEnvironment_ because the parameter has been
// moved from by then. That depends on usbEnvironment_ being declared before USBSearch_ in the
// class, since members are initialised in declaration order.
TVKUSBPrinterConfigurationProcessor::TVKUSBPrinterConfigurationProcessor(std::shared_ptr<TVKUSBPrinter> printer,
                                                                         Environment environment,
                                                                         USBEnvironment usbEnvironment)
    : TVKPrinterConfigurationProcessor(std::move(environment)), USBPrinter_(std::move(printer)),
      usbEnvironment_(std::move(usbEnvironment)),
      USBSearch_(usbEnvironment_.usbBackend, QStringLiteral("TVKUSBPrinterConfigurationProcessor")) {}

// The search was started with a plain pointer to this object as its delegate, so it is stopped
// while the members are still alive.
TVKUSBPrinterConfigurationProcessor::~TVKUSBPrinterConfigurationProcessor() {
    invalidateReminderTimer();
    stopUSBSearch();
}

std::shared_ptr<ITVKPrinter> TVKUSBPrinterConfigurationProcessor::printer() const {
    return USBPrinter_;
}

QString TVKUSBPrinterConfigurationProcessor::prentViewDescription() const {
    return localized(
        "Click on the label under device icon and give your device a name that will be easy to recognize, make sure "
        "this computer\u2019s current Wi-Fi network is selected, and then click <b>Join</b>.");
}

QString TVKUSBPrinterConfigurationProcessor::connectionErrorSolvingNotes() const {
    return localized(
        "Check that the USB cable is securely connected to the USB ports on the device and this computer. If the "
        "device is still not found, disconnect the USB cable, wait a few moments, and then re-connect.");
}

std::optional<QUrl> TVKUSBPrinterConfigurationProcessor::baseVeskURL() const {
    return USBPrinter_->preferredURLForVeskEngine();
}

bool TVKUSBPrinterConfigurationProcessor::configurationProcessor_matchesPrinter(const VKUSBDevice &device,
                                                                               const ITVKPrinter &printer) {
    if (!device.isQZDevice())
        return false;
    // The serial must be present and non-empty on the USB side; without that test a device that
    // reports an empty serial would match a printer whose serial number is empty too.
    const std::optional<QString> serial = device.serialNumber();
    return serial && !serial->isEmpty() && *serial == printer.serialNumber();
}

// --- Compatibility ---

TVKCompatibilityChecker
TVKUSBPrinterConfigurationProcessor::compatibilityChecker(const std::optional<QStringList> &supportedBands,
                                                          const std::optional<QList<int>> &supported5GHzChannels,
                                                          const QString &selectedBand) {
    // Both verdicts start as fitting, so a device that reports no bands rules nothing out.
    // Reported bands { "2.4GHz" } turn verdict5 into BandUnsupported and leave verdict24 fitting,
    // while a list containing "auto" leaves both as they are.
    int verdict24 = TVKWirelessNetworkCompatibilityFits;
    int verdict5 = TVKWirelessNetworkCompatibilityFits;
    const bool bandsKnown = supportedBands && !supportedBands->isEmpty();
    if (bandsKnown && !supportedBands->contains(BandAuto)) {
        verdict5 = supportedBands->contains(Band5GHz) ? TVKWirelessNetworkCompatibilityFits
                                                      : TVKWirelessNetworkCompatibilityBandUnsupported;
        verdict24 = supportedBands->contains(Band24GHz) ? TVKWirelessNetworkCompatibilityFits
                                                        : TVKWirelessNetworkCompatibilityBandUnsupported;
    }
    // An empty selected band (the device did not say) is as unknown as a missing one.
    if (bandsKnown && !selectedBand.isEmpty()) {
        // Only a fitting verdict is lowered, so an unsupported band keeps that stronger reason.
        // With bands { "2.4GHz", "5GHz" } and "2.4GHz" selected, verdict5 becomes BandSwitchedOff;
        // with bands { "2.4GHz" } alone it stays BandUnsupported.
        if (verdict5 == TVKWirelessNetworkCompatibilityFits && selectedBand != BandAuto && selectedBand != Band5GHz)
            verdict5 = TVKWirelessNetworkCompatibilityBandSwitchedOff;
        if (verdict24 == TVKWirelessNetworkCompatibilityFits && selectedBand != BandAuto && selectedBand != Band24GHz)
            verdict24 = TVKWirelessNetworkCompatibilityBandSwitchedOff;
    }
    const QList<int> channels = supported5GHzChannels.value_or(QList<int>());
    // The verdicts and channels are captured by value, so the checker needs neither the processor
    // nor the device once it has been made.
    return [verdict24, verdict5, channels](const TVKWirelessNetworkPtr &network) -> int {
        if (!network)
            return TVKWirelessNetworkCompatibilityUnknown;
        // Band 1 is judged by the 2.4 GHz verdict and -1 by the 5 GHz one; a network with any
        // other value is let through.
        switch (network->channelBand()) {
        case 1:
            return verdict24;
        case -1:
            // The channel matters only when the band itself fits, the device listed its channels
            // and the network's channel is known. With channels { 36, 40 }, a network on 40 fits
            // and one on 149 gets ChannelUnsupported; with an empty list both fit.
            if (verdict5 == TVKWirelessNetworkCompatibilityFits && !channels.isEmpty() && network->channelNumber())
                return channels.contains(*network->channelNumber()) ? TVKWirelessNetworkCompatibilityFits
                                                                     : TVKWirelessNetworkCompatibilityChannelUnsupported;
            return verdict5;
        default:
            return TVKWirelessNetworkCompatibilityFits;
        }
    };
}

void TVKUSBPrinterConfigurationProcessor::prepareForConfigurationWithContinuationBlock(
    const CompatibilityContinuation &block) {
    if (!block)
        return;
    const TVKVeskEngineRef engine = initializeVeskEngineIfNeeded();
    if (!engine) {
        // Without an engine the caller gets an empty checker and no error, so it must test the
        // checker before calling it.
        block({}, std::nullopt);
        return;
    }
    const auto token = cancellationToken();
    // The reply's error is ignored on purpose of the flow: missing bands or channels simply leave
    // networks fitting, and the configuration goes on. The static checker needs no processor, so
    // only the token is captured to drop a reply that comes after cancellation.
    engine->scheduleRetrievingWirelessSettings(
        [block, token](const std::optional<QStringList> &bands, const std::optional<QList<int>> &channels,
                       const QString &selectedBand, const std::optional<Error> &) {
            if (token && token->isCancelled())
                return;
            block(compatibilityChecker(bands, channels, selectedBand), std::nullopt);
        });
}

void TVKUSBPrinterConfigurationProcessor::prepareForVeskConfigurationWithCompatibleNetworks(
    const QList<TVKWirelessNetworkPtr> &, const ErrorContinuation &block) {
    if (block)
        block(std::nullopt);
}

void TVKUSBPrinterConfigurationProcessor::prepareForConnectingToTargetNetworkWithContinuationBlock(
    const Continuation &block) {
    if (block)
        block();
}

// --- Waiting for the device ---

void TVKUSBPrinterConfigurationProcessor::findConfiguredPrinter() {
    // Started ahead of the network search, because reportCompletion() can hold a printer back only
    // once the USB search has set USBDevice_.
    USBSearch_.start(this);
    TVKPrinterConfigurationProcessor::findConfiguredPrinter();
}

void TVKUSBPrinterConfigurationProcessor::USBDevicesDiscoveryOperationDidFindDevice(TVKUSBDevicesDiscoveryOperation &,
                                                                                    const VKUSBDeviceRef &device) {
    if (!device || !configurationProcessor_matchesPrinter(*device, *USBPrinter_))
        return;
    // Set before the reminder is requested, since the reminder returns early while USBDevice_ is
    // empty.
    USBDevice_ = device;
    configuredPrinterSearcherDidFindIPPUSBPrinter(nullptr, nullptr);
}

void TVKUSBPrinterConfigurationProcessor::USBDevicesDiscoveryOperationDidLoseDeviceService(
    TVKUSBDevicesDiscoveryOperation &, std::uint32_t service) {
    // The search also reports losses of other devices; only the service of the matched one counts
    // as unplugging.
    if (!USBDevice_ || !USBDevice_->matchesService(service))
        return;
    // Cleared before reportCompletion() below, which would otherwise park the printer again
    // instead of passing it to the base.
    USBDevice_.reset();
    configuredPrinterSearcherDidLostIPPUSBPrinter(nullptr);
    if (configuredPrinter_)
        reportCompletion(configuredPrinter_); // a copy: the completion's cancellation clears the field
}

void TVKUSBPrinterConfigurationProcessor::USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &,
                                                                                     const Error &error) {
    reportError(error);
}

// --- Reminder ---

void TVKUSBPrinterConfigurationProcessor::configuredPrinterSearcherDidFindIPPUSBPrinter(
    TVKConfiguredPrinterSearcher *, const std::shared_ptr<TVKNetworkPrinter> &) {
    // Only a device that is still plugged in is asked to be unplugged.
    if (!USBDevice_ || !delegate())
        return;
    // Each message gets its own number. If message 1 is followed by message 2, a late dismissal of
    // 1 compares 1 with 2 and schedules nothing.
    const quint64 generation = ++reminderGeneration_;
    std::weak_ptr<TVKUSBPrinterConfigurationProcessor> weak = weakSelf<TVKUSBPrinterConfigurationProcessor>();
    delegate()->configurationProcessorDidRequestToDisplayMessage(
        *this, localized("Unplug your device from USB."),
        localized("Please unplug your device from USB to start using the network connection."),
        [weak, generation] {
            const auto self = weak.lock();
            // The user may have unplugged the device or cancelled before dismissing the message;
            // then no further reminder is due.
            if (!self || generation != self->reminderGeneration_ || !self->USBDevice_)
                return;
            self->invalidateReminderTimer();
            self->USBPrinterUnplugWaitTimer_ = RunLoopTimer::scheduled(
                RunLoop::current(),
                RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(
                                            self->usbEnvironment_.unplugReminderInterval),
                [weak](RunLoopTimer &) {
                    if (const auto again = weak.lock())
                        again->USBPrinterUnplugWaitTimerDidFire();
                });
        });
}

void TVKUSBPrinterConfigurationProcessor::USBPrinterUnplugWaitTimerDidFire() {
    // Dropped first, so that hasUnplugReminderPending() is false while the new message is on
    // screen; the next timer is made by its dismissal.
    USBPrinterUnplugWaitTimer_.reset();
    configuredPrinterSearcherDidFindIPPUSBPrinter(nullptr, nullptr);
}

void TVKUSBPrinterConfigurationProcessor::configuredPrinterSearcherDidLostIPPUSBPrinter(TVKConfiguredPrinterSearcher *) {
    invalidateReminderTimer();
    // Makes the completion of a message still on screen stale, so dismissing it later cannot start
    // a timer.
    ++reminderGeneration_;
    if (delegate())
        delegate()->configurationProcessorDidRequestToHideMessage(*this);
}

// --- Completion and cancellation ---

void TVKUSBPrinterConfigurationProcessor::reportCompletion(std::shared_ptr<ITVKPrinter> printer) {
    // Still plugged in: the printer is kept and nothing is reported.
    // USBDevicesDiscoveryOperationDidLoseDeviceService() calls back here with it once USBDevice_
    // is empty.
    if (USBDevice_) {
        configuredPrinter_ = printer;
        return;
    }
    TVKPrinterConfigurationProcessor::reportCompletion(printer);
}

void TVKUSBPrinterConfigurationProcessor::invalidateReminderTimer() {
    if (!USBPrinterUnplugWaitTimer_)
        return;
    USBPrinterUnplugWaitTimer_->invalidate();
    USBPrinterUnplugWaitTimer_.reset();
}

void TVKUSBPrinterConfigurationProcessor::stopUSBSearch() {
    USBSearch_.stop();
}

void TVKUSBPrinterConfigurationProcessor::cancelConfiguration() {
    // Timer, message number and search go first, so that none of them can raise a new reminder for
    // the ended configuration.
    invalidateReminderTimer();
    ++reminderGeneration_;
    stopUSBSearch();
    // The next search reports the plugged devices anew.
    USBDevice_.reset();
    // A parked printer is forgotten here, otherwise unplugging during a later run could report the
    // result of this one.
    configuredPrinter_.reset();
    TVKPrinterConfigurationProcessor::cancelConfiguration();
}

} // namespace pravon
