/*
 * Carries out one listing request from the GET to a finished component list.
 * performOperationTask() fetches and parses the listing, measures the package sizes missing from
 * the shared cache, completes each component with size, icon and installed state, merges
 * duplicates and stores the outcome. Network waits go through runUntil() and are bounded by
 * workDeadline_, which has to be set before sizes are measured. The outcome is written on the
 * operation's thread and read from others, so it sits behind mutex_. A cancelled run returns
 * without storing components or an error.
 */
#include "software/listing/TVKDorskComponentsLoadingOperation.h"

#include "base/core/TVKFallbackURLs.h"
#include "base/images/TVKImageNamed.h"
#include "base/core/TVKObjectsMerge.h"
#include "base/logging/TVKLog.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "platform/net/HttpFieldRules.h"
#include "software/components/TVKVersionComparison.h"
#include "software/listing/TVKKnownPackages.h"
#include "software/listing/TVKSoftwareComponentsInfoCache.h"
#include "software/tools/TVKPackageVersionChecker.h"

#include <QDateTime>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <vector>

namespace pravon {

namespace {

// Gives the error the component domain. The loader compares domain and code to decide whether to
// try another locale, so errors built here must keep that domain.
Error listingError(int code) {
    return Error(TVKSoftwareComponent::ErrorDomain, code);
}

} // namespace

// The deadline is computed from the member loadingTimeout_, not the parameter, so loadingTimeout_
// has to be declared before workDeadline_. Setting it here gives the size methods a limit even
// when they are called without performOperationTask(), which sets it anew.
TVKDorskComponentsLoadingOperation::TVKDorskComponentsLoadingOperation(QUrl serviceURL, QStringList fallbackURLSchemes,
                                                                       double loadingTimeout)
    : serviceURL_(std::move(serviceURL)), fallbackURLSchemes_(std::move(fallbackURLSchemes)),
      loadingTimeout_(effectiveLoadingTimeout(loadingTimeout)),
      workDeadline_(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(loadingTimeout_))) {}

IVKHTTPStreamProviderRef TVKDorskComponentsLoadingOperation::provider() const {
    // Without an injected provider each call makes a new network provider, so connections do not
    // share one.
    return streamProvider_ ? streamProvider_ : std::make_shared<VKNetworkHTTPStreamProvider>();
}

std::unique_ptr<VKURLConnection> TVKDorskComponentsLoadingOperation::makeServiceConnection() const {
    if (!serviceURL_.isValid() || serviceURL_.isEmpty())
        return nullptr;
    // performOperationTask() casts the consumer back to this type, so the two places have to
    // change together. The length limit keeps an oversized answer from filling memory.
    auto consumer = std::make_shared<VKURLDataAccumulationConsumer>();
    consumer->setMaximumDataLength(TVKSoftwareComponent::MaxListingBytes);
    return VKURLConnection::connectionWithGETRequest(serviceURL_, provider(), consumer);
}

std::unique_ptr<VKURLConnection> TVKDorskComponentsLoadingOperation::makePackageHEADConnection(const QUrl &url) const {
    if (!url.isValid() || url.isEmpty())
        return nullptr;
    // A plain consumer is enough, since only the status and the header of a HEAD answer are read.
    return VKURLConnection::connectionWithHEADRequest(url, provider(), std::make_shared<VKURLConnectionConsumer>());
}

Seconds TVKDorskComponentsLoadingOperation::timeLeft() const {
    // Goes negative once the deadline has passed; callers compare with zero or clamp it.
    return std::chrono::duration_cast<Seconds>(workDeadline_ - std::chrono::steady_clock::now());
}

