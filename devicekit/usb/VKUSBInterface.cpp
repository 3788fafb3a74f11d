/*
 * Puts the platform's USB interface behind the kit's own statuses and errors. A transfer goes to
 * the platform interface, a failing status is mapped by VKUSBInterfaceError, and synchronous
 * transfers are also recorded in the trace. open() remembers the alternate setting it found and
 * close() puts it back, so the two belong together. Asynchronous transfers keep a busy flag per
 * direction and share a generation number with close(); together these decide whether a late
 * completion still reaches its caller.
 */
#include "devicekit/usb/VKUSBInterface.h"

#include "devicekit/runloop/VKFormat.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "devicekit/usb/VKUSBInterfaceError.h"
#include "devicekit/usb/VKUSBTrace.h"

namespace pravon {

namespace {

// Converts to the platform's whole milliseconds: 0.5 becomes 500 and kWriteTimeout's 60 becomes
// 60000. Zero or less gives 0, so a negative value is never cast to the unsigned type.
std::uint32_t milliseconds(double seconds) {
    return seconds <= 0 ? 0 : std::uint32_t(seconds * 1000);
}

bool isTimeout(UsbStatus status) {
    return status == UsbStatus::Timeout || status == UsbStatus::TransactionTimeout;
}

} // namespace

// Refuses before an object exists, so one made here has a non-null interface_, which the other
// methods use without checking. The object must live in a shared_ptr, because the asynchronous
// transfers call weak_from_this().
std::shared_ptr<VKUSBInterface> VKUSBInterface::interfaceWithService(const IUsbInterfaceRef &service,
                                                                     std::uint8_t requestedAlternate) {
    if (!service || !checkVendor(*service))
        return nullptr;
    return std::make_shared<VKUSBInterface>(service, requestedAlternate);
}

// A failed vendor query counts the same as a different vendor.
bool VKUSBInterface::checkVendor(const IUsbInterface &interface) {
    std::uint16_t vendor = 0;
    return interface.deviceVendor(&vendor) == UsbStatus::Success && vendor == VKUSBConstatns::QZVendorID();
}

std::uint8_t VKUSBInterface::transferTypeForRawTransferType(UsbTransferType type) {
    switch (type) {
    case UsbTransferType::Control:
        return Control;
    case UsbTransferType::Isochronous:
        return Isochronous;
    case UsbTransferType::Bulk:
        return Bulk;
    case UsbTransferType::Interrupt:
        return Interrupt;
    case UsbTransferType::Any:
        return AnyTransfer;
    }
    // Reached when the value matches none of the cases. With no default in the switch, a compiler
    // can warn about an enumerator left out.
    return TransferUnknown;
}

std::uint8_t VKUSBInterface::directionForRawDirection(UsbDirection direction) {
    switch (direction) {
    case UsbDirection::Out:
        return Out;
    case UsbDirection::In:
        return In;
    case UsbDirection::None:
        return NoDirection;
    case UsbDirection::Any:
        return AnyDirection;
    }
    return DirectionUnknown;
}

VKUSBInterface::VKUSBInterface(IUsbInterfaceRef interface, std::uint8_t requestedAlternate)
    : interface_(std::move(interface)), requestedAlternate_(requestedAlternate) {}

VKUSBInterface::~VKUSBInterface() {
    close();
}

QString VKUSBInterface::description() const {
    return VKFormat("<VKUSBInterface %p> (#%d alternate %d) - [%d-%d-%d]", static_cast<const void *>(this),
                    interface_->interfaceNumber(), requestedAlternate_, interface_->interfaceClass(),
                    interface_->interfaceSubClass(), interface_->interfaceProtocol());
}

void VKUSBInterface::logUSBMessage(const QString &message) {
    VKUSBTrace::recordMessage(message);
}

void VKUSBInterface::logUSBData(const void *bytes, std::uint32_t length) {
    if (bytes && length)
        VKUSBTrace::record(QByteArrayView(static_cast<const char *>(bytes), qsizetype(length)));
}

// Openings are not counted: a second call succeeds at once, and a single close() then closes for
// both callers. When a step fails, its error is returned and opened_ stays false.
Status VKUSBInterface::open() {
    if (opened_)
        return Status::success();
    VKLog(LogLevel::Debug, "[VKUSBInterface] - Opening USB interface");
    logUSBMessage(QStringLiteral("\nOpening USB interface"));
    UsbStatus status = interface_->open();
    if (status != UsbStatus::Success) {
        VKLog(LogLevel::Error, "[VKUSBInterface] - Failed to open USB interface [err:%@]",
              usbStatusText(status));
        logUSBMessage(QStringLiteral("\nFailed to open USB interface"));
        return VKUSBInterfaceError::errorWithRawCode(status);
    }
    // The setting is read before it is changed, since close() needs it. With 0 found and 1
    // requested, the interface goes to 1 here and back to 0 on closing; with 1 found, neither
    // switch happens.
    status = interface_->alternateSetting(&originalAlternate_);
    if (status != UsbStatus::Success) {
        // The platform interface is closed directly below, because close() returns at once while
        // opened_ is false. The result of that closing is discarded, so status still holds the
        // real reason.
        logUSBMessage(QStringLiteral("\nFailed to get USB interface alternate"));
        VKLog(LogLevel::Error, "[VKUSBInterface] Failed to get USB interface alternate [err:%@]",
              usbStatusText(status));
        (void)interface_->close();
        return VKUSBInterfaceError::errorWithRawCode(status);
    }
    if (originalAlternate_ == requestedAlternate_) {
        logUSBMessage(QStringLiteral("\nNo need to change USB interface alternate"));
        VKLog(LogLevel::Debug, "[VKUSBInterface] - No need to change USB interface alternate");
    } else {
        VKLog(LogLevel::Info, "[VKUSBInterface] - Changing USB interface alternate to %d",
              requestedAlternate_);
        status = interface_->setAlternateSetting(requestedAlternate_);
        if (status != UsbStatus::Success) {
            logUSBMessage(QStringLiteral("\nFailed to changing USB interface alternate"));
            VKLog(LogLevel::Error,
                  "[VKUSBInterface] Failed to changing USB interface alternate to %d, [err:%@]",
                  requestedAlternate_, usbStatusText(status));
            (void)interface_->close();
            return VKUSBInterfaceError::errorWithRawCode(status);
        }
        logUSBMessage(QStringLiteral("\nUSB interface is opened"));
        VKLog(LogLevel::Debug, "[VKUSBInterface] - USB interface is opened");
    }
    opened_ = true;
    return Status::success();
}

// A failed restore or platform close is logged but not returned. The state is reset either way, so
// open() can be tried again.
void VKUSBInterface::close() {
    if (!opened_)
        return;
    logUSBMessage(QStringLiteral("\nClosing USB interface"));
    VKLog(LogLevel::Debug, "[VKUSBInterface] Closing USB interface");
    // Done while the interface is still open, and with the same comparison as in open(), so an
    // unchanged alternate causes no request.
    if (originalAlternate_ != requestedAlternate_) {
        VKLog(LogLevel::Info, "[VKUSBInterface] - Restoring USB interface alternate to %d",
              originalAlternate_);
        const UsbStatus status = interface_->setAlternateSetting(originalAlternate_);
        if (status != UsbStatus::Success) {
            logUSBMessage(QStringLiteral("\nFailed to restore alternate"));
            VKLog(LogLevel::Error,
                  "[VKUSBInterface] - Failed to restore USB interface alternate to %d [err = %@]",
                  originalAlternate_, usbStatusText(status));
        }
    }
    const UsbStatus status = interface_->close();
    if (status != UsbStatus::Success) {
        logUSBMessage(QStringLiteral("\nFailed to close USB interface"));
        VKLog(LogLevel::Error, "[VKUSBInterface] - Failed to close USB interface [err = %@]",
              usbStatusText(status));
    } else {
        logUSBMessage(QStringLiteral("\nUSB interface closed"));
        VKLog(LogLevel::Debug, "[VKUSBInterface] - USB interface closed");
    }
    // Asynchronous transfers still under way lose their claim here. The cleared flags let the next
    // opening start its own, and the new generation makes old completions return without calling
    // the caller's function, so a waiting caller hears nothing more.
    opened_ = false;
    reading_ = false;
    writing_ = false;
    ++generation_;
}

Result<std::uint32_t> VKUSBInterface::readFromPipe(std::uint8_t pipe, void *buffer, std::uint32_t size,
                                                   double noDataTimeout, double completionTimeout) {
    // Goes in as the room in the buffer and comes back as the number of bytes that arrived.
    std::uint32_t count = size;
    UsbStatus status;
    VKUSBTrace::Transfer line;
    if (noDataTimeout > 0 && completionTimeout > 0) {
        status = interface_->readPipe(pipe, buffer, &count, milliseconds(noDataTimeout),
                                      milliseconds(completionTimeout));
        line.kind = VKUSBTrace::Transfer::TimedRead;
        line.noDataTimeout = noDataTimeout;
        line.completionTimeout = completionTimeout;
    } else {
        status = interface_->readPipe(pipe, buffer, &count, 0, 0);
        line.kind = VKUSBTrace::Transfer::UntimedRead;
    }
    line.timedOut = isTimeout(status);
    line.code = usbStatusCode(status);
    line.count = count;
    // The line and the bytes read go to the trace in one record: one per packet read.
    const bool delivered = status == UsbStatus::Success || isTimeout(status);
    VKUSBTrace::record(line, delivered && buffer
                                 ? QByteArrayView(static_cast<const char *>(buffer), qsizetype(count))
                                 : QByteArrayView());
    // A time-out answers like a success: if 512 bytes were asked for and 100 came in time, the
    // result is 100. A caller has to take 0 as nothing received, not as a failure.
    if (delivered)
        return count;
    VKLog(LogLevel::Error, "[VKUSBInterface] - Error reading from pipe: %@", usbStatusText(status));
    return VKUSBInterfaceError::errorWithRawCode(status);
}

// Unlike a read, a write that times out is an error, and since neither time-out status has a code
// of its own it comes back as Other. The traced count is the size asked for, even when the write
// failed.
Status VKUSBInterface::writeToPipe(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                                   bool recordBytes, const std::function<bool()> &cancelled) {
    const UsbStatus status =
        interface_->writePipe(pipe, buffer, size, milliseconds(kWriteTimeout), cancelled);
    VKUSBTrace::Transfer line;
    line.kind = VKUSBTrace::Transfer::Write;
    line.timedOut = isTimeout(status);
    line.code = usbStatusCode(status);
    line.count = size;
    VKUSBTrace::record(line, recordBytes && buffer
                                 ? QByteArrayView(static_cast<const char *>(buffer), qsizetype(size))
                                 : QByteArrayView());
    if (status != UsbStatus::Success) {
        VKLog(LogLevel::Error, "[VKUSBInterface] - Error writing to pipe: %@", usbStatusText(status));
        return VKUSBInterfaceError::errorWithRawCode(status);
    }
    return Status::success();
}

// A refused or failed start is reported by the returned status alone; completion is not called for
// it here. The buffer is passed on without a copy, so it must stay valid until the read has ended.
Status VKUSBInterface::readFromPipe(std::uint8_t pipe, void *buffer, std::uint32_t size,
                                    Completion completion) {
    if (reading_)
        return VKUSBInterfaceError::errorWithCode(VKUSBInterfaceError::ReadUnderWay);
    // The weak pointer keeps a pending read from holding the interface alive. The generation is
    // copied to be compared on arrival: a read started at 0 meets 1 after close() and is dropped,
    // so it cannot clear the flag of a read begun after reopening.
    std::weak_ptr<VKUSBInterface> weak = weak_from_this();
    const std::uint64_t generation = generation_;
    reading_ = true;
    const UsbStatus status = interface_->readPipeAsync(
        pipe, buffer, size,
        [weak, generation, completion = std::move(completion)](UsbStatus s, std::uint32_t count) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation || !self->reading_)
                return;
            // Cleared before the call, so that completion can start the next read without getting
            // ReadUnderWay.
            self->reading_ = false;
            if (s == UsbStatus::Success)
                completion(std::nullopt, count);
            else
                completion(VKUSBInterfaceError::errorWithRawCode(s), 0);
        });
    if (status != UsbStatus::Success) {
        // Taken back because the read did not start; left set, it would refuse later asynchronous
        // reads until close().
        reading_ = false;
        return VKUSBInterfaceError::errorWithRawCode(status);
    }
    return Status::success();
}

