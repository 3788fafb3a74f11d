// One request to the software-listing service and the finished component list: fetches the
// listing (GET), parses it, drops components that cannot be downloaded, finds each package's
// size (from the process-wide info cache, else with HEAD requests over the fallback URL
// schemes), gives each component its icon from the known packages, determines the installed
// version and with it the state, and removes duplicates. Its outcome is exactly one of: a
// non-empty component list; an error of the domain "com.qz.software_installation" (6 transport
// failure, 7 nothing usable, 8 only "NOT SUPPORTED", 12 no complete answer within the time-out);
// or neither, when it was cancelled.
//
// The operation has one deadline for all its requests: its time-out from its start, or the
// deadline its loader gives it for the whole listing when that comes first. The sizes are
// optional: their HEAD requests get at most SizeMeasurementTimeLimit of what is left, so a silent
// package host delays the list by that much and no more; a HEAD that does not answer in time
// counts as a failed one (the next URL is tried; without an answer the size stays 0, and the
// download tells it later). The sizes the cache does not know are measured side by side (each
// component's URLs still in order), so a listing of many packages waits about as long as its
// slowest size.
// Only the first MaximumComponentsPerListing components of a listing are used, and components
// that share a download URL share one measurement of it.
//
// Threads: a run-loop operation; the work runs on its queue's thread and waits by spinning that
// thread's run loop. The outcome is written there and read, under a lock, once the operation has
// finished (normally on the main thread). Owns its connections and version checkers while it runs.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "devicekit/runloop/VKRunLoopOperation.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"
#include "software/components/TVKSoftwareComponent.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <mutex>
#include <optional>

namespace pravon {

class TVKDorskComponentsLoadingOperation : public VKRunLoopOperation {
public:
    enum ErrorCode {
        RequestFailedError = 6,
        EmptyListingError = 7,
        NotSupportedError = 8,
        TimeoutError = 12,
    };
    // A time-out of this or less becomes DefaultLoadingTimeout.
    static constexpr double MinimumLoadingTimeout = 0.5;
    static constexpr double DefaultLoadingTimeout = 120.0;
    // The longest the sizes are waited for.
    static constexpr Seconds SizeMeasurementTimeLimit{8};
    // The time-out an operation given `timeout` works with.
    static double effectiveLoadingTimeout(double timeout) {
        return timeout > MinimumLoadingTimeout ? timeout : DefaultLoadingTimeout;
    }
    // Size requests that run side by side at most.
    static constexpr size_t MaximumConcurrentSizeRequests = 16;
    // Components of one listing that are completed at most (each costs a size request and a
    // package-database query); the rest are dropped.
    static constexpr qsizetype MaximumComponentsPerListing = 256;
    // A Content-Length above this is not a package size (treated as none).
    static constexpr qint64 MaximumPackageSize = qint64(64) * 1024 * 1024 * 1024;
    // Text of a listing that is logged at most when it cannot be parsed.
    static constexpr qsizetype MaximumLoggedBodyBytes = 4096;

    // A measured size (-1: none found) and the first URL of the component's expansion.
    struct SizeResult {
        qint64 size = -1;
        QUrl downloadURL;
    };

    TVKDorskComponentsLoadingOperation(QUrl serviceURL, QStringList fallbackURLSchemes, double loadingTimeout);

    // The stream provider of every request (a test seam; default: a network provider that uses
    // the system proxy and validates certificates) and the package database that installed
    // versions are read from (default: the system's; the program names the one its installer
    // tool installs into, a test a fixture). Set before the operation runs.
    void setStreamProvider(IVKHTTPStreamProviderRef provider) { streamProvider_ = std::move(provider); }
    void setPackageDatabaseFolder(const QString &folder) { packageDatabaseFolder_ = folder; }
    // The end of the whole listing this request is part of (its loader's); the request ends by
    // then even when its own time-out would run longer. Set before the operation runs.
    void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
    // The longest the sizes are waited for (default SizeMeasurementTimeLimit; a test seam: a test
    // whose sizes must come gives a loaded machine longer). Set before the operation runs.
    void setSizeMeasurementTimeLimit(Seconds limit) { sizeMeasurementTimeLimit_ = limit; }

    void performOperationTask() override;

    QUrl serviceURL() const { return serviceURL_; }
    QStringList fallbackURLSchemes() const { return fallbackURLSchemes_; }
    double loadingTimeout() const { return loadingTimeout_; }

    // The outcome (read after the operation has finished).
    std::optional<QList<TVKSoftwareComponent>> components() const;
    QStringList supportedFallbackURLSchemes() const;
    std::optional<Error> error() const;

    // The size of the component's package from the first URL of its download URL expanded with
    // the schemes that answers below 400 with a Content-Length; -1 when none does. With a size,
    // `downloadURL` (when given) receives the first URL of the expansion.
    qint64 packageSizeForComponent(const TVKSoftwareComponent &component, const QStringList &schemes,
                                   QUrl *downloadURL);
    // The package size a Content-Length value states: decimal digits, or a comma-separated list
    // of identical such values; none for anything else, differing values, or a size above
    // MaximumPackageSize.
    static std::optional<qint64> sizeFromContentLength(const QString &value);
    // The listing text to log for a body that could not be parsed: at most MaximumLoggedBodyBytes
    // of it, empty for a body that is not valid UTF-8.
    static QString loggableBody(const QByteArray &body);

    // The installed version of a package (kind 1) or single-bundle package (kind 4); null for an
    // empty identifier, other kinds, or nothing installed.
    QString installedVersionForComponent(const TVKSoftwareComponent &component);
    // One component per identifier (the highest version; of equal ones the first), then, among
    // packages with the same download URL, a single-bundle package before a plain one. The
    // survivors keep the order of their positions in the list.
    static QList<TVKSoftwareComponent> mergeDuplicates(const QList<TVKSoftwareComponent> &components);
    // The same measurement for several components at once, each over its own URLs in order,
    // with the requests of different components running side by side. In component order.
    QList<SizeResult> packageSizesForComponents(const QList<TVKSoftwareComponent> &components,
                                                const QStringList &schemes);

private:
    std::unique_ptr<VKURLConnection> makeServiceConnection() const;
    std::unique_ptr<VKURLConnection> makePackageHEADConnection(const QUrl &url) const;
    IVKHTTPStreamProviderRef provider() const;
    // What is left of this run's deadline (negative once it has passed).
    Seconds timeLeft() const;
    // False when cancelled on the way.
    bool completeComponent(TVKSoftwareComponent component, QList<TVKSoftwareComponent> &list);
    // The size a finished (or timed-out) HEAD answer tells; nullopt: try the next URL.
    static std::optional<qint64> sizeFromHEADAnswer(const QUrl &url, bool completed,
                                                    const VKURLConnectionConsumer &consumer);
    void setOutcome(std::optional<QList<TVKSoftwareComponent>> components, std::optional<Error> error);

    const QUrl serviceURL_;
    const QStringList fallbackURLSchemes_;
    const double loadingTimeout_;
    IVKHTTPStreamProviderRef streamProvider_;
    QString packageDatabaseFolder_;
    Seconds sizeMeasurementTimeLimit_ = SizeMeasurementTimeLimit;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    // This run's end: the time-out from the start of the work, or the deadline when sooner.
    std::chrono::steady_clock::time_point workDeadline_;

    mutable std::mutex mutex_;
    std::optional<QList<TVKSoftwareComponent>> components_;
    QStringList supportedFallbackURLSchemes_;
    std::optional<Error> error_;
};

} // namespace pravon