void TVKDorskComponentsLoadingOperation::performOperationTask() {
    // Restarted here because the operation may have waited in the queue since it was built. An
    // outer deadline can only shorten the time: with a time-out of 60 seconds and 20 left to the
    // loader, the work gets 20.
    workDeadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(loadingTimeout_));
    if (deadline_)
        workDeadline_ = std::min(workDeadline_, *deadline_);
    std::unique_ptr<VKURLConnection> connection = makeServiceConnection();
    bool completed = false;
    // The checks run left to right, so nothing is opened without a connection or without time. The
    // lower bound of a millisecond keeps the wait positive if the deadline passes between this
    // check and the call.
    if (connection && timeLeft() > Seconds(0) && connection->openWithError().ok()) {
        runUntil([&] { return connection->isLoadingCompleted(); }, std::max(timeLeft(), Seconds(0.001)));
        completed = connection->isLoadingCompleted();
        connection->close();
    }
    // Leaves both outcome fields as they were, so a cancelled request is not reported as a
    // time-out.
    if (isCancelled())
        return;

    const QString timeZone = QDateTime::currentDateTime().timeZoneAbbreviation();
    const std::shared_ptr<VKURLConnectionConsumer> consumer = connection ? connection->consumer() : nullptr;
    // Zero means that no status arrived. The status is only logged here; whether the answer is
    // usable is decided by parsing the body.
    const int status = consumer && consumer->responseStatusCode() ? *consumer->responseStatusCode() : 0;
    // Tested before the time-out, so that a connection failure is reported with its underlying
    // cause even if the load did not complete.
    if (consumer && consumer->loadingError()) {
        Error error = listingError(RequestFailedError);
        error.setUnderlyingError(*consumer->loadingError());
        TVKLog(LogLevel::Error,
               "[TVKDorskComponentsLoadingOperation] - Server request status: %ld, error %@, request: %@, time zone: %@",
               long(status), consumer->loadingError()->toString(), serviceURL_.toString(), timeZone);
        setOutcome(std::nullopt, error);
        return;
    }
    if (!completed) {
        TVKLog(LogLevel::Warning, "[TVKDorskComponentsLoadingOperation] - Components info loading timeout");
        setOutcome(std::nullopt, listingError(TimeoutError));
        return;
    }

    TVKLog(LogLevel::Info, "[TVKDorskComponentsLoadingOperation] - Server request status: %ld, request: %@, time zone: %@",
           long(status), serviceURL_.toString(), timeZone);
    // Reaching this line means the load completed, so the connection and its consumer exist. An
    // answer without data is parsed as an empty body.
    const auto *accumulation = static_cast<const VKURLDataAccumulationConsumer *>(consumer.get());
    const QByteArray body = accumulation->responseData().value_or(QByteArray());
    TVKSoftwareComponent::Listing listing = TVKSoftwareComponent::softwareComponentsWithDorskJSONPayload(body);
    if (listing.error) {
        TVKLog(LogLevel::Error,
               "[TVKDorskComponentsLoadingOperation] - Cannot parse response with status:%ld, error %@, request: %@, "
               "time zone: %@,data %@",
               long(status), listing.error->toString(), serviceURL_.toString(), timeZone, loggableBody(body));
        setOutcome(std::nullopt, listing.error);
        return;
    }

    // Bounds the work that follows, since each component can cost a HEAD request and a package
    // lookup. The order of the listing decides which ones stay.
    if (listing.components.size() > MaximumComponentsPerListing) {
        TVKLog(LogLevel::Warning,
               "[TVKDorskComponentsLoadingOperation] - Listing has %lld components; only the first %lld are used",
               static_cast<long long>(listing.components.size()), static_cast<long long>(MaximumComponentsPerListing));
        listing.components = listing.components.first(MaximumComponentsPerListing);
    }

    QStringList schemes = fallbackURLSchemes_;
    // The sizes that the cache does not know are measured together: their HEAD requests run
    // side by side instead of one after the other.
    TVKSoftwareComponentsInfoCache &cache = TVKSoftwareComponentsInfoCache::sharedInstance();
    QList<TVKSoftwareComponent> toMeasure;
    for (const TVKSoftwareComponent &component : std::as_const(listing.components)) {
        const auto cached = cache.componentInfoForIdentifier(component.packageIdentifier(), component.version());
        // A cached size below 1 counts as unknown and is measured again. Components without a
        // download URL are left out, as there is nothing to ask.
        const bool known = cached && cached->size && *cached->size >= 1;
        if (!known && !component.downloadURL().isEmpty())
            toMeasure.append(component);
    }
    const QList<SizeResult> measured = packageSizesForComponents(toMeasure, schemes);
    if (isCancelled())
        return;
    // Results match toMeasure by position. Storing the sizes before the next loop matters, because
    // completeComponent() takes them from the cache and not from this list.
    for (qsizetype i = 0; i < toMeasure.size(); ++i) {
        const SizeResult &result = measured.at(i);
        if (result.size > 0)
            cache.setSize(quint64(result.size),
                          result.downloadURL.isEmpty() ? std::nullopt : std::optional<QUrl>(result.downloadURL),
                          toMeasure.at(i).packageIdentifier(), toMeasure.at(i).version());
    }

    QList<TVKSoftwareComponent> completedList;
    for (const TVKSoftwareComponent &component : std::as_const(listing.components)) {
        // False means cancelled, not skipped: an ignored component returns true and the loop goes
        // on.
        if (isCancelled() || !completeComponent(component, completedList))
            return;
    }
    {
        std::lock_guard lock(mutex_);
        supportedFallbackURLSchemes_ = schemes;
    }
    TVKLog(LogLevel::Debug, "[TVKDorskComponentsLoadingOperation] - Supported fallback URL schemes %@",
           schemes.join(QStringLiteral(", ")));

    // Tests what is left after filtering, so a listing of three components that were all ignored
    // also ends here. The loader answers this code by trying its next locale.
    if (completedList.isEmpty()) {
        TVKLog(LogLevel::Error, "[TVKDorskComponentsLoadingOperation] - response is empty");
        setOutcome(std::nullopt, listingError(EmptyListingError));
        return;
    }
    const QList<TVKSoftwareComponent> result = mergeDuplicates(completedList);
    TVKLog(LogLevel::Debug, "[TVKDorskComponentsLoadingOperation] - %lu components found",
           static_cast<unsigned long>(result.size()));
    setOutcome(result, std::nullopt);
}