// Works like the asynchronous read but has its own flag, so one read and one write can be under
// way together. Unlike the synchronous write, it passes on no time-out or cancellation and records
// nothing in the trace.
Status VKUSBInterface::writeToPipe(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                                   Completion completion) {
    if (writing_)
        return VKUSBInterfaceError::errorWithCode(VKUSBInterfaceError::WriteUnderWay);
    std::weak_ptr<VKUSBInterface> weak = weak_from_this();
    const std::uint64_t generation = generation_;
    // The flag is set before starting: a backend may complete at the run loop's next pass.
    writing_ = true;
    const UsbStatus status = interface_->writePipeAsync(
        pipe, buffer, size,
        [weak, generation, completion = std::move(completion)](UsbStatus s, std::uint32_t count) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation || !self->writing_)
                return;
            self->writing_ = false;
            if (s == UsbStatus::Success)
                completion(std::nullopt, count);
            else
                completion(VKUSBInterfaceError::errorWithRawCode(s), 0);
        });
    if (status != UsbStatus::Success) {
        writing_ = false;
        return VKUSBInterfaceError::errorWithRawCode(status);
    }
    return Status::success();
}

Result<std::uint8_t> VKUSBInterface::retrieveNumberOfPipes() {
    std::uint8_t count = 0;
    const UsbStatus status = interface_->numberOfPipes(&count);
    if (status != UsbStatus::Success)
        return VKUSBInterfaceError::errorWithRawCode(status);
    return count;
}

