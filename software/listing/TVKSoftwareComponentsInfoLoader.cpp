/*
 * Makes the listing loader for a printer model and, beside it, traces which case the selected
 * device falls into. The factory takes what it needs from the device, starts a probe of its
 * product configuration and returns the loader without waiting for the answer. The probe's
 * completion and a timer share one pending record, and the first to arrive traces the case. The
 * result goes to the trace alone; the returned loader does not depend on it.
 */
#include "software/listing/TVKSoftwareComponentsInfoLoader.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "devicekit/vesk/VKVeskSession.h"
#include "discovery/printer/ITVKPrinter.h"
#include "netconfig/vesk/TVKVeskProductConfiguration.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKListingTrace.h"
#include "software/listing/TVKLiveUIDevices.h"
#include "software/listing/TVKProductConfigurationRequest.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>

namespace pravon {

namespace {

const QString kTracePrefix = QStringLiteral("Nimbo1 tvksoftwarecomponentinfoloader");

// The session of the factory's last probe: replaced by the next probe, never cancelled.
VKVeskSessionRef &probeSlot() {
    // Holds the session beyond the factory call, which returns before the answer is there.
    static VKVeskSessionRef session;
    return session;
}

std::atomic<double> &probeTimeLimitSeconds() {
    // Atomic, so the limit may be set on one thread while another reads it; a change affects only
    // probes started afterwards.
    static std::atomic<double> seconds{TVKSoftwareComponentsInfoLoader::DefaultProbeTimeLimit.count()};
    return seconds;
}

void trace(const QString &text) {
    TVKListingTrace::trace(kTracePrefix + text);
}

// What the classification of one factory call needs, taken when the call is made; it is traced
// once, by the probe's completion or by the time limit, whichever comes first.
struct PendingClassification {
    QString deviceModel;
    bool live = false;
    bool airPrintCapable = false;
    // A plain flag without a lock: it relies on the completion and the timer both running on the
    // main thread.
    bool traced = false;
};

void classify(PendingClassification &pending, bool hasProductConfiguration) {
    if (pending.traced)
        return;
    pending.traced = true;
    // The order matters: a model name containing "skivorn" (case-sensitive) or a missing
    // configuration gives case 1 whatever the other flags say. Otherwise a live model traces no
    // case, and one that is not live traces case 2, followed by case 3 when it is not AirPrint
    // capable.
    if (pending.deviceModel.contains(QStringLiteral("skivorn")) || !hasProductConfiguration) {
        trace(QStringLiteral(" case 1"));
    } else if (!pending.live) {
        trace(QStringLiteral(" case 2"));
        if (!pending.airPrintCapable)
            trace(QStringLiteral(" case 3"));
    }
}

// Starts the probe of the device's product configuration; the classification follows with its
// answer, or without a configuration once the time limit has passed. Never waits.
void probeAndClassify(const ITVKPrinter &device, const std::shared_ptr<PendingClassification> &pending) {
    bool scheduled = false;
    // The callback holds the pending record by value and not the device, so the record outlives
    // the factory call and the device need not.
    probeSlot() = TVKProductConfigurationRequest::schedule(
        device, [pending](const VKObjectPtr &result, const std::shared_ptr<TVKVeskProductConfiguration> &configuration,
                          const std::optional<Error> &error) {
            // These two lines are traced even when the answer comes after the time limit; only the
            // case is then left out, because classify finds the record already traced.
            trace(QStringLiteral(" theResult1 %1").arg(result ? QStringLiteral("<TVKVeskProductConfiguration>")
                                                              : QStringLiteral("(null)")));
            trace(QStringLiteral(" inError %1").arg(error ? error->toString() : QStringLiteral("(null)")));
            classify(*pending, configuration != nullptr);
        },
        scheduled);
    // Without a scheduled request no completion will come, so the case is settled here and no
    // timer is started.
    if (!scheduled) {
        classify(*pending, false);
        return;
    }
    // Fractions of a millisecond are cut off: 2.5 seconds becomes 2500 ms. The timer is not
    // stopped when the probe answers first; its late call then changes nothing.
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        TVKSoftwareComponentsInfoLoader::probeTimeLimit());
    // Precise: a coarse timer of seconds may fire up to a twentieth early, before the device's time is up.
    QTimer::singleShot(limit, Qt::PreciseTimer, QCoreApplication::instance(),
                       [pending] { classify(*pending, false); });
}

} // namespace

