// The simulated backend's interface object: one interface number of a simulated device; pipes
// are the current setting's endpoints in order. Transfers go to the device's state.
//
// Threads: as IUsbInterface. Owns its claim and its pending asynchronous reads.
#pragma once

#include "platform/usb/IUsbInterface.h"
#include "platform/usb/SimulatedUsbDevice.h"

#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class SimulatedUsbInterface : public IUsbInterface,
                              public std::enable_shared_from_this<SimulatedUsbInterface> {
public:
    SimulatedUsbInterface(std::shared_ptr<SimulatedUsbDevice> device, std::uint8_t number);
    ~SimulatedUsbInterface() override;

    std::uint8_t interfaceNumber() const override { return number_; }
    std::uint8_t interfaceClass() const override;
    std::uint8_t interfaceSubClass() const override;
    std::uint8_t interfaceProtocol() const override;
    UsbStatus deviceVendor(std::uint16_t *vendorID) const override;

    UsbStatus open() override;
    UsbStatus close() override;
    UsbStatus alternateSetting(std::uint8_t *setting) const override;
    UsbStatus setAlternateSetting(std::uint8_t setting) override;
    UsbStatus numberOfPipes(std::uint8_t *count) const override;
    UsbStatus pipeProperties(std::uint8_t pipe, UsbPipeProperties *properties) const override;
    UsbStatus readPipe(std::uint8_t pipe, void *buffer, std::uint32_t *size, std::uint32_t noDataTimeoutMs,
                       std::uint32_t completionTimeoutMs) override;
    // The simulated device takes every write at once: the time-out and cancellation never wait.
    UsbStatus writePipe(std::uint8_t pipe, const void *buffer, std::uint32_t size, std::uint32_t completionTimeoutMs,
                        const std::function<bool()> &cancelled = {}) override;
    UsbStatus pipeStatus(std::uint8_t pipe) const override;
    UsbStatus clearPipeStall(std::uint8_t pipe, bool bothEnds) override;
    UsbStatus abortPipe(std::uint8_t pipe) override;
    UsbStatus readPipeAsync(std::uint8_t pipe, void *buffer, std::uint32_t size,
                            Completion completion) override;
    UsbStatus writePipeAsync(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                             Completion completion) override;
    void scheduleCompletionsOn(const std::shared_ptr<RunLoop> &runLoop) override;

private:
    std::optional<SimulatedUsbDevice::Endpoint> endpoint(std::uint8_t pipe) const;
    void serveAsyncRead();

    const std::shared_ptr<SimulatedUsbDevice> device_;
    const std::uint8_t number_;
    bool claimed_ = false;
    std::mutex mutex_;
    std::shared_ptr<RunLoop> runLoop_;
    struct PendingRead {
        void *buffer = nullptr;
        std::uint32_t size = 0;
        Completion completion;
    };
    std::optional<PendingRead> pendingRead_;
};

} // namespace pravon
