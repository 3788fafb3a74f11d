#include "analytics/usage/TVKUsageTracker.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKClient.h"
#include "analytics/kit/TLKConfig.h"
#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "base/logging/com_qz_tarvik_defaults.h"
#include "devicekit/url/VKUUID.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <QLocale>
#include <QUrl>

#ifndef PRAVON_USAGE_TRACKING_ID
#error "PRAVON_USAGE_TRACKING_ID (the analytics property, a build setting) is not defined"
#endif

namespace pravon {

using namespace com_qz_tarvik_defaults;

TVKUsageTracker::TVKUsageTracker() : TVKUsageTracker(Setup{}) {}

TVKUsageTracker::TVKUsageTracker(Setup setup) : setup_(std::move(setup)) {}

TVKUsageTracker::~TVKUsageTracker() = default;

QString TVKUsageTracker::buildTrackingId() { return QStringLiteral(PRAVON_USAGE_TRACKING_ID); }

QString TVKUsageTracker::buildCollectionEndpoint() {
    const QString endpoint = TLKConfig::collectionEndpoint();
    return QUrl(endpoint).host().isEmpty() ? QString() : endpoint;
}

QString TVKUsageTracker::truncateLabelIfNeeded(const QString &label) {
    if (label.size() <= LabelLimit)
        return label;
    TVKLog(LogLevel::Warning, "[TVKUsageTracker] - The label is too long: %@, shortening", label);
    return label.left(LabelLimit);
}

bool TVKUsageTracker::isConfigured() const {
    return !setup_.collectionEndpoint.isEmpty() && !setup_.trackingId.isEmpty();
}

bool TVKUsageTracker::maySend() const {
    return appDataCollectionEnabled_ && !closed_ && isConfigured();
}

std::shared_ptr<TLKClient> TVKUsageTracker::client() {
    if (!client_)
        client_ = setup_.client ? setup_.client() : TLKClient::sharedClient();
    return client_;
}

std::shared_ptr<ITLKTracker> TVKUsageTracker::tracker() {
    if (tracker_ || closed_ || !isConfigured())
        return tracker_;
    auto kit = client();
    // The client makes its default tracker from its own tracking identifier: set it first.
    kit->setTrackingId(setup_.trackingId);
    UserDefaults &settings = setup_.settings ? *setup_.settings : UserDefaults::standard();
    QString clientId = com_qz_tarvik_usageTrackingClientID(settings);
    if (clientId.isEmpty()) {
        if (const auto uuid = VKUUID::uniqueUUID())
            clientId = uuid->stringRepresentation();
        com_qz_tarvik_setUsageTrackingClientID(clientId, settings);
        // Not kept (the settings file cannot be written): this run still reports under it.
        if (const Status kept = settings.synchronize(); !kept)
            TVKLog(LogLevel::Warning, "[TVKUsageTracker] - The client identifier was not kept: %@",
                   kept.error().localizedDescription());
    }
    kit->setClientId(clientId);
    auto made = kit->defaultTracker();
    if (!made)
        return nullptr;
    // Before the first hit is queued, so that every hit of the process carries them.
    auto config = made->config();
    auto activity = config->defaultActivity();
    if (!activity)
        activity = TLKActivity::create();
    activity->setAppName(ApplicationName);
    config->setDefaultActivity(activity);
    config->setShouldAnonymizeIP(true);
    config->setURLStringEndPoint(setup_.collectionEndpoint);
    tracker_ = made;
    return tracker_;
}

QString TVKUsageTracker::applicationInfo() const {
    const QLocale locale = setup_.localeName.isEmpty() ? QLocale::system() : QLocale(setup_.localeName);
    const QString name = locale.name(); // "de_DE"
    const QString language = name.section(QLatin1Char('_'), 0, 0).toLower();
    const QString country = QLocale::territoryToCode(locale.territory()).toLower();
    const Bundle &bundle = Bundle::mainBundle();
    return VKFormat("AppID:%@; Version:%@; OSX:%@; CC:%@; LC:%@", bundle.bundleIdentifier(),
                    bundle.shortVersion(), TVKSystemVersionHelper::systemVersionString(), country, language);
}

void TVKUsageTracker::sendApplicationStartEvent() {
    if (appDataCollectionEnabled_)
        sendEvent(ApplicationCategory, StartAction, applicationInfo());
}

void TVKUsageTracker::sendUsageTrackingEnableEvent() {
    if (appDataCollectionEnabled_)
        sendEvent(ApplicationCategory, TrackingEnabledAction, applicationInfo());
}

void TVKUsageTracker::sendEvent(const QString &category, const QString &action, const QString &label) {
    sendEvent(category, action, label, -1);
}

void TVKUsageTracker::sendEvent(const QString &category, const QString &action, const QString &label,
                                std::int64_t value) {
    if (!maySend())
        return;
    // The kit's factory refuses (and logs) a missing category or action.
    auto hit = TLKActivity::eventActivity(category, action, truncateLabelIfNeeded(label), value);
    if (!hit)
        return;
    if (auto t = tracker())
        t->sendActivity(hit);
}

void TVKUsageTracker::dispatch() {
    if (!maySend())
        return;
    TVKLog(LogLevel::Debug, "Dispatch all usage data immediately.");
    // Prepared first, so that the client never makes a tracker without the program's settings.
    if (tracker())
        client()->dispatch();
}

void TVKUsageTracker::close() {
    if (appDataCollectionEnabled_)
        closeClient();
}

void TVKUsageTracker::closeClient() {
    if (closed_)
        return;
    closed_ = true;
    if (isConfigured())
        client()->close();
}

void TVKUsageTracker::setAppDataCollectionEnabled(bool enabled) {
    const bool wasEnabled = appDataCollectionEnabled_;
    appDataCollectionEnabled_ = enabled;
    if (wasEnabled && !enabled)
        closeClient();
}

} // namespace pravon
