/*
 * Watches for USB devices of one vendor and reports those that can print or scan to a delegate.
 * start() asks the backend for a monitor with two callbacks, which lead to handleServiceAdded and
 * handleServiceRemoved; stop() drops that monitor. Both handlers test running_, so a callback
 * arriving after stop() reports nothing.
 */
#include "devicekit/usb/VKUSBDevicesSearcher.h"

#include "devicekit/runloop/VKLog.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "platform/foundation/ErrorCodeNames.h"
#include "platform/net/URLError.h"
#include "platform/usb/UsbBackend.h"

namespace pravon {

namespace {

// The search reports the backend's status as the code of a URL-loading error: name it in logs.
[[maybe_unused]] const bool kUsbStatusNames = ErrorCodeNames::add(
    URLError::domain(),
    {
        {usbStatusCode(UsbStatus::GeneralError), usbStatusName(UsbStatus::GeneralError)},
        {usbStatusCode(UsbStatus::NoDevice), usbStatusName(UsbStatus::NoDevice)},
        {usbStatusCode(UsbStatus::ExclusiveAccess), usbStatusName(UsbStatus::ExclusiveAccess)},
        {usbStatusCode(UsbStatus::NotPermitted), usbStatusName(UsbStatus::NotPermitted)},
        {usbStatusCode(UsbStatus::InternalError), usbStatusName(UsbStatus::InternalError)},
        {usbStatusCode(UsbStatus::Timeout), usbStatusName(UsbStatus::Timeout)},
        {usbStatusCode(UsbStatus::NotResponding), usbStatusName(UsbStatus::NotResponding)},
        {usbStatusCode(UsbStatus::PipeStalled), usbStatusName(UsbStatus::PipeStalled)},
        {usbStatusCode(UsbStatus::TransactionTimeout), usbStatusName(UsbStatus::TransactionTimeout)},
    });

} // namespace

VKUSBDevicesSearcher::VKUSBDevicesSearcher(std::shared_ptr<IUsbBackend> backend)
    : backend_(backend ? std::move(backend) : UsbBackend::shared()) {}

VKUSBDevicesSearcher::~VKUSBDevicesSearcher() {
    // The monitor goes first, while the object is still whole. Clearing the shared cell then makes
    // a callback that still manages to lock it find null and return.
    stop();
    *self_ = nullptr;
}

Status VKUSBDevicesSearcher::start() {
    if (running_)
        return Status::success();
    running_ = true;
    VKLog(LogLevel::Debug, "[VKUSBDevice] - Start device browser");
    // The callbacks hold the cell weakly instead of capturing this, so they do not keep it alive
    // and can tell when the searcher is gone.
    std::weak_ptr<VKUSBDevicesSearcher *> weak = self_;
    UsbStatus status = UsbStatus::Success;
    monitor_ = backend_->monitor(
        VKUSBConstatns::QZVendorID(),
        [weak](const IUsbDeviceRef &device) {
            auto self = weak.lock();
            if (!self || !*self)
                return;
            VKLog(LogLevel::Debug, "[VKUSBDevice] - Found the device");
            (*self)->handleServiceAdded(device);
        },
        [weak](std::uint32_t service) {
            auto self = weak.lock();
            if (!self || !*self)
                return;
            VKLog(LogLevel::Debug, "[VKUSBDevice] - Lost the device");
            (*self)->handleServiceRemoved(service);
        },
        &status);
    // The backend's status becomes a code in the URL error domain, the pair under which the names
    // above are registered.
    if (!monitor_) {
        VKLog(LogLevel::Error, "[VKUSBDevice] - Can't setup notification for adding devices");
        return Error(URLError::domain(), usbStatusCode(status));
    }
    return Status::success();
}

void VKUSBDevicesSearcher::stop() {
    if (!running_)
        return;
    running_ = false;
    monitor_.reset();
    VKLog(LogLevel::Debug, "[VKUSBDevice] - Printers browser is stopped");
}

void VKUSBDevicesSearcher::handleServiceAdded(const IUsbDeviceRef &service) {
    if (!running_)
        return;
    const auto device = VKUSBDevice::deviceWithService(service);
    // running_ is tested again because stop() may have been called while the device was being set
    // up.
    if (device && (device->isPrintCapable() || device->isScanCapable()) && running_ && delegate_)
        delegate_->USBDevicesSearcherDidDiscoverDevice(*this, device);
}

void VKUSBDevicesSearcher::handleServiceRemoved(std::uint32_t service) {
    // Losses are not filtered: the delegate may be told of a service whose arrival was never
    // reported, because that device could neither print nor scan.
    if (running_ && delegate_)
        delegate_->USBDevicesSearcherDidLoseDeviceService(*this, service);
}

} // namespace pravon
