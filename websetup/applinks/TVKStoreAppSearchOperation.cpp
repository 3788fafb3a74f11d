#include "websetup/applinks/TVKStoreAppSearchOperation.h"

#include "base/logging/TVKLog.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "software/reminders/TVKReminderItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace pravon {

TVKStoreAppSearchOperation::TVKStoreAppSearchOperation(std::shared_ptr<TVKReminderItem> item)
    : item_(std::move(item)), searchPattern_(item_ ? item_->storeLinkSearchPattern() : QString()) {}

std::unique_ptr<VKURLConnection> TVKStoreAppSearchOperation::makeServiceConnection() const {
    if (searchPattern_.isEmpty())
        return nullptr;
    const QUrl url(searchPattern_);
    if (!url.isValid() || url.isRelative())
        return nullptr;
    IVKHTTPStreamProviderRef provider =
        streamProvider_ ? streamProvider_ : std::make_shared<VKNetworkHTTPStreamProvider>(true, true);
    auto consumer = std::make_shared<VKURLDataAccumulationConsumer>();
    consumer->setMaximumDataLength(MaximumResponseBytes);
    return VKURLConnection::connectionWithGETRequest(url, provider, consumer);
}

void TVKStoreAppSearchOperation::performOperationTask() {
    std::unique_ptr<VKURLConnection> connection = makeServiceConnection();
    if (!connection)
        return;
    bool completed = false;
    if (connection->openWithError().ok()) {
        runUntil([&] { return connection->isLoadingCompleted(); }, searchTimeout_);
        completed = connection->isLoadingCompleted();
    }
    connection->close();
    if (isCancelled())
        return;
    if (!completed) {
        TVKLog(LogLevel::Debug, "AppLinkSearcher: No answer within %@ s for AppStore request %@",
               QString::number(searchTimeout_.count()), searchPattern_);
        return;
    }
    const auto *consumer = static_cast<const VKURLDataAccumulationConsumer *>(connection->consumer().get());
    if (consumer->loadingError())
        return;
    const QByteArray body = consumer->responseData().value_or(QByteArray());
    if (body.isEmpty())
        return;
    setAppURL(parseResponceData(body));
}

bool TVKStoreAppSearchOperation::isAcceptableStoreURL(const QUrl &url) {
    // A link with user information ("https://store.example@elsewhere.example/") shows one host
    // and opens another.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // An empty one too ("https://@elsewhere.example/"), which the parsed URL may not keep.
    const QString text = url.toString(QUrl::FullyEncoded);
    const qsizetype authorityStart = text.indexOf(QLatin1String("//"));
    if (authorityStart >= 0) {
        QStringView authority = QStringView(text).mid(authorityStart + 2);
        for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
            if (const qsizetype at = authority.indexOf(end); at >= 0)
                authority = authority.left(at);
        if (authority.contains(QLatin1Char('@')))
            return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

std::optional<QUrl> TVKStoreAppSearchOperation::parseResponceData(const QByteArray &data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue results = document.object().value(QLatin1String("results"));
    if (!results.isArray())
        return std::nullopt;
    for (const QJsonValue &result : results.toArray()) {
        if (!result.isObject())
            continue;
        const QJsonValue link = result.toObject().value(QLatin1String("trackViewUrl"));
        if (!link.isString() || link.toString().isEmpty())
            continue;
        const QUrl url(link.toString(), QUrl::StrictMode);
        if (isAcceptableStoreURL(url))
            return url;
        TVKLog(LogLevel::Debug, "AppLinkSearcher: Refused store link %@ (not a web link)", link.toString());
    }
    return std::nullopt;
}

void TVKStoreAppSearchOperation::setAppURL(std::optional<QUrl> url) {
    std::lock_guard lock(mutex_);
    appURL_ = std::move(url);
}

std::optional<QUrl> TVKStoreAppSearchOperation::appURL() const {
    std::lock_guard lock(mutex_);
    return appURL_;
}

} // namespace pravon
