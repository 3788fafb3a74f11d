#include "software/installer/TVKIPCMessageSender.h"

#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

#include <cerrno>

namespace pravon {

std::shared_ptr<TVKIPCMessageSender> TVKIPCMessageSender::senderForRegisteredListenerWithName(const QString &serviceName) {
    if (serviceName.isEmpty())
        return nullptr;
    Result<TVKIPCSocketRef> socket = TVKIPCSocket::connectTo(serviceName);
    if (!socket)
        return nullptr;
    return std::make_shared<TVKIPCMessageSender>(socket.value(), serviceName, false);
}

std::shared_ptr<TVKIPCMessageSender> TVKIPCMessageSender::senderForMachPort(TVKIPCSocketRef port, bool keepAlive) {
    if (!port)
        return nullptr;
    return std::make_shared<TVKIPCMessageSender>(std::move(port), QString(), keepAlive);
}

TVKIPCMessageSender::TVKIPCMessageSender(TVKIPCSocketRef port, QString serviceName, bool keepAlive)
    : port_(std::move(port)), serviceName_(std::move(serviceName)), keepAlive_(keepAlive) {}

TVKIPCMessageSender::~TVKIPCMessageSender() {
    if (!keepAlive_ && port_)
        port_->close();
}

Status TVKIPCMessageSender::sendEmptyMessageWithID(std::uint32_t identifier, unsigned timeoutMs) const {
    return sendDatagram(TVKInstallerMessageCodec::encode(identifier), timeoutMs);
}

Status TVKIPCMessageSender::sendMessageWithID(std::uint32_t identifier, const QByteArray &data, unsigned timeoutMs) const {
    if (data.size() > TVKInstallerMessageCodec::MaxPayloadBytes)
        return Error::make(TVKInstallerChannel::SenderErrorDomain, EMSGSIZE, QStringLiteral("message too long"));
    return sendDatagram(TVKInstallerMessageCodec::encode(identifier, data), timeoutMs);
}

Status TVKIPCMessageSender::sendDatagram(const QByteArray &datagram, unsigned timeoutMs) const {
    if (!port_)
        return Error(TVKInstallerChannel::SenderErrorDomain, EBADF);
    const Status sent = port_->send(datagram, timeoutMs);
    if (sent || sent.error().domain == TVKIPCSocket::ErrorDomain)
        return sent;
    return Error(TVKInstallerChannel::SenderErrorDomain, sent.error().code);
}

} // namespace pravon
