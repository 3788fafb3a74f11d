/*
 * Turns libusb hot-plug events into handler calls on the watching thread's run loop. monitor()
 * loads the library and makes the context if needed, registers hotplugCallback, and reports the
 * devices already attached before it returns. Later events get their service number inside the
 * callback, from the table under mutex_, and are then queued on the run loop. The returned
 * LibusbMonitor owns the watch's state and event pump, and destroying it ends the watch.
 */
#include "platform/usb/LibusbBackend.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/usb/LibusbDevice.h"
#include "platform/usb/LibusbEventPump.h"
#include "platform/usb/LibusbLibrary.h"

#include <vector>

namespace pravon {

namespace {

// One watch's callback data. libusb knows it only by raw address, so the shared pointer in the
// monitor must outlive the registration.
struct HotplugState : std::enable_shared_from_this<HotplugState> {
    std::weak_ptr<LibusbBackend> backend;
    std::shared_ptr<RunLoop> runLoop;
    IUsbBackend::AddedHandler added;
    IUsbBackend::RemovedHandler removed;
    // True while the registration call runs; arrivals seen then are collected instead of queued.
    bool registering = true;
    std::vector<libusb_device *> enumerated; // referenced; reported after registration
};

// libusb holds the state's address until the callback is deregistered; calls queued on the run
// loop hold it weakly and do nothing once the watch has ended.
int hotplugCallback(libusb_context *, libusb_device *device, libusb_hotplug_event event, void *userData) {
    auto *state = static_cast<HotplugState *>(userData);
    auto backend = state->backend.lock();
    if (!backend)
        return 0;
    const LibusbLibrary *usb = &backend->usb();
    std::weak_ptr<HotplugState> weak = state->weak_from_this();
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
        // Keeps the device alive beyond this callback. monitor() drops the reference for
        // enumerated devices, the queued call's holder for later ones.
        usb->ref_device(device);
        if (state->registering) {
            state->enumerated.push_back(device);
            return 0;
        }
        // Numbered here and not in the queued call, so that a departure arriving before the loop's
        // next pass already finds the device in the table.
        const std::uint32_t service = backend->arrived(device);
        // The reference goes with the queued call, also when the loop drops it unrun.
        std::shared_ptr<libusb_device> held(device, [usb](libusb_device *d) { usb->unref_device(d); });
        // The callback runs on whichever thread is handling libusb events, so the handler has to
        // be moved to the watching thread. LibusbDevice takes its own reference, so the held one
        // may go once the call is done.
        state->runLoop->perform([weak, backend, held, service] {
            if (auto live = weak.lock())
                live->added(std::make_shared<LibusbDevice>(backend, held.get(), service));
        });
    } else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT) {
        const std::uint32_t service = backend->departed(device);
        // The device was never numbered, so there is no number a receiver could match.
        if (service == 0)
            return 0;
        state->runLoop->perform([weak, service] {
            if (auto live = weak.lock())
                live->removed(service);
        });
    }
    // Zero keeps the callback registered; libusb deregisters one that returns nonzero.
    return 0;
}

class LibusbMonitor : public IUsbMonitor {
public:
    LibusbMonitor(std::shared_ptr<LibusbBackend> backend, std::shared_ptr<HotplugState> state,
                  libusb_hotplug_callback_handle handle)
        : backend_(std::move(backend)), state_(std::move(state)), handle_(handle),
          pump_(std::make_unique<LibusbEventPump>(backend_)) {}
    // Deregistration comes before the members are destroyed, because libusb may use the state's
    // address until then. Once state_ goes, calls still queued find their weak pointer expired.
    ~LibusbMonitor() override {
        pump_.reset();
        backend_->usb().hotplug_deregister_callback(backend_->context(), handle_);
    }

private:
    std::shared_ptr<LibusbBackend> backend_;
    std::shared_ptr<HotplugState> state_;
    libusb_hotplug_callback_handle handle_;
    // Declared last because it is built from the member backend_, the constructor's parameter
    // having been moved from by then.
    std::unique_ptr<LibusbEventPump> pump_;
};

} // namespace

std::shared_ptr<LibusbBackend> LibusbBackend::make() {
    return std::shared_ptr<LibusbBackend>(new LibusbBackend());
}

// Monitors and devices each hold the backend, so none is left when this runs. The table's device
// references must go before the context they belong to.
LibusbBackend::~LibusbBackend() {
    // A device is numbered and a context made only once the library was loaded.
    for (const auto &entry : services_)
        usb_->unref_device(entry.first);
    services_.clear();
    if (context_)
        usb_->exit(context_);
}

