#include "installer-tool/TVKIPCMessageListener.h"

#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

#include <QDeadlineTimer>
#include <cerrno>

namespace pravon {

std::unique_ptr<TVKIPCMessageListener> TVKIPCMessageListener::listenerWithMachPort(TVKIPCSocketRef port, bool keepAlive) {
    if (!port)
        return nullptr;
    return std::make_unique<TVKIPCMessageListener>(std::move(port), QString(), keepAlive);
}

TVKIPCMessageListener::TVKIPCMessageListener(TVKIPCSocketRef port, QString serviceName, bool keepAlive)
    : port_(std::move(port)), serviceName_(std::move(serviceName)), keepAlive_(keepAlive) {}

TVKIPCMessageListener::~TVKIPCMessageListener() {
    if (!keepAlive_ && port_)
        port_->close();
}

Result<std::optional<TVKIPCMachMessage>> TVKIPCMessageListener::receiveMessageWithTimeout(unsigned timeoutMs) {
    const QDeadlineTimer deadline = timeoutMs == 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(timeoutMs));
    for (;;) {
        int wait = 0;
        if (timeoutMs != 0) {
            wait = int(deadline.remainingTime());
            if (wait <= 0)
                return std::optional<TVKIPCMachMessage>();
        }
        TVKIPCSocket::Credentials sender;
        Result<std::optional<QByteArray>> datagram = port_->receive(wait, TVKInstallerMessageCodec::MaxDatagramBytes, &sender);
        if (!datagram) {
            if (datagram.error().domain == TVKIPCSocket::ErrorDomain && datagram.error().code == TVKIPCSocket::Oversized)
                continue;
            const int code = datagram.error().domain == POSIXError::domain() ? datagram.error().code : ECONNRESET;
            return Error(TVKInstallerChannel::ListenerErrorDomain, code);
        }
        if (!datagram.value())
            return std::optional<TVKIPCMachMessage>();
        const Result<TVKInstallerMessage> decoded = TVKInstallerMessageCodec::decode(*datagram.value());
        if (!decoded)
            continue;
        TVKIPCMachMessage message;
        message.messageID = std::int32_t(decoded.value().identifier);
        if (!decoded.value().payload.isEmpty())
            message.messageData = decoded.value().payload;
        // The sender is the process the kernel names for this very message (the socket passes
        // credentials), not the peer of the connection: whoever made the other end may have
        // handed its descriptor to another process since. A message without them has sender 0.
        message.senderProcessID = sender.pid;
        message.senderUserID = sender.uid;
        return std::optional<TVKIPCMachMessage>(std::move(message));
    }
}

int TVKIPCMessageListener::discardQueuedMessages() {
    int discarded = 0;
    for (;;) {
        const Result<std::optional<QByteArray>> datagram =
            port_->receive(-1, TVKInstallerMessageCodec::MaxDatagramBytes);
        if (!datagram && datagram.error().domain == TVKIPCSocket::ErrorDomain &&
            datagram.error().code == TVKIPCSocket::Oversized) {
            ++discarded;
            continue;
        }
        // Nothing more queued, or the channel has closed (the next receive says so again).
        if (!datagram || !datagram.value())
            return discarded;
        ++discarded;
    }
}

} // namespace pravon
