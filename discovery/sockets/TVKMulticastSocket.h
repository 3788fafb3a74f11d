// One UDP socket bound to one local interface for multicast sending: it sends one request
// datagram to a group and reports every datagram that comes back while the request is in
// progress. The socket is not bound; the system picks the source port on the first send and
// replies come back to it.
//
// Threads: scheduleRequest() and cancelRequest() run on the caller's thread; replies are read
// and reported on the global dispatch queue, so the handler may run on any thread (the handler
// and the request are guarded by a lock). Owns: its descriptor (closed when the object is gone
// and no read source watches it any more) and its read source.
#pragma once

#include "netconfig/state/TVKInterface.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon {

class DispatchQueue;
class DispatchSource;
class TVKSocketDescriptor;

class TVKMulticastSocket : public std::enable_shared_from_this<TVKMulticastSocket> {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.MulticastSocketErrorDomain");
    enum ErrorCode {
        NoSourceOrAddress = 0, // no read source could be made, or no socket address from the host
        EmptyRequest = 1,
        RequestInProgress = 2,
    };
    // Multicast TTL / hop limit of the probes: they stay within a few routers of the site.
    static constexpr int MulticastHops = 4;
    // Largest datagram read.
    static constexpr int MaxDatagramSize = 65535;

    // Reply data, the sender's socket address (bytes) and an error; empty data with an error.
    using ResponseHandler =
        std::function<void(const QByteArray &data, const QByteArray &sender, const std::optional<Error> &error)>;

    // A socket for the interface; nullptr when makeMulticastSocketForInterface gives none.
    static std::shared_ptr<TVKMulticastSocket> multicastSocketForInterface(const TVKInterface &interface);
    TVKMulticastSocket(int socket, TVKInterface interface);
    ~TVKMulticastSocket();
    TVKMulticastSocket(const TVKMulticastSocket &) = delete;
    TVKMulticastSocket &operator=(const TVKMulticastSocket &) = delete;

    // A configured datagram socket for the interface's family, or -1.
    static int makeMulticastSocketForInterface(const TVKInterface &interface);
    static int makeIPv4MulticastSocketForInterface(const TVKInterface &interface);
    static int makeIPv6MulticastSocketForInterface(const TVKInterface &interface);

    // Starts reading, then sends `request` to host:port. False (the handler, when given, gets
    // the error at once) for an empty request, a request in progress, or no read source; false
    // (the handler gets the error) when the send fails, in which case the request stays set
    // until cancelRequest(). Every datagram that arrives while the request is in progress is
    // reported; the request never completes by itself.
    bool scheduleRequest(const QByteArray &request, const QString &host, quint16 port, ResponseHandler handler);
    // Drops the handler and the request and cancels the read source.
    void cancelRequest();

    int socket() const;
    const TVKInterface &interface() const { return interface_; }
    bool isRequestInProgress() const;

private:
    Status sendRequestToHost(const QByteArray &request, const QString &host, quint16 port);
    std::shared_ptr<DispatchSource> createReadDataSourceForQueue(const std::shared_ptr<DispatchQueue> &queue);
    void reportResponse(const QByteArray &data, const QByteArray &sender, const std::optional<Error> &error);
    // Read source handler: reads one datagram.
    void readDatagram();

    const std::shared_ptr<TVKSocketDescriptor> descriptor_;
    const TVKInterface interface_;
    mutable std::mutex mutex_;
    std::optional<QByteArray> request_;
    ResponseHandler responseHandler_;
    std::shared_ptr<DispatchSource> dispatchSource_;
};

} // namespace pravon
