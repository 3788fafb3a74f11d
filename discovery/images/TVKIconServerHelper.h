// The maker's device-data server: its model-name map ("ModelNameMapper.xml"), fetched once, gives
// a model's family name, and the family name gives the URL of the device image
// (".../Images/<family>_500.png"). The server is a setting: "DeviceDataServerURL" of the
// standard user defaults holds its base URL (scheme, host and optional port), DefaultServerURL
// without one.
//
// Threads: made on an image operation's thread; the map fetch blocks that thread (spinning its
// run loop) for at most MapFetchTimeout seconds. makeIconURLForDeviceModelName() may be called
// from any thread and waits until the map is set. Owns the map.
#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class TVKIconServerHelper {
public:
    static inline const QString ServerURLSettingKey = QStringLiteral("DeviceDataServerURL");
    static inline const QString DefaultServerURL = QStringLiteral("https://www.quazel-zedmont.com");
    static inline const QString ModelNameMapperPath =
        QStringLiteral("/dca/device_data/QZBaseCommunication/ModelNameMapper.xml");
    static inline const QString IconPathFormat = QStringLiteral("/dca/device_data/QZBaseCommunication/Images/%@_500.png");
    // The whole map fetch is bounded, so that the operations waiting for the map always go on.
    static constexpr double MapFetchTimeout = 60.0;

    // The process's helper for the configured server, made once; making it loads the map
    // before this returns. Callers arriving meanwhile wait here.
    static std::shared_ptr<TVKIconServerHelper> sharedInstance();
    // A once-only source of a helper for `serverURL` (the configured server when empty): the
    // first call makes the helper and loads its map, later calls get the same helper.
    using Source = std::function<std::shared_ptr<TVKIconServerHelper>()>;
    static Source onceSource(const QUrl &serverURL, double fetchTimeout = MapFetchTimeout);
    // The configured server's base URL.
    static QUrl configuredServerURL();

    // A helper whose map is not loaded yet.
    explicit TVKIconServerHelper(QUrl serverURL, double fetchTimeout = MapFetchTimeout);

    // Fetches and parses the map on the calling thread, then sets it (an empty map when nothing
    // was fetched) and wakes every waiter.
    void loadMapperDictionary();
    // Sets the map and wakes every waiter.
    void setModelNameMapDictionary(QMap<QString, QString> map);
    std::optional<QMap<QString, QString>> modelNameMapDictionary() const;

    QUrl makeModelNameMapperURL() const;
    // Nullopt for an empty model name; otherwise waits for the map and builds the image URL of
    // the model's family (the model name itself when the map has no family for it).
    std::optional<QUrl> makeIconURLForDeviceModelName(const QString &modelName);
    // Nullopt for a null name. Blanks and tabs at both ends are trimmed, inner blanks become "_",
    // and characters that may not stand in a URL are percent-escaped (delimiters are kept).
    std::optional<QUrl> makeURLForIconServerForFamilyName(const std::optional<QString> &familyName) const;

private:
    const QUrl serverURL_;
    const double fetchTimeout_;
    mutable std::mutex mutex_;
    std::condition_variable waitingConditions_;
    std::optional<QMap<QString, QString>> modelNameMapDictionary_;
};

} // namespace pravon
