// Notices of the computer going to sleep and waking up. A client registers a handler on its own
// thread and hears, on that thread's event loop, that the system will sleep and that it has
// powered on again. Nothing here delays sleep: a notice is only information.
//
// Threads: register() on any thread with an event loop; the handler runs on that thread. A
// registration is ended by destroying it on that same thread. The source itself may be shared
// between threads. Owns: nothing of its registrations once handed out.
#pragma once

#include <functional>
#include <memory>

namespace pravon {

enum class SleepWakeMessage {
    WillSleep,     // the system is about to sleep
    HasPoweredOn,  // the system has woken
};

class ISleepWakeSource {
public:
    // Kept by the client; the handler is called until it is destroyed.
    class Registration {
    public:
        virtual ~Registration() = default;
    };
    using Handler = std::function<void(SleepWakeMessage)>;

    virtual ~ISleepWakeSource() = default;
    // Null when the notices cannot be had (no system bus, say): the client then never hears of
    // sleep, which is what a machine that never sleeps looks like.
    virtual std::unique_ptr<Registration> registerForSystemPower(Handler handler) = 0;
};

using ISleepWakeSourceRef = std::shared_ptr<ISleepWakeSource>;

} // namespace pravon
