/*
 * Sends one message to a multicast group through a socket per interface name and family, and
 * funnels the replies to a single handler. A send stores the handler, which also marks the sender
 * as busy, then refreshes the socket map and schedules the request on each socket. Replies come
 * back through a callback that holds sender and socket weakly, and reach the handler while it is
 * set. stop() clears it and cancels the requests, which makes room for the next send. The mutex
 * guards handler, socket map and used names, and is released before handlers or sockets are
 * called.
 */
#include "discovery/sockets/TVKMulticastMessageSender.h"

#include "base/logging/TVKLog.h"
#include "discovery/sockets/TVKMulticastSocket.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"

#include <netinet/in.h>

namespace pravon {

std::shared_ptr<TVKMulticastMessageSender>
TVKMulticastMessageSender::make(const QString &groupIPv4Host, const QString &groupIPv6Host, quint16 port,
                                std::shared_ptr<TVKInterfaceProvider> interfaceProvider) {
    if (!interfaceProvider)
        interfaceProvider = std::make_shared<TVKNativeInterfaceProvider>();
    // The constructor is private, out of reach of std::make_shared. Shared ownership is required,
    // since sending relies on weak_from_this().
    return std::shared_ptr<TVKMulticastMessageSender>(
        new TVKMulticastMessageSender(groupIPv4Host, groupIPv6Host, port, std::move(interfaceProvider)));
}

TVKMulticastMessageSender::TVKMulticastMessageSender(QString groupIPv4Host, QString groupIPv6Host, quint16 port,
                                                     std::shared_ptr<TVKInterfaceProvider> interfaceProvider)
    : groupIPv4Host_(std::move(groupIPv4Host)), groupIPv6Host_(std::move(groupIPv6Host)), groupPort_(port),
      interfaceProvider_(std::move(interfaceProvider)) {}

TVKMulticastMessageSender::~TVKMulticastMessageSender() {
    stop();
}

QString TVKMulticastMessageSender::interfaceKey(const TVKInterface &interface) {
    // The family keeps the two sockets of a dual-stack interface apart: on Linux, eth0 gives
    // eth0-2 for IPv4 and eth0-10 for IPv6.
    return QStringLiteral("%1-%2").arg(interface.name(), QString::number(int(interface.family())));
}

bool TVKMulticastMessageSender::isUsableInterface(const TVKInterface &interface) const {
    const QString name = interface.name();
    // Whole names are compared: fw0 and lo0 pass; Linux's loop-back interface "lo" does not.
    if (name.size() < 2 || name == QLatin1String("fw") || name == QLatin1String("lo"))
        return false;
    // The test is for null, not empty: an empty but non-null group host still lets its family
    // through.
    const bool familyWanted = (interface.family() == AF_INET && !groupIPv4Host_.isNull()) ||
                              (interface.family() == AF_INET6 && !groupIPv6Host_.isNull());
    if (!familyWanted)
        return false;
    const QString address = interface.address();
    // Loop-back is also ruled out by address, because a name such as lo0 passes the test above.
    return address != QLatin1String("127.0.0.1") && address != QLatin1String("::1") &&
           address != QLatin1String("fe80::1");
}

void TVKMulticastMessageSender::updateInterfaces() {
    // Listing interfaces and opening sockets happen without the lock, on a copy of the map. The
    // finished map then replaces the old one whole, so two updates at the same time would
    // overwrite each other.
    const QList<TVKInterface> available = interfaceProvider_->interfaces();
    QMap<QString, std::shared_ptr<TVKMulticastSocket>> previous;
    {
        std::lock_guard lock(mutex_);
        previous = interfaces_;
    }
    QMap<QString, std::shared_ptr<TVKMulticastSocket>> updated;
    QSet<QString> seen;
    for (const TVKInterface &interface : available) {
        const QString key = interfaceKey(interface);
        // Only the first address met per key is considered.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // A socket is bound to its interface's address (the IPv4 socket sends from it): it is
        // kept only while the interface still has that address, and replaced after a new lease
        // or a move to another network.
        if (const auto kept = previous.value(key);
            kept && kept->interface().addressData() == interface.addressData()) {
            // A kept socket skips the usability test: it passed when the socket was made, and
            // name, family, address and group hosts are unchanged since.
            updated.insert(key, kept);
            continue;
        }
        if (!isUsableInterface(interface))
            continue;
        if (auto socket = TVKMulticastSocket::multicastSocketForInterface(interface)) {
            updated.insert(key, socket);
            TVKLog(LogLevel::Debug, "[TVKMulticastMessageSender] - Created the socket for interface name: %@ port: %lu",
                   interface.name(), static_cast<unsigned long>(interface.port()));
        } else {
            TVKLog(LogLevel::Debug, "[TVKMulticastMessageSender] - Cannot create socket for interface name: %@ port: %lu",
                   interface.name(), static_cast<unsigned long>(interface.port()));
        }
    }
    {
        std::lock_guard lock(mutex_);
        interfaces_ = updated;
    }
    // `previous` goes out of scope here: sockets of vanished interfaces are released.
}

void TVKMulticastMessageSender::sendMessage(const QByteArray &message, ResponseHandler handler) {
    // The refusal is carried out of the locked block because the handler may call back into the
    // sender, and the mutex is not recursive.
    std::optional<Error> refusal;
    {
        std::lock_guard lock(mutex_);
        // The busy test comes first, so an empty message during a running send is answered with
        // SendInProgress.
        if (responseHandler_) {
            TVKLog(LogLevel::Debug, "[TVKMulticastMessageSender] - Failed to send message. Sender is already in progress.");
            refusal = Error(ErrorDomain, SendInProgress);
        } else if (message.isEmpty()) {
            TVKLog(LogLevel::Debug, "[TVKMulticastMessageSender] - Failed to send message. Invalid message data.");
            refusal = Error(ErrorDomain, InvalidMessage);
        } else {
            // Stored before any socket sends, so that even the quickest reply finds the handler.
            responseHandler_ = handler;
        }
    }
    if (refusal) {
        if (handler)
            handler(QByteArray(), std::nullopt, QByteArray(), refusal);
        return;
    }
    updateInterfaces();
    const QMap<QString, std::shared_ptr<TVKMulticastSocket>> sockets = interfaces();
    const std::weak_ptr<TVKMulticastMessageSender> weakSelf = weak_from_this();
    for (const std::shared_ptr<TVKMulticastSocket> &socket : sockets) {
        const TVKInterface &interface = socket->interface();
        {
            std::lock_guard lock(mutex_);
            if (!usedInterfacesName_)
                usedInterfacesName_ = QSet<QString>();
            // Both sockets of one interface add the same name, so a dual-stack eth0 appears once.
            if (!interface.name().isEmpty())
                usedInterfacesName_->insert(interface.name());
        }
        const QString host = interface.family() == AF_INET6 ? groupIPv6Host_ : groupIPv4Host_;
        // The socket keeps this callback until its request is cancelled, so a strong reference in
        // it would tie the socket to itself.
        const std::weak_ptr<TVKMulticastSocket> weakSocket = socket;
        socket->scheduleRequest(message, host, groupPort_,
                                [weakSelf, weakSocket](const QByteArray &data, const QByteArray &sender,
                                                       const std::optional<Error> &error) {
                                    const auto self = weakSelf.lock();
                                    const auto replySocket = weakSocket.lock();
                                    if (!self || !replySocket)
                                        return;
                                    std::optional<Error> senderError;
                                    if (error) {
                                        // A failure on one socket goes to the shared handler with
                                        // the socket's own error inside, and the loop carries on
                                        // with the other interfaces.
                                        senderError = Error(ErrorDomain, SocketError);
                                        senderError->setUnderlyingError(*error);
                                    }
                                    self->reportResponse(data, *replySocket, sender, senderError);
                                });
    }
}

void TVKMulticastMessageSender::reportResponse(const QByteArray &data, const TVKMulticastSocket &socket,
                                               const QByteArray &sender, const std::optional<Error> &error) {
    ResponseHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The copy is called outside the lock, so the handler may call stop(). A stop() on another
        // thread just after the copy does not hold back this one call.
        handler = responseHandler_;
    }
    if (handler)
        handler(data, socket.interface(), sender, error);
}

void TVKMulticastMessageSender::stop() {
    TVKLog(LogLevel::Debug, "[TVKMulticastMessageSender] - Stop handling responses");
    QMap<QString, std::shared_ptr<TVKMulticastSocket>> sockets;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the sockets are cancelled, so a reply that arrives in between finds no
        // handler and is dropped.
        responseHandler_ = nullptr;
        sockets = interfaces_;
        usedInterfacesName_.reset();
    }
    for (const auto &socket : sockets)
        socket->cancelRequest();
}

QMap<QString, std::shared_ptr<TVKMulticastSocket>> TVKMulticastMessageSender::interfaces() const {
    std::lock_guard lock(mutex_);
    return interfaces_;
}

QSet<QString> TVKMulticastMessageSender::usedInterfacesName() const {
    std::lock_guard lock(mutex_);
    // Gives an empty set both before the first send and after stop().
    return usedInterfacesName_.value_or(QSet<QString>());
}

bool TVKMulticastMessageSender::isResponseHandlingActive() const {
    std::lock_guard lock(mutex_);
    return bool(responseHandler_);
}

} // namespace pravon
