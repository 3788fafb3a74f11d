/*
 * Turns the search's reports into changes of the observable device set. startBrowsing() hands this
 * object to the search as its delegate, and each report then adds or removes members until
 * stopBrowsing() empties the set. The browsing flag makes repeated starts and stops harmless.
 */
#include "discovery/usb/TVKUSBDeviceManager.h"

namespace pravon {

TVKUSBDeviceManager::TVKUSBDeviceManager(std::shared_ptr<IUsbBackend> backend)
    : search_(std::move(backend), QStringLiteral("TVKUSBDeviceManager")) {}

// The search stops with search_; its reports reach the manager no more.
TVKUSBDeviceManager::~TVKUSBDeviceManager() = default;

void TVKUSBDeviceManager::startBrowsing() {
    if (browsing_)
        return;
    browsing_ = true;
    search_.start(this);
}

void TVKUSBDeviceManager::stopBrowsing() {
    if (!browsing_)
        return;
    browsing_ = false;
    search_.stop();
    // Loops over a copy, because removeObject() changes the set that devices() refers to.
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
    // A copy here too, as the body removes; the loop goes on after a match, so every device of
    // that service leaves.
    for (const VKUSBDeviceRef &device : QSet<VKUSBDeviceRef>(devices())) {
        if (!device->matchesService(service))
            continue;
        device->disconnect();
        mutableDevices_.removeObject(device);
    }
}

void TVKUSBDeviceManager::USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &, const Error &) {}

} // namespace pravon
