// One interface of an attached USB device, as a backend hands it out: claiming it, its alternate
// setting, its pipes (numbered 1 and up in the order of the current alternate setting's
// endpoints; 0 is the control pipe) and transfers on them.
//
// Threads: one thread at a time; synchronous transfers block the caller up to their time-outs.
// Asynchronous completions run on the run loop given to scheduleCompletionsOn(). Owns the claim
// (released by close() or destruction).
#pragma once

#include "platform/usb/UsbTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pravon {

class RunLoop;

class IUsbInterface {
public:
    using Completion = std::function<void(UsbStatus status, std::uint32_t count)>;

    virtual ~IUsbInterface() = default;

    // The current alternate setting's values.
    virtual std::uint8_t interfaceNumber() const = 0;
    virtual std::uint8_t interfaceClass() const = 0;
    virtual std::uint8_t interfaceSubClass() const = 0;
    virtual std::uint8_t interfaceProtocol() const = 0;
    virtual UsbStatus deviceVendor(std::uint16_t *vendorID) const = 0;

    // Claims the interface (a kernel driver bound to it is detached first and given back on close).
    virtual UsbStatus open() = 0;
    virtual UsbStatus close() = 0;
    virtual UsbStatus alternateSetting(std::uint8_t *setting) const = 0;
    virtual UsbStatus setAlternateSetting(std::uint8_t setting) = 0;

    virtual UsbStatus numberOfPipes(std::uint8_t *count) const = 0;
    virtual UsbStatus pipeProperties(std::uint8_t pipe, UsbPipeProperties *properties) const = 0;

    // Reads up to *size bytes; *size becomes the count read (also on a time-out). A time-out of 0
    // (either one) reads without time-out. The no-data time-out bounds the wait for the first
    // byte (answered as Timeout), the completion time-out the whole transfer (TransactionTimeout).
    virtual UsbStatus readPipe(std::uint8_t pipe, void *buffer, std::uint32_t *size,
                               std::uint32_t noDataTimeoutMs, std::uint32_t completionTimeoutMs) = 0;
    // Writes the bytes within the completion time-out (0: without time-out); a write the time-out
    // ends answers TransactionTimeout. While it waits, `cancelled` (when given) is asked about ten
    // times a second; once it answers true the write is ended (GeneralError), as abortPipe() from
    // another thread ends it.
    virtual UsbStatus writePipe(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                                std::uint32_t completionTimeoutMs, const std::function<bool()> &cancelled = {}) = 0;
    // Success, or PipeStalled when the endpoint is halted.
    virtual UsbStatus pipeStatus(std::uint8_t pipe) const = 0;
    // Clears a halt on the host side and, with bothEnds, on the device (CLEAR_FEATURE).
    virtual UsbStatus clearPipeStall(std::uint8_t pipe, bool bothEnds) = 0;
    // Ends every transfer under way on the pipe, synchronous ones too (callable from another
    // thread while a synchronous transfer waits); their completions report the abort.
    virtual UsbStatus abortPipe(std::uint8_t pipe) = 0;

    // Asynchronous transfers: Success when started; the completion runs once, on the scheduled
    // run loop, unless the interface is closed or destroyed first.
    virtual UsbStatus readPipeAsync(std::uint8_t pipe, void *buffer, std::uint32_t size,
                                    Completion completion) = 0;
    virtual UsbStatus writePipeAsync(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                                     Completion completion) = 0;
    virtual void scheduleCompletionsOn(const std::shared_ptr<RunLoop> &runLoop) = 0;
};

using IUsbInterfaceRef = std::shared_ptr<IUsbInterface>;

} // namespace pravon
