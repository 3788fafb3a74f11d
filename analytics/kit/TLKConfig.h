// The analytics kit's settings: a bag of named values (setting name → value) that may fall back
// to the configuration of a parent provider, layer by layer. Defaults are values the root
// configuration holds (defaultConfig()). Also the typed general settings, the measurement
// settings, the creation methods, flattening into a standalone copy and the service-specific
// configuration found by the analytics type's name. Every change goes through setValue(), which
// logs it. The default activity is held as the coded TLKActivity object itself.
// Threads: one thread at a time (the owner's); no lock. Owns: its own map; the provider is weak.
#pragma once

#include "analytics/kit/ITLKParentConfigProvider.h"
#include "analytics/kit/TLKMeasurementActivityDescription.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class Bundle;
class TLKActivity;

class TLKConfig {
public:
    static inline const QString GoogleAnalyticsType = QStringLiteral("GoogleAnalytics");
    // The ending of the service-specific configuration method's name.
    static inline const QString ServiceConfigMethodPattern = QStringLiteral("%@Config");

    // Keeps the given map itself (none: no map until the first value is set).
    explicit TLKConfig(std::optional<QVariantMap> mutableProperties = std::nullopt);
    virtual ~TLKConfig();
    TLKConfig(const TLKConfig &) = delete;
    TLKConfig &operator=(const TLKConfig &) = delete;

    // The own value only, never the parent's.
    QVariant nonOverriddenValueForProperty(const QString &name) const;
    // The own value, else the parent layers' (nearest first); invalid when no layer holds it.
    QVariant valueForProperty(const QString &name) const;
    // Stores the value (an invalid QVariant removes the entry), logging the change.
    void setValue(const QVariant &value, const QString &name);
    void removeValueForProperty(const QString &name) { setValue(QVariant(), name); }
    void removeAllProperties();
    bool hasProperties() const { return properties_ && !properties_->isEmpty(); }
    // A copy of the own map (inherited values are not included), or none.
    std::optional<QVariantMap> properties() const { return properties_; }
    // Subscript forms: layered lookup and storing.
    QVariant objectForKeyedSubscript(const QString &name) const { return valueForProperty(name); }
    void setObjectForKeyedSubscript(const QVariant &value, const QString &name) { setValue(value, name); }

    // Same class and equal own maps (none equals only none); the provider is not compared.
    bool isEqual(const TLKConfig &other) const;
    bool operator==(const TLKConfig &other) const { return isEqual(other); }
    std::size_t hash() const;
    // A configuration with a copy of the own map (values shared) and no provider.
    std::shared_ptr<TLKConfig> copy() const;

    // Change hooks around every setValue(); they do nothing here.
    virtual void willChangeValueForProperty(const QString &) {}
    virtual void didChangeValueForProperty(const QString &) {}

    std::shared_ptr<ITLKParentConfigProvider> parentConfigProvider() const { return provider_.lock(); }
    void setParentConfigProvider(const std::shared_ptr<ITLKParentConfigProvider> &provider) {
        provider_ = provider;
    }
    std::optional<QVariantMap> &mutableProperties() { return properties_; }
    void setMutableProperties(std::optional<QVariantMap> properties) { properties_ = std::move(properties); }

    // Creation.
    static std::shared_ptr<TLKConfig> defaultConfig();
    static std::shared_ptr<TLKConfig> configWithAnalyticsType(const QString &analyticsType);
    // "defaultActivity" may be given as a map of hit properties or as a coded TLKActivity.
    static std::shared_ptr<TLKConfig> configWithProperties(const std::optional<QVariantMap> &properties);
    // The "TLKSettings" entry of a JSON object file (the platform's property lists) or of a
    // settings store; none gives a configuration without values.
    static std::shared_ptr<TLKConfig> configWithFileAtPath(const QString &path);
    static std::shared_ptr<TLKConfig>
    configWithDefaults(const std::function<QVariant(const QString &)> &objectForKey);
    // A standalone copy: own values, then each ancestor's values the copy lacks (nearest first),
    // copied (a default activity becomes a hit of its own); no provider.
    static std::shared_ptr<TLKConfig> configByAddingPropertiesFromConfig(const TLKConfig &config);

