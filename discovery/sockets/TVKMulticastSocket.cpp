/*
 * Runs one multicast request at a time over a UDP socket tied to a single interface. The factory
 * opens and configures the descriptor by address family, then wraps it in an object. Scheduling
 * stores the request and handler and starts a read source on the global queue before the datagram
 * goes out. Each read event then takes one datagram and passes it with the sender's address to the
 * handler. Replies do not end a request; cancelRequest() does, and it must come before the next
 * one. The mutex guards request, handler and source, and is not held while a handler runs.
 */
#include "discovery/sockets/TVKMulticastSocket.h"

#include "base/logging/TVKLog.h"
#include "discovery/sockets/TVKSocketAddress.h"
#include "discovery/sockets/TVKSocketDescriptor.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSource.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pravon {

namespace {

Error socketError(int code) {
    return Error(TVKMulticastSocket::ErrorDomain, code);
}


// Sets an IPv6 option first as one byte and, when the system refuses that size (EINVAL, as
// Linux does), as an int. Answers false (descriptor still open) on failure; `logged` tells
// whether the failure deserves the option's log line.
bool setIPv6ByteOrIntOption(int fd, int option, int value, bool *logged) {
    const unsigned char byte = static_cast<unsigned char>(value);
    if (setsockopt(fd, IPPROTO_IPV6, option, &byte, sizeof byte) == 0)
        return true;
    // Only a refused size is worth the second try. The flag is written on failure alone, so
    // callers read it only after a false result.
    if (errno != EINVAL) {
        *logged = false;
        return false;
    }
    if (setsockopt(fd, IPPROTO_IPV6, option, &value, sizeof value) == 0)
        return true;
    *logged = true;
    return false;
}

} // namespace

std::shared_ptr<TVKMulticastSocket> TVKMulticastSocket::multicastSocketForInterface(const TVKInterface &interface) {
    const int fd = makeMulticastSocketForInterface(interface);
    if (fd < 0)
        return nullptr;
    return std::make_shared<TVKMulticastSocket>(fd, interface);
}

TVKMulticastSocket::TVKMulticastSocket(int socket, TVKInterface interface)
    : descriptor_(std::make_shared<TVKSocketDescriptor>(socket)), interface_(std::move(interface)) {}

TVKMulticastSocket::~TVKMulticastSocket() {
    cancelRequest();
}

int TVKMulticastSocket::socket() const {
    return descriptor_->fd();
}

// Returns an open descriptor that the caller must take over, or -1 with nothing left open.
int TVKMulticastSocket::makeMulticastSocketForInterface(const TVKInterface &interface) {
    if (interface.family() == AF_INET)
        return makeIPv4MulticastSocketForInterface(interface);
    if (interface.family() == AF_INET6)
        return makeIPv6MulticastSocketForInterface(interface);
    TVKLog(LogLevel::Error, "[TVKMulticastSocket] - Unsupported family: %d", int(interface.family()));
    return -1;
}

int TVKMulticastSocket::makeIPv4MulticastSocketForInterface(const TVKInterface &interface) {
    const QByteArray address = interface.addressData();
    // The copy into in_addr below reads four bytes, so shorter data must not get that far.
    if (address.size() < 4) {
        TVKLog(LogLevel::Error, "[TVKMulticastSocket] - Too short IPv4 address");
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Cannot create socket.");
        return -1;
    }
    const unsigned char ttl = MulticastHops;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
        // errno is logged before the descriptor is closed, since close() may overwrite it. The
        // other failure branches keep the same order.
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Failed to set IP_MULTICAST_TTL socket option. errno = %d", errno);
        ::close(fd);
        return -1;
    }
    // Zero keeps the system from handing the outgoing datagrams back to listeners on this machine.
    const unsigned char loop = 0;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) {
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Failed to set IP_MULTICAST_LOOP socket option. errno = %d", errno);
        ::close(fd);
        return -1;
    }
    in_addr outgoing{};
    // The address bytes are already in network order, as in_addr expects, so they are copied
    // without conversion.
    std::memcpy(&outgoing, address.constData(), sizeof outgoing);
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing) != 0) {
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Failed to set IP_MULTICAST_IF socket option. errno = %d", errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int TVKMulticastSocket::makeIPv6MulticastSocketForInterface(const TVKInterface &interface) {
    if (interface.addressData().size() < 16) {
        TVKLog(LogLevel::Error, "[TVKMulticastSocket] - Too short IPv6 address");
        return -1;
    }
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Cannot create socket.");
        return -1;
    }
    bool logged = false;
    if (!setIPv6ByteOrIntOption(fd, IPV6_MULTICAST_HOPS, MulticastHops, &logged)) {
        if (logged)
            TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Failed to set IPV6_MULTICAST_HOPS socket option. errno = %d", errno);
        ::close(fd);
        return -1;
    }
    if (!setIPv6ByteOrIntOption(fd, IPV6_MULTICAST_LOOP, 0, &logged)) {
        if (logged)
            TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Failed to set IPV6_MULTICAST_LOOP socket option. errno = %d", errno);
        ::close(fd);
        return -1;
    }
    // IPv6 picks the outgoing interface by index, not by address, so the address bytes serve only
    // for the length check above.
    const unsigned int index = if_nametoindex(interface.name().toLocal8Bit().constData());
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0) {
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Failed to set IPV6_MULTICAST_IF socket option. errno = %d", errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool TVKMulticastSocket::scheduleRequest(const QByteArray &request, const QString &host, quint16 port,
                                         ResponseHandler handler) {
    std::optional<Error> refusal;
    {
        std::lock_guard lock(mutex_);
        if (request.isEmpty()) {
            refusal = socketError(EmptyRequest);
        } else if (request_) {
            refusal = socketError(RequestInProgress);
        } else {
            // Made under the lock together with the state it belongs to, so two callers cannot
            // both pass the test for a running request.
            std::shared_ptr<DispatchSource> source = createReadDataSourceForQueue(DispatchQueue::global());
            if (!source) {
                refusal = socketError(NoSourceOrAddress);
            } else {
                request_ = request;
                responseHandler_ = handler;
                dispatchSource_ = source;
                // An event that fires at once waits for the mutex in isRequestInProgress() and so
                // finds the request already stored.
                source->resume();
            }
        }
    }
    if (refusal) {
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - The request scheduling failed. Error: %@", refusal->toString());
        // The refusal goes to the handler passed in. The handler of a request already running
        // hears nothing of it.
        if (handler)
            handler(QByteArray(), QByteArray(), refusal);
        return false;
    }
    const Status sent = sendRequestToHost(request, host, port);
    if (!sent) {
        // The error takes the same path as a reply, through the stored handler, so a cancel in the
        // meantime silences it. The request stays set after a failed send and still needs
        // cancelRequest().
        reportResponse(QByteArray(), QByteArray(), sent.error());
        return false;
    }
    return true;
}

