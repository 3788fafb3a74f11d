// Where the local-files image operation looks for a device icon on this machine: the icon of
// an existing print queue of the device (the queue inventory) and the icon of the installed scan
// module of its model (the installed-software information).
//
// The default source is the one the application installs at start-up (the print queues' source
// over the shared queue inventory and the configured scan-modules folder); until then there is
// none, and the operation finds no local icon.
//
// Threads: called on the image operation's thread. The default source is installed once, before
// any image operation runs.
#pragma once

#include "discovery/printer/ITVKPrinter.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace pravon {

class ITVKLocalDeviceIconSource {
public:
    using QueueMatcher = TVKQueueMatchingBlock;

    virtual ~ITVKLocalDeviceIconSource() = default;
    // The icon URL of any one print queue the matcher accepts (a non-zero result), waiting at most `timeout`
    // seconds for the queue list.
    virtual std::optional<QUrl> queueIconURL(const QueueMatcher &matcher, double timeout) = 0;
    // The URL stored under "com.qz.qz-pravon.DeviceIconURL" in the installed scan module's
    // information for the model.
    virtual std::optional<QUrl> scanModuleIconURL(const QString &modelName) = 0;

    // The source of the running program; null until one is installed.
    static std::shared_ptr<ITVKLocalDeviceIconSource> defaultSource() { return defaultSourceSlot(); }
    static void installDefaultSource(std::shared_ptr<ITVKLocalDeviceIconSource> source) {
        defaultSourceSlot() = std::move(source);
    }

private:
    static std::shared_ptr<ITVKLocalDeviceIconSource> &defaultSourceSlot() {
        static std::shared_ptr<ITVKLocalDeviceIconSource> source;
        return source;
    }
};

} // namespace pravon
