#include "discovery/usb/TVKUSBDeviceSearch.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/OperationQueue.h"

namespace pravon {

TVKUSBDeviceSearch::TVKUSBDeviceSearch(std::shared_ptr<IUsbBackend> backend, const QString &queueName)
    : backend_(std::move(backend)), queue_(OperationQueue::make(queueName)) {}

TVKUSBDeviceSearch::~TVKUSBDeviceSearch() {
    stop();
}

void TVKUSBDeviceSearch::start(ITVKUSBDevicesDiscoveryOperationDelegate *delegate) {
    stop();
    auto operation = std::make_shared<TVKUSBDevicesDiscoveryOperation>(backend_);
    operation->setDelegate(delegate);
    // One search at a time on the bus: the new one starts once those still ending have ended.
    for (const auto &ending : std::as_const(searches_->ending))
        operation->addDependency(ending);
    const std::weak_ptr<Searches> searches = searches_;
    const Operation *ended = operation.get();
    operation->setCompletionBlock([searches, ended] {
        DispatchQueue::main()->async([searches, ended] {
            if (const auto alive = searches.lock())
                alive->ended(ended);
        });
    });
    searches_->running.append(operation);
    queue_->addOperation(operation);
}

void TVKUSBDeviceSearch::stop() {
    // The search ends on its own thread, where the bus may take a while to let its listener go:
    // nothing here waits for that. Its reports stop at once; it is dropped when it has ended.
    for (const auto &operation : std::as_const(searches_->running)) {
        operation->setDelegate(nullptr);
        operation->cancel();
        searches_->ending.append(operation);
    }
    searches_->running.clear();
}

void TVKUSBDeviceSearch::Searches::ended(const Operation *operation) {
    const auto same = [operation](const std::shared_ptr<TVKUSBDevicesDiscoveryOperation> &each) {
        return each.get() == operation;
    };
    ending.removeIf(same);
    running.removeIf(same);
}

} // namespace pravon
