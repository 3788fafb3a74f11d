/*
 * Copies a found scanner's device name and module into a separate object, so they stay readable
 * without the scanner record.
 */
#include "discovery/connection/TVKICDeviceInfo.h"

namespace pravon {

std::shared_ptr<TVKICDeviceInfo>
TVKICDeviceInfo::infoWithICDevice(const std::optional<ScannerDevice> &device) {
    if (!device)
        return nullptr;
    return std::make_shared<TVKICDeviceInfo>(*device);
}

TVKICDeviceInfo::TVKICDeviceInfo(const ScannerDevice &device)
    : deviceUUID_(device.name()), deviceModulePath_(device.module) {}

} // namespace pravon
