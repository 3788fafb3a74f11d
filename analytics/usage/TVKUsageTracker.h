// The program's one door for usage reporting: keeps the user's two usage-data consents, drops
// every event, dispatch and close while the application-data consent is off, and turns each
// event into an event hit of the analytics kit for the kit's default tracker. On the first event
// with consent it prepares that tracker: the tracking identifier (a build setting), the anonymous
// client identifier kept in the user's settings (made once as a fresh UUID), the application
// name and IP anonymisation. A build that names no collection host or no property (the default)
// neither stores nor sends anything: no kit client, tracker or store is ever made.
//
// Once the analytics client was closed (by close(), or by the application-data consent going
// from on to off) nothing more is sent for the rest of the process, even if consent comes back.
//
// Threads: the main thread. Owns: the consents and its hold on the kit's client and tracker;
// the client and the settings are shared with the rest of the process.
#pragma once

#include "analytics/usage/ITVKUsageTracker.h"

#include <QString>
#include <functional>
#include <memory>

namespace pravon {

class ITLKTracker;
class TLKClient;
class UserDefaults;

class TVKUsageTracker : public ITVKUsageTracker {
public:
    static inline const QString ApplicationCategory = QStringLiteral("Application");
    static inline const QString StartAction = QStringLiteral("Start");
    static inline const QString TrackingEnabledAction = QStringLiteral("TrackingEnabled");
    static inline const QString ApplicationName = QStringLiteral("Pravon Production");
    // Labels are cut to this many UTF-16 code units.
    static constexpr int LabelLimit = 200;

    struct Setup {
        // The analytics property (a build setting by default); empty: nothing is ever sent.
        QString trackingId = buildTrackingId();
        // The collection endpoint; empty: nothing is ever sent (the build's host by default).
        QString collectionEndpoint = buildCollectionEndpoint();
        // The user's settings, where the client identifier lives (the standard ones when null).
        UserDefaults *settings = nullptr;
        // The kit's client (the process's shared client when empty); asked for on first use only.
        std::function<std::shared_ptr<TLKClient>()> client;
        // The locale whose country and language go into the application-info label (the
        // system's when empty).
        QString localeName;
    };

    TVKUsageTracker();
    explicit TVKUsageTracker(Setup setup);
    ~TVKUsageTracker() override;
    TVKUsageTracker(const TVKUsageTracker &) = delete;
    TVKUsageTracker &operator=(const TVKUsageTracker &) = delete;

    static QString buildTrackingId();
    // "https://<host>/collect" for the build's host; empty when the build names no host.
    static QString buildCollectionEndpoint();
    // The label cut to LabelLimit (one warning logged when it is cut).
    static QString truncateLabelIfNeeded(const QString &label);

    void sendApplicationStartEvent() override;
    void sendUsageTrackingEnableEvent() override;
    void sendEvent(const QString &category, const QString &action, const QString &label) override;
    void sendEvent(const QString &category, const QString &action, const QString &label,
                   std::int64_t value) override;
    void dispatch() override;
    void close() override;
    bool isAppDataCollectionEnabled() const override { return appDataCollectionEnabled_; }
    // The consents' setters: for the application, which follows the setup session's consents.
    void setAppDataCollectionEnabled(bool enabled);
    bool isDeviceDataCollectionEnabled() const override { return deviceDataCollectionEnabled_; }
    void setDeviceDataCollectionEnabled(bool enabled) { deviceDataCollectionEnabled_ = enabled; }

    // "AppID:<id>; Version:<version>; OSX:<system>; CC:<country>; LC:<language>", built anew.
    QString applicationInfo() const;
    // The kit's default tracker, prepared on the first call; null once the client was closed or
    // when nothing may be sent.
    std::shared_ptr<ITLKTracker> tracker();

private:
    // A collection endpoint and a property are set.
    bool isConfigured() const;
    bool maySend() const;
    std::shared_ptr<TLKClient> client();
    void closeClient();

    Setup setup_;
    bool appDataCollectionEnabled_ = false;
    bool deviceDataCollectionEnabled_ = false;
    bool closed_ = false;
    std::shared_ptr<TLKClient> client_;
    std::shared_ptr<ITLKTracker> tracker_;
};

} // namespace pravon
