/*
 * Converts a hit to archive bytes and back by way of TLKActivity's own archive functions. Failure
 * comes back as an empty result, never as partial data: no value when encoding, null when
 * decoding.
 */
#include "analytics/kit/TLKActivityToDataTransformer.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKLogger.h"
#include "devicekit/runloop/VKFormat.h"

#include <mutex>

namespace pravon {

// Concurrent first callers wait in call_once until the class is registered, so none returns from
// here too early.
void TLKActivityToDataTransformer::registerTransformer() {
    static std::once_flag once;
    std::call_once(once, [] {
        TLK_LOG(TLKLogger::log(TLKLogger::Tag::Debug, QStringLiteral("TLKActivityRequest"), nullptr, __LINE__,
                       QStringLiteral("Register transformer TLKActivityToDataTransformer")));
        TLKActivity::registerCodingClass();
    });
}

std::optional<QByteArray> TLKActivityToDataTransformer::transformedValue(const std::shared_ptr<TLKActivity> &activity) {
    // Null input gives no value and no log line; only a failed archive is logged.
    if (!activity)
        return std::nullopt;
    auto data = activity->archived();
    if (!data.ok()) {
        TLK_LOG(TLKLogger::log(TLKLogger::Tag::Error, QStringLiteral("TLKActivityToDataTransformer"), nullptr, __LINE__,
                       VKFormat("Unable to transform activity {%@}", activity->description())));
        return std::nullopt;
    }
    return data.value();
}

std::shared_ptr<TLKActivity> TLKActivityToDataTransformer::reverseTransformedValue(const QByteArray &data) {
    // Registration comes first so that a caller may decode without having set anything up.
    registerTransformer();
    auto activity = TLKActivity::unarchived(data);
    // A decode that succeeds but yields no object counts as a failure too.
    if (!activity.ok() || !activity.value()) {
        TLK_LOG(TLKLogger::log(TLKLogger::Tag::Error, QStringLiteral("TLKActivityToDataTransformer"), nullptr, __LINE__,
                       VKFormat("Unable to reverse transform activity {%@}",
                                QStringLiteral("<%1 bytes>").arg(data.size()))));
        return nullptr;
    }
    return activity.value();
}

} // namespace pravon
