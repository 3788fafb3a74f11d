/*
 * Finds a pair of bulk pipes on a USB interface and moves bytes through them. open() has to come
 * first: it picks one input and one output pipe with their packet sizes, on which the transfers
 * rely. Synchronous calls cap or split data by those sizes, while asynchronous ones pass the
 * buffer on whole. The interface is held weakly, so each transfer locks it again and fails once it
 * is gone.
 */
#include "devicekit/usb/VKUSBPipe.h"

#include "devicekit/runloop/VKLog.h"
#include "devicekit/usb/VKUSBInterfaceError.h"

#include <algorithm>

namespace pravon {

VKUSBPipe::VKUSBPipe(const std::shared_ptr<VKUSBInterface> &interface) : interface_(interface) {}

VKUSBPipe::~VKUSBPipe() {
    close();
}

// False without an error means that no step failed but a bulk pipe is missing in at least one
// direction.
Result<bool> VKUSBPipe::open() {
    if (opened_)
        return true;
    const auto interface = interface_.lock();
    if (!interface)
        return VKUSBInterfaceError::errorWithCode(VKUSBInterfaceError::Other);
    std::optional<Error> lastError;
    if (Status opening = interface->open(); !opening) {
        lastError = opening.error();
    } else {
        const auto count = interface->retrieveNumberOfPipes();
        std::optional<std::pair<std::uint8_t, std::uint16_t>> in, out;
        if (!count) {
            lastError = count.error();
        } else {
            // Pipe numbers start at 1. With a count of 255 the 8-bit counter wraps to 0 after the
            // last pipe, and the second condition ends the loop.
            for (std::uint8_t pipe = 1; pipe <= count.value() && pipe != 0; ++pipe) {
                const auto properties = interface->retrievePropertiesOfPipe(pipe);
                if (!properties) {
                    // One unreadable pipe does not end the search; its error is returned only when
                    // no pair is found.
                    lastError = properties.error();
                    continue;
                }
                if (properties.value().transferType != VKUSBInterface::Bulk)
                    continue;
                // A later match replaces an earlier one: with bulk inputs at 1 and 3, pipe 3 is
                // used.
                if (properties.value().direction == VKUSBInterface::Out)
                    out = {pipe, properties.value().maximalPacketSize};
                else if (properties.value().direction == VKUSBInterface::In)
                    in = {pipe, properties.value().maximalPacketSize};
            }
        }
        if (in && out) {
            inputPipe_ = in->first;
            maxInputSize_ = in->second;
            outputPipe_ = out->first;
            maxOutputSize_ = out->second;
            for (std::uint8_t pipe : {in->first, out->first})
                if (interface->isPipeStalled(pipe))
                    interface->resetPipe(pipe, true);
            opened_ = true;
            VKLog(LogLevel::Debug, "[VKUSBPipe] - Opened with interface: %@", interface->description());
            return true;
        }
    }
    interface->close();
    VKLog(LogLevel::Error, "[VKUSBPipe] - Failed to open with interface: %@", interface->description());
    if (lastError)
        return *lastError;
    return false;
}

void VKUSBPipe::close() {
    if (!opened_)
        return;
    opened_ = false;
    const auto interface = interface_.lock();
    if (!interface)
        return;
    VKLog(LogLevel::Debug, "[VKUSBPipe] - Closing interface: %@", interface->description());
    // Aborting and clearing stalls come before closing, while the interface is still open.
    interface->abortPipe(std::uint8_t(inputPipe_));
    interface->abortPipe(std::uint8_t(outputPipe_));
    interface->resetPipe(std::uint8_t(inputPipe_), true);
    interface->resetPipe(std::uint8_t(outputPipe_), true);
    interface->close();
}

Result<std::uint32_t> VKUSBPipe::readToBuffer(void *buffer, std::uint32_t size, double noDataTimeout,
                                              double completionTimeout) {
    const auto interface = interface_.lock();
    if (!opened_ || !interface)
        return VKUSBInterfaceError::errorWithCode(VKUSBInterfaceError::Other);
    // Asks for at most one packet: 4096 wanted with a packet size of 512 reads up to 512, so a
    // caller repeats the call for more.
    const std::uint32_t wanted = std::uint32_t(std::min<std::uint64_t>(size, maxInputSize_));
    return interface->readFromPipe(std::uint8_t(inputPipe_), buffer, wanted, noDataTimeout,
                                   completionTimeout);
}

Result<bool> VKUSBPipe::writeBuffer(const void *buffer, std::uint32_t size) {
    const auto interface = interface_.lock();
    // A packet size of 0 must be refused here, since pieces of 0 bytes would never advance the
    // loop below.
    if (size == 0 || !opened_ || !interface || maxOutputSize_ == 0)
        return false;
    const char *bytes = static_cast<const char *>(buffer);
    // 1200 bytes with a packet size of 512 go out as 512, 512 and 176. Each piece has its own
    // write time-out. An error midway leaves the earlier pieces sent, and the result does not tell
    // how many.
    for (std::uint32_t offset = 0; offset < size;) {
        const std::uint32_t piece = std::uint32_t(std::min<std::uint64_t>(size - offset, maxOutputSize_));
        if (Status written = interface->writeToPipe(std::uint8_t(outputPipe_), bytes + offset, piece,
                                                    recordsWrittenBytes_, cancelled_);
            !written)
            return written.error();
        offset += piece;
    }
    return true;
}

Status VKUSBPipe::readToBuffer(void *buffer, std::uint32_t size, VKUSBInterface::Completion completion) {
    const auto interface = interface_.lock();
    if (!opened_ || !interface)
        return VKUSBInterfaceError::errorWithCode(VKUSBInterfaceError::Other);
    return interface->readFromPipe(std::uint8_t(inputPipe_), buffer, size, std::move(completion));
}

Status VKUSBPipe::writeBuffer(const void *buffer, std::uint32_t size, VKUSBInterface::Completion completion) {
    const auto interface = interface_.lock();
    if (!opened_ || !interface)
        return VKUSBInterfaceError::errorWithCode(VKUSBInterfaceError::Other);
    return interface->writeToPipe(std::uint8_t(outputPipe_), buffer, size, std::move(completion));
}

// Works only after open(); false means that no run loop was set.
bool VKUSBPipe::scheduleInRunLoop(const std::shared_ptr<RunLoop> &runLoop) {
    const auto interface = interface_.lock();
    if (!opened_ || !interface || !runLoop)
        return false;
    interface->scheduleInRunLoop(runLoop);
    return true;
}

// Covers asynchronous reads only, as synchronous ones do not set the interface's flag.
bool VKUSBPipe::isReading() const {
    const auto interface = interface_.lock();
    return interface && interface->isReading();
}

bool VKUSBPipe::isWriting() const {
    const auto interface = interface_.lock();
    return interface && interface->isWriting();
}

} // namespace pravon
