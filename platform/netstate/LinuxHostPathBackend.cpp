/*
 * Asks the kernel over netlink which route it would use for one address, and looks names up
 * through the system resolver. Both route questions share one lookup, which builds a request,
 * sends it on a fresh socket and reduces the reply to two facts: whether the route sends at all
 * and whether a router is involved. Having no route is an ordinary negative answer, kept apart
 * from a lookup that failed. Name resolution runs on a detached thread and hands its result to the
 * callback there. No state is kept between calls.
 */
#include "platform/netstate/LinuxHostPathBackend.h"

#include <QVarLengthArray>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace pravon {

namespace {

const QString Domain = QStringLiteral("pravon.netstate.route");

// The reply of one request is a single message; anything longer is not a route reply.
constexpr size_t MaxReplySize = 8192;
// How long the kernel may take to answer before the lookup counts as failed.
constexpr int ReplyTimeoutSeconds = 2;

// The error code is the errno value itself, so callers can tell causes apart without reading the
// text.
Error lookupError(const QString &what, int error) {
    return Error::make(Domain, error, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

// Lists the types that count as a way to the host, so a type not named here is answered with
// false.
bool routeTypeSends(unsigned char type) {
    switch (type) {
    case RTN_UNICAST:
    case RTN_LOCAL:
    case RTN_BROADCAST:
    case RTN_ANYCAST:
    case RTN_MULTICAST:
        return true;
    default: // unreachable, prohibit, blackhole, throw, nat, ...
        return false;
    }
}

// Whether the route's attributes (after its rtmsg) name a next hop that is a router: a gateway,
// a "via" of another family, or a gateway in one of its multipath next hops.
bool routeHasGateway(const nlmsghdr *message) {
    // The caller must have checked that the message holds a full rtmsg; the subtraction is
    // unsigned and would wrap to a huge length on a shorter one.
    size_t length = message->nlmsg_len - NLMSG_LENGTH(sizeof(rtmsg));
    for (auto *attribute = RTM_RTA(static_cast<const rtmsg *>(NLMSG_DATA(message))); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_GATEWAY || attribute->rta_type == RTA_VIA)
            return true;
        if (attribute->rta_type != RTA_MULTIPATH)
            continue;
        // A multipath attribute packs several next hops in a row, each a header followed by its
        // own attributes, with rtnh_len covering both. The loop conditions keep a wrong length
        // from leading past the payload or from never advancing.
        size_t hopsLength = RTA_PAYLOAD(attribute);
        const auto *hop = static_cast<const rtnexthop *>(RTA_DATA(attribute));
        while (hopsLength >= sizeof(rtnexthop) && hop->rtnh_len >= sizeof(rtnexthop) && hop->rtnh_len <= hopsLength) {
            size_t hopAttributesLength = hop->rtnh_len - RTNH_LENGTH(0);
            for (auto *hopAttribute = RTNH_DATA(hop); RTA_OK(hopAttribute, hopAttributesLength);
                 hopAttribute = RTA_NEXT(hopAttribute, hopAttributesLength))
                if (hopAttribute->rta_type == RTA_GATEWAY || hopAttribute->rta_type == RTA_VIA)
                    return true;
            const size_t step = RTNH_ALIGN(hop->rtnh_len);
            // Stops before the unsigned subtraction could wrap, as alignment can push the step
            // beyond what is left. With two 16-byte hops in 32 bytes, the first step leaves 16 and
            // the second ends the loop.
            if (step >= hopsLength)
                break;
            hopsLength -= step;
            hop = reinterpret_cast<const rtnexthop *>(reinterpret_cast<const char *>(hop) + step);
        }
    }
    return false;
}

} // namespace

Result<bool> LinuxHostPathBackend::hasRouteTo(const IPAddress &address) const {
    const Result<Route> route = lookUp(address);
    if (!route)
        return route.error();
    return route.value().sends;
}

Result<bool> LinuxHostPathBackend::hasDirectRouteTo(const IPAddress &address) const {
    const Result<Route> route = lookUp(address);
    if (!route)
        return route.error();
    // Both parts are needed: an unreachable route may name no gateway either, yet it is no way to
    // the host.
    return route.value().sends && !route.value().viaGateway;
}

Result<LinuxHostPathBackend::Route> LinuxHostPathBackend::lookUp(const IPAddress &address) {
    if (address.isNull())
        return Error::make(Domain, EINVAL, QStringLiteral("not a numeric IPv4 or IPv6 address"));
    const bool v4 = address.family() == IPAddress::Family::IPv4;

    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[64];
    } request{};
    // The length first covers just the two headers, because the position of the destination
    // attribute is worked out from it; the attribute is added to the length further down.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = v4 ? AF_INET : AF_INET6;
    // A full-length prefix asks about this single address rather than a network.
    request.route.rtm_dst_len = v4 ? 32 : 128;
    auto *attribute = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    attribute->rta_type = RTA_DST;
    if (v4) {
        const quint32 value = htonl(address.toIPv4());
        attribute->rta_len = RTA_LENGTH(sizeof value);
        std::memcpy(RTA_DATA(attribute), &value, sizeof value);
    } else {
        const std::array<quint8, 16> value = address.toIPv6();
        attribute->rta_len = RTA_LENGTH(sizeof value);
        std::memcpy(RTA_DATA(attribute), &value, sizeof value);
    }
    // For IPv4 this is 28 bytes of headers plus an 8-byte attribute, 36 in all; for IPv6 it is 28
    // plus 20, so 48. The attribute must be filled in by now, as its length is read here.
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);

    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return lookupError(QStringLiteral("netlink socket"), errno);
    // Closes the socket on each of the return paths below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // When no reply comes in time, recvfrom fails and the lookup ends as an error instead of
    // blocking on.
    timeval timeout{ReplyTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return lookupError(QStringLiteral("route request"), errno);

    QVarLengthArray<char, MaxReplySize> buffer(MaxReplySize);
    // Reads on until a message carries the request's sequence number and is either an error or a
    // route; other messages are passed over.
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return lookupError(QStringLiteral("route reply"), errno);
        }
        if (from.nl_pid != 0)
            continue; // only the kernel answers
        size_t remaining = static_cast<size_t>(received);
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer.data()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_seq != request.header.nlmsg_seq)
                continue;
            if (message->nlmsg_type == NLMSG_ERROR) {
                if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    return lookupError(QStringLiteral("route reply"), EBADMSG);
                // The kernel reports errors as negative errno values, so the sign is turned before
                // comparing.
                const int error = -static_cast<const nlmsgerr *>(NLMSG_DATA(message))->error;
                // These codes are the kernel's way of saying that it would not send, so they give
                // a default Route, whose sends is false, and not an error.
                if (error == ENETUNREACH || error == EHOSTUNREACH || error == EACCES || error == EPERM ||
                    error == EINVAL)
                    return Route{}; // no route, a prohibit route, or an address no route may take
                return lookupError(QStringLiteral("route lookup"), error);
            }
            if (message->nlmsg_type == RTM_NEWROUTE) {
                if (message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                    return lookupError(QStringLiteral("route reply"), EBADMSG);
                return Route{routeTypeSends(static_cast<const rtmsg *>(NLMSG_DATA(message))->rtm_type),
                             routeHasGateway(message)};
            }
        }
    }
}

// The thread may outlive the caller and this object, so it owns copies of the name and callback
// and does not capture this. The callback runs once on that thread, with an empty list when the
// lookup fails.
void LinuxHostPathBackend::resolve(const QString &name, std::function<void(QList<IPAddress>)> done) {
    std::thread([name, done = std::move(done)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Naming one socket type keeps getaddrinfo from listing each address once per type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *list = nullptr;
        QList<IPAddress> addresses;
        if (::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &list) == 0) {
            for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
                const IPAddress address = IPAddress::fromSockaddr(entry->ai_addr);
                // Drops other families and repeats while keeping the resolver's order. The scope
                // index is not taken over, so entries that differ only in it count as one.
                if (!address.isNull() && !addresses.contains(address))
                    addresses.append(address);
            }
            ::freeaddrinfo(list);
        }
        done(addresses);
    }).detach();
}

// Defining the interface's factory here is what makes the kernel-backed implementation the
// default; each call makes a new object, which costs little as it holds no state.
std::shared_ptr<IHostPathBackend> IHostPathBackend::makeDefault() {
    return std::make_shared<LinuxHostPathBackend>();
}

} // namespace pravon
