// One analytics hit: a bag of named values (property name → value) with its hit type, time
// stamp, the typed accessors of the measurement fields and the six hit factories. Values are
// stored in their plain forms: texts, URLs, numbers, sizes as "{w, h}" text. Every change goes
// through setValue(), which logs it. Hits archive as the class "TLKActivity" with their
// properties under "properties"; registerCodingClass() must run before decoding one.
// Threads: one thread at a time; no lock. Owns: its property map.
#pragma once

#include "platform/foundation/Coding.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

namespace pravon {

class TLKActivity : public ICoding {
public:
    static inline const QString ArchiveClassName = QStringLiteral("TLKActivity");

    // The hit types.
    static inline const QString AppView = QStringLiteral("AppView");
    static inline const QString PageView = QStringLiteral("PageView");
    static inline const QString Event = QStringLiteral("Event");
    static inline const QString Social = QStringLiteral("Social");
    static inline const QString Timing = QStringLiteral("Timing");
    static inline const QString Exception = QStringLiteral("Exception");

    // Keeps the given map itself (none: no map until the first value is set).
    explicit TLKActivity(std::optional<QVariantMap> properties = std::nullopt);
    ~TLKActivity() override;
    TLKActivity(const TLKActivity &) = delete;
    TLKActivity &operator=(const TLKActivity &) = delete;

    static std::shared_ptr<TLKActivity> create(std::optional<QVariantMap> properties = std::nullopt) {
        return std::make_shared<TLKActivity>(std::move(properties));
    }
    // A hit holding only its type.
    static std::shared_ptr<TLKActivity> createWithType(const QString &activityType);

    QVariant valueForProperty(const QString &name) const;
    // Stores the value (an invalid QVariant removes the entry), logging the change.
    void setValue(const QVariant &value, const QString &name);
    void removeValueForProperty(const QString &name) { setValue(QVariant(), name); }
    void removeAllProperties();
    bool hasProperties() const { return properties_ && !properties_->isEmpty(); }
    // A copy of the map, or none.
    std::optional<QVariantMap> properties() const { return properties_; }
    QStringList propertyNames() const { return properties_ ? properties_->keys() : QStringList(); }
    // The same map, or none (as opposed to an empty one).
    bool hasPropertyMap() const { return properties_.has_value(); }

    // The map compared, exactly (a hit without a map differs from one with an empty map).
    bool isEqual(const TLKActivity &other) const;
    bool operator==(const TLKActivity &other) const { return isEqual(other); }
    std::size_t hash() const;
    // "<TLKActivity: 0x...> = {type: <type or (null)>}"
    QString description() const;
    // A new hit with a copy of the map (the values themselves are shared plain values).
    std::shared_ptr<TLKActivity> copy() const;

    QString className() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TLKActivity> decode(KeyedUnarchiver &coder);
    static void registerCodingClass();
    // A hit from an archive; refuses corrupt data and any class but TLKActivity.
    static Result<std::shared_ptr<TLKActivity>> unarchived(const QByteArray &data);
    Result<QByteArray> archived() const;

    // Hit type and time stamp (seconds since 2001-01-01 UTC; 0 when never stamped).
    QString activityType() const { return text(QStringLiteral("activityType")); }
    void setActivityType(const QString &type) { setText(QStringLiteral("activityType"), type); }
    double timestamp() const { return duration(QStringLiteral("timestamp")); }
    void setTimestamp(double seconds) { setValue(seconds, QStringLiteral("timestamp")); }
    static double currentTimestamp();

