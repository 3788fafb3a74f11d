// Sends one datagram to a multicast group over every usable local interface (one socket per
// interface name and family) and reports every reply to one handler until stop().
//
// Threads: sendMessage(), updateInterfaces() and stop() run on the caller's thread (one thread
// at a time). Replies are reported on the global dispatch queue: the handler may run on any
// thread and concurrently for different interfaces; it is kept under a lock, and the sockets'
// handlers hold the sender weakly. Owns: the sockets, kept between sends and reused per interface
// key while the interface keeps its address; the interface provider.
#pragma once

#include "netconfig/state/TVKInterface.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class TVKInterfaceProvider;
class TVKMulticastSocket;

class TVKMulticastMessageSender : public std::enable_shared_from_this<TVKMulticastMessageSender> {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.MulticastMessageSenderErrorDomain");
    enum ErrorCode {
        InvalidMessage = 0,
        SendInProgress = 1,
        SocketError = 2, // the socket's error under the underlying-error key
    };

    // Reply data, the local interface it came through, the sender's socket address and an
    // error. A refusal carries only the error.
    using ResponseHandler = std::function<void(const QByteArray &data, const std::optional<TVKInterface> &interface,
                                               const QByteArray &sender, const std::optional<Error> &error)>;

    // A null group leaves out the interfaces of its family. Without a provider, the machine's
    // own interface list (TVKNativeInterfaceProvider).
    static std::shared_ptr<TVKMulticastMessageSender>
    make(const QString &groupIPv4Host, const QString &groupIPv6Host, quint16 port,
         std::shared_ptr<TVKInterfaceProvider> interfaceProvider = nullptr);
    ~TVKMulticastMessageSender();
    TVKMulticastMessageSender(const TVKMulticastMessageSender &) = delete;
    TVKMulticastMessageSender &operator=(const TVKMulticastMessageSender &) = delete;

    // Refused (the handler gets the error at once, the running send goes on) while a handler is
    // set or for an empty message. Otherwise keeps the handler, brings the sockets in line with
    // the interfaces and sends the message on each socket to its family's group.
    void sendMessage(const QByteArray &message, ResponseHandler handler);
    // Stops reporting: drops the handler, cancels every socket's request, forgets the used
    // interface names. The sockets stay for the next send.
    void stop();
    // Keeps the socket of every interface key that is still there with the same address, makes
    // sockets for new usable interfaces (and for those whose address changed) and releases the
    // others.
    void updateInterfaces();

    QString groupIPv4Host() const { return groupIPv4Host_; }
    QString groupIPv6Host() const { return groupIPv6Host_; }
    quint16 groupPort() const { return groupPort_; }
    const std::shared_ptr<TVKInterfaceProvider> &interfaceProvider() const { return interfaceProvider_; }
    // Interface key ("<name>-<family>") to its socket.
    QMap<QString, std::shared_ptr<TVKMulticastSocket>> interfaces() const;
    // The names of the interfaces the last send went out on.
    QSet<QString> usedInterfacesName() const;
    bool isResponseHandlingActive() const;

    // The key of an interface: its name, "-" and its family number.
    static QString interfaceKey(const TVKInterface &interface);
    // Whether an interface without a socket may get one: the name, family and address tests.
    bool isUsableInterface(const TVKInterface &interface) const;

private:
    TVKMulticastMessageSender(QString groupIPv4Host, QString groupIPv6Host, quint16 port,
                              std::shared_ptr<TVKInterfaceProvider> interfaceProvider);
    void reportResponse(const QByteArray &data, const TVKMulticastSocket &socket, const QByteArray &sender,
                        const std::optional<Error> &error);

    const QString groupIPv4Host_;
    const QString groupIPv6Host_;
    const quint16 groupPort_;
    const std::shared_ptr<TVKInterfaceProvider> interfaceProvider_;

    mutable std::mutex mutex_;
    QMap<QString, std::shared_ptr<TVKMulticastSocket>> interfaces_;
    ResponseHandler responseHandler_;
    std::optional<QSet<QString>> usedInterfacesName_;
};

} // namespace pravon