// Merges in two passes. The first joins entries with the same package identifier and compares
// their versions; the second works on that result and joins packages with different identifiers
// that point to the same download. If a pass returns no list, its input is used instead.
QList<TVKSoftwareComponent> TVKDorskComponentsLoadingOperation::mergeDuplicates(
    const QList<TVKSoftwareComponent> &completedList) {
    const auto byVersion = TVKObjectsMerge::mergeOrderedObjects<TVKSoftwareComponent>(
        completedList, [](const TVKSoftwareComponent &c) { return QVariant(c.packageIdentifier()); },
        [](const TVKSoftwareComponent &kept, const TVKSoftwareComponent &later) {
            return TVKVersionComparison::compareVersion(kept.version(), later.version());
        });
    const auto byDownload = TVKObjectsMerge::mergeOrderedObjects<TVKSoftwareComponent>(
        byVersion.value_or(completedList),
        [](const TVKSoftwareComponent &c) {
            // Only the two package types are keyed by download URL. Other types keep the
            // identifier, on which the first pass has already merged, and a component lacking its
            // key value gets an invalid QVariant.
            const bool package = c.componentType() == TVKComponentType::InstallerPackage ||
                                 c.componentType() == TVKComponentType::SingleBundlePackage;
            if (!package)
                return c.packageIdentifier().isNull() ? QVariant() : QVariant(c.packageIdentifier());
            return c.downloadURL().isEmpty() ? QVariant() : QVariant(c.downloadURL().toString());
        },
        [](const TVKSoftwareComponent &kept, const TVKSoftwareComponent &later) {
            const bool keptBundle = kept.componentType() == TVKComponentType::SingleBundlePackage;
            const bool laterBundle = later.componentType() == TVKComponentType::SingleBundlePackage;
            // Ranks a single-bundle package above an installer package with the same URL: kept
            // installer and later bundle give -1, the reverse gives 1, and two of the same type
            // give 0.
            if (laterBundle && !keptBundle)
                return -1;
            if (keptBundle && !laterBundle)
                return 1;
            return 0;
        });
    return byDownload.value_or(completedList);
}

