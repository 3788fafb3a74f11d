#include "discovery/usb/TVKUSBDeviceManager.h"

#include "platform/dispatch/OperationQueue.h"

namespace pravon {

TVKUSBDeviceManager::TVKUSBDeviceManager(std::shared_ptr<IUsbBackend> backend) : backend_(std::move(backend)) {}

TVKUSBDeviceManager::~TVKUSBDeviceManager() {
    // The operations' reports reach the manager only through their delegate pointer.
    for (const auto &operation : std::as_const(operations_)) {
        operation->setDelegate(nullptr);
        operation->cancel();
    }
    if (browserQueue_)
        browserQueue_->waitUntilAllOperationsAreFinished();
}

std::shared_ptr<TVKUSBDevicesDiscoveryOperation> TVKUSBDeviceManager::makePrinterDiscoveryOperation() const {
    return std::make_shared<TVKUSBDevicesDiscoveryOperation>(backend_);
}

std::shared_ptr<OperationQueue> TVKUSBDeviceManager::makeOperationQueue() const {
    return OperationQueue::make(QStringLiteral("TVKUSBDeviceManager"));
}

const std::shared_ptr<OperationQueue> &TVKUSBDeviceManager::browserQueue() {
    if (!browserQueue_)
        browserQueue_ = makeOperationQueue();
    return browserQueue_;
}

void TVKUSBDeviceManager::startBrowsing() {
    if (browsing_)
        return;
    browsing_ = true;
    auto operation = makePrinterDiscoveryOperation();
    operation->setDelegate(this);
    operations_.append(operation);
    browserQueue()->addOperation(operation);
}

void TVKUSBDeviceManager::stopBrowsing() {
    if (!browsing_)
        return;
    browsing_ = false;
    browserQueue()->cancelAllOperations();
    for (const auto &operation : std::as_const(operations_))
        operation->setDelegate(nullptr);
    browserQueue()->waitUntilAllOperationsAreFinished();
    operations_.clear();
    for (const VKUSBDeviceRef &device : QSet<VKUSBDeviceRef>(devices()))
        mutableDevices_.removeObject(device);
}

void TVKUSBDeviceManager::USBDevicesDiscoveryOperationDidFindDevice(TVKUSBDevicesDiscoveryOperation &,
                                                                    const VKUSBDeviceRef &device) {
    if (device)
        mutableDevices_.addObject(device);
}

void TVKUSBDeviceManager::USBDevicesDiscoveryOperationDidLoseDeviceService(TVKUSBDevicesDiscoveryOperation &,
                                                                           std::uint32_t service) {
    for (const VKUSBDeviceRef &device : QSet<VKUSBDeviceRef>(devices())) {
        if (!device->matchesService(service))
            continue;
        device->disconnect();
        mutableDevices_.removeObject(device);
    }
}

void TVKUSBDeviceManager::USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &, const Error &) {}

} // namespace pravon
