/*
 * Bridges libusb's descriptors to Qt notifiers, reading the descriptor list once, in the
 * constructor.
 */
#include "platform/usb/LibusbEventPump.h"

#include "platform/usb/LibusbBackend.h"
#include "platform/usb/LibusbLibrary.h"

#include <QSocketNotifier>
#include <poll.h>

namespace pravon {

LibusbEventPump::LibusbEventPump(std::shared_ptr<LibusbBackend> backend) : backend_(std::move(backend)) {
    const LibusbLibrary &usb = backend_->usb();
    const libusb_pollfd **fds = usb.get_pollfds(backend_->context());
    // Without a list the pump stays empty and never fires.
    if (!fds)
        return;
    for (const libusb_pollfd **fd = fds; *fd; ++fd) {
        // On Linux usbfs reports a finished transfer as writable, hence the write notifiers.
        const auto type = ((*fd)->events & POLLOUT) ? QSocketNotifier::Write : QSocketNotifier::Read;
        auto notifier = std::make_unique<QSocketNotifier>((*fd)->fd, type);
        // Held weakly, so a notifier's handler does not itself keep the backend alive.
        std::weak_ptr<LibusbBackend> weak = backend_;
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [weak] {
            if (auto live = weak.lock())
                live->handleEvents();
        });
        notifiers_.push_back(std::move(notifier));
    }
    usb.free_pollfds(fds);
}

LibusbEventPump::~LibusbEventPump() = default;

} // namespace pravon