// Takes the component by value, so size, icon and state are set on a copy and the listing stays as
// parsed. Returns false only when the operation was cancelled.
bool TVKDorskComponentsLoadingOperation::completeComponent(TVKSoftwareComponent component,
                                                           QList<TVKSoftwareComponent> &list) {
    // Extra-tier components are kept even without a URL; others could not be downloaded and are
    // dropped.
    if (component.downloadURL().isEmpty() && !component.isExtraTier()) {
        TVKLog(LogLevel::Error, "[TVKDorskComponentsLoadingOperation] - Ignore component %@ %@. No download URL.",
               component.packageIdentifier(), component.version());
        return true;
    }

    // Sizes measured for this listing are in the cache by now; a size of 0 is never stored.
    const auto cached = TVKSoftwareComponentsInfoCache::sharedInstance().componentInfoForIdentifier(
        component.packageIdentifier(), component.version());
    if (cached && cached->size && *cached->size >= 1)
        component.setSize(*cached->size);

    const auto known = TVKKnownPackages::shared().knownPackageInfoForPackageID(component.packageIdentifier());
    // A package that is not known, or known without an icon name, gets the generic icon.
    const QString iconName = known ? known->value(TVKKnownPackages::IconKey).toString() : QString();
    component.setIcon(TVKImageNamed(iconName.isEmpty() ? QStringLiteral("generic_software") : iconName));

    const QString installed = installedVersionForComponent(component);
    // Checked again after the package lookup, so that a cancelled operation adds no component with
    // a state based on an unfinished lookup.
    if (isCancelled())
        return false;
    component.updateStateForInstalledVersion(installed);
    list.append(component);
    return true;
}

// Single-component form of packageSizesForComponents(). A negative result means the size is
// unknown, and downloadURL is then left untouched.
qint64 TVKDorskComponentsLoadingOperation::packageSizeForComponent(const TVKSoftwareComponent &component,
                                                                   const QStringList &schemes, QUrl *downloadURL) {
    const QList<SizeResult> results = packageSizesForComponents({component}, schemes);
    if (results.isEmpty())
        return -1;
    if (results.first().size >= 0 && downloadURL)
        *downloadURL = results.first().downloadURL;
    return results.first().size;
}

