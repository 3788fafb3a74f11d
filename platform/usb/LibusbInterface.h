// The libusb backend's interface object: one interface number of an attached device. Opening
// claims it on the device's shared handle (a kernel driver bound to it is detached and given
// back on close); pipes are the endpoints of the current alternate setting, read from the
// active configuration. Asynchronous transfers complete through an event pump on the run loop
// given to scheduleCompletionsOn().
//
// Threads: as IUsbInterface. Owns its claim, its handle reference and its transfers.
#pragma once

#include "platform/usb/IUsbInterface.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

struct libusb_device_handle;
struct libusb_transfer;

namespace pravon {

class LibusbDevice;
class LibusbEventPump;
struct LibusbLibrary;

class LibusbInterface : public IUsbInterface, public std::enable_shared_from_this<LibusbInterface> {
public:
    LibusbInterface(std::shared_ptr<LibusbDevice> device, std::uint8_t number);
    ~LibusbInterface() override;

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

    struct Endpoint {
        std::uint8_t address = 0;
        std::uint8_t attributes = 0;
        std::uint16_t maxPacketSize = 0;
        std::uint8_t interval = 0;
    };
    struct Setting {
        std::uint8_t alternate = 0;
        std::uint8_t interfaceClass = 0, interfaceSubClass = 0, interfaceProtocol = 0;
        std::vector<Endpoint> endpoints;
    };
    struct TransferContext;

private:
    std::optional<Setting> currentSetting() const;
    std::optional<Endpoint> endpoint(std::uint8_t pipe) const;
    UsbStatus submit(std::uint8_t pipe, bool in, void *buffer, std::uint32_t size, Completion completion);
    // One bulk transfer, waited for on the calling thread; abortPipe() from any thread ends it.
    int transferAndWait(const Endpoint &endpoint, void *buffer, std::uint32_t size, unsigned timeoutMs,
                        const std::function<bool()> &cancelled, int *transferred);
    void finished(TransferContext *context);

    const std::shared_ptr<LibusbDevice> device_;
    const LibusbLibrary &usb_;
    const std::uint8_t number_;
    std::shared_ptr<libusb_device_handle> handle_;
    bool driverDetached_ = false;
    std::unique_ptr<LibusbEventPump> pump_;
    std::set<TransferContext *> transfers_;
    // The synchronous transfer under way, if any, for abortPipe() from another thread.
    std::mutex syncMutex_;
    std::set<libusb_transfer *> syncTransfers_;
};

} // namespace pravon
