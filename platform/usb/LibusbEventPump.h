// Drives libusb's event handling from a thread's run loop: one socket notifier per poll
// descriptor of the context, made on the calling thread; when one fires, the backend handles
// the pending events without waiting. Made anew when the descriptors may have changed (an
// interface that starts asynchronous transfers makes its own).
//
// Threads: made, used and destroyed on one thread. Owns its notifiers.
#pragma once

#include <QObject>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace pravon {

class LibusbBackend;

class LibusbEventPump {
public:
    explicit LibusbEventPump(std::shared_ptr<LibusbBackend> backend);
    ~LibusbEventPump();

private:
    std::shared_ptr<LibusbBackend> backend_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};

} // namespace pravon
