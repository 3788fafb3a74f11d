/*
 * Runs a device searcher on the operation's thread and carries its callbacks to the main queue.
 * The searcher is a local of performOperationTask(), which starts it, waits for cancellation, then
 * detaches and stops it. Each report is a block that keeps the operation alive and looks at
 * cancellation and the delegate only when it runs.
 */
#include "discovery/usb/TVKUSBDevicesDiscoveryOperation.h"

#include "platform/dispatch/DispatchQueue.h"

namespace pravon {

std::shared_ptr<TVKUSBDevicesDiscoveryOperation> TVKUSBDevicesDiscoveryOperation::self() {
    return std::static_pointer_cast<TVKUSBDevicesDiscoveryOperation>(shared_from_this());
}

void TVKUSBDevicesDiscoveryOperation::performOperationTask() {
    VKUSBDevicesSearcher searcher(backend_);
    searcher.setDelegate(this);
    const Status started = searcher.start();
    if (!started) {
        // Keeps the searcher's error code but puts it in this operation's domain.
        const Error error(ErrorDomain, started.error().code);
        auto operation = self();
        DispatchQueue::main()->async([operation, error] {
            if (operation->isCancelled())
                return;
            if (auto *delegate = operation->delegate())
                delegate->USBDevicesDiscoveryOperationDidReportError(*operation, error);
        });
        searcher.setDelegate(nullptr);
        searcher.stop();
        return;
    }
    runUntil({});
    // Detached before stop(), so nothing is called back during the stop.
    searcher.setDelegate(nullptr);
    searcher.stop();
}

void TVKUSBDevicesDiscoveryOperation::USBDevicesSearcherDidDiscoverDevice(VKUSBDevicesSearcher &,
                                                                          const VKUSBDeviceRef &device) {
    if (isCancelled())
        return;
    auto operation = self();
    DispatchQueue::main()->async([operation, device] {
        // Tested again here, since the operation may be cancelled between posting and running.
        if (operation->isCancelled())
            return;
        if (auto *delegate = operation->delegate())
            delegate->USBDevicesDiscoveryOperationDidFindDevice(*operation, device);
    });
}

void TVKUSBDevicesDiscoveryOperation::USBDevicesSearcherDidLoseDeviceService(VKUSBDevicesSearcher &,
                                                                             std::uint32_t service) {
    auto operation = self();
    DispatchQueue::main()->async([operation, service] {
        if (operation->isCancelled())
            return;
        if (auto *delegate = operation->delegate())
            delegate->USBDevicesDiscoveryOperationDidLoseDeviceService(*operation, service);
    });
}

} // namespace pravon
