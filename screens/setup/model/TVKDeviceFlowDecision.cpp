/*
 * Chooses where setup goes next for a chosen device, from facts read off the device, a yes or no
 * from a probe and, for some network devices, whether web setup could be started. run() gathers
 * the facts and either reports on a later turn of the event loop or starts the probe against a
 * time limit. The probe's answer and the limit both lead to finishDecision(), which lets only the
 * first through, asks decide() for the outcome, writes its trace and reports. decide() holds the
 * whole table and uses no timer, so it can be called by itself with ready facts. The callbacks of
 * one run share a PendingDecision.
 */
#include "screens/setup/model/TVKDeviceFlowDecision.h"

#include "devicekit/vesk/VKVeskSession.h"
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/printer/ITVKPrinter.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "netconfig/vesk/TVKVeskProductConfiguration.h"
#include "software/listing/TVKListingTrace.h"
#include "software/listing/TVKLiveUIDevices.h"
#include "software/listing/TVKProductConfigurationRequest.h"

#include <QPointer>
#include <QTimer>

namespace pravon {

namespace {

const QString kPrefix = QStringLiteral("Nimbo1 tvkselectprinterviewcontroller");

// Gives the word used in trace lines; a network device is called "general" there.
QString pathWord(TVKDeviceFlowDecision::Path path) {
    switch (path) {
    case TVKDeviceFlowDecision::Path::WiFiSetupMode:
        return QStringLiteral("wireless");
    case TVKDeviceFlowDecision::Path::USB:
        return QStringLiteral("usb");
    case TVKDeviceFlowDecision::Path::Network:
        break;
    }
    return QStringLiteral("general");
}

// For the USB path and number "3" the line is "Nimbo1 tvkselectprinterviewcontroller usb case 3".
QString caseLine(TVKDeviceFlowDecision::Path path, const QString &number) {
    return kPrefix + QLatin1Char(' ') + pathWord(path) + QStringLiteral(" case ") + number;
}

// The session of the last probe: replaced by the next one, never cancelled.
VKVeskSessionRef &probeSlot() {
    // Created on first use and shared by the whole process, so probes for different devices use
    // the same slot.
    static VKVeskSessionRef session;
    return session;
}

} // namespace

QString toString(TVKFlowDestination destination) {
    switch (destination) {
    case TVKFlowDestination::None:
        return QStringLiteral("None");
    case TVKFlowDestination::ConnectScreen:
        return QStringLiteral("ConnectScreen");
    case TVKFlowDestination::ScanTest:
        return QStringLiteral("ScanTest");
    case TVKFlowDestination::WiFiConfiguration:
        return QStringLiteral("WiFiConfiguration");
    case TVKFlowDestination::WirelessSetupProposal:
        return QStringLiteral("WirelessSetupProposal");
    case TVKFlowDestination::WebSetup:
        return QStringLiteral("WebSetup");
    case TVKFlowDestination::EnableBonjour:
        return QStringLiteral("EnableBonjour");
    case TVKFlowDestination::Software:
        return QStringLiteral("Software");
    }
    return {};
}

// Answers true only when a configuration object came back. With no device the answer comes before
// this call returns, so done must be ready to run at once.
void TVKVeskProductConfigurationProbe::probe(const std::shared_ptr<ITVKPrinter> &device,
                                             std::function<void(bool configuration)> done) {
    if (!device) {
        done(false);
        return;
    }
    // Read now and captured by value, so the callback needs no hold on the device.
    const bool wireless = device->locationType() == TVKPrinterLocationTypeWiFiSetupMode;
    // Stays false unless schedule() sets it; the check at the end then gives the answer itself, so
    // that the caller is not left waiting.
    bool scheduled = false;
    probeSlot() = TVKProductConfigurationRequest::schedule(
        *device, [done, wireless](const VKObjectPtr &result, const std::shared_ptr<TVKVeskProductConfiguration> &configuration,
                                  const std::optional<Error> &error) {
            if (wireless) {
                TVKListingTrace::trace(QStringLiteral("nimbo1 theResult == %1")
                                           .arg(result ? QStringLiteral("<TVKVeskProductConfiguration>")
                                                       : QStringLiteral("(null)")));
                TVKListingTrace::trace(
                    QStringLiteral("nimbo1 theError == %1").arg(error ? error->toString() : QStringLiteral("(null)")));
            }
            // The error does not count here: it is only traced, and the configuration pointer
            // alone decides.
            done(configuration != nullptr);
        },
        scheduled);
    if (!scheduled)
        done(false);
}

// Collects what decide() needs, except for live, which run() fills in later and only for devices
// that get probed. The path comes from the device's class and the location type from its own
// report; they are kept apart because decide() uses both.
TVKDeviceFlowDecision::Facts TVKDeviceFlowDecision::factsFor(const ITVKPrinter &device) {
    Facts facts;
    if (dynamic_cast<const TVKWirelessPrinter *>(&device))
        facts.path = Path::WiFiSetupMode;
    else if (dynamic_cast<const TVKUSBPrinter *>(&device))
        facts.path = Path::USB;
    else
        facts.path = Path::Network;
    facts.locationType = device.locationType();
    facts.modelName = device.modelName();
    facts.airPrintOrGenericShared = TVKNetworkPrinter::isAirPrintOrGenericSharedNetworkPrinter(&device);
    facts.sharedOrRIOUSB =
        TVKNetworkPrinter::isSharedNetworkPrinter(&device) || TVKNetworkPrinter::isRIOUSBNetworkPrinter(&device);
    facts.printCapable = device.isPrintCapable();
    facts.airPrintCapable = device.isAirPrintCapable();
    facts.setupWarning = shouldShowWarningInfo(device);
    return facts;
}

// Asked by both run() and decide(), which must agree: a false here means that no probe ran and
// that live was never looked up.
bool TVKDeviceFlowDecision::needsProbe(const Facts &facts) {
    return !(facts.path == Path::Network && facts.airPrintOrGenericShared);
}

// Walks the table from the top and returns at the first row that fits. startWebSetup is called at
// most once, and only for a network device that has passed the earlier rows.
TVKDeviceFlowDecision::Outcome TVKDeviceFlowDecision::decide(const Facts &facts, bool configuration,
                                                             const std::function<bool()> &startWebSetup) {
    Outcome outcome;
    // This row ignores configuration and adds no trace lines.
    if (!needsProbe(facts)) {
        outcome.destination =
            facts.printCapable ? TVKFlowDestination::ConnectScreen : TVKFlowDestination::ScanTest;
        return outcome;
    }
    const QString type = QString::number(qulonglong(facts.locationType));
    // Taken from the location type and not from the path, so it is this value that lets a device
    // through the gate below without a probe answer.
    const bool setupMode = facts.locationType == TVKPrinterLocationTypeWiFiSetupMode;
    const QString word = pathWord(facts.path);
    if (facts.path == Path::WiFiSetupMode)
        outcome.trace << kPrefix;
    else if (facts.path == Path::Network)
        outcome.trace << kPrefix + QStringLiteral(" Generenal");
    outcome.trace << QStringLiteral("nimbo1 %1 aDevice.locationType %2").arg(word, type);
    if (setupMode)
        outcome.trace << QStringLiteral("nimbo1 %1 aDevice.locationType ").arg(word);
    if (facts.path == Path::WiFiSetupMode)
        outcome.trace << (facts.live ? kPrefix + QStringLiteral(" Support live ui device")
                                     : kPrefix + QStringLiteral(" doesn't support live   ui"));

    // The gate: the maker's scanner line (the word in lower case only), and a device that did not
    // answer the probe, unless it is in Wi-Fi setup mode, go to the software.
    if (facts.modelName.contains(QLatin1String("skivorn"), Qt::CaseSensitive) || (!configuration && !setupMode)) {
        // A USB device outside setup mode that gave no configuration stops here with "usb case 1",
        // even if it is live or can use AirPrint.
        outcome.trace << caseLine(facts.path, QStringLiteral("1"));
        outcome.destination = TVKFlowDestination::Software;
        return outcome;
    }

    switch (facts.path) {
    case Path::WiFiSetupMode:
        // Live and AirPrint lead to the same place and differ only in the traced number; a device
        // that is both is traced as live.
        if (facts.live || facts.airPrintCapable) {
            outcome.trace << caseLine(facts.path, facts.live ? QStringLiteral("4") : QStringLiteral("3"));
            outcome.destination = TVKFlowDestination::WiFiConfiguration;
        } else {
            outcome.trace << caseLine(facts.path, QStringLiteral("2"));
            outcome.destination = TVKFlowDestination::Software;
        }
        return outcome;
    case Path::USB:
        if (facts.live || facts.airPrintCapable) {
            outcome.trace << caseLine(facts.path, facts.live ? QStringLiteral("5") : QStringLiteral("3"));
            outcome.destination = TVKFlowDestination::WirelessSetupProposal;
        } else {
            outcome.trace << caseLine(facts.path, QStringLiteral("2"));
            outcome.destination = TVKFlowDestination::Software;
        }
        return outcome;
    case Path::Network:
        break;
    }
    if (!facts.live && !facts.airPrintCapable) {
        outcome.trace << caseLine(facts.path, QStringLiteral("2"));
        outcome.destination = TVKFlowDestination::Software;
        return outcome;
    }
    outcome.trace << caseLine(facts.path, facts.live ? QStringLiteral("4") : QStringLiteral("3"));
    // The web-setup step.
    const bool airPrintRow = !facts.live;
    // The order matters, because calling startWebSetup may really start something. A shared or
    // RIOUSB device is turned away before the call, and an empty function counts as not started.
    if (facts.sharedOrRIOUSB || !startWebSetup || !startWebSetup()) {
        if (airPrintRow)
            outcome.trace << caseLine(facts.path, QStringLiteral("b"));
        outcome.destination = TVKFlowDestination::Software;
        return outcome;
    }
    // Set for both endings below, whereas setupManagerMadeCurrent is set only when no warning
    // holds the device back. An AirPrint device that is not live and has no warning is traced as
    // "case 3" and "case 3 a" and ends at WebSetup with both flags set.
    outcome.setupManagerStarted = true;
    if (airPrintRow)
        outcome.trace << caseLine(facts.path, QStringLiteral("3 a"));
    if (facts.setupWarning) {
        outcome.destination = TVKFlowDestination::EnableBonjour;
        return outcome;
    }
    outcome.setupManagerMadeCurrent = true;
    outcome.destination = TVKFlowDestination::WebSetup;
    return outcome;
}

namespace {

// A decision waiting for its probe. The limit timer is the receiver's child: with the receiver
// gone, the timer and its hold on the decision go too, and nothing more happens.
struct PendingDecision {
    // Shared ownership keeps the device alive until the last callback lets go of this record,
    // since the web setup step still needs it.
    std::shared_ptr<ITVKPrinter> device;
    TVKDeviceFlowDecision::Facts facts;
    TVKDeviceFlowDecision::WebSetupStarter startWebSetup;
    std::function<void(const TVKDeviceFlowDecision::Outcome &)> done;
    QPointer<QObject> receiver;
    // A null receiver pointer can mean that none was given or that it has been destroyed. This
    // flag tells the two apart: only the second stops the report.
    bool guarded = false;
    // A weak pointer, because the receiver may delete the timer first. The timer's callbacks own
    // this record, so an owning pointer back would keep both alive.
    QPointer<QTimer> limit;
    bool finished = false;
};

// Ends the decision once: the table with the probe's answer, the trace, the report.
void finishDecision(const std::shared_ptr<PendingDecision> &pending, bool configuration) {
    if (pending->finished)
        return;
    // Set before the steps below, which run the caller's functions: if one of them runs the event
    // loop, a second answer finds the decision already ended.
    pending->finished = true;
    if (pending->limit) {
        pending->limit->stop();
        // Deleted later and not at once, because this code may be running inside the timer's own
        // signal.
        pending->limit->deleteLater();
        pending->limit = nullptr;
    }
    // With the receiver gone, web setup is not started either, not just the report left out.
    if (pending->guarded && !pending->receiver)
        return;
    const TVKDeviceFlowDecision::Outcome outcome =
        TVKDeviceFlowDecision::decide(pending->facts, configuration, [&] {
            return pending->startWebSetup && pending->startWebSetup(pending->device);
        });
    for (const QString &line : outcome.trace)
        TVKListingTrace::trace(line);
    // Moved out before the call, so the record no longer holds what the callback captured while
    // the callback runs.
    const auto report = std::move(pending->done);
    pending->done = nullptr;
    if (report)
        report(outcome);
}

} // namespace

// Needs a running event loop in the calling thread, since each report arrives through it. The
// probe is used only during this call and is not kept. With a null receiver nothing cancels the
// decision, and the timer has no parent, so the ending code deletes it.
void TVKDeviceFlowDecision::run(const std::shared_ptr<ITVKPrinter> &device,
                                ITVKProductConfigurationProbe &probe, const WebSetupStarter &startWebSetup,
                                Seconds probeTimeLimit, QObject *receiver,
                                std::function<void(const Outcome &)> done) {
    auto pending = std::make_shared<PendingDecision>();
    pending->device = device;
    pending->startWebSetup = startWebSetup;
    pending->done = std::move(done);
    pending->receiver = receiver;
    pending->guarded = receiver != nullptr;
    // The limit timer also carries every report, so that none comes before run() returns.
    auto *limit = new QTimer(receiver);
    limit->setSingleShot(true);
    // A coarse timer may fire a little early; the device gets its whole time limit.
    limit->setTimerType(Qt::PreciseTimer);
    pending->limit = limit;
    if (!device) {
        // No device, no decision: an empty outcome, with nothing traced.
        QTimer::singleShot(0, limit, [pending] {
            // Ends by hand without finishDecision(), which would run the table on facts that no
            // device supplied.
            pending->finished = true;
            pending->limit->deleteLater();
            pending->limit = nullptr;
            const auto report = std::move(pending->done);
            if (report && (!pending->guarded || pending->receiver))
                report(Outcome{});
        });
        return;
    }
    pending->facts = factsFor(*device);
    if (!needsProbe(pending->facts)) {
        // The limit is not started on this route; the timer only ties the call to the receiver's
        // life. The false has no effect, as decide() returns before reading it.
        QTimer::singleShot(0, limit, [pending] { finishDecision(pending, false); });
        return;
    }
    // Has to be set before an answer can arrive, because decide() reads it from the same facts.
    pending->facts.live = TVKLiveUIDevices::isLiveModel(pending->facts.modelName);
    QObject::connect(limit, &QTimer::timeout, limit, [pending] { finishDecision(pending, false); });
    // Started before the probe, so the time spent in the probe call counts too. When it runs out,
    // the decision is made as if the answer were no.
    limit->start(std::chrono::duration_cast<std::chrono::milliseconds>(probeTimeLimit));
    // The probe may answer at once, later, or never; its answer is taken on a later turn of the
    // event loop, and only while the decision still waits.
    probe.probe(device, [pending](bool configuration) {
        // The first test drops an answer that comes after the limit; the second covers a timer
        // deleted along with its receiver.
        if (pending->finished || !pending->limit)
            return;
        // The limit keeps running until this call is handled. If it fires first, the decision is
        // made with false and this answer is dropped by finishDecision().
        QTimer::singleShot(0, pending->limit.data(),
                           [pending, configuration] { finishDecision(pending, configuration); });
    });
}

// Compares whole values, not bits, so a combination of types matches none of the cases and gives a
// null string.
QString TVKDeviceFlowDecision::connectionTypeAction(std::uint64_t locationType) {
    switch (locationType) {
    case TVKPrinterLocationTypeUSB:
        return QStringLiteral("ConnectionTypeUSB");
    case TVKPrinterLocationTypeWiFiSetupMode:
        return QStringLiteral("ConnectionTypeSnapjoin");
    case TVKPrinterLocationTypeBonjour:
        return QStringLiteral("ConnectionTypeBonjour");
    case TVKPrinterLocationTypeManual:
        return QStringLiteral("ConnectionTypeIP");
    case TVKPrinterLocationTypeWSDiscovery:
        return QStringLiteral("ConnectionTypeWSD");
    default:
        return QString();
    }
}

// True only if the device also offers the representation interface, says that it supports the
// warning and has one now. The support question comes before the value is read, and the warning's
// content is not looked at.
bool TVKDeviceFlowDecision::shouldShowWarningInfo(const ITVKPrinter &device) {
    const auto *representation = dynamic_cast<const ITVKPrinterRepresentation *>(&device);
    return representation && representation->respondsToSetupWarningInfo() &&
           representation->setupWarningInfo().has_value();
}

} // namespace pravon