TVKSoftwareComponentsInfoLoader::TVKSoftwareComponentsInfoLoader(QString modelName, QStringList fallbackURLSchemes)
    : modelName_(std::move(modelName)), fallbackURLSchemes_(std::move(fallbackURLSchemes)) {}

TVKSoftwareComponentsInfoLoader::~TVKSoftwareComponentsInfoLoader() = default;

void TVKSoftwareComponentsInfoLoader::startLoadingWithConfiguration(const TVKSoftwareLoadingConfiguration &, bool) {}

void TVKSoftwareComponentsInfoLoader::cancelLoading() {}

std::optional<QSet<QString>> TVKSoftwareComponentsInfoLoader::supportedLanguages() const {
    return std::nullopt;
}

std::optional<QSet<QString>> TVKSoftwareComponentsInfoLoader::supportedCountriesForLanguage(const QString &) const {
    return std::nullopt;
}

bool TVKSoftwareComponentsInfoLoader::printerSupportsAirPrint(const ITVKPrinter *printer) {
    if (!printer || !printer->isAirPrintCapable())
        return false;
    // A bit test, so a printer whose location includes USB among others is also judged by whether
    // the system supports IPP over USB.
    if (printer->locationType() & TVKPrinterLocationTypeUSB)
        return TVKSystemVersionHelper::isIPPOverUSBSupported();
    return true;
}

QVariantMap TVKSoftwareComponentsInfoLoader::knownPackages() {
    return TVKKnownPackages::shared().knownPackages();
}

std::optional<QVariantMap> TVKSoftwareComponentsInfoLoader::knownPackageInfoForPackageID(const QString &packageID) {
    return TVKKnownPackages::shared().knownPackageInfoForPackageID(packageID);
}

std::shared_ptr<TVKDorskComponentsInfoLoader>
TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(const QString &modelName, const ITVKPrinter *selectedDevice) {
    return loaderForPrinterModel(modelName, QStringList(), selectedDevice);
}

std::shared_ptr<TVKDorskComponentsInfoLoader>
TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(const QString &modelName, const QStringList &fallbackURLSchemes,
                                                       const ITVKPrinter *selectedDevice) {
    // -1 is below the loading operation's MinimumLoadingTimeout of 0.5, and its
    // effectiveLoadingTimeout turns such a value into the default of 120 seconds.
    return loaderForPrinterModel(modelName, fallbackURLSchemes, -1.0, selectedDevice);
}

std::shared_ptr<TVKDorskComponentsInfoLoader>
TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(const QString &modelName, const QStringList &fallbackURLSchemes,
                                                       double loadingTimeout, const ITVKPrinter *selectedDevice) {
    // An empty name ends the call before anything is traced or probed, so callers must be ready
    // for a null loader.
    if (modelName.isEmpty())
        return nullptr;

    trace(QString());
    trace(QStringLiteral(" %1").arg(printerSupportsAirPrint(selectedDevice) ? 1 : 0));

    // The classification uses the device's own model name, while the loader is made for
    // `modelName`; the two may differ.
    const QString deviceModel = selectedDevice ? selectedDevice->modelName() : QString();
    const bool live = TVKLiveUIDevices::isLiveModel(deviceModel);
    trace(live ? QStringLiteral(" Support live ui device") : QStringLiteral(" doesn't support live   ui"));

    // Takes the printer's bare capability, not printerSupportsAirPrint: a capable USB printer on a
    // system without IPP over USB is traced as 0 above, yet does not count for case 3.
    const auto pending = std::make_shared<PendingClassification>(
        PendingClassification{deviceModel, live, selectedDevice && selectedDevice->isAirPrintCapable()});
    // With no device there is nothing to probe, and the call is traced as case 1 at once.
    if (selectedDevice)
        probeAndClassify(*selectedDevice, pending);
    else
        classify(*pending, false);

    auto loader = TVKDorskComponentsInfoLoader::make(modelName, fallbackURLSchemes);
    loader->setLoadingTimeout(loadingTimeout);
    return loader;
}

void TVKSoftwareComponentsInfoLoader::setProbeTimeLimit(Seconds limit) {
    probeTimeLimitSeconds() = limit.count();
}

Seconds TVKSoftwareComponentsInfoLoader::probeTimeLimit() {
    return Seconds(probeTimeLimitSeconds().load());
}

} // namespace pravon