// Returns one result per component, in the same order. For components with the URLs u1, none and
// u1, distinct holds u1 alone and measurementOf becomes 0, -1, 0: one HEAD request serves the
// first and third, and the second keeps a default result.
QList<TVKDorskComponentsLoadingOperation::SizeResult>
TVKDorskComponentsLoadingOperation::packageSizesForComponents(const QList<TVKSoftwareComponent> &components,
                                                              const QStringList &schemes) {
    // Owns its connection and so cannot be copied, which is why these entries live in a
    // std::vector rather than a QList.
    struct Pending {
        QList<QUrl> urls;
        qsizetype next = 0;
        std::unique_ptr<VKURLConnection> connection;
        bool opened = false;
    };
    const QString schemeList = schemes.join(QStringLiteral(", "));
    // Components that share a download URL share its measurement: each distinct URL is asked once.
    QList<QUrl> distinct;
    QHash<QUrl, qsizetype> indexOfURL;
    QList<qsizetype> measurementOf(components.size(), -1);
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QUrl &url = components.at(i).downloadURL();
        if (url.isEmpty())
            continue;
        auto found = indexOfURL.constFind(url);
        if (found == indexOfURL.constEnd()) {
            // The size before the append is the index the URL is about to get, so the insert has
            // to come first.
            found = indexOfURL.insert(url, distinct.size());
            distinct.append(url);
        }
        measurementOf[i] = *found;
    }
    QList<SizeResult> results(distinct.size());
    std::vector<Pending> pending(size_t(distinct.size()));
    for (qsizetype i = 0; i < distinct.size(); ++i)
        pending[size_t(i)].urls = TVKFallbackURLs::URLsByUsingFallbackSchemes(distinct.at(i), schemes);

    // In rounds: each round asks every component still without a size at its next URL, at most
    // MaximumConcurrentSizeRequests at a time. One limit bounds the measurement as a whole, not
    // each batch: a silent package host must not hold the listing once per scheme and batch, and
    // the sizes never take more than their own limit or outlast the listing's deadline. What is
    // not measured by then stays unknown (the download tells it).
    const auto deadline =
        std::min(workDeadline_, std::chrono::steady_clock::now() +
                                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        sizeMeasurementTimeLimit_));
    const auto remaining = [&] {
        return std::chrono::duration_cast<Seconds>(deadline - std::chrono::steady_clock::now());
    };
    // A negative size marks an entry as still open. Each request moves its entry on to the next
    // URL, so the rounds end when all are measured, the URLs run out, the time is up or the
    // operation is cancelled.
    for (;;) {
        std::vector<size_t> round;
        for (size_t i = 0; i < pending.size(); ++i)
            if (results[qsizetype(i)].size < 0 && pending[i].next < pending[i].urls.size())
                round.push_back(i);
        if (round.empty() || isCancelled() || remaining() <= Seconds(0))
            break;
        // Walks the round in batches: with a limit of 4 and 10 open entries these are 0 to 3, 4 to
        // 7, and 8 to 9. Time and cancellation are checked before each batch, so later ones may
        // not be asked at all.
        for (size_t first = 0; first < round.size() && !isCancelled() && remaining() > Seconds(0);
             first += MaximumConcurrentSizeRequests) {
            const size_t last = std::min(round.size(), first + MaximumConcurrentSizeRequests);
            // The whole batch is opened before any waiting starts; waiting inside this loop would
            // make the requests run one by one.
            for (size_t k = first; k < last; ++k) {
                Pending &p = pending[round[k]];
                const QUrl &url = p.urls.at(p.next);
                TVKLog(LogLevel::Debug,
                       "[TVKDorskComponentsLoadingOperation] - Determine package size for %@ {aSchemes=%@}",
                       url.toString(), schemeList);
                p.connection = makePackageHEADConnection(url);
                p.opened = p.connection && p.connection->openWithError().ok();
            }
            runUntil(
                [&] {
                    for (size_t k = first; k < last; ++k) {
                        const Pending &p = pending[round[k]];
                        // A connection that did not open counts as done, otherwise one bad URL
                        // would hold the batch until the deadline.
                        if (p.opened && !p.connection->isLoadingCompleted())
                            return false;
                    }
                    return true;
                },
                std::max(remaining(), Seconds(0.001)));
            for (size_t k = first; k < last; ++k) {
                Pending &p = pending[round[k]];
                // Advances whether or not the request succeeded. Without this a failing URL would
                // be asked again in each round.
                const QUrl url = p.urls.at(p.next++);
                if (!p.connection)
                    continue;
                // Completion is read before the connection is closed and released. The consumer is
                // held by its own shared pointer, so the answer outlives the connection.
                const bool completed = p.opened && p.connection->isLoadingCompleted();
                p.connection->close();
                const std::shared_ptr<VKURLConnectionConsumer> consumer = p.connection->consumer();
                p.connection.reset();
                // Goes on instead of leaving the loop, so that the remaining connections of the
                // batch are closed too.
                if (isCancelled())
                    continue;
                const std::optional<qint64> size = sizeFromHEADAnswer(url, completed, *consumer);
                // A measured size of 0 also settles the entry and stops further requests for it,
                // although the caller does not cache it.
                if (size) {
                    results[qsizetype(round[k])].size = *size;
                    results[qsizetype(round[k])].downloadURL = p.urls.first();
                }
            }
        }
    }
    QList<SizeResult> perComponent(components.size());
    // Spreads the result of each distinct URL back over the components that share it.
    for (qsizetype i = 0; i < components.size(); ++i)
        if (measurementOf.at(i) >= 0)
            perComponent[i] = results.at(measurementOf.at(i));
    return perComponent;
}

std::optional<qint64> TVKDorskComponentsLoadingOperation::sizeFromContentLength(const QString &value) {
    // Read by the rules every reader of HTTP headers shares: a list of identical values is one
    // value (a field repeated by an intermediary).
    const std::optional<quint64> size = HttpFieldRules::contentLength(value.toLatin1());
    // The limit is compared as an unsigned number before the cast, so a huge value is refused
    // instead of turning into a negative size.
    if (!size || *size > quint64(MaximumPackageSize))
        return std::nullopt;
    return qint64(*size);
}

