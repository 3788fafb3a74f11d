/*
 * Maps numbered pipes onto libusb endpoints and runs transfers on them in two ways. Synchronous
 * reads and writes go through transferAndWait(), which handles libusb events on the calling thread
 * until its own transfer ends. Asynchronous ones go through submit(), and transferCallback()
 * reports them later from within the event handling. Both need open() first, and submit() also
 * needs scheduleCompletionsOn(), since it refuses work without a pump. Descriptors are looked up
 * afresh for each call, so a new alternate setting counts from the next call on.
 */
#include "platform/usb/LibusbInterface.h"

#include "platform/usb/LibusbBackend.h"
#include "platform/usb/LibusbDevice.h"
#include "platform/usb/LibusbEventPump.h"
#include "platform/usb/LibusbLibrary.h"

namespace pravon {

// Bookkeeping of one asynchronous transfer, which libusb hands back through user_data. After a
// successful submission transferCallback() deletes it; after a failed one submit() does. The
// pointers in transfers_ own nothing.
struct LibusbInterface::TransferContext {
    // Kept here so that the callback can free the transfer without going through the interface,
    // which may be gone by then.
    const LibusbLibrary *usb = nullptr;
    LibusbInterface *owner = nullptr;
    libusb_transfer *transfer = nullptr;
    std::uint8_t endpoint = 0;
    Completion completion;
};

namespace {

// Runs inside libusb's event handling once an asynchronous transfer has ended, however it ended.
// Status, count and completion are taken out first, because the transfer and its context are freed
// before the completion runs.
void transferCallback(libusb_transfer *transfer) {
    auto *context = static_cast<LibusbInterface::TransferContext *>(transfer->user_data);
    UsbStatus status = UsbStatus::Success;
    switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        break;
    case LIBUSB_TRANSFER_TIMED_OUT:
        status = UsbStatus::TransactionTimeout;
        break;
    case LIBUSB_TRANSFER_STALL:
        status = UsbStatus::PipeStalled;
        break;
    case LIBUSB_TRANSFER_NO_DEVICE:
        status = UsbStatus::NoDevice;
        break;
    // Cancellation, overflow and general transfer errors all land here, so a completion cannot
    // tell an aborted transfer from a failed one.
    default:
        status = UsbStatus::GeneralError;
        break;
    }
    const auto count = std::uint32_t(transfer->actual_length);
    IUsbInterface::Completion completion = std::move(context->completion);
    if (context->owner) {
        // Forget the transfer before calling out: the completion may close the interface.
        context->owner = nullptr;
    }
    context->usb->free_transfer(transfer);
    delete context;
    if (completion)
        completion(status, count);
}

// Sets the int that transferAndWait() waits on. The transfer is not freed here, because the
// waiting call still reads its status and length.
void LIBUSB_CALL syncTransferCallback(libusb_transfer *transfer) {
    *static_cast<int *>(transfer->user_data) = 1;
}

} // namespace

LibusbInterface::LibusbInterface(std::shared_ptr<LibusbDevice> device, std::uint8_t number)
    : device_(std::move(device)), usb_(device_->usb()), number_(number) {}

LibusbInterface::~LibusbInterface() {
    close();
}

// Copies the descriptor that matches both this interface number and the recorded alternate
// setting, so the result outlives the libusb descriptor freed at the end. Empty when the active
// configuration cannot be read or nothing matches.
std::optional<LibusbInterface::Setting> LibusbInterface::currentSetting() const {
    std::uint8_t alternate = 0;
    {
        // An interface without a recorded choice counts as setting 0, the USB default.
        std::lock_guard lock(device_->shared()->mutex);
        const auto it = device_->shared()->alternates.find(number_);
        if (it != device_->shared()->alternates.end())
            alternate = it->second;
    }
    libusb_config_descriptor *config = nullptr;
    if (usb_.get_active_config_descriptor(device_->device(), &config) != LIBUSB_SUCCESS)
        return std::nullopt;
    std::optional<Setting> found;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface &interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor &d = interface.altsetting[a];
            // Alternates of one interface share its number, so both fields must match: for
            // interface 1 at alternate 2, (1, 0) and (1, 1) are skipped and (1, 2) is taken.
            if (d.bInterfaceNumber != number_ || d.bAlternateSetting != alternate)
                continue;
            Setting setting{
                d.bAlternateSetting, d.bInterfaceClass, d.bInterfaceSubClass, d.bInterfaceProtocol, {}};
            for (int e = 0; e < d.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor &ep = d.endpoint[e];
                setting.endpoints.push_back(
                    {ep.bEndpointAddress, ep.bmAttributes, ep.wMaxPacketSize, ep.bInterval});
            }
            found = setting;
            break;
        }
    }
    usb_.free_config_descriptor(config);
    return found;
}

