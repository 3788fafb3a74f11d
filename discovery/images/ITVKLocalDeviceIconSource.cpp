#include "discovery/images/ITVKLocalDeviceIconSource.h"

#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "software/installed/TVKInstalledComponentsInfo.h"

namespace pravon {

namespace {
class TVKInstalledDeviceIcons : public ITVKLocalDeviceIconSource {
public:
    std::optional<QUrl> queueIconURL(const QueueMatcher &matcher, double) override {
        if (!matcher)
            return std::nullopt;
        for (const TVKPrinterQueueRef &queue :
             TVKDeviceQueuesProvider::defaultProvider()->obtainAvailableQueuesWithMatchingBlock(matcher))
            if (const std::optional<QUrl> icon = queue->iconURL())
                return icon;
        return std::nullopt;
    }
    std::optional<QUrl> scanModuleIconURL(const QString &modelName) override {
        const std::optional<QVariantMap> info = TVKInstalledComponentsInfo::scanModuleInfoForModel(modelName);
        const QUrl url = info ? info->value(TVKInstalledComponentsInfo::DeviceIconURLKey).toUrl() : QUrl();
        return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
    }
};
} // namespace

std::shared_ptr<ITVKLocalDeviceIconSource> ITVKLocalDeviceIconSource::defaultSource() {
    static const std::shared_ptr<ITVKLocalDeviceIconSource> source = std::make_shared<TVKInstalledDeviceIcons>();
    return source;
}

} // namespace pravon
