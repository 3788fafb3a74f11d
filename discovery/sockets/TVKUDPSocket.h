// One IPv4 broadcast UDP socket that sends a request to 255.255.255.255:<port>, resends it on a
// timer until an accepted reply comes or the tries run out, and completes exactly once.
//
// Only a datagram that the request's acceptor takes completes the request; any other datagram
// (a stray packet, another host's answer to another question) is read and dropped, so a host on
// the link cannot end the search with an answer of its own making. Callers pass an acceptor that
// checks the reply against the request (the NetBIOS query checks its transaction identifier and
// name, TVKNBNSQuery::isAnswerToRequest).
//
// Threads: schedule and cancel on the main thread; the read and timer sources run on the main
// queue and the completion is called there. Owns: its descriptor (closed once the object is gone
// and no source watches it) and both sources while a request is in progress.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class DispatchQueue;
class DispatchSource;
class TVKSocketDescriptor;

class TVKUDPSocket : public std::enable_shared_from_this<TVKUDPSocket> {
public:
    // The Vesk engine's error domain, in which this socket reports: -1 the request could not be
    // scheduled, 1 no answer after the last try or a resend failed.
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.Vesk.error");
    enum ErrorCode { CannotSchedule = -1, NoAnswer = 1 };
    static constexpr int MaxDatagramSize = 65535;

    using CompletionBlock = std::function<void(const QByteArray &data, const std::optional<Error> &error)>;
    // Whether a received datagram answers the request in progress.
    using ResponseAcceptor = std::function<bool(const QByteArray &datagram)>;

    // A socket for the broadcast address and `port`; nullptr when no socket can be made.
    static std::shared_ptr<TVKUDPSocket> broadcastSocketWithPort(quint16 port);
    // An IPv4 datagram socket with broadcast on, non-blocking; -1 on any failure.
    static int makeSocket();
    TVKUDPSocket(int socket, QByteArray address);
    ~TVKUDPSocket();
    TVKUDPSocket(const TVKUDPSocket &) = delete;
    TVKUDPSocket &operator=(const TVKUDPSocket &) = delete;

    // Sends `request` now and again every `retriesTimeout` seconds, `retriesCount` times in all;
    // completes with the first accepted reply, or with NoAnswer one interval after the last
    // send. A null request, a count of 0, a missing acceptor or a request in progress complete
    // at once with CannotSchedule and answer false; a failing first send completes with its
    // POSIX error and answers false.
    bool scheduleRequest(const QByteArray &request, qint64 retriesCount, double retriesTimeout,
                         CompletionBlock completion, ResponseAcceptor acceptor);
    // Drops completion, request and count, cancels both sources; the completion is not called.
    void cancelRequest();

    int socket() const;
    // The destination: a 16-byte sockaddr_in of 255.255.255.255 and the port.
    QByteArray address() const { return address_; }
    bool isRequestInProgress() const { return request_.has_value(); }
    qint64 retriesLeft() const { return retriesLeft_; }

private:
    Status sendRequest(const QByteArray &request);
    void completeWithData(const QByteArray &data, const std::optional<Error> &error);
    std::shared_ptr<DispatchSource> createReadDataSourceForQueue(const std::shared_ptr<DispatchQueue> &queue);
    std::shared_ptr<DispatchSource> createTimerSourceForQueue(const std::shared_ptr<DispatchQueue> &queue,
                                                              double timeout);
    void readDatagram();
    void timerFired();

    const std::shared_ptr<TVKSocketDescriptor> descriptor_;
    const QByteArray address_;
    std::optional<QByteArray> request_;
    CompletionBlock completionBlock_;
    ResponseAcceptor acceptor_;
    qint64 retriesLeft_ = 0;
    std::shared_ptr<DispatchSource> dispatchSource_;
    std::shared_ptr<DispatchSource> timerSource_;
};

} // namespace pravon