// Pipes count from 1 in descriptor order: with two endpoints, pipe 1 is endpoints[0], pipe 2 is
// endpoints[1], and pipes 0 and 3 give nothing.
std::optional<LibusbInterface::Endpoint> LibusbInterface::endpoint(std::uint8_t pipe) const {
    const auto setting = currentSetting();
    if (!setting || pipe == 0 || pipe > setting->endpoints.size())
        return std::nullopt;
    return setting->endpoints[pipe - 1];
}

// Gives 0 when the setting cannot be read, which looks the same as a real value of 0; the subclass
// and protocol below do likewise.
std::uint8_t LibusbInterface::interfaceClass() const {
    const auto s = currentSetting();
    return s ? s->interfaceClass : 0;
}

std::uint8_t LibusbInterface::interfaceSubClass() const {
    const auto s = currentSetting();
    return s ? s->interfaceSubClass : 0;
}

std::uint8_t LibusbInterface::interfaceProtocol() const {
    const auto s = currentSetting();
    return s ? s->interfaceProtocol : 0;
}

// The output is written only on success.
UsbStatus LibusbInterface::deviceVendor(std::uint16_t *vendorID) const {
    libusb_device_descriptor descriptor{};
    const int rc = usb_.get_device_descriptor(device_->device(), &descriptor);
    if (rc != LIBUSB_SUCCESS)
        return LibusbBackend::statusForError(rc);
    *vendorID = descriptor.idVendor;
    return UsbStatus::Success;
}

// Sets handle_ only after the claim has succeeded, so the other methods take a non-null handle_ to
// mean a claimed interface. A call on an open interface changes nothing and succeeds.
UsbStatus LibusbInterface::open() {
    if (handle_)
        return UsbStatus::Success;
    UsbStatus status = UsbStatus::Success;
    auto handle = device_->handle(&status);
    if (!handle)
        return status;
    // A bound kernel driver would make the claim fail as busy. Only the answer 1 leads to a
    // detach; 0 and error codes go straight on to the claim.
    if (usb_.kernel_driver_active(handle.get(), number_) == 1) {
        const int rc = usb_.detach_kernel_driver(handle.get(), number_);
        if (rc != LIBUSB_SUCCESS)
            return LibusbBackend::statusForError(rc);
        driverDetached_ = true;
    }
    const int rc = usb_.claim_interface(handle.get(), number_);
    if (rc != LIBUSB_SUCCESS) {
        // Hands the interface back to the kernel driver, so that a failed open does not keep it
        // detached.
        if (driverDetached_)
            usb_.attach_kernel_driver(handle.get(), number_);
        driverDetached_ = false;
        return LibusbBackend::statusForError(rc);
    }
    handle_ = std::move(handle);
    return UsbStatus::Success;
}

// The claim is released before the kernel driver is attached, since the driver cannot bind to a
// claimed interface. Both steps need the handle, which is therefore dropped after them. The status
// returned is that of the release alone.
UsbStatus LibusbInterface::close() {
    if (!handle_)
        return UsbStatus::GeneralError;
    for (TransferContext *context : transfers_)
        usb_.cancel_transfer(context->transfer);
    // Cancelled transfers complete through the event handling; their completions are dropped.
    for (TransferContext *context : transfers_)
        context->completion = nullptr;
    transfers_.clear();
    const int rc = usb_.release_interface(handle_.get(), number_);
    if (driverDetached_)
        usb_.attach_kernel_driver(handle_.get(), number_);
    driverDetached_ = false;
    handle_.reset();
    // With the pump gone submit() refuses work, so asynchronous transfers after a reopening need a
    // new scheduleCompletionsOn().
    pump_.reset();
    return LibusbBackend::statusForError(rc);
}

