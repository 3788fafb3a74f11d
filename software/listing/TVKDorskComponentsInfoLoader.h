// The software-listing loader: asks the maker's listing service which components exist for one
// device model, this system's version and a language and country, and delivers them to its
// delegate. With the locale fallback it asks again for the pairs of TVKSoftwareLocales until an
// answer is usable: answers 7 (nothing usable) and 8 ("NOT SUPPORTED") move on to the next pair,
// any other error ends the load at once, and the last attempt decides how a fallback run ends.
// The loading time-out bounds the load as a whole, every pair's request included: each request
// gets what is left of it, and a pair that would start after it has passed is not asked (the load
// ends with the time-out, code 12).
//
// The request URL: <base>?lc=<language>&cc=<country>&client=qz-velora&ModelName=<model>&OS=<word>%20<version>
// with the base URL from the environment variable ServiceURLEnvironmentVariable, else the setting
// ServiceURLKey, else DefaultServiceURL. Language, country and model are
// percent-encoded (the model's blanks become "+"), so that no value can add or change a
// parameter. The OS word is this system's distribution identifier (QSysInfo::productType(), for
// example "debian"), the version the configuration's.
//
// Thread: the main thread (start, cancel, results, delegate calls). Each request is one
// TVKDorskComponentsLoadingOperation on the loader's own serial operation queue; its result comes
// back through the main queue and is dropped when the loader is gone, not loading, or the result
// is not of the request submitted last. Releasing the loader cancels its load.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "platform/dispatch/OperationQueue.h"
#include "software/listing/TVKSoftwareComponentsInfoLoader.h"
#include "software/listing/TVKSoftwareLocales.h"

#include <QList>
#include <chrono>
#include <functional>

namespace pravon {

class TVKDorskComponentsLoadingOperation;

class TVKDorskComponentsInfoLoader : public TVKSoftwareComponentsInfoLoader {
    // Only make() can build one: a loader reports its results through a weak pointer to itself,
    // so it must be owned by a shared pointer from the start.
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    // The setting that names the listing service's base URL, and its default.
    static inline const QString ServiceURLKey = QStringLiteral("SoftwareListingServiceURL");
    // Goes before the setting (the run command points Pravon at the simulated service with it).
    static inline const QString ServiceURLEnvironmentVariable = QStringLiteral("PRAVON_SOFTWARE_LISTING_URL");
    static inline const QString DefaultServiceURL = QStringLiteral("https://software.qz.com/vornel/solutions/software/v3");

    static std::shared_ptr<TVKDorskComponentsInfoLoader> make(QString modelName, QStringList fallbackURLSchemes);
    TVKDorskComponentsInfoLoader(ConstructionKey, QString modelName, QStringList fallbackURLSchemes);
    ~TVKDorskComponentsInfoLoader() override;

    void startLoadingWithConfiguration(const TVKSoftwareLoadingConfiguration &configuration,
                                       bool useAlternativeLocalesIfFailed) override;
    void cancelLoading() override;
    std::optional<QSet<QString>> supportedLanguages() const override;
    std::optional<QSet<QString>> supportedCountriesForLanguage(const QString &language) const override;
    std::optional<TVKSoftwareLoadingConfiguration> currentConfiguration() const override { return currentConfiguration_; }
    bool isLoading() const override { return loading_; }
    QUrl currentServiceURL() const override { return currentServiceURL_; }

    double loadingTimeout() const { return loadingTimeout_; }
    void setLoadingTimeout(double timeout) { loadingTimeout_ = timeout; }
    QStringList supportedFallbackURLSchemes() const { return supportedFallbackURLSchemes_; }
    QString normalizedModelName() const;
    // The (country, language) pairs still to try.
    QList<TVKSoftwareLocales::LocalePair> localesFallBackList() const { return localesFallBackList_; }

    // The request URL for a configuration (empty when the text is no valid URL), against the
    // base URL of the setting.
    QUrl serviceURLForConfiguration(const TVKSoftwareLoadingConfiguration &configuration) const;
    static QUrl serviceURL(const QString &baseURL, const TVKSoftwareLoadingConfiguration &configuration,
                           const QString &normalizedModelName);
    // The base URL from the environment variable, else the setting, else the default.
    static QString serviceBaseURL();
    // The word of the OS parameter (already percent-encoded).
    static QString operatingSystemWord();

    // Test seams: the locales (the shared resource when not set), and what every operation of
    // this loader is given before it runs (stream provider, package database).
    void setLocales(const TVKSoftwareLocales &locales) { locales_ = locales; }
    void setOperationPreparation(std::function<void(TVKDorskComponentsLoadingOperation &)> preparation) {
        operationPreparation_ = std::move(preparation);
    }

private:
    using Completion = std::function<void(const std::shared_ptr<TVKDorskComponentsLoadingOperation> &)>;

    const TVKSoftwareLocales &locales() const;
    std::shared_ptr<OperationQueue> queue();
    void submitRequestWithConfiguration(const TVKSoftwareLoadingConfiguration &configuration);
    void processResult(const std::shared_ptr<TVKDorskComponentsLoadingOperation> &operation);
    void submitNextLocaleRequest(const std::optional<QList<TVKSoftwareComponent>> &components,
                                 const std::optional<Error> &error);
    void finishLoading();

    bool loading_ = false;
    mutable std::optional<QString> normalizedModelName_;
    std::shared_ptr<OperationQueue> queue_;
    QList<TVKSoftwareLocales::LocalePair> localesFallBackList_;
    QUrl currentServiceURL_;
    std::optional<TVKSoftwareLoadingConfiguration> currentConfiguration_;
    double loadingTimeout_ = -1.0;
    QStringList supportedFallbackURLSchemes_;
    std::shared_ptr<TVKDorskComponentsLoadingOperation> currentOperation_;
    std::optional<TVKSoftwareLocales> locales_;
    std::function<void(TVKDorskComponentsLoadingOperation &)> operationPreparation_;
    // The end of the load under way.
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace pravon
