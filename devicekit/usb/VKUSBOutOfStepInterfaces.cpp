#include "devicekit/usb/VKUSBOutOfStepInterfaces.h"

#include <mutex>
#include <set>
#include <tuple>

namespace pravon {

namespace {

// An interface stays here only between a stream losing step and a later one finding it clean;
// a device unplugged meanwhile leaves its entries behind, and there are never more than the
// interfaces that lost step in this run.
std::mutex mutex;
std::set<VKUSBOutOfStepInterfaces::Key> &marked() {
    static std::set<VKUSBOutOfStepInterfaces::Key> keys;
    return keys;
}

} // namespace

bool VKUSBOutOfStepInterfaces::Key::operator<(const Key &other) const {
    return std::tie(service, location, serialNumber, interfaceNumber) <
           std::tie(other.service, other.location, other.serialNumber, other.interfaceNumber);
}

void VKUSBOutOfStepInterfaces::mark(const Key &key) {
    std::lock_guard lock(mutex);
    marked().insert(key);
}

void VKUSBOutOfStepInterfaces::clear(const Key &key) {
    std::lock_guard lock(mutex);
    marked().erase(key);
}

bool VKUSBOutOfStepInterfaces::isMarked(const Key &key) {
    std::lock_guard lock(mutex);
    return marked().count(key) > 0;
}

} // namespace pravon
