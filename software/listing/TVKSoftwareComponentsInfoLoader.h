// The abstract loader of a device model's component list: the model name, the fallback URL
// schemes and the delegate every loader holds, and what it answers (start, cancel, supported
// languages and countries). Its class operations are the one way the program obtains a loader
// (the factory: it probes the device over Vesk, writes a classification of the device as trace
// lines to the system log, and always answers the software-listing loader), and serve the known
// packages.
//
// Thread: the main thread. The factory answers at once: its probe runs on after it has returned,
// and the classification is traced once the device has answered or the probe's time limit has
// passed (without a product configuration then), never inside the call. The loader owns nothing
// but its fields; the factory keeps the Vesk session of its last probe until the next call.
#pragma once

#include "platform/foundation/Duration.h"
#include "software/listing/TVKKnownPackages.h"
#include "software/listing/TVKSoftwareComponentsInfoLoaderDelegate.h"
#include "software/listing/TVKSoftwareLoadingConfiguration.h"

#include <QSet>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKDorskComponentsInfoLoader;

class TVKSoftwareComponentsInfoLoader : public std::enable_shared_from_this<TVKSoftwareComponentsInfoLoader> {
public:
    // How long the factory waits for the device's product configuration.
    static constexpr Seconds DefaultProbeTimeLimit = Seconds(10.0);

    TVKSoftwareComponentsInfoLoader(QString modelName, QStringList fallbackURLSchemes);
    virtual ~TVKSoftwareComponentsInfoLoader();

    const QString &modelName() const { return modelName_; }
    const QStringList &fallbackURLSchemes() const { return fallbackURLSchemes_; }
    TVKSoftwareComponentsInfoLoaderDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKSoftwareComponentsInfoLoaderDelegate *delegate) { delegate_ = delegate; }

    // The base does nothing and answers nothing.
    virtual void startLoadingWithConfiguration(const TVKSoftwareLoadingConfiguration &configuration,
                                               bool useAlternativeLocalesIfFailed);
    virtual void cancelLoading();
    virtual std::optional<QSet<QString>> supportedLanguages() const;
    virtual std::optional<QSet<QString>> supportedCountriesForLanguage(const QString &language) const;
    virtual std::optional<TVKSoftwareLoadingConfiguration> currentConfiguration() const { return std::nullopt; }
    virtual bool isLoading() const { return false; }
    virtual QUrl currentServiceURL() const { return QUrl(); }

    // AirPrint-capable, and for a USB device IPP over USB is supported by the running system.
    static bool printerSupportsAirPrint(const ITVKPrinter *printer);
    static QVariantMap knownPackages();
    static std::optional<QVariantMap> knownPackageInfoForPackageID(const QString &packageID);

    // The factory: a new, not started listing loader, or null for an empty model name. A time-out
    // of -1 leaves the listing operation's default.
    static std::shared_ptr<TVKDorskComponentsInfoLoader> loaderForPrinterModel(const QString &modelName,
                                                                                const ITVKPrinter *selectedDevice);
    static std::shared_ptr<TVKDorskComponentsInfoLoader>
    loaderForPrinterModel(const QString &modelName, const QStringList &fallbackURLSchemes,
                          const ITVKPrinter *selectedDevice);
    static std::shared_ptr<TVKDorskComponentsInfoLoader>
    loaderForPrinterModel(const QString &modelName, const QStringList &fallbackURLSchemes, double loadingTimeout,
                          const ITVKPrinter *selectedDevice);

    // Test seam: how long the classification waits for the probe (DefaultProbeTimeLimit when not
    // set).
    static void setProbeTimeLimit(Seconds limit);
    static Seconds probeTimeLimit();

private:
    QString modelName_;
    QStringList fallbackURLSchemes_;
    TVKSoftwareComponentsInfoLoaderDelegate *delegate_ = nullptr;
};

} // namespace pravon