QString TVKDorskComponentsLoadingOperation::loggableBody(const QByteArray &body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to QString performs the conversion, so hasError() has to come after it. In
    // stateless mode a character cut off at the end counts as an error, and a body that is not
    // valid UTF-8 is logged as empty text.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return QString();
    if (body.size() <= MaximumLoggedBodyBytes)
        return text;
    // Cut at a character boundary at most MaximumLoggedBodyBytes into the body.
    qsizetype end = MaximumLoggedBodyBytes;
    // Steps back while the first byte left out is a continuation byte. With a limit of 4 and the
    // bytes 61 62 63 E2 82 AC, index 4 holds 82, so end moves to 3, where the lead byte E2 stops
    // it, and "abc" is logged. The body is longer than the limit here, so the first index is in
    // range.
    while (end > 0 && (quint8(body.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(body.left(end));
}

// Gives a size only if the request completed without an error, the status is below 400 and
// Content-Length is usable. Each failure is logged and returns nothing, which leaves the entry
// open for its next URL.
std::optional<qint64> TVKDorskComponentsLoadingOperation::sizeFromHEADAnswer(const QUrl &url, bool completed,
                                                                             const VKURLConnectionConsumer &consumer) {
    if (!completed) {
        TVKLog(LogLevel::Error, "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@ {%@}",
               url.toString(), QStringLiteral("no answer within the time-out"));
        return std::nullopt;
    }
    if (consumer.loadingError()) {
        TVKLog(LogLevel::Error, "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@ {%@}",
               url.toString(), consumer.loadingError()->toString());
        return std::nullopt;
    }
    // A missing status reads as 0 and passes this test; the header check below then decides.
    const int status = consumer.responseStatusCode().value_or(0);
    if (status >= 400) {
        TVKLog(LogLevel::Error,
               "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@ {Status code: %@}",
               url.toString(), QString::number(status));
        return std::nullopt;
    }
    const std::optional<QString> length =
        consumer.responseHeader() ? consumer.responseHeader()->value(QStringLiteral("Content-Length")) : std::nullopt;
    if (!length) {
        TVKLog(LogLevel::Error,
               "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@. No HTTP header field "
               "Content-Length",
               url.toString());
        return std::nullopt;
    }
    const std::optional<qint64> parsed = sizeFromContentLength(*length);
    if (!parsed) {
        TVKLog(LogLevel::Error,
               "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@. Unusable "
               "Content-Length",
               url.toString());
        return std::nullopt;
    }
    const qint64 size = *parsed;
    TVKLog(LogLevel::Debug, "[TVKDorskComponentsLoadingOperation] - Did determine package size %lld for %@",
           static_cast<long long>(size), url.toString());
    return size;
}

QString TVKDorskComponentsLoadingOperation::installedVersionForComponent(const TVKSoftwareComponent &component) {
    if (component.packageIdentifier().isEmpty())
        return QString();
    // Single-bundle packages are Debian packages as well on this system: the package database
    // knows the version of the package that installed the program.
    if (component.componentType() != TVKComponentType::InstallerPackage &&
        component.componentType() != TVKComponentType::SingleBundlePackage)
        return QString();
    TVKPackageVersionChecker checker(component.packageIdentifier(), packageDatabaseFolder_);
    QString version;
    // A separate flag is needed because an empty version can be a real answer and must not look
    // like one that is still awaited.
    bool done = false;
    checker.checkInstalledVersion([&](const QString &found) {
        version = found;
        done = true;
    });
    runUntil([&] { return done; });
    // The callback writes to locals of this call by reference, so the check is cancelled before
    // they go out of scope.
    checker.cancel();
    return version;
}

void TVKDorskComponentsLoadingOperation::setOutcome(std::optional<QList<TVKSoftwareComponent>> components,
                                                    std::optional<Error> error) {
    // Both fields change under one lock, so a result never stands beside the error of another
    // outcome. Callers fill one of them and leave the other empty.
    std::lock_guard lock(mutex_);
    components_ = std::move(components);
    error_ = std::move(error);
}

std::optional<QList<TVKSoftwareComponent>> TVKDorskComponentsLoadingOperation::components() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can keep using it while the operation goes
    // on.
    return components_;
}

QStringList TVKDorskComponentsLoadingOperation::supportedFallbackURLSchemes() const {
    std::lock_guard lock(mutex_);
    return supportedFallbackURLSchemes_;
}

std::optional<Error> TVKDorskComponentsLoadingOperation::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

} // namespace pravon