    // The name of a service-specific method: the type with its first character lowercased in
    // place of "%@" of the pattern; empty for an empty type.
    static QString serviceMethodName(const QString &analyticsType, const QString &pattern);
    // Whether the analytics type's service methods are those of `service` (the name that
    // serviceMethodName() puts in its pattern, e.g. "googleAnalytics"), without building a name.
    static bool namesService(const QString &analyticsType, QStringView service);

    // The Google Analytics configuration: measurement defaults, the description table and a
    // default activity filled from the bundle (the main bundle when none is given).
    static std::shared_ptr<TLKConfig> googleAnalyticsConfig();
    static std::shared_ptr<TLKConfig> googleAnalyticsConfig(const Bundle &bundle);
    // The collection endpoint: HTTPS on the collection host and port (a build setting), path
    // "/collect"; empty when the build names no host.
    static QString collectionEndpoint();

    // General settings. Missing values read as a null text or URL, false, 0 or nullptr.
    QString analyticsType() const { return text(QStringLiteral("analyticsType")); }
    void setAnalyticsType(const QString &value) { setText(QStringLiteral("analyticsType"), value); }
    QString trackingId() const { return text(QStringLiteral("trackingId")); }
    void setTrackingId(const QString &value) { setText(QStringLiteral("trackingId"), value); }
    bool optOut() const { return flag(QStringLiteral("optOut")); }
    void setOptOut(bool value) { setValue(value, QStringLiteral("optOut")); }
    bool dryRun() const { return flag(QStringLiteral("dryRun")); }
    void setDryRun(bool value) { setValue(value, QStringLiteral("dryRun")); }
    double dispatchInterval() const { return number(QStringLiteral("dispatchInterval")); }
    void setDispatchInterval(double seconds) { setValue(seconds, QStringLiteral("dispatchInterval")); }
    std::shared_ptr<TLKActivity> defaultActivity() const;
    void setDefaultActivity(const std::shared_ptr<TLKActivity> &activity);
    double URLConnectionTimeout() const { return number(QStringLiteral("URLConnectionTimeout")); }
    void setURLConnectionTimeout(double seconds) {
        setValue(seconds, QStringLiteral("URLConnectionTimeout"));
    }
    double rateLimit() const { return number(QStringLiteral("rateLimit")); }
    void setRateLimit(double value) { setValue(value, QStringLiteral("rateLimit")); }
    // Read as a signed integer; below 1 reads 0.
    std::uint64_t queueLimit() const;
    void setQueueLimit(std::uint64_t value);
    QUrl pendingRequestsURL() const;
    void setPendingRequestsURL(const QUrl &url);

    // Measurement settings.
    QString URLStringEndPoint() const { return text(QStringLiteral("URLStringEndPoint")); }
    void setURLStringEndPoint(const QString &value) { setText(QStringLiteral("URLStringEndPoint"), value); }
    bool shouldUseCacheBuster() const { return flag(QStringLiteral("shouldUseCacheBuster")); }
    void setShouldUseCacheBuster(bool value) { setValue(value, QStringLiteral("shouldUseCacheBuster")); }
    // Set only through the creation map; read-only to users of the configuration.
    std::int64_t protocolVersion() const;
    bool shouldAnonymizeIP() const { return flag(QStringLiteral("shouldAnonymizeIP")); }
    void setShouldAnonymizeIP(bool value) { setValue(value, QStringLiteral("shouldAnonymizeIP")); }
    QString clientId() const { return text(QStringLiteral("clientId")); }
    void setClientId(const QString &value) { setText(QStringLiteral("clientId"), value); }
    // None when no layer holds a table.
    std::optional<TLKMeasurementActivityDescriptions> measurementQueryDescriptions() const;
    void
    setMeasurementQueryDescriptions(const std::optional<TLKMeasurementActivityDescriptions> &descriptions);
    std::uint64_t maxEncodedMeasurementURLLength() const;
    void setMaxEncodedMeasurementURLLength(std::uint64_t length);

private:
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &value);
    bool flag(const QString &key) const;
    double number(const QString &key) const;

    std::weak_ptr<ITLKParentConfigProvider> provider_;
    std::optional<QVariantMap> properties_;
};

} // namespace pravon
