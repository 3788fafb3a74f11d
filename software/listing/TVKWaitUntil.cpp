#include "software/listing/TVKWaitUntil.h"

#include "platform/dispatch/RunLoop.h"
#include "software/listing/TVKBundleJSONResource.h"

#include <algorithm>

namespace pravon {

void TVKWaitUntil(const std::function<bool()> &condition, Seconds timeout) {
    const auto start = RunLoop::Clock::now();
    const auto loop = RunLoop::current();
    for (;;) {
        if (condition && condition())
            return;
        const auto now = RunLoop::Clock::now();
        if (now - start >= timeout)
            return;
        // A slice never runs past the time-out, so the wait holds the thread no longer than asked.
        const auto end = start + std::chrono::duration_cast<RunLoop::Clock::duration>(timeout);
        // Clicks and keys wait until the wait is over: Back or Quit must not tear down the screen
        // whose code is waiting here.
        loop->runOnce(std::min(end, now + std::chrono::seconds(1)), QEventLoop::ExcludeUserInputEvents);
    }
}

bool TVKLiveUIDevices::isLiveModel(const QString &modelName) {
    static const QVariantMap table = TVKBundleJSONResource(ResourceName);
    return isLiveModel(modelName, table);
}

bool TVKLiveUIDevices::isLiveModel(const QString &modelName, const QVariantMap &table) {
    const QVariant value = table.value(modelName);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

} // namespace pravon
