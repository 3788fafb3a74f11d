/*
 * Turns a device's model name into the URL of its icon on the icon server. A map from model names
 * to family names is fetched from that server once, and the family name, or the model name itself
 * when the map has none, becomes part of the path. The map is shared under a mutex, and URL
 * requests block until it has been set, so loadMapperDictionary() or setModelNameMapDictionary()
 * has to run on some thread. The sources made by onceSource() load it before they hand out the
 * helper.
 */
#include "discovery/images/TVKIconServerHelper.h"

#include "base/core/TVKObjCFormat.h"
#include "devicekit/http/TVKConnectionPerforming.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "devicekit/runloop/VKBlockRunLoopOperation.h"
#include "discovery/images/TVKModelNameMapParser.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>

namespace pravon {

namespace {

// Strips blanks and tabs only, while line breaks stay, unlike with QString::trimmed(). For blank,
// tab, "AB", blank, begin stops at 2 and end at 4, leaving "AB".
QString trimmedBlanksAndTabs(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Escapes what may not stand in a URL and keeps the URL delimiters and "%".
QString escapedURLString(const QString &text) {
    // Works on the UTF-8 bytes, so "é" becomes "%C3%A9"; the result is plain ASCII, which makes
    // the Latin-1 conversion lossless.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!#$&'()*+,/:;=?@[]~"));
}

std::optional<QByteArray> fetchSynchronously(const QUrl &url, double timeout) {
    std::optional<QByteArray> data;
    // The block captures the locals by reference and data is read right after start(), so this
    // relies on start() returning only when the block has ended.
    auto operation = std::make_shared<VKBlockRunLoopOperation>([&](VKBlockRunLoopOperation &op) {
        const IVKHTTPStreamProviderRef provider = std::make_shared<VKNetworkHTTPStreamProvider>(true, true, true);
        auto consumer = std::make_shared<VKURLDataAccumulationConsumer>();
        const auto result = TVKConnectionPerforming::com_qz_tarvik_performConnectionWithStreamProvider(
            op, provider, [&] { return VKURLConnection::connectionWithGETRequest(url, provider, consumer); },
            Seconds::zero(), Seconds(timeout));
        // Either failure leaves data unset, which keeps a failed fetch apart from an empty answer.
        if (result.ok() && !consumer->loadingError())
            data = consumer->responseData();
    });
    operation->start();
    return data;
}

} // namespace

QUrl TVKIconServerHelper::configuredServerURL() {
    QString text;
    // The setting is consulted only when an application object exists; without one the default
    // server is used.
    if (QCoreApplication::instance())
        text = UserDefaults::standard().stringForKey(ServerURLSettingKey).trimmed();
    const QUrl url(text.isEmpty() ? DefaultServerURL : text);
    // A bare word parses as a valid URL that is only a path, so the host is checked as well before
    // the setting is accepted.
    return url.isValid() && !url.host().isEmpty() ? url : QUrl(DefaultServerURL);
}

std::shared_ptr<TVKIconServerHelper> TVKIconServerHelper::sharedInstance() {
    static const Source source = onceSource(QUrl());
    return source();
}

TVKIconServerHelper::Source TVKIconServerHelper::onceSource(const QUrl &serverURL, double fetchTimeout) {
    struct Once {
        std::once_flag flag;
        std::shared_ptr<TVKIconServerHelper> helper;
    };
    // Copies of the returned function share this state and so one helper; another onceSource()
    // call gets its own.
    auto once = std::make_shared<Once>();
    return [once, serverURL, fetchTimeout] {
        // The first caller fetches the map on its own thread, and callers arriving meanwhile wait
        // here until the helper is stored.
        std::call_once(once->flag, [&] {
            auto helper = std::make_shared<TVKIconServerHelper>(serverURL.isEmpty() ? configuredServerURL() : serverURL,
                                                                fetchTimeout);
            helper->loadMapperDictionary();
            once->helper = std::move(helper);
        });
        return once->helper;
    };
}

TVKIconServerHelper::TVKIconServerHelper(QUrl serverURL, double fetchTimeout)
    : serverURL_(std::move(serverURL)), fetchTimeout_(fetchTimeout) {}

void TVKIconServerHelper::loadMapperDictionary() {
    const std::optional<QByteArray> data = fetchSynchronously(makeModelNameMapperURL(), fetchTimeout_);
    TVKModelNameMapParser parser(data);
    // A failed fetch or parse still sets a map, an empty one: without it, threads waiting for the
    // map would never wake, and with it they fall back to the model name.
    setModelNameMapDictionary(parser.convertXMLDocumentToDictionary().value_or(QMap<QString, QString>()));
}

void TVKIconServerHelper::setModelNameMapDictionary(QMap<QString, QString> map) {
    {
        std::lock_guard lock(mutex_);
        modelNameMapDictionary_ = std::move(map);
    }
    // Notified after the lock is released, so that woken threads need not wait for it again.
    waitingConditions_.notify_all();
}

std::optional<QMap<QString, QString>> TVKIconServerHelper::modelNameMapDictionary() const {
    // Returns a copy; no value means not loaded yet, an empty map means loaded without entries.
    std::lock_guard lock(mutex_);
    return modelNameMapDictionary_;
}

QUrl TVKIconServerHelper::makeModelNameMapperURL() const {
    QUrl url = serverURL_;
    url.setPath(ModelNameMapperPath);
    return url;
}

std::optional<QUrl> TVKIconServerHelper::makeIconURLForDeviceModelName(const QString &modelName) {
    if (modelName.isEmpty())
        return std::nullopt;
    QString familyName;
    {
        std::unique_lock lock(mutex_);
        // Waits without a time limit; the condition returns at once when the map is already there
        // and withstands spurious wake-ups.
        waitingConditions_.wait(lock, [&] { return modelNameMapDictionary_.has_value(); });
        familyName = modelNameMapDictionary_->value(modelName);
    }
    // An unknown model gives an empty string from value(), and its own name then serves as the
    // family name.
    if (familyName.isEmpty())
        familyName = modelName;
    return makeURLForIconServerForFamilyName(familyName);
}

std::optional<QUrl> TVKIconServerHelper::makeURLForIconServerForFamilyName(const std::optional<QString> &familyName) const {
    // Only a null name is refused here; an empty one that is not null goes on.
    if (!familyName || familyName->isNull())
        return std::nullopt;
    QString name = trimmedBlanksAndTabs(*familyName);
    // Done before escaping, so that inner blanks become underscores and not "%20": " Alpha 200 "
    // ends as "Alpha_200".
    name.replace(u' ', u'_');
    const QString path = TVKObjCFormat(IconPathFormat, {escapedURLString(name)});
    const QString base = serverURL_.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                             QUrl::StripTrailingSlash);
    // The name is already escaped, so the text is parsed as encoded; strict mode rejects a
    // malformed result instead of repairing it.
    const QUrl url = QUrl::fromEncoded((base + path).toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace pravon