// Answers from the shared record without asking the device.
UsbStatus LibusbInterface::alternateSetting(std::uint8_t *setting) const {
    std::lock_guard lock(device_->shared()->mutex);
    const auto it = device_->shared()->alternates.find(number_);
    *setting = it == device_->shared()->alternates.end() ? 0 : it->second;
    return UsbStatus::Success;
}

UsbStatus LibusbInterface::setAlternateSetting(std::uint8_t setting) {
    if (!handle_)
        return UsbStatus::GeneralError;
    const int rc = usb_.set_interface_alt_setting(handle_.get(), number_, setting);
    // Recorded only once libusb has accepted the change, because currentSetting() picks the
    // endpoints by this record. The same pipe number may mean another endpoint afterwards.
    if (rc == LIBUSB_SUCCESS) {
        std::lock_guard lock(device_->shared()->mutex);
        device_->shared()->alternates[number_] = setting;
    }
    return LibusbBackend::statusForError(rc);
}

UsbStatus LibusbInterface::numberOfPipes(std::uint8_t *count) const {
    const auto setting = currentSetting();
    if (!setting)
        return UsbStatus::NoDevice;
    *count = std::uint8_t(setting->endpoints.size());
    return UsbStatus::Success;
}

UsbStatus LibusbInterface::pipeProperties(std::uint8_t pipe, UsbPipeProperties *properties) const {
    const auto e = endpoint(pipe);
    if (!e)
        return UsbStatus::GeneralError;
    // The top bit of the address is the direction: 0x81 is In, 0x02 is Out.
    properties->direction = (e->address & LIBUSB_ENDPOINT_IN) ? UsbDirection::In : UsbDirection::Out;
    // The low two bits hold the type in USB's own numbering, so attributes of 0x02 give 2, bulk.
    // The cast relies on UsbTransferType using the same numbers.
    properties->transferType = UsbTransferType(e->attributes & 0x03);
    properties->maxPacketSize = e->maxPacketSize;
    properties->interval = e->interval;
    return UsbStatus::Success;
}

// On entry *size is the room in the buffer, on return the bytes received; it is 0 when the call is
// refused early.
UsbStatus LibusbInterface::readPipe(std::uint8_t pipe, void *buffer, std::uint32_t *size,
                                    std::uint32_t noDataTimeoutMs, std::uint32_t completionTimeoutMs) {
    const std::uint32_t wanted = *size;
    *size = 0;
    const auto e = endpoint(pipe);
    if (!handle_ || !e)
        return UsbStatus::GeneralError;
    // libusb has one time-out per transfer. A read of at most one packet gets its first byte and
    // its end together, so the shorter bound applies; a longer one is bounded by the completion.
    unsigned timeout = 0;
    // If either limit is 0 the transfer gets 0, which libusb takes as no limit. With 64-byte
    // packets and limits of 500 and 2000 ms, a read of 64 bytes gets 500 and one of 512 bytes gets
    // 2000.
    if (noDataTimeoutMs > 0 && completionTimeoutMs > 0)
        timeout =
            wanted <= e->maxPacketSize ? std::min(noDataTimeoutMs, completionTimeoutMs) : completionTimeoutMs;
    int transferred = 0;
    const int rc = transferAndWait(*e, buffer, wanted, timeout, {}, &transferred);
    *size = std::uint32_t(transferred);
    // The two results tell a transfer cut off after some data from one that brought none.
    if (rc == LIBUSB_ERROR_TIMEOUT)
        return transferred > 0 ? UsbStatus::TransactionTimeout : UsbStatus::Timeout;
    return LibusbBackend::statusForError(rc);
}

