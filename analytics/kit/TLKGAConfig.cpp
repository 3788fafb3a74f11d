// The Google Analytics configuration and the collection endpoint (part of TLKConfig).
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKLogger.h"
#include "platform/foundation/Bundle.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#ifndef PRAVON_ANALYTICS_COLLECTION_HOST
#error "PRAVON_ANALYTICS_COLLECTION_HOST (the analytics collection host, a build setting) is not defined"
#endif

namespace pravon {

namespace {

const QString GAConfigClassName = QStringLiteral("TLKConfig");

void gaConfigLogLine(TLKLogger::Tag tag, int line, const QString &message) {
    TLKLogger::log(tag, GAConfigClassName, nullptr, line, message);
}

} // namespace

QString TLKConfig::collectionEndpoint() {
    // No host named by the build: no endpoint at all, never one without a host.
    if (QStringLiteral(PRAVON_ANALYTICS_COLLECTION_HOST).isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The setting may name a port after the host ("127.0.0.1:8641").
    url.setAuthority(QStringLiteral(PRAVON_ANALYTICS_COLLECTION_HOST));
    url.setPath(QStringLiteral("/collect"));
    return url.toString(QUrl::FullyEncoded);
}

std::shared_ptr<TLKConfig> TLKConfig::googleAnalyticsConfig() {
    return googleAnalyticsConfig(Bundle::mainBundle());
}

std::shared_ptr<TLKConfig> TLKConfig::googleAnalyticsConfig(const Bundle &bundle) {
    TLKLogger::IndentScope indent;
    gaConfigLogLine(TLKLogger::Tag::Debug, __LINE__, QStringLiteral("Create Google Analytics config"));
    auto config = configWithProperties(QVariantMap{{QStringLiteral("protocolVersion"), 1}});
    config->setURLStringEndPoint(collectionEndpoint());
    config->setShouldUseCacheBuster(true);
    config->setMeasurementQueryDescriptions(TLKMeasurementActivityDescription::supportedDescriptions());
    config->setMaxEncodedMeasurementURLLength(2000);
    config->setAnalyticsType(GoogleAnalyticsType);

    auto activity = TLKActivity::create();
    QString name = bundle.bundleName();
    if (name.isEmpty())
        name = QFileInfo(bundle.bundlePath()).completeBaseName();
    activity->setAppName(name.isEmpty() ? QString() : name);
    const QString version = bundle.shortVersion();
    activity->setAppVersion(version.isEmpty() ? QString() : version);
    const QString identifier = bundle.bundleIdentifier();
    activity->setApplicationIdentifier(identifier.isEmpty() ? QString() : identifier);
    if (activity->appName().isEmpty() || activity->appVersion().isEmpty()) {
        gaConfigLogLine(TLKLogger::Tag::Warning, __LINE__,
                QStringLiteral(
                    "Application name and version should be specified explicitly for Google Analytics. "
                    "Use client.config.defaultActivity.appName/appVersion"));
    }
    activity->setDocumentEncoding(QStringLiteral("UTF-8"));
    activity->setUserLanguage(QLocale::system().name());
    config->setDefaultActivity(activity);
    return config;
}

} // namespace pravon
