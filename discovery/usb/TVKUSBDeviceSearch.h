// One search for the maker's USB devices at a time (a TVKUSBDevicesDiscoveryOperation on an
// operation queue of its own), that stops without waiting: stopping cancels the search and
// returns at once, its reports stop then, and it ends on its own thread (a bus may take a while
// to let its listener go). A stopped search is dropped when it reports its end on the main
// thread; a new search starts only once the stopped ones have ended, so that two searches never
// watch the bus at once.
//
// Threads: main thread. Owns the queue and its searches; a search still ending when the object
// goes is held by the queue until it has ended. The delegate is not owned; it hears nothing once
// the search is stopped.
#pragma once

#include "discovery/usb/TVKUSBDevicesDiscoveryOperation.h"

#include <QList>
#include <QString>
#include <memory>

namespace pravon {

class Operation;
class OperationQueue;

class TVKUSBDeviceSearch {
public:
    // The process's USB backend unless one is given; the queue's name for the logs.
    TVKUSBDeviceSearch(std::shared_ptr<IUsbBackend> backend, const QString &queueName);
    ~TVKUSBDeviceSearch();
    TVKUSBDeviceSearch(const TVKUSBDeviceSearch &) = delete;
    TVKUSBDeviceSearch &operator=(const TVKUSBDeviceSearch &) = delete;

    // A new search reporting to the delegate; a running one is stopped first.
    void start(ITVKUSBDevicesDiscoveryOperationDelegate *delegate);
    // The running search is cancelled and hears nothing more; returns at once.
    void stop();
    // A search was started and not stopped.
    bool isSearching() const { return !searches_->running.isEmpty(); }
    // The searches not ended yet, the stopped ones included.
    const std::shared_ptr<OperationQueue> &queue() const { return queue_; }

private:
    struct Searches {
        QList<std::shared_ptr<TVKUSBDevicesDiscoveryOperation>> running;
        // Stopped, not ended yet: the next search waits for them.
        QList<std::shared_ptr<TVKUSBDevicesDiscoveryOperation>> ending;
        void ended(const Operation *operation);
    };

    std::shared_ptr<IUsbBackend> backend_;
    std::shared_ptr<OperationQueue> queue_;
    // Shared with the searches' end reports, which find it gone once this object went.
    std::shared_ptr<Searches> searches_ = std::make_shared<Searches>();
};

} // namespace pravon