UsbStatus LibusbInterface::writePipe(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                                     std::uint32_t completionTimeoutMs, const std::function<bool()> &cancelled) {
    const auto e = endpoint(pipe);
    if (!handle_ || !e)
        return UsbStatus::GeneralError;
    // Asked once before submitting, so that a write already cancelled sends nothing.
    if (cancelled && cancelled())
        return UsbStatus::GeneralError;
    int transferred = 0;
    // libusb's transfer takes a non-const buffer for both directions; an OUT transfer only reads
    // from it.
    const int rc = transferAndWait(*e, const_cast<void *>(buffer), size, completionTimeoutMs, cancelled, &transferred);
    if (rc == LIBUSB_ERROR_TIMEOUT)
        return UsbStatus::TransactionTimeout;
    return LibusbBackend::statusForError(rc);
}

// Returns a libusb error code, and sets *transferred even for a transfer that failed part way.
// Once submitted, the transfer refers to the buffer and to the local flag until its callback has
// run, so the wait has no early exit, even after a cancellation or an event error.
int LibusbInterface::transferAndWait(const Endpoint &e, void *buffer, std::uint32_t size, unsigned timeoutMs,
                                     const std::function<bool()> &cancelled, int *transferred) {
    *transferred = 0;
    libusb_transfer *transfer = usb_.alloc_transfer(0);
    if (!transfer)
        return LIBUSB_ERROR_NO_MEM;
    int completed = 0;
    libusb_fill_bulk_transfer(transfer, handle_.get(), e.address, static_cast<unsigned char *>(buffer), int(size),
                              syncTransferCallback, &completed, timeoutMs);
    {
        // Submitting and listing share one lock, so abortPipe() on another thread cannot look
        // between the two and miss a transfer already under way.
        std::lock_guard lock(syncMutex_);
        const int rc = usb_.submit_transfer(transfer);
        if (rc != LIBUSB_SUCCESS) {
            usb_.free_transfer(transfer);
            return rc;
        }
        syncTransfers_.insert(transfer);
    }
    // Events are handled in slices, so that the cancellation is asked while the transfer waits.
    libusb_context *context = device_->backend()->context();
    bool ending = false;
    while (!completed) {
        // Each wait lasts at most about 100 ms, which bounds how late a cancellation is noticed
        // when no event arrives. Passing the flag lets the call return when another thread has
        // handled the completion.
        timeval slice{0, 100 * 1000};
        const int rc = usb_.handle_events_timeout_completed(context, &slice, &completed);
        const bool failed = rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED;
        // Cancelling only asks libusb to end the transfer, so the loop goes on until the callback
        // has run. The `ending` flag keeps this loop from asking twice.
        if (!completed && !ending && (failed || (cancelled && cancelled()))) {
            ending = true;
            usb_.cancel_transfer(transfer);
        }
    }
    {
        // Unlisted before it is freed, so that abortPipe() finds no freed transfer in the set.
        std::lock_guard lock(syncMutex_);
        syncTransfers_.erase(transfer);
    }
    *transferred = transfer->actual_length;
    int result = LIBUSB_SUCCESS;
    switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        break;
    case LIBUSB_TRANSFER_TIMED_OUT:
        result = LIBUSB_ERROR_TIMEOUT;
        break;
    case LIBUSB_TRANSFER_STALL:
        result = LIBUSB_ERROR_PIPE;
        break;
    case LIBUSB_TRANSFER_NO_DEVICE:
        result = LIBUSB_ERROR_NO_DEVICE;
        break;
    case LIBUSB_TRANSFER_OVERFLOW:
        result = LIBUSB_ERROR_OVERFLOW;
        break;
    case LIBUSB_TRANSFER_ERROR:
        result = LIBUSB_ERROR_IO;
        break;
    default: // cancelled: aborted or ended by the cancellation
        result = LIBUSB_ERROR_OTHER;
        break;
    }
    usb_.free_transfer(transfer);
    return result;
}

// Asks the device with a GET_STATUS request addressed to the endpoint, waiting at most 1000 ms.
// Bit 0 of the first byte is the halt flag, so 01 00 means stalled and 00 00 does not.
UsbStatus LibusbInterface::pipeStatus(std::uint8_t pipe) const {
    const auto e = endpoint(pipe);
    if (!handle_ || !e)
        return UsbStatus::GeneralError;
    unsigned char status[2] = {};
    const int rc =
        usb_.control_transfer(handle_.get(), 0x82, LIBUSB_REQUEST_GET_STATUS, 0, e->address, status, 2, 1000);
    if (rc < 0)
        return LibusbBackend::statusForError(rc);
    return (rc >= 1 && (status[0] & 1)) ? UsbStatus::PipeStalled : UsbStatus::Success;
}

