/*
 * Turns one start call into a chain of listing requests and hands the outcome to the delegate. A
 * start fixes the deadline and, for a fallback run, the pairs to try; submitting builds the URL
 * and queues an operation, whose completion hops to the main queue and lands in processResult().
 * From there the load takes the next pair or ends. The load flag, current operation, pair list and
 * deadline carry the state between these steps without a lock, so they belong to the main thread.
 * Loading is marked as over before the delegate is called, so its callback can start a new load.
 */
#include "software/listing/TVKDorskComponentsInfoLoader.h"

#include "base/logging/TVKLog.h"
#include "discovery/ipp/TVKModelNameNormalizer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"

#include <QSysInfo>

namespace pravon {

namespace {

// Encodes the UTF-8 bytes of the value, so "a&b" becomes "a%26b". The result is plain ASCII, which
// makes the Latin-1 conversion lossless.
QString encoded(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString loaderDescription(const void *loader) {
    return QStringLiteral("<TVKDorskComponentsInfoLoader: 0x%1>").arg(quintptr(loader), 0, 16);
}

} // namespace

std::shared_ptr<TVKDorskComponentsInfoLoader> TVKDorskComponentsInfoLoader::make(QString modelName,
                                                                                 QStringList fallbackURLSchemes) {
    // make_shared calls the constructor from outside the class, so that constructor has to be
    // public; the private key type keeps other callers out.
    return std::make_shared<TVKDorskComponentsInfoLoader>(ConstructionKey(), std::move(modelName),
                                                          std::move(fallbackURLSchemes));
}

TVKDorskComponentsInfoLoader::TVKDorskComponentsInfoLoader(ConstructionKey, QString modelName,
                                                           QStringList fallbackURLSchemes)
    : TVKSoftwareComponentsInfoLoader(std::move(modelName), std::move(fallbackURLSchemes)) {}

TVKDorskComponentsInfoLoader::~TVKDorskComponentsInfoLoader() {
    // Inside a destructor this call resolves to this class's own version. Weak pointers to the
    // loader have expired by now, so a result still waiting in the main queue finds no loader.
    cancelLoading();
}

const TVKSoftwareLocales &TVKDorskComponentsInfoLoader::locales() const {
    return locales_ ? *locales_ : TVKSoftwareLocales::shared();
}

std::shared_ptr<OperationQueue> TVKDorskComponentsInfoLoader::queue() {
    // Created on first use. cancelLoading() tests queue_ directly instead of calling this, so
    // cancelling does not build a queue.
    if (!queue_) {
        queue_ = OperationQueue::make(QStringLiteral("TVKDorskComponentsInfoLoader"));
        queue_->setMaxConcurrentOperationCount(1);
    }
    return queue_;
}

QString TVKDorskComponentsInfoLoader::normalizedModelName() const {
    // Worked out once per loader. A name that cannot be normalized is kept as an empty string, so
    // the optional is filled either way and the lookup is not repeated.
    if (!normalizedModelName_)
        normalizedModelName_ = TVKModelNameNormalizer::normalizedModelNameForName(modelName()).value_or(QString());
    return *normalizedModelName_;
}

std::optional<QSet<QString>> TVKDorskComponentsInfoLoader::supportedLanguages() const {
    return locales().supportedLanguages();
}

std::optional<QSet<QString>> TVKDorskComponentsInfoLoader::supportedCountriesForLanguage(const QString &language) const {
    return locales().supportedCountriesForLanguage(language);
}

QString TVKDorskComponentsInfoLoader::serviceBaseURL() {
    // The Latin-1 temporary lives until the end of this full expression, long enough for the
    // lookup. A variable that is set but empty counts as not set.
    const QString environment = qEnvironmentVariable(ServiceURLEnvironmentVariable.toLatin1().constData());
    if (!environment.isEmpty())
        return environment;
    const QString stored = UserDefaults::standard().stringForKey(ServiceURLKey);
    return stored.isEmpty() ? DefaultServiceURL : stored;
}

QString TVKDorskComponentsInfoLoader::operatingSystemWord() {
    return encoded(QSysInfo::productType());
}

QUrl TVKDorskComponentsInfoLoader::serviceURL(const QString &baseURL,
                                              const TVKSoftwareLoadingConfiguration &configuration,
                                              const QString &normalizedModelName) {
    QStringList modelWords;
    // Words are encoded before they are joined, so a plus sign inside a word cannot be taken for a
    // blank: "AB+ 20" gives "AB%2B+20".
    for (const QString &word : normalizedModelName.split(QLatin1Char(' ')))
        modelWords.append(encoded(word));
    const QString text = baseURL + QStringLiteral("?lc=") + encoded(configuration.languageISOCode()) +
                         QStringLiteral("&cc=") + encoded(configuration.countryISOCode()) +
                         QStringLiteral("&client=qz-velora&ModelName=") + modelWords.join(QLatin1Char('+')) +
                         QStringLiteral("&OS=") + operatingSystemWord() + QStringLiteral("%20") +
                         encoded(configuration.systemVersion());
    const QUrl url(text, QUrl::StrictMode);
    // Strict parsing also accepts relative references, so scheme and host are checked separately:
    // a base of "listing/v3" yields an empty URL.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QUrl();
    return url;
}

QUrl TVKDorskComponentsInfoLoader::serviceURLForConfiguration(const TVKSoftwareLoadingConfiguration &configuration) const {
    return serviceURL(serviceBaseURL(), configuration, normalizedModelName());
}

void TVKDorskComponentsInfoLoader::startLoadingWithConfiguration(const TVKSoftwareLoadingConfiguration &configuration,
                                                                 bool useAlternativeLocalesIfFailed) {
    // Has to come before the new state is set, because cancelling clears the pair list and the
    // current operation. The delegate is not told about the dropped load.
    if (loading_)
        cancelLoading();
    loading_ = true;
    currentConfiguration_ = configuration;
    // Fixed once here and passed unchanged to each operation: with a time-out of 60 seconds and a
    // first pair that takes 45, the second has 15 left.
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    Seconds(TVKDorskComponentsLoadingOperation::effectiveLoadingTimeout(loadingTimeout_)));
    const QString country = configuration.countryISOCode();
    // The default language only feeds the fallback list; a single request sends the configuration
    // as it was given.
    const QString language =
        configuration.languageISOCode().isNull() ? QStringLiteral("en") : configuration.languageISOCode();
    if (useAlternativeLocalesIfFailed) {
        localesFallBackList_ = locales().fallbackList(country, QStringList{language});
        // There is no earlier answer to pass on yet. If the list holds no usable pair, the
        // delegate is called from inside this start, with neither components nor an error.
        submitNextLocaleRequest(std::nullopt, std::nullopt);
    } else {
        localesFallBackList_.clear();
        submitRequestWithConfiguration(configuration);
    }
}

void TVKDorskComponentsInfoLoader::submitRequestWithConfiguration(const TVKSoftwareLoadingConfiguration &configuration) {
    currentConfiguration_ = configuration;
    const QUrl url = serviceURLForConfiguration(configuration);
    TVKLog(LogLevel::Debug, "%@. Submit operation to retrieve components. {service=%@, schemes=%@}",
           loaderDescription(this), url.toString(QUrl::FullyEncoded), fallbackURLSchemes().join(QStringLiteral(", ")));
    auto operation = std::make_shared<TVKDorskComponentsLoadingOperation>(url, fallbackURLSchemes(), loadingTimeout_);
    operation->setDeadline(deadline_);
    // Runs after the deadline is set and before the operation is queued, so the hook can still
    // change what the operation will use.
    if (operationPreparation_)
        operationPreparation_(*operation);
    currentServiceURL_ = url;
    currentOperation_ = operation;
    // The operation stores this block, so a strong capture of the operation would form a cycle and
    // keep it alive. The weak loader pointer lets the loader go while a request runs.
    const std::weak_ptr<TVKDorskComponentsLoadingOperation> weakOperation = operation;
    const std::weak_ptr<TVKSoftwareComponentsInfoLoader> weakLoader = weak_from_this();
    operation->setCompletionBlock([weakOperation, weakLoader] {
        const auto finished = weakOperation.lock();
        if (!finished || !finished->isFinished())
            return;
        DispatchQueue::main()->async([finished, weakLoader] {
            if (const auto loader = std::static_pointer_cast<TVKDorskComponentsInfoLoader>(weakLoader.lock()))
                loader->processResult(finished);
        });
    });
    queue()->addOperation(operation);
}

void TVKDorskComponentsInfoLoader::processResult(const std::shared_ptr<TVKDorskComponentsLoadingOperation> &operation) {
    // A result of an earlier request (cancelled, or replaced by a new start) never counts.
    if (!operation || !loading_ || operation != currentOperation_)
        return;
    // Cleared first, because submitNextLocaleRequest() may install the next operation.
    currentOperation_.reset();
    const std::optional<Error> error = operation->error();
    if (error && error->domain == TVKSoftwareComponent::ErrorDomain &&
        (error->code == TVKDorskComponentsLoadingOperation::EmptyListingError ||
         error->code == TVKDorskComponentsLoadingOperation::NotSupportedError)) {
        // Only an empty listing passes its error on. If the last pair answers "not supported", the
        // run therefore ends in the did-load call without components; if it answers with an empty
        // listing, it ends with that error. Without the fallback the pair list is empty, so the
        // same rule applies after the single request.
        submitNextLocaleRequest(operation->components(),
                                error->code == TVKDorskComponentsLoadingOperation::EmptyListingError ? error : std::nullopt);
        return;
    }
    if (error) {
        finishLoading();
        if (TVKSoftwareComponentsInfoLoaderDelegate *d = delegate())
            d->componentsInfoLoaderDidReportError(this, *error);
        return;
    }
    // Replaced on success only; after a failed load the schemes of the last successful one remain.
    supportedFallbackURLSchemes_ = operation->supportedFallbackURLSchemes();
    TVKLog(LogLevel::Debug, "%@. Did finish loading components {supported schemes=%@}", loaderDescription(this),
           supportedFallbackURLSchemes_.join(QStringLiteral(", ")));
    finishLoading();
    if (TVKSoftwareComponentsInfoLoaderDelegate *d = delegate())
        d->componentsInfoLoaderDidLoadComponents(this, operation->components());
}

void TVKDorskComponentsInfoLoader::submitNextLocaleRequest(const std::optional<QList<TVKSoftwareComponent>> &components,
                                                           const std::optional<Error> &error) {
    while (!localesFallBackList_.isEmpty()) {
        if (std::chrono::steady_clock::now() >= deadline_) {
            TVKLog(LogLevel::Warning, "%@. No time left to ask for the next language", loaderDescription(this));
            finishLoading();
            if (TVKSoftwareComponentsInfoLoaderDelegate *d = delegate())
                d->componentsInfoLoaderDidReportError(
                    this, Error(TVKSoftwareComponent::ErrorDomain, TVKDorskComponentsLoadingOperation::TimeoutError));
            return;
        }
        // Taking the pair off the list before asking makes the loop end. The pair holds the
        // country first but the configuration takes the language first, hence second before first
        // below.
        const TVKSoftwareLocales::LocalePair pair = localesFallBackList_.takeFirst();
        const QString version = currentConfiguration_ ? currentConfiguration_->systemVersion() : QString();
        const auto configuration =
            TVKSoftwareLoadingConfiguration::configurationForOSXVersion(version, pair.second, pair.first);
        if (!configuration)
            continue;
        submitRequestWithConfiguration(*configuration);
        return;
    }
    loading_ = false;
    TVKSoftwareComponentsInfoLoaderDelegate *d = delegate();
    if (!d)
        return;
    if (error)
        d->componentsInfoLoaderDidReportError(this, *error);
    else
        d->componentsInfoLoaderDidLoadComponents(this, components);
}

void TVKDorskComponentsInfoLoader::finishLoading() {
    loading_ = false;
    localesFallBackList_.clear();
}

void TVKDorskComponentsInfoLoader::cancelLoading() {
    if (!loading_)
        return;
    finishLoading();
    if (currentOperation_) {
        // Dropping the block silences a completion that has not fired yet. One already on its way
        // to the main queue is turned away in processResult(), since it no longer matches
        // currentOperation_.
        currentOperation_->setCompletionBlock({});
        currentOperation_.reset();
    }
    if (queue_)
        queue_->cancelAllOperations();
}

} // namespace pravon
