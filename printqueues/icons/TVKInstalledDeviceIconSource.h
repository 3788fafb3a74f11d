// The device icons installed on this machine: the icon that the PPD of an existing print queue
// of the device names, and the icon of the installed scan module of the device's model.
//
// Of the device's queues (the queue inventory filtered with the device's queue-matching block)
// the queues on the maker's driver come first, the others after them, each group in identifier
// order; the first queue whose PPD names an icon gives it. So a device with several queues
// always shows the same icon, and the maker's own installed resources win over another driver's.
//
// Threads: any thread (the image operations call it on the loader's queue); a queue look-up
// blocks the caller while the inventory loads. Owns nothing but its references to the queue
// inventory (the shared one when not given) and the scan-modules folder it was given.
#pragma once

#include "discovery/images/ITVKLocalDeviceIconSource.h"

#include <memory>

namespace pravon {

class TVKDeviceQueuesProvider;

class TVKInstalledDeviceIconSource : public ITVKLocalDeviceIconSource {
public:
    // A null provider is the shared queue inventory, taken at the first queue look-up; an empty
    // folder is the configured scan-modules folder.
    explicit TVKInstalledDeviceIconSource(std::shared_ptr<TVKDeviceQueuesProvider> queuesProvider = nullptr,
                                          QString scanModulesFolder = QString());

    // The inventory waits for its list for its own load time-out (the shared one: 3 s); `timeout`
    // is the caller's bound and must not be shorter than that.
    std::optional<QUrl> queueIconURL(const QueueMatcher &matcher, double timeout) override;
    std::optional<QUrl> scanModuleIconURL(const QString &modelName) override;

private:
    const std::shared_ptr<TVKDeviceQueuesProvider> queuesProvider_;
    const QString scanModulesFolder_;
};

} // namespace pravon
