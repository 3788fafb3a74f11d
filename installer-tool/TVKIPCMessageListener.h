// Pakrun's receiving end of the installer channel: waits for one message at a time on the
// connection to Pravon and says which process sent it. Datagrams that are not messages of the
// channel are dropped (the wait goes on).
//
// Threads: Pakrun's main thread. Owns: a reference to the connection, closed when the listener
// goes unless keep-alive is on.
#pragma once

#include "installer-tool/TVKIPCMachMessage.h"
#include "platform/foundation/Error.h"
#include "software/installer/TVKIPCSocket.h"

#include <memory>

namespace pravon {

class TVKIPCMessageListener {
public:
    static std::unique_ptr<TVKIPCMessageListener> listenerWithMachPort(TVKIPCSocketRef port, bool keepAlive);
    TVKIPCMessageListener(TVKIPCSocketRef port, QString serviceName, bool keepAlive);
    ~TVKIPCMessageListener();

    const TVKIPCSocketRef &port() const { return port_; }
    QString serviceName() const { return serviceName_; }
    bool keepPortAlive() const { return keepAlive_; }

    // The next message, nullopt when none came within the time-out (milliseconds, 0 for none),
    // or an error in the listener's error domain (the channel closed, the system refused).
    Result<std::optional<TVKIPCMachMessage>> receiveMessageWithTimeout(unsigned timeoutMs);
    // Reads and drops every datagram already queued, without waiting; answers how many.
    int discardQueuedMessages();

private:
    TVKIPCSocketRef port_;
    QString serviceName_;
    bool keepAlive_ = false;
};

} // namespace pravon
