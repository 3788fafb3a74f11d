#include "software/listing/TVKDorskComponentsLoadingOperation.h"

#include "base/core/TVKFallbackURLs.h"
#include "base/core/TVKImageNamed.h"
#include "base/core/TVKObjectsMerge.h"
#include "base/logging/TVKLog.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "software/components/TVKVersionComparison.h"
#include "software/listing/TVKKnownPackages.h"
#include "software/listing/TVKSoftwareComponentsInfoCache.h"
#include "software/tools/TVKPackageVersionChecker.h"

#include <QDateTime>

namespace pravon {

namespace {

Error listingError(int code) {
    return Error(TVKSoftwareComponent::ErrorDomain, code);
}

} // namespace

TVKDorskComponentsLoadingOperation::TVKDorskComponentsLoadingOperation(QUrl serviceURL, QStringList fallbackURLSchemes,
                                                                       double loadingTimeout)
    : serviceURL_(std::move(serviceURL)), fallbackURLSchemes_(std::move(fallbackURLSchemes)),
      loadingTimeout_(loadingTimeout > MinimumLoadingTimeout ? loadingTimeout : DefaultLoadingTimeout) {}

IVKHTTPStreamProviderRef TVKDorskComponentsLoadingOperation::provider() const {
    return streamProvider_ ? streamProvider_ : std::make_shared<VKNetworkHTTPStreamProvider>();
}

std::unique_ptr<VKURLConnection> TVKDorskComponentsLoadingOperation::makeServiceConnection() const {
    if (!serviceURL_.isValid() || serviceURL_.isEmpty())
        return nullptr;
    auto consumer = std::make_shared<VKURLDataAccumulationConsumer>();
    consumer->setMaximumDataLength(TVKSoftwareComponent::MaxListingBytes);
    return VKURLConnection::connectionWithGETRequest(serviceURL_, provider(), consumer);
}

std::unique_ptr<VKURLConnection> TVKDorskComponentsLoadingOperation::makePackageHEADConnection(const QUrl &url) const {
    if (!url.isValid() || url.isEmpty())
        return nullptr;
    return VKURLConnection::connectionWithHEADRequest(url, provider(), std::make_shared<VKURLConnectionConsumer>());
}

void TVKDorskComponentsLoadingOperation::performOperationTask() {
    std::unique_ptr<VKURLConnection> connection = makeServiceConnection();
    bool completed = false;
    if (connection && connection->openWithError().ok()) {
        runUntil([&] { return connection->isLoadingCompleted(); }, Seconds(loadingTimeout_));
        completed = connection->isLoadingCompleted();
        connection->close();
    }
    if (isCancelled())
        return;

    const QString timeZone = QDateTime::currentDateTime().timeZoneAbbreviation();
    const std::shared_ptr<VKURLConnectionConsumer> consumer = connection ? connection->consumer() : nullptr;
    const int status = consumer && consumer->responseStatusCode() ? *consumer->responseStatusCode() : 0;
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
    const auto *accumulation = static_cast<const VKURLDataAccumulationConsumer *>(consumer.get());
    const QByteArray body = accumulation->responseData().value_or(QByteArray());
    TVKSoftwareComponent::Listing listing = TVKSoftwareComponent::softwareComponentsWithDorskJSONPayload(body);
    if (listing.error) {
        TVKLog(LogLevel::Error,
               "[TVKDorskComponentsLoadingOperation] - Cannot parse response with status:%ld, error %@, request: %@, "
               "time zone: %@,data %@",
               long(status), listing.error->toString(), serviceURL_.toString(), timeZone, QString::fromUtf8(body));
        setOutcome(std::nullopt, listing.error);
        return;
    }

    QStringList schemes = fallbackURLSchemes_;
    QList<TVKSoftwareComponent> completedList;
    for (const TVKSoftwareComponent &component : std::as_const(listing.components)) {
        if (isCancelled() || !completeComponent(component, schemes, completedList))
            return;
    }
    {
        std::lock_guard lock(mutex_);
        supportedFallbackURLSchemes_ = schemes;
    }
    TVKLog(LogLevel::Debug, "[TVKDorskComponentsLoadingOperation] - Supported fallback URL schemes %@",
           schemes.join(QStringLiteral(", ")));

    if (completedList.isEmpty()) {
        TVKLog(LogLevel::Error, "[TVKDorskComponentsLoadingOperation] - response is empty");
        setOutcome(std::nullopt, listingError(EmptyListingError));
        return;
    }
    const auto byVersion = TVKObjectsMerge::mergeOrderedObjects<TVKSoftwareComponent>(
        completedList, [](const TVKSoftwareComponent &c) { return QVariant(c.packageIdentifier()); },
        [](const TVKSoftwareComponent &kept, const TVKSoftwareComponent &later) {
            return TVKVersionComparison::compareVersion(kept.version(), later.version());
        });
    const auto byDownload = TVKObjectsMerge::mergeOrderedObjects<TVKSoftwareComponent>(
        byVersion.value_or(completedList),
        [](const TVKSoftwareComponent &c) {
            const bool package = c.componentType() == TVKComponentType::InstallerPackage ||
                                 c.componentType() == TVKComponentType::SingleBundlePackage;
            if (!package)
                return c.packageIdentifier().isNull() ? QVariant() : QVariant(c.packageIdentifier());
            return c.downloadURL().isEmpty() ? QVariant() : QVariant(c.downloadURL().toString());
        },
        [](const TVKSoftwareComponent &kept, const TVKSoftwareComponent &later) {
            const bool keptBundle = kept.componentType() == TVKComponentType::SingleBundlePackage;
            const bool laterBundle = later.componentType() == TVKComponentType::SingleBundlePackage;
            if (laterBundle && !keptBundle)
                return -1;
            if (keptBundle && !laterBundle)
                return 1;
            return 0;
        });
    const QList<TVKSoftwareComponent> result = byDownload.value_or(completedList);
    TVKLog(LogLevel::Debug, "[TVKDorskComponentsLoadingOperation] - %lu components found",
           static_cast<unsigned long>(result.size()));
    setOutcome(result, std::nullopt);
}

bool TVKDorskComponentsLoadingOperation::completeComponent(TVKSoftwareComponent component, const QStringList &schemes,
                                                           QList<TVKSoftwareComponent> &list) {
    if (component.downloadURL().isEmpty() && !component.isExtraTier()) {
        TVKLog(LogLevel::Error, "[TVKDorskComponentsLoadingOperation] - Ignore component %@ %@. No download URL.",
               component.packageIdentifier(), component.version());
        return true;
    }

    TVKSoftwareComponentsInfoCache &cache = TVKSoftwareComponentsInfoCache::sharedInstance();
    const auto cached = cache.componentInfoForIdentifier(component.packageIdentifier(), component.version());
    if (cached && cached->size && *cached->size >= 1) {
        component.setSize(*cached->size);
    } else {
        QUrl sizeURL;
        const qint64 size = packageSizeForComponent(component, schemes, &sizeURL);
        if (isCancelled())
            return false;
        if (size > 0) {
            cache.setSize(quint64(size), sizeURL.isEmpty() ? std::nullopt : std::optional<QUrl>(sizeURL),
                          component.packageIdentifier(), component.version());
            component.setSize(quint64(size));
        }
    }

    const auto known = TVKKnownPackages::shared().knownPackageInfoForPackageID(component.packageIdentifier());
    const QString iconName = known ? known->value(TVKKnownPackages::IconKey).toString() : QString();
    component.setIcon(TVKImageNamed(iconName.isEmpty() ? QStringLiteral("generic_software") : iconName));

    const QString installed = installedVersionForComponent(component);
    if (isCancelled())
        return false;
    component.updateStateForInstalledVersion(installed);
    list.append(component);
    return true;
}

qint64 TVKDorskComponentsLoadingOperation::packageSizeForComponent(const TVKSoftwareComponent &component,
                                                                   const QStringList &schemes, QUrl *downloadURL) {
    if (component.downloadURL().isEmpty())
        return -1;
    const QList<QUrl> urls = TVKFallbackURLs::URLsByUsingFallbackSchemes(component.downloadURL(), schemes);
    const QString schemeList = schemes.join(QStringLiteral(", "));
    qint64 size = -1;
    for (const QUrl &url : urls) {
        TVKLog(LogLevel::Debug, "[TVKDorskComponentsLoadingOperation] - Determine package size for %@ {aSchemes=%@}",
               url.toString(), schemeList);
        if (isCancelled())
            break;
        std::unique_ptr<VKURLConnection> connection = makePackageHEADConnection(url);
        if (!connection)
            continue;
        bool completed = false;
        if (connection->openWithError().ok()) {
            runUntil([&] { return connection->isLoadingCompleted(); }, Seconds(loadingTimeout_));
            completed = connection->isLoadingCompleted();
        }
        connection->close();
        if (isCancelled())
            break;
        const std::shared_ptr<VKURLConnectionConsumer> &consumer = connection->consumer();
        if (!completed) {
            TVKLog(LogLevel::Error, "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@ {%@}",
                   url.toString(), QStringLiteral("no answer within the time-out"));
            continue;
        }
        if (consumer->loadingError()) {
            TVKLog(LogLevel::Error, "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@ {%@}",
                   url.toString(), consumer->loadingError()->toString());
            continue;
        }
        const int status = consumer->responseStatusCode().value_or(0);
        if (status >= 400) {
            TVKLog(LogLevel::Error,
                   "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@ {Status code: %@}",
                   url.toString(), QString::number(status));
            continue;
        }
        const std::optional<QString> length =
            consumer->responseHeader() ? consumer->responseHeader()->value(QStringLiteral("Content-Length"))
                                       : std::nullopt;
        if (length) {
            bool ok = false;
            const qint64 value = length->trimmed().toLongLong(&ok);
            size = ok ? value : 0;
            TVKLog(LogLevel::Debug, "[TVKDorskComponentsLoadingOperation] - Did determine package size %lld for %@",
                   static_cast<long long>(size), url.toString());
            break;
        }
        TVKLog(LogLevel::Error,
               "[TVKDorskComponentsLoadingOperation] - Failed to determine package size for %@. No HTTP header field "
               "Content-Length",
               url.toString());
    }
    if (size >= 0 && downloadURL && !urls.isEmpty())
        *downloadURL = urls.first();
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
    bool done = false;
    checker.checkInstalledVersion([&](const QString &found) {
        version = found;
        done = true;
    });
    runUntil([&] { return done; });
    checker.cancel();
    return version;
}

void TVKDorskComponentsLoadingOperation::setOutcome(std::optional<QList<TVKSoftwareComponent>> components,
                                                    std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    components_ = std::move(components);
    error_ = std::move(error);
}

std::optional<QList<TVKSoftwareComponent>> TVKDorskComponentsLoadingOperation::components() const {
    std::lock_guard lock(mutex_);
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