    // Typed access by key, by the stored forms: a null text or URL removes the entry.
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &value);
    QUrl url(const QString &key) const;
    void setUrl(const QString &key, const QUrl &value);
    bool flag(const QString &key) const;
    void setFlag(const QString &key, bool value) { setValue(value, key); }
    double duration(const QString &key) const;
    void setDuration(const QString &key, double seconds) { setValue(seconds, key); }
    QSizeF size(const QString &key) const;
    void setSize(const QString &key, const QSizeF &size);

#define TLK_TEXT_PROPERTY(getter, setter)                                                                    \
    QString getter() const {                                                                                 \
        return text(QStringLiteral(#getter));                                                                \
    }                                                                                                        \
    void setter(const QString &value) {                                                                      \
        setText(QStringLiteral(#getter), value);                                                             \
    }
#define TLK_URL_PROPERTY(getter, setter)                                                                     \
    QUrl getter() const {                                                                                    \
        return url(QStringLiteral(#getter));                                                                 \
    }                                                                                                        \
    void setter(const QUrl &value) {                                                                         \
        setUrl(QStringLiteral(#getter), value);                                                              \
    }
#define TLK_DURATION_PROPERTY(getter, setter)                                                                \
    double getter() const {                                                                                  \
        return duration(QStringLiteral(#getter));                                                            \
    }                                                                                                        \
    void setter(double seconds) {                                                                            \
        setDuration(QStringLiteral(#getter), seconds);                                                       \
    }
#define TLK_SIZE_PROPERTY(getter, setter)                                                                    \
    QSizeF getter() const {                                                                                  \
        return size(QStringLiteral(#getter));                                                                \
    }                                                                                                        \
    void setter(const QSizeF &value) {                                                                       \
        setSize(QStringLiteral(#getter), value);                                                             \
    }

    // User and session.
    TLK_TEXT_PROPERTY(userId, setUserId)
    TLK_TEXT_PROPERTY(IPOverride, setIPOverride)
    TLK_TEXT_PROPERTY(userAgentOverride, setUserAgentOverride)
    // System information.
    TLK_SIZE_PROPERTY(screenResolution, setScreenResolution)
    TLK_SIZE_PROPERTY(viewportSize, setViewportSize)
    TLK_TEXT_PROPERTY(documentEncoding, setDocumentEncoding)
    std::int32_t screenColors() const;
    void setScreenColors(std::int32_t colors) {
        setValue(colors, QStringLiteral("screenColors"));
    }
    TLK_TEXT_PROPERTY(userLanguage, setUserLanguage)
    bool isJavaEnabled() const {
        return flag(QStringLiteral("javaEnabled"));
    }
    void setJavaEnabled(bool enabled) {
        setFlag(QStringLiteral("javaEnabled"), enabled);
    }
    TLK_TEXT_PROPERTY(flashVersion, setFlashVersion)
    // Hit.
    bool nonInteractive() const {
        return flag(QStringLiteral("nonInteractive"));
    }
    void setNonInteractive(bool value) {
        setFlag(QStringLiteral("nonInteractive"), value);
    }
    // Traffic sources.
    TLK_URL_PROPERTY(documentReferrer, setDocumentReferrer)
    TLK_TEXT_PROPERTY(campaignName, setCampaignName)
    TLK_TEXT_PROPERTY(campaignSource, setCampaignSource)
    TLK_TEXT_PROPERTY(campaignMedium, setCampaignMedium)
    TLK_TEXT_PROPERTY(campaignKeyword, setCampaignKeyword)
    TLK_TEXT_PROPERTY(campaignContent, setCampaignContent)
    TLK_TEXT_PROPERTY(campaignId, setCampaignId)
    TLK_TEXT_PROPERTY(googleAdWordsId, setGoogleAdWordsId)
    TLK_TEXT_PROPERTY(googleDisplayAdsId, setGoogleDisplayAdsId)
    // Content information. A path is stored only when it begins with "/" (null removes it).
    TLK_URL_PROPERTY(documentLocationURL, setDocumentLocationURL)
    TLK_TEXT_PROPERTY(documentHostName, setDocumentHostName)
    QString documentPath() const {
        return text(QStringLiteral("documentPath"));
    }
    void setDocumentPath(const QString &path);
    TLK_TEXT_PROPERTY(documentTitle, setDocumentTitle)
    TLK_TEXT_PROPERTY(contentDescription, setContentDescription)
    TLK_TEXT_PROPERTY(screenName, setScreenName)
    // Application tracking.
    TLK_TEXT_PROPERTY(appName, setAppName)
    TLK_TEXT_PROPERTY(appVersion, setAppVersion)
    TLK_TEXT_PROPERTY(applicationIdentifier, setApplicationIdentifier)
    TLK_TEXT_PROPERTY(applicationInstallerIdentifier, setApplicationInstallerIdentifier)
    // Events. A negative value is ignored (the earlier value stays); none reads 0.
    TLK_TEXT_PROPERTY(eventCategory, setEventCategory)
    TLK_TEXT_PROPERTY(eventAction, setEventAction)
    TLK_TEXT_PROPERTY(eventLabel, setEventLabel)
    std::int64_t eventValue() const;
    void setEventValue(std::int64_t value);
    // Social interactions.
    TLK_TEXT_PROPERTY(socialNetwork, setSocialNetwork)
    TLK_TEXT_PROPERTY(socialAction, setSocialAction)
    TLK_URL_PROPERTY(socialActionTarget, setSocialActionTarget)
    // Timings.
    TLK_TEXT_PROPERTY(timingCategory, setTimingCategory)
    TLK_TEXT_PROPERTY(timingVariable, setTimingVariable)
    TLK_TEXT_PROPERTY(timingLabel, setTimingLabel)
    TLK_DURATION_PROPERTY(timingDuration, setTimingDuration)
    TLK_DURATION_PROPERTY(pageLoadDuration, setPageLoadDuration)
    TLK_DURATION_PROPERTY(DNSLookupDuration, setDNSLookupDuration)
    TLK_DURATION_PROPERTY(pageDownloadDuration, setPageDownloadDuration)
    TLK_DURATION_PROPERTY(redirectResponseDuration, setRedirectResponseDuration)
    TLK_DURATION_PROPERTY(TCPConnectDuration, setTCPConnectDuration)
    TLK_DURATION_PROPERTY(serverResponseDuration, setServerResponseDuration)
    // Exceptions.
    TLK_TEXT_PROPERTY(exceptionDescription, setExceptionDescription)
    bool isExceptionFatal() const {
        return flag(QStringLiteral("exceptionFatal"));
    }
    void setExceptionFatal(bool fatal) {
        setFlag(QStringLiteral("exceptionFatal"), fatal);
    }

    // Measurement fields. A missing field reads 0, false or a null text.
    std::int64_t protocolVersion() const;
    void setProtocolVersion(std::int64_t version) {
        setValue(QVariant::fromValue<qint64>(version), QStringLiteral("protocolVersion"));
    }
    TLK_TEXT_PROPERTY(trackingId, setTrackingId)
    bool shouldAnonymizeIP() const {
        return flag(QStringLiteral("shouldAnonymizeIP"));
    }
    void setShouldAnonymizeIP(bool value) {
        setFlag(QStringLiteral("shouldAnonymizeIP"), value);
    }
    TLK_TEXT_PROPERTY(clientId, setClientId)
    // Milliseconds.
    std::uint64_t queueTime() const;
    void setQueueTime(std::uint64_t milliseconds) {
        setValue(QVariant::fromValue<quint64>(milliseconds), QStringLiteral("queueTime"));
    }
    // A number kept as given; an invalid QVariant removes it.
    QVariant cacheBuster() const {
        return valueForProperty(QStringLiteral("cacheBuster"));
    }
    void setCacheBuster(const QVariant &number) {
        setValue(number, QStringLiteral("cacheBuster"));
    }
    // "startSession" or "endSession"; a null text removes it.
    TLK_TEXT_PROPERTY(sessionControl, setSessionControl)

#undef TLK_TEXT_PROPERTY
#undef TLK_URL_PROPERTY
#undef TLK_DURATION_PROPERTY
#undef TLK_SIZE_PROPERTY

    // Factories. Those with required arguments (a text counts as given with at least one
    // character) log "Invalid arguments" and answer nullptr when one is missing.
    static std::shared_ptr<TLKActivity> appViewActivity(const QString &screenName);
    static std::shared_ptr<TLKActivity> pageViewActivity(const QString &page, const QString &title);
    // A negative value: the hit carries no value.
    static std::shared_ptr<TLKActivity> eventActivity(const QString &category, const QString &action,
                                                      const QString &label, std::int64_t value = -1);
    static std::shared_ptr<TLKActivity> socialActivity(const QString &network, const QString &action,
                                                       const QUrl &target);
    static std::shared_ptr<TLKActivity> timingActivity(const QString &category, double durationSeconds,
                                                       const QString &name, const QString &label);
    static std::shared_ptr<TLKActivity> exceptionActivity(const QString &description, bool fatal = true);
    static std::shared_ptr<TLKActivity> googleAnalyticsExceptionActivity(const QString &description,
                                                                         bool fatal) {
        return exceptionActivity(description, fatal);
    }
    // A hit of the named type from its factory with empty arguments; other names give a hit
    // holding only that type.
    static std::shared_ptr<TLKActivity> googleAnalyticsActivity(const QString &activityType);

    // Change hooks around every setValue(); they do nothing here.
    virtual void willChangeValueForProperty(const QString &) {}
    virtual void didChangeValueForProperty(const QString &) {}

private:
    std::optional<QVariantMap> properties_;
};

} // namespace pravon
