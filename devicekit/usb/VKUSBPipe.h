// A bidirectional byte channel over one interface's bulk-in and bulk-out pipes: opening finds
// the pair (the last of each direction wins) and clears their stalls; reads never ask for more
// than one packet, writes go out one packet per transfer.
//
// Threads: one thread at a time (the USB stream's). Holds the interface weakly: its owner keeps
// it alive and closes it after the pipe. Destroying the pipe closes it.
#pragma once

#include "devicekit/usb/VKUSBInterface.h"

#include <memory>
#include <optional>

namespace pravon {

class VKUSBPipe {
public:
    explicit VKUSBPipe(const std::shared_ptr<VKUSBInterface> &interface);
    ~VKUSBPipe();

    // Fails with the last error met; without an error when the interface has no bulk pair.
    Result<bool> open();
    void close();
    bool isOpened() const { return opened_; }

    Result<std::uint32_t> readToBuffer(void *buffer, std::uint32_t size, double noDataTimeout,
                                       double completionTimeout);
    // Size 0 fails (without an error). Stops at the first failed packet.
    Result<bool> writeBuffer(const void *buffer, std::uint32_t size);
    Status readToBuffer(void *buffer, std::uint32_t size, VKUSBInterface::Completion completion);
    Status writeBuffer(const void *buffer, std::uint32_t size, VKUSBInterface::Completion completion);
    bool scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop);

    // Whether written bytes go into the USB trace (their lines always do). The USB stream turns
    // it off for requests that carry credentials or a body.
    void setRecordsWrittenBytes(bool records) { recordsWrittenBytes_ = records; }
    // Asked while a synchronous write waits: true ends the write (the exchange was cancelled).
    void setCancellation(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    std::uint64_t inputPipe() const { return inputPipe_; }
    std::uint64_t outputPipe() const { return outputPipe_; }
    std::uint64_t maxInputSize() const { return maxInputSize_; }
    std::uint64_t maxOutputSize() const { return maxOutputSize_; }
    bool isReading() const;
    bool isWriting() const;

private:
    std::weak_ptr<VKUSBInterface> interface_;
    bool opened_ = false;
    bool recordsWrittenBytes_ = true;
    std::function<bool()> cancelled_;
    std::uint64_t inputPipe_ = 0;
    std::uint64_t outputPipe_ = 0;
    std::uint64_t maxInputSize_ = 0;
    std::uint64_t maxOutputSize_ = 0;
};

} // namespace pravon
