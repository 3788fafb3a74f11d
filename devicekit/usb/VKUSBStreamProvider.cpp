#include "devicekit/usb/VKUSBStreamProvider.h"

#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/url/VKURL.h"
#include "devicekit/usb/VKUSBHTTPStream.h"

namespace pravon {

VKUSBStreamProvider::VKUSBStreamProvider(QUrl baseURL, std::shared_ptr<IUsbBackend> backend,
                                         VKUSBHTTPStreamTiming timing,
                                         std::shared_ptr<VKUSBStreamClock> clock)
    : baseURL_(std::move(baseURL)), backend_(std::move(backend)), timing_(timing), clock_(std::move(clock)) {}

VKUSBStreamProvider::~VKUSBStreamProvider() {
    if (devicesSearcher_)
        devicesSearcher_->setDelegate(nullptr);
}

void VKUSBStreamProvider::startResolving() {
    if (state_ == Resolving || (state_ == Resolved && device_ && device_->isConnected()))
        return;
    state_ = Resolving;
    device_.reset();
    VeskIS_.clear();
    expectedSerialNumber_ =
        VKURL::unescapeURLHost(baseURL_.host(QUrl::FullyEncoded)).value_or(baseURL_.host());
    if (devicesSearcher_)
        devicesSearcher_->setDelegate(nullptr);
    devicesSearcher_ = std::make_unique<VKUSBDevicesSearcher>(backend_);
    devicesSearcher_->setDelegate(this);
    resolvingError_.reset();
    if (const Status started = devicesSearcher_->start(); !started) {
        state_ = Failed;
        resolvingError_ = VKHTTPStreamError::make(VKHTTPStreamError::OtherFailure, started.error());
    }
}

void VKUSBStreamProvider::cancelResolving() {
    if (state_ == Resolving)
        state_ = Idle;
    if (devicesSearcher_) {
        devicesSearcher_->setDelegate(nullptr);
        devicesSearcher_->stop();
        devicesSearcher_.reset();
    }
}

void VKUSBStreamProvider::USBDevicesSearcherDidDiscoverDevice(VKUSBDevicesSearcher &,
                                                              const VKUSBDeviceRef &device) {
    // The serial number travels as the URL's host, which URLs hold without letter case
    // (RFC 3986, section 3.2.2): it can only be compared without it.
    const auto serial = device ? device->serialNumber() : std::nullopt;
    if (!serial || serial->compare(expectedSerialNumber_, Qt::CaseInsensitive) != 0 || !device->isQZDevice())
        return;
    const auto locators = device->deviceIDReportedVeskIS();
    if (locators && !locators->isEmpty()) {
        device_ = device;
        VeskIS_ = *locators;
        state_ = Resolved;
        resolvingError_.reset();
    } else {
        state_ = Failed;
        resolvingError_ = VKHTTPStreamError::make(VKHTTPStreamError::NoVeskInterface);
    }
}

IVKHTTPStreamRef VKUSBStreamProvider::streamForRequest(const VKHTTPMessageRef &request) {
    // A closed stream has disconnected the device. A further request of the same operation (a
    // repeat with credentials, a retry) finds it anew, as the next resolving would: attached
    // devices are reported while the search starts.
    if (state_ == Resolved && device_ && !device_->isConnected()) {
        startResolving();
        if (devicesSearcher_) {
            devicesSearcher_->setDelegate(nullptr);
            devicesSearcher_->stop();
            devicesSearcher_.reset();
        }
        if (state_ == Resolving)
            state_ = Idle;
    }
    return std::make_shared<VKUSBHTTPStream>(device_, VeskIS_, request, timing_, clock_);
}

} // namespace pravon
