// A network-printers delegate for the end-to-end tests: keeps every printer the manager reports
// as added or removed, in order. Other tests' devices share the isolated network's daemon, so
// the look-ups pick a test's own printers out of what was reported.
#pragma once

#include "discovery/network/TVKNetworkPrintersManager.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace pravon::test {

class PrintersRecorder : public ITVKNetworkPrintersManagerDelegate {
public:
    void networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &,
                                             const std::shared_ptr<TVKNetworkPrinter> &printer) override {
        added.push_back(printer);
    }
    void networkPrintersManagerDidRemovePrinter(TVKNetworkPrintersManager &,
                                                const std::shared_ptr<TVKNetworkPrinter> &printer) override {
        removed.push_back(printer);
    }
    // The printer last reported under the identifier: a device whose printer was replaced is
    // reported again with a new one.
    std::shared_ptr<TVKNetworkPrinter> named(const QString &identifier) const {
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            if ((*it)->identifier() == identifier)
                return *it;
        return nullptr;
    }
    // Every printer reported for the device with this UUID.
    std::vector<std::shared_ptr<TVKNetworkPrinter>> withUUID(const QString &uuid) const {
        std::vector<std::shared_ptr<TVKNetworkPrinter>> found;
        std::copy_if(added.begin(), added.end(), std::back_inserter(found),
                     [&](const auto &p) { return p->deviceUUIDString() == uuid; });
        return found;
    }
    bool wasRemoved(const std::shared_ptr<TVKNetworkPrinter> &printer) const {
        return std::find(removed.begin(), removed.end(), printer) != removed.end();
    }

    std::vector<std::shared_ptr<TVKNetworkPrinter>> added, removed;
};

} // namespace pravon::test
