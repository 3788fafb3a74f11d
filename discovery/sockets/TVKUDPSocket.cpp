/*
 * Sends one datagram and drives it to a single result through two event sources. scheduleRequest
 * stores the request state, starts a read source and a timer source, then sends; readDatagram
 * offers arrivals to the acceptor, and timerFired resends or gives up. Once a request has started,
 * its result goes through completeWithData, which clears the state with cancelRequest before
 * calling back. The state has no lock, so scheduling and cancelling must happen on the main
 * thread, where both sources deliver.
 */
#include "discovery/sockets/TVKUDPSocket.h"

#include "base/logging/TVKLog.h"
#include "discovery/sockets/TVKSocketAddress.h"
#include "discovery/sockets/TVKSocketDescriptor.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSource.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pravon {

std::shared_ptr<TVKUDPSocket> TVKUDPSocket::broadcastSocketWithPort(quint16 port) {
    const int fd = makeSocket();
    if (fd < 0)
        return nullptr;
    // The literal is a valid IPv4 address, so value() cannot throw here.
    const QByteArray address = TVKSockaddrDataFromHost(AF_INET, QStringLiteral("255.255.255.255"), port).value();
    return std::make_shared<TVKUDPSocket>(fd, address);
}

int TVKUDPSocket::makeSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return -1;
    const int on = 1;
    const int flags = fcntl(fd, F_GETFL);
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 || flags < 0 ||
        fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TVKUDPSocket::TVKUDPSocket(int socket, QByteArray address)
    : descriptor_(std::make_shared<TVKSocketDescriptor>(socket)), address_(std::move(address)) {}

TVKUDPSocket::~TVKUDPSocket() {
    cancelRequest();
}

int TVKUDPSocket::socket() const {
    return descriptor_->fd();
}

bool TVKUDPSocket::scheduleRequest(const QByteArray &request, qint64 retriesCount, double retriesTimeout,
                                   CompletionBlock completion, ResponseAcceptor acceptor) {
    // A refusal is reported through the new completion; a request already running keeps its own
    // completion, acceptor and count.
    if (request.isNull() || retriesCount <= 0 || !acceptor || request_) {
        if (completion)
            completion(QByteArray(), Error(ErrorDomain, CannotSchedule));
        return false;
    }
    request_ = request;
    completionBlock_ = std::move(completion);
    acceptor_ = std::move(acceptor);
    retriesLeft_ = retriesCount;
    dispatchSource_ = createReadDataSourceForQueue(DispatchQueue::main());
    timerSource_ = createTimerSourceForQueue(DispatchQueue::main(), retriesTimeout);
    // completeWithData also runs cancelRequest, so a source that was made without its partner is
    // cancelled and the socket can take another request.
    if (!dispatchSource_ || !timerSource_) {
        completeWithData(QByteArray(), Error(ErrorDomain, CannotSchedule));
        return false;
    }
    dispatchSource_->resume();
    timerSource_->resume();
    const Status sent = sendRequest(request);
    if (!sent) {
        completeWithData(QByteArray(), sent.error());
        return false;
    }
    return true;
}

void TVKUDPSocket::cancelRequest() {
    completionBlock_ = nullptr;
    acceptor_ = nullptr;
    request_.reset();
    retriesLeft_ = 0;
    cancelSourceKeepingDescriptor(dispatchSource_, descriptor_);
    if (timerSource_)
        timerSource_->cancel();
    dispatchSource_.reset();
    timerSource_.reset();
}

Status TVKUDPSocket::sendRequest(const QByteArray &request) {
    const ssize_t sent = ::sendto(socket(), request.constData(), size_t(request.size()), 0,
                                  reinterpret_cast<const sockaddr *>(address_.constData()), socklen_t(address_.size()));
    // Saved at once because the logging call below may overwrite errno.
    const int savedErrno = errno;
    TVKLog(LogLevel::Debug, "UDP scocket - sending the request: %d", sent > 0 ? 1 : 0);
    if (sent <= 0)
        return POSIXError::withSystemDescription(savedErrno);
    return Status::success();
}

void TVKUDPSocket::completeWithData(const QByteArray &data, const std::optional<Error> &error) {
    TVKLog(LogLevel::Debug, "UDP socket: completed with %lu bytes", static_cast<unsigned long>(data.size()));
    // Taken out first because cancelRequest clears completionBlock_. When it runs the socket holds
    // no request, so the completion may schedule the next one itself.
    CompletionBlock completion = std::move(completionBlock_);
    cancelRequest();
    if (completion)
        completion(data, error);
}

std::shared_ptr<DispatchSource>
TVKUDPSocket::createReadDataSourceForQueue(const std::shared_ptr<DispatchQueue> &queue) {
    std::shared_ptr<DispatchSource> source = DispatchSource::makeRead(socket(), queue);
    if (!source)
        return nullptr;
    // A strong capture would form a cycle through dispatchSource_. The lock in the handler keeps
    // the socket alive while a completion runs, even if that drops the last other holder.
    const std::weak_ptr<TVKUDPSocket> weakSelf = weak_from_this();
    source->setEventHandler([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->readDatagram();
    });
    return source;
}

std::shared_ptr<DispatchSource> TVKUDPSocket::createTimerSourceForQueue(const std::shared_ptr<DispatchQueue> &queue,
                                                                        double timeout) {
    std::shared_ptr<DispatchSource> source = DispatchSource::makeTimer(queue);
    if (!source)
        return nullptr;
    const auto interval = std::chrono::duration_cast<DispatchDuration>(
        std::chrono::duration<double>(std::max(timeout, 0.0)));
    // The first firing comes one interval from now, not at once, because scheduleRequest makes the
    // first send itself.
    source->setTimer(dispatchDeadline(interval), interval);
    const std::weak_ptr<TVKUDPSocket> weakSelf = weak_from_this();
    source->setEventHandler([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->timerFired();
    });
    return source;
}

void TVKUDPSocket::timerFired() {
    if (!request_)
        return;
    // With a count of 3, scheduleRequest sends once; the first firing sees 3 and resends, the
    // second sees 2 and resends, the third sees 1 and finishes. That makes three sends and a full
    // interval of waiting after the last.
    const qint64 before = retriesLeft_--;
    if (before < 2) {
        TVKLog(LogLevel::Debug, "UDP socket: response timeout, finishing");
        completeWithData(QByteArray(), Error(ErrorDomain, NoAnswer));
        return;
    }
    TVKLog(LogLevel::Debug, "UDP socket: response timeout, retrying");
    if (!sendRequest(*request_))
        completeWithData(QByteArray(), Error(ErrorDomain, NoAnswer));
}

void TVKUDPSocket::readDatagram() {
    // On a UDP socket FIONREAD gives the size of the next datagram, and 0 when it is empty or
    // there is none; the floor of 1 keeps the buffer usable in those cases.
    int pending = 0;
    if (ioctl(socket(), FIONREAD, &pending) != 0 || pending < 1)
        pending = 1;
    QByteArray buffer(std::min(pending, MaxDatagramSize), Qt::Uninitialized);
    const ssize_t received = ::recv(socket(), buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
    // Checked after recv, so a datagram that arrives with no request set is consumed and does not
    // wake the source again.
    if (!request_)
        return;
    TVKLog(LogLevel::Debug, "UDP socket: got %ld bytes", long(pending));
    if (received < 1)
        return;
    buffer.truncate(received);
    if (!acceptor_ || !acceptor_(buffer)) {
        TVKLog(LogLevel::Debug, "UDP socket: dropped a datagram that does not answer the request");
        return;
    }
    completeWithData(buffer, std::nullopt);
}

} // namespace pravon