void TVKMulticastSocket::cancelRequest() {
    std::shared_ptr<DispatchSource> source;
    {
        std::lock_guard lock(mutex_);
        responseHandler_ = nullptr;
        request_.reset();
        // The source is moved out under the lock and cancelled after it. The descriptor stays a
        // member, so the same socket can serve another request, and a repeated cancel finds
        // nothing left to clear.
        source = std::move(dispatchSource_);
        dispatchSource_.reset();
    }
    cancelSourceKeepingDescriptor(source, descriptor_);
}

bool TVKMulticastSocket::isRequestInProgress() const {
    std::lock_guard lock(mutex_);
    return request_.has_value();
}

Status TVKMulticastSocket::sendRequestToHost(const QByteArray &request, const QString &host, quint16 port) {
    const std::optional<QByteArray> destination = TVKSockaddrDataFromHost(interface_.family(), host, port);
    if (!destination) {
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Cannot create sockaddr_in struct from host: %@ port: %d", host, int(port));
        return socketError(NoSourceOrAddress);
    }
    const ssize_t sent = ::sendto(socket(), request.constData(), size_t(request.size()), 0,
                                  reinterpret_cast<const sockaddr *>(destination->constData()),
                                  socklen_t(destination->size()));
    // Scheduling has ruled out empty requests, so a result below 1 means that the send failed.
    if (sent < 1) {
        // errno is captured before the log call, which could change it.
        const Error error = POSIXError::withSystemDescription(errno);
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - Failed to send the request. Error: %@", error.toString());
        return error;
    }
    TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - sent the request with length: %d byte(s)", int(sent));
    return Status::success();
}

std::shared_ptr<DispatchSource>
TVKMulticastSocket::createReadDataSourceForQueue(const std::shared_ptr<DispatchQueue> &queue) {
    std::shared_ptr<DispatchSource> source = DispatchSource::makeRead(socket(), queue);
    if (!source)
        return nullptr;
    const std::weak_ptr<TVKMulticastSocket> weakSelf = weak_from_this();
    source->setEventHandler([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->readDatagram();
    });
    return source;
}

void TVKMulticastSocket::readDatagram() {
    int pending = 0;
    // Asking for at least one byte makes a zero-length datagram leave the queue too. Left there,
    // it would keep the socket readable.
    if (ioctl(socket(), FIONREAD, &pending) != 0 || pending < 1)
        pending = 1;
    QByteArray buffer(std::min(pending, MaxDatagramSize), Qt::Uninitialized);
    sockaddr_storage sender{};
    socklen_t senderLength = interface_.family() == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // The socket itself is a blocking one, so this flag is what keeps a false wake-up from holding
    // up a thread of the global queue.
    const ssize_t received = ::recvfrom(socket(), buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr *>(&sender), &senderLength);
    // The request is checked after the read, so a datagram that arrives late is taken off the
    // socket and dropped.
    if (received < 1 || !isRequestInProgress())
        return;
    buffer.truncate(received);
    // The system may report an address length larger than the space it was given, so the length is
    // capped to the bytes that exist here.
    const auto senderLengthUsed = std::min<socklen_t>(senderLength, sizeof sender);
    reportResponse(buffer, QByteArray(reinterpret_cast<const char *>(&sender), qsizetype(senderLengthUsed)),
                   std::nullopt);
}

void TVKMulticastSocket::reportResponse(const QByteArray &data, const QByteArray &sender,
                                        const std::optional<Error> &error) {
    if (error)
        TVKLog(LogLevel::Debug, "[TVKMulticastSocket] - error reported: %@", error->toString());
    ResponseHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so the handler can cancel this request
        // without a deadlock.
        handler = responseHandler_;
    }
    if (handler)
        handler(data, sender, error);
}

} // namespace pravon
