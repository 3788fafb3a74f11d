/*
 * Finds an icon for a device among what is installed locally, from its print queues or from its
 * scan module. For queues, the matching ones are copied out of the inventory, sorted into a fixed
 * order and tried until one names a local file that exists. For scan modules, the URL is taken
 * from the component information as it stands there.
 */
#include "printqueues/icons/TVKInstalledDeviceIconSource.h"

#include "discovery/images/TVKLocalImageLoadingOperation.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "software/installed/TVKInstalledComponentsInfo.h"

#include <QFileInfo>
#include <algorithm>

namespace pravon {

// The image operation's wait for the queue list is the shared inventory's load time-out.
static_assert(TVKDeviceQueuesProvider::kLoadTimeout.count() == TVKLocalImageLoadingOperation::QueueListTimeout);

TVKInstalledDeviceIconSource::TVKInstalledDeviceIconSource(std::shared_ptr<TVKDeviceQueuesProvider> queuesProvider,
                                                           QString scanModulesFolder)
    : queuesProvider_(std::move(queuesProvider)), scanModulesFolder_(std::move(scanModulesFolder)) {}

// The caller's time bound is not used: the wait is the inventory's own, and the assertion above
// keeps the two equal.
std::optional<QUrl> TVKInstalledDeviceIconSource::queueIconURL(const QueueMatcher &matcher, double) {
    if (!matcher)
        return std::nullopt;
    const std::shared_ptr<TVKDeviceQueuesProvider> provider =
        queuesProvider_ ? queuesProvider_ : TVKDeviceQueuesProvider::defaultProvider();
    if (!provider)
        return std::nullopt;
    struct Candidate {
        bool makersDriver;
        QString identifier;
        TVKPrinterQueueRef queue;
    };
    std::vector<Candidate> candidates;
    for (const TVKPrinterQueueRef &queue : provider->obtainAvailableQueuesWithMatchingBlock(matcher)) {
        if (queue)
            candidates.push_back({queue->driverOrigin() == TVKDriverOriginQZ, queue->identifier(), queue});
    }
    // Makes the choice independent of the order in which the inventory lists the queues. With "b"
    // and "c" on the maker's driver and "a" on another, the order is b, c, a.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.makersDriver != b.makersDriver)
            return a.makersDriver;
        return a.identifier < b.identifier;
    });
    for (const Candidate &candidate : candidates) {
        // A PPD may name an icon that is not (or no longer) installed: the next queue's counts.
        std::optional<QUrl> url = candidate.queue->iconURL();
        if (url && url->isValid() && url->isLocalFile() && QFileInfo(url->toLocalFile()).isFile())
            return url;
    }
    return std::nullopt;
}

std::optional<QUrl> TVKInstalledDeviceIconSource::scanModuleIconURL(const QString &modelName) {
    const std::optional<QVariantMap> info = TVKInstalledComponentsInfo::scanModuleInfoForModel(modelName, scanModulesFolder_);
    // A missing key gives an empty variant and so an invalid URL; it ends as no icon, just like a
    // model without a module.
    const QUrl url = info ? info->value(TVKInstalledComponentsInfo::DeviceIconURLKey).toUrl() : QUrl();
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
}

} // namespace pravon
