// Sends installer-channel messages over one connected channel socket: the empty (ready) message
// and data messages with one payload. Used by Pravon (to Pakrun) and by Pakrun (to Pravon).
//
// Threads: keeps no state between calls; any thread. Owns: a reference to its socket, which it
// closes when it goes unless keep-alive is on.
#pragma once

#include "software/installer/TVKIPCSocket.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace pravon {

class TVKIPCMessageSender {
public:
    // Connects to the channel socket registered under `serviceName` (its path); nullptr for an
    // empty name or when nothing listens there. The sender closes the connection when it goes.
    static std::shared_ptr<TVKIPCMessageSender> senderForRegisteredListenerWithName(const QString &serviceName);
    // A sender on a connection the caller holds.
    static std::shared_ptr<TVKIPCMessageSender> senderForMachPort(TVKIPCSocketRef port, bool keepAlive);

    TVKIPCMessageSender(TVKIPCSocketRef port, QString serviceName, bool keepAlive);
    ~TVKIPCMessageSender();
    TVKIPCMessageSender(const TVKIPCMessageSender &) = delete;
    TVKIPCMessageSender &operator=(const TVKIPCMessageSender &) = delete;

    const TVKIPCSocketRef &port() const { return port_; }
    QString serviceName() const { return serviceName_; }
    bool keepPortAlive() const { return keepAlive_; }

    // A time-out of 0 waits until the message is queued or the peer has gone. A refused send is
    // an error in the sender's error domain with the system's error number as its code; a send
    // that timed out is an error of TVKIPCSocket (TimedOut).
    Status sendEmptyMessageWithID(std::uint32_t identifier, unsigned timeoutMs = 0) const;
    Status sendMessageWithID(std::uint32_t identifier, const QByteArray &data, unsigned timeoutMs = 0) const;

private:
    Status sendDatagram(const QByteArray &datagram, unsigned timeoutMs) const;

    TVKIPCSocketRef port_;
    QString serviceName_;
    bool keepAlive_ = false;
};

using TVKIPCMessageSenderRef = std::shared_ptr<TVKIPCMessageSender>;

} // namespace pravon
