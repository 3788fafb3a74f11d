#include "platform/usb/SimulatedUsbInterface.h"

#include "platform/dispatch/RunLoop.h"

#include <cstring>

namespace pravon {

SimulatedUsbInterface::SimulatedUsbInterface(std::shared_ptr<SimulatedUsbDevice> device, std::uint8_t number)
    : device_(std::move(device)), number_(number) {}

SimulatedUsbInterface::~SimulatedUsbInterface() {
    device_->setInputObserver(number_, {});
    if (claimed_)
        device_->release(number_);
}

std::uint8_t SimulatedUsbInterface::interfaceClass() const {
    const auto setting = device_->currentSetting(number_);
    return setting ? setting->interfaceClass : 0;
}

std::uint8_t SimulatedUsbInterface::interfaceSubClass() const {
    const auto setting = device_->currentSetting(number_);
    return setting ? setting->interfaceSubClass : 0;
}

std::uint8_t SimulatedUsbInterface::interfaceProtocol() const {
    const auto setting = device_->currentSetting(number_);
    return setting ? setting->interfaceProtocol : 0;
}

UsbStatus SimulatedUsbInterface::deviceVendor(std::uint16_t *vendorID) const {
    if (!device_->isAttached())
        return UsbStatus::NoDevice;
    *vendorID = device_->blueprint().vendorID;
    return UsbStatus::Success;
}

UsbStatus SimulatedUsbInterface::open() {
    if (claimed_)
        return UsbStatus::Success;
    const UsbStatus status = device_->claim(number_);
    claimed_ = status == UsbStatus::Success;
    return status;
}

UsbStatus SimulatedUsbInterface::close() {
    if (!claimed_)
        return UsbStatus::GeneralError;
    claimed_ = false;
    device_->release(number_);
    std::lock_guard lock(mutex_);
    pendingRead_.reset();
    return device_->isAttached() ? UsbStatus::Success : UsbStatus::NoDevice;
}

UsbStatus SimulatedUsbInterface::alternateSetting(std::uint8_t *setting) const {
    if (!device_->isAttached())
        return UsbStatus::NoDevice;
    *setting = device_->currentAlternate(number_);
    return UsbStatus::Success;
}

UsbStatus SimulatedUsbInterface::setAlternateSetting(std::uint8_t setting) {
    if (!claimed_)
        return UsbStatus::GeneralError;
    return device_->setAlternate(number_, setting);
}

std::optional<SimulatedUsbDevice::Endpoint> SimulatedUsbInterface::endpoint(std::uint8_t pipe) const {
    const auto setting = device_->currentSetting(number_);
    if (!setting || pipe == 0 || pipe > setting->endpoints.size())
        return std::nullopt;
    return setting->endpoints[pipe - 1];
}

UsbStatus SimulatedUsbInterface::numberOfPipes(std::uint8_t *count) const {
    if (!device_->isAttached())
        return UsbStatus::NoDevice;
    const auto setting = device_->currentSetting(number_);
    *count = setting ? std::uint8_t(setting->endpoints.size()) : 0;
    return UsbStatus::Success;
}

UsbStatus SimulatedUsbInterface::pipeProperties(std::uint8_t pipe, UsbPipeProperties *properties) const {
    const auto e = endpoint(pipe);
    if (!e)
        return UsbStatus::GeneralError;
    properties->direction = (e->address & 0x80) ? UsbDirection::In : UsbDirection::Out;
    properties->transferType = e->type;
    properties->maxPacketSize = e->maxPacketSize;
    properties->interval = e->interval;
    return UsbStatus::Success;
}

UsbStatus SimulatedUsbInterface::readPipe(std::uint8_t pipe, void *buffer, std::uint32_t *size,
                                          std::uint32_t noDataTimeoutMs, std::uint32_t completionTimeoutMs) {
    const auto e = endpoint(pipe);
    if (!claimed_ || !e || !(e->address & 0x80)) {
        *size = 0;
        return device_->isAttached() ? UsbStatus::GeneralError : UsbStatus::NoDevice;
    }
    // Bytes come as whole answers here, so the first byte and the whole transfer arrive together:
    // the shorter of the two bounds applies.
    std::uint32_t timeout = noDataTimeoutMs;
    if (noDataTimeoutMs == 0 || completionTimeoutMs == 0)
        timeout = 0;
    else if (completionTimeoutMs < noDataTimeoutMs)
        timeout = completionTimeoutMs;
    return device_->read(number_, e->address, buffer, size, timeout);
}

UsbStatus SimulatedUsbInterface::writePipe(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                                           std::uint32_t, const std::function<bool()> &cancelled) {
    if (cancelled && cancelled())
        return UsbStatus::GeneralError;
    const auto e = endpoint(pipe);
    if (!claimed_ || !e || (e->address & 0x80))
        return device_->isAttached() ? UsbStatus::GeneralError : UsbStatus::NoDevice;
    return device_->write(number_, e->address,
                          QByteArrayView(static_cast<const char *>(buffer), qsizetype(size)));
}

UsbStatus SimulatedUsbInterface::pipeStatus(std::uint8_t pipe) const {
    const auto e = endpoint(pipe);
    if (!e)
        return UsbStatus::GeneralError;
    return device_->isStalled(e->address) ? UsbStatus::PipeStalled : UsbStatus::Success;
}

UsbStatus SimulatedUsbInterface::clearPipeStall(std::uint8_t pipe, bool bothEnds) {
    const auto e = endpoint(pipe);
    if (!e)
        return UsbStatus::GeneralError;
    if (!device_->isAttached())
        return UsbStatus::NoDevice;
    // The halt lives on the device; clearing the host side alone leaves it.
    if (bothEnds)
        device_->clearStall(e->address);
    return UsbStatus::Success;
}

UsbStatus SimulatedUsbInterface::abortPipe(std::uint8_t pipe) {
    const auto e = endpoint(pipe);
    if (!e)
        return UsbStatus::GeneralError;
    device_->abort(number_);
    std::optional<PendingRead> aborted;
    {
        std::lock_guard lock(mutex_);
        if (e->address & 0x80)
            aborted.swap(pendingRead_);
    }
    if (aborted && runLoop_) {
        Completion completion = std::move(aborted->completion);
        runLoop_->perform([completion] { completion(UsbStatus::GeneralError, 0); });
    }
    return UsbStatus::Success;
}

void SimulatedUsbInterface::serveAsyncRead() {
    std::optional<PendingRead> served;
    std::optional<QByteArray> bytes;
    {
        std::lock_guard lock(mutex_);
        if (!pendingRead_ || !runLoop_)
            return;
        bytes = device_->takeInput(number_, pendingRead_->size);
        if (!bytes)
            return;
        served.swap(pendingRead_);
    }
    std::memcpy(served->buffer, bytes->constData(), size_t(bytes->size()));
    const auto count = std::uint32_t(bytes->size());
    Completion completion = std::move(served->completion);
    std::weak_ptr<SimulatedUsbInterface> weak = weak_from_this();
    runLoop_->perform([weak, completion, count] {
        if (weak.lock())
            completion(UsbStatus::Success, count);
    });
}

UsbStatus SimulatedUsbInterface::readPipeAsync(std::uint8_t pipe, void *buffer, std::uint32_t size,
                                               Completion completion) {
    const auto e = endpoint(pipe);
    if (!claimed_ || !e || !(e->address & 0x80) || !runLoop_)
        return device_->isAttached() ? UsbStatus::GeneralError : UsbStatus::NoDevice;
    {
        std::lock_guard lock(mutex_);
        pendingRead_ = PendingRead{buffer, size, std::move(completion)};
    }
    std::weak_ptr<SimulatedUsbInterface> weak = weak_from_this();
    device_->setInputObserver(number_, [weak] {
        if (auto self = weak.lock())
            self->serveAsyncRead();
    });
    serveAsyncRead();
    return UsbStatus::Success;
}

UsbStatus SimulatedUsbInterface::writePipeAsync(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                                                Completion completion) {
    if (!runLoop_)
        return UsbStatus::GeneralError;
    const UsbStatus status = writePipe(pipe, buffer, size, 0);
    if (status != UsbStatus::Success)
        return status;
    std::weak_ptr<SimulatedUsbInterface> weak = weak_from_this();
    runLoop_->perform([weak, completion = std::move(completion), size] {
        if (weak.lock())
            completion(UsbStatus::Success, size);
    });
    return UsbStatus::Success;
}

void SimulatedUsbInterface::scheduleCompletionsOn(const std::shared_ptr<RunLoop> &runLoop) {
    runLoop_ = runLoop;
}

} // namespace pravon