UsbStatus LibusbInterface::clearPipeStall(std::uint8_t pipe, bool bothEnds) {
    const auto e = endpoint(pipe);
    if (!handle_ || !e)
        return UsbStatus::GeneralError;
    // libusb clears a halt on both ends at once (and resets the host's data toggle with it); the
    // host side alone has nothing to clear.
    if (!bothEnds)
        return UsbStatus::Success;
    return LibusbBackend::statusForError(usb_.clear_halt(handle_.get(), e->address));
}

// Requests the cancellation and returns without waiting; the transfers end later, in the event
// handling. It succeeds even if nothing was under way on the pipe.
UsbStatus LibusbInterface::abortPipe(std::uint8_t pipe) {
    const auto e = endpoint(pipe);
    if (!e)
        return UsbStatus::GeneralError;
    {
        std::lock_guard lock(syncMutex_);
        for (libusb_transfer *transfer : syncTransfers_)
            if (transfer->endpoint == e->address)
                usb_.cancel_transfer(transfer);
    }
    for (TransferContext *context : transfers_)
        if (context->endpoint == e->address)
            usb_.cancel_transfer(context->transfer);
    return UsbStatus::Success;
}

// The pointer serves only as a key here, since transferCallback() has already deleted the context.
void LibusbInterface::finished(TransferContext *context) {
    transfers_.erase(context);
}

// Returns without waiting, so the buffer must stay valid until the transfer has ended. A pipe of
// the wrong direction is refused, such as a read on address 0x02.
UsbStatus LibusbInterface::submit(std::uint8_t pipe, bool in, void *buffer, std::uint32_t size,
                                  Completion completion) {
    const auto e = endpoint(pipe);
    if (!handle_ || !e || bool(e->address & LIBUSB_ENDPOINT_IN) != in || !pump_)
        return UsbStatus::GeneralError;
    libusb_transfer *transfer = usb_.alloc_transfer(0);
    if (!transfer)
        return UsbStatus::GeneralError;
    auto *context = new TransferContext{&usb_, this, transfer, e->address, {}};
    // A pending transfer does not keep the interface alive; if the interface is gone when it ends,
    // the caller's completion is not run.
    std::weak_ptr<LibusbInterface> weak = weak_from_this();
    // Filled in after construction because the closure needs the context's address. The transfer
    // is unlisted before the caller's completion runs, so a close() from there does not try to
    // cancel it.
    context->completion = [weak, context, completion = std::move(completion)](UsbStatus status,
                                                                              std::uint32_t count) {
        if (auto self = weak.lock()) {
            self->finished(context);
            completion(status, count);
        }
    };
    // The final 0 sets no time limit.
    libusb_fill_bulk_transfer(transfer, handle_.get(), e->address, static_cast<unsigned char *>(buffer),
                              int(size), transferCallback, context, 0);
    const int rc = usb_.submit_transfer(transfer);
    if (rc != LIBUSB_SUCCESS) {
        // libusb does not call back for a transfer it refused, so both objects are freed here and
        // the caller learns of the failure from the result alone.
        usb_.free_transfer(transfer);
        delete context;
        return LibusbBackend::statusForError(rc);
    }
    transfers_.insert(context);
    return UsbStatus::Success;
}

UsbStatus LibusbInterface::readPipeAsync(std::uint8_t pipe, void *buffer, std::uint32_t size,
                                         Completion completion) {
    return submit(pipe, true, buffer, size, std::move(completion));
}

UsbStatus LibusbInterface::writePipeAsync(std::uint8_t pipe, const void *buffer, std::uint32_t size,
                                          Completion completion) {
    return submit(pipe, false, const_cast<void *>(buffer), size, std::move(completion));
}

// Replaces any earlier pump, so the descriptors are read anew.
void LibusbInterface::scheduleCompletionsOn(const std::shared_ptr<RunLoop> &) {
    // The pump lives on the calling thread, whose run loop is the one given.
    pump_ = std::make_unique<LibusbEventPump>(device_->backend());
}

} // namespace pravon
