// One interface of one of the maker's USB devices: opening it on the alternate setting the
// caller asked for (and back on close), synchronous transfers with time-outs, asynchronous
// transfers with completion functions, stall clearing and aborts, all recorded in the USB trace.
// Made by VKUSBDevice, not opened.
//
// Threads: one thread at a time (the USB stream's); asynchronous completions come on the run
// loop given to scheduleInRunLoop(). Owns the platform interface; destroying it closes it.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/usb/IUsbInterface.h"

#include <QString>
#include <functional>
#include <memory>

namespace pravon {

class VKUSBInterface : public std::enable_shared_from_this<VKUSBInterface> {
public:
    using Completion = std::function<void(const std::optional<Error> &error, std::uint32_t count)>;

    // Kit values of pipe properties.
    enum TransferType : std::uint8_t {
        TransferUnknown = 0,
        Control = 1,
        Isochronous = 2,
        Bulk = 3,
        Interrupt = 4,
        AnyTransfer = 5
    };
    enum Direction : std::uint8_t {
        DirectionUnknown = 0,
        In = 1,
        Out = 2,
        NoDirection = 3,
        AnyDirection = 4
    };

    // Null when the interface is missing or not one of the maker's devices.
    static std::shared_ptr<VKUSBInterface> interfaceWithService(const IUsbInterfaceRef &service,
                                                                std::uint8_t requestedAlternate);
    static bool checkVendor(const IUsbInterface &interface);
    static std::uint8_t transferTypeForRawTransferType(UsbTransferType type);
    static std::uint8_t directionForRawDirection(UsbDirection direction);

    VKUSBInterface(IUsbInterfaceRef interface, std::uint8_t requestedAlternate);
    ~VKUSBInterface();

    std::uint64_t interfaceClass() const { return interface_->interfaceClass(); }
    std::uint64_t interfaceSubClass() const { return interface_->interfaceSubClass(); }
    std::uint64_t interfaceProtocol() const { return interface_->interfaceProtocol(); }
    std::uint64_t interfaceNumber() const { return interface_->interfaceNumber(); }
    std::uint8_t requestedAlternate() const { return requestedAlternate_; }
    std::uint8_t originalAlternate() const { return originalAlternate_; }
    bool isOpened() const { return opened_; }
    bool isReading() const { return reading_; }
    bool isWriting() const { return writing_; }
    QString description() const;

    Status open();
    void close();

    // Seconds; both above 0: the read with time-outs, else without. A time-out answers what
    // arrived (often 0) without error.
    Result<std::uint32_t> readFromPipe(std::uint8_t pipe, void *buffer, std::uint32_t size,
                                       double noDataTimeout, double completionTimeout);
    // recordBytes false: the trace gets the write's line but not its bytes.
    // A synchronous write is bounded by kWriteTimeout, as reads are by their time-outs, and ends
    // early once `cancelled` (when given) answers true.
    static constexpr double kWriteTimeout = 60;
    Status writeToPipe(std::uint8_t pipe, const void *buffer, std::uint32_t size, bool recordBytes = true,
                       const std::function<bool()> &cancelled = {});
    Status readFromPipe(std::uint8_t pipe, void *buffer, std::uint32_t size, Completion completion);
    Status writeToPipe(std::uint8_t pipe, const void *buffer, std::uint32_t size, Completion completion);

    Result<std::uint8_t> retrieveNumberOfPipes();
    struct PipeProperties {
        std::uint8_t direction = DirectionUnknown;
        std::uint8_t transferType = TransferUnknown;
        std::uint16_t maximalPacketSize = 0;
        std::uint8_t interval = 0;
    };
    Result<PipeProperties> retrievePropertiesOfPipe(std::uint8_t pipe);
    bool isPipeStalled(std::uint8_t pipe);
    void resetPipe(std::uint8_t pipe, bool bothEnds);
    void abortPipe(std::uint8_t pipe);
    void scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop);

    static void logUSBMessage(const QString &message);
    static void logUSBData(const void *bytes, std::uint32_t length);

private:
    IUsbInterfaceRef interface_;
    const std::uint8_t requestedAlternate_;
    std::uint8_t originalAlternate_ = 0;
    bool opened_ = false;
    bool reading_ = false;
    bool writing_ = false;
    // Bumped by close(): completions of an earlier opening are dropped.
    std::uint64_t generation_ = 0;
};

using VKUSBInterfaceRef = std::shared_ptr<VKUSBInterface>;

} // namespace pravon