Result<VKUSBInterface::PipeProperties> VKUSBInterface::retrievePropertiesOfPipe(std::uint8_t pipe) {
    UsbPipeProperties raw;
    const UsbStatus status = interface_->pipeProperties(pipe, &raw);
    if (status != UsbStatus::Success)
        return VKUSBInterfaceError::errorWithRawCode(status);
    // Filled by position. Direction and transfer type share one integer type, so swapping them
    // would still compile.
    return PipeProperties{directionForRawDirection(raw.direction),
                          transferTypeForRawTransferType(raw.transferType), raw.maxPacketSize, raw.interval};
}

// Other failing statuses also answer false, so false does not prove that the pipe works.
bool VKUSBInterface::isPipeStalled(std::uint8_t pipe) {
    return interface_->pipeStatus(pipe) == UsbStatus::PipeStalled;
}

// The result is dropped; isPipeStalled() tells afterwards whether the stall is gone.
void VKUSBInterface::resetPipe(std::uint8_t pipe, bool bothEnds) {
    (void)interface_->clearPipeStall(pipe, bothEnds);
}

void VKUSBInterface::abortPipe(std::uint8_t pipe) {
    (void)interface_->abortPipe(pipe);
}

void VKUSBInterface::scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    interface_->scheduleCompletionsOn(runLoop);
}

} // namespace pravon