bool LibusbBackend::init() {
    // The lock keeps two first watches from each making a context. A non-null context_ marks the
    // work as done, and a failed load leaves it null, so the next watch tries again.
    std::lock_guard lock(mutex_);
    if (context_)
        return true;
    const Result<const LibusbLibrary *> &loaded = LibusbLibrary::load();
    if (!loaded.ok()) {
        Log::write(LogLevel::Error,
                   QStringLiteral("[LibusbBackend] - No USB devices: %1").arg(loaded.error().toString()));
        return false;
    }
    usb_ = loaded.value();
    return usb_->init(&context_) == LIBUSB_SUCCESS;
}

// LIBUSB_ERROR_NOT_FOUND counts as a missing device here; a caller for whom it means something
// else must test it first, as LibusbDevice::configuration() does.
UsbStatus LibusbBackend::statusForError(int error) {
    switch (error) {
    case LIBUSB_SUCCESS:
        return UsbStatus::Success;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return UsbStatus::NoDevice;
    case LIBUSB_ERROR_BUSY:
        return UsbStatus::ExclusiveAccess;
    case LIBUSB_ERROR_ACCESS:
        return UsbStatus::NotPermitted;
    case LIBUSB_ERROR_TIMEOUT:
        return UsbStatus::Timeout;
    case LIBUSB_ERROR_PIPE:
        return UsbStatus::PipeStalled;
    case LIBUSB_ERROR_IO:
        return UsbStatus::NotResponding;
    default:
        return UsbStatus::GeneralError;
    }
}

std::uint32_t LibusbBackend::serviceFor(libusb_device *device) {
    std::lock_guard lock(mutex_);
    // A number is used up only on insertion: the first device gets 1, the second 2, and asking
    // again for the first still gives 1. Zero stays free to mean unknown.
    auto [it, inserted] = services_.try_emplace(device, Service{nextService_, false});
    if (inserted) {
        usb_->ref_device(device);
        ++nextService_;
    }
    return it->second.number;
}

std::uint32_t LibusbBackend::arrived(libusb_device *device) {
    {
        // The lock ends with this block, because serviceFor() takes the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        for (auto it = services_.begin(); it != services_.end();) {
            if (it->second.departed && it->first != device) {
                usb_->unref_device(it->first);
                it = services_.erase(it);
            } else {
                ++it;
            }
        }
    }
    return serviceFor(device);
}

std::uint32_t LibusbBackend::departed(libusb_device *device) {
    std::lock_guard lock(mutex_);
    const auto it = services_.find(device);
    if (it == services_.end())
        return 0;
    it->second.departed = true;
    return it->second.number;
}

void LibusbBackend::handleEvents() {
    // A zero time-out makes libusb poll once and return instead of holding up the run loop.
    timeval zero{0, 0};
    usb_->handle_events_timeout_completed(context_, &zero, nullptr);
}

std::unique_ptr<IUsbMonitor> LibusbBackend::monitor(std::uint16_t vendorID, AddedHandler added,
                                                    RemovedHandler removed, UsbStatus *status) {
    if (!init()) {
        *status = UsbStatus::GeneralError;
        return nullptr;
    }
    if (!usb_->has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        *status = UsbStatus::GeneralError;
        return nullptr;
    }
    auto state = std::make_shared<HotplugState>();
    state->backend = weak_from_this();
    // Taken from the calling thread, which therefore has to be the one that runs the loop.
    state->runLoop = RunLoop::current();
    state->added = std::move(added);
    state->removed = std::move(removed);
    libusb_hotplug_callback_handle handle = 0;
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    // With the enumerate flag, libusb calls hotplugCallback for each matching attached device
    // before this returns, which fills state->enumerated.
    const int rc = usb_->hotplug_register_callback(context_, events, LIBUSB_HOTPLUG_ENUMERATE, vendorID,
                                                   LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                                   hotplugCallback, state.get(), &handle);
    if (rc != LIBUSB_SUCCESS) {
        *status = statusForError(rc);
        return nullptr;
    }
    state->registering = false;
    const std::vector<libusb_device *> present = std::move(state->enumerated);
    auto self = shared_from_this();
    auto handler = state->added;
    auto monitor = std::make_unique<LibusbMonitor>(self, state, handle);
    // Reported only now, outside the registration call, so the handler may make synchronous
    // requests. The new device object and the service table hold their own references, so the
    // callback's one is dropped after each report.
    for (libusb_device *device : present) {
        handler(std::make_shared<LibusbDevice>(self, device, serviceFor(device)));
        usb_->unref_device(device);
    }
    *status = UsbStatus::Success;
    return monitor;
}

} // namespace pravon
