#include "discovery/images/ITVKLocalDeviceIconSource.h"

namespace pravon {

namespace {
// Stand-in: finds nothing until the queue inventory and the installed-software information
// exist.
class TVKNoLocalDeviceIcons : public ITVKLocalDeviceIconSource {
public:
    std::optional<QUrl> queueIconURL(const QueueMatcher &, double) override { return std::nullopt; }
    std::optional<QUrl> scanModuleIconURL(const QString &) override { return std::nullopt; }
};
} // namespace

std::shared_ptr<ITVKLocalDeviceIconSource> ITVKLocalDeviceIconSource::defaultSource() {
    static const std::shared_ptr<ITVKLocalDeviceIconSource> source = std::make_shared<TVKNoLocalDeviceIcons>();
    return source;
}

} // namespace pravon
