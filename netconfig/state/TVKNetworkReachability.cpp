/*
 * Reads a target, a function that returns flag bits, and turns the flags into a status through a
 * converter function. The factories build different targets (a name lookup, a route and subnet
 * test of one address, or a link test for two fixed addresses) and all end in make(). Status
 * queries read the target anew and leave the flags stored for the watch alone. While started, a
 * link event passes through the starting thread's run loop to linksChanged(), which reports only
 * when the flags differ from the stored ones. A watch number ties an event to the start it belongs
 * to.
 */
#include "netconfig/state/TVKNetworkReachability.h"

#include "base/logging/TVKLog.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "netconfig/state/TVKSockaddrText.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/netstate/IHostPathBackend.h"
#include "platform/netstate/INetworkStateBackend.h"
#include "platform/netstate/IPAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace pravon {

namespace {

// Stands for the class in the identifiers of the two fixed targets.
const char reachabilityClassMarker = 0;

// The marker's address stays the same while the program runs, so both fixed identifiers end in the
// same hexadecimal number.
QString markerText() {
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(&reachabilityClassMarker), 0, 16);
}

// One active link is enough. Without a backend no link counts as active, so the fixed targets then
// read as not reachable.
bool anyLinkActive(const std::shared_ptr<INetworkStateBackend> &links) {
    if (!links)
        return false;
    for (const NetworkLinkState &link : links->links())
        if (link.active)
            return true;
    return false;
}

// The flags of one address: reachable when routed, direct when in the subnet of a local
// interface, a local address when an interface holds it.
std::optional<quint32> flagsOfAddress(const IPAddress &address) {
    const Result<bool> routed = IHostPathBackend::makeDefault()->hasRouteTo(address);
    // A failed route query is kept apart from "no route": it gives nullopt, which ends as
    // StatusUnknown, while no route gives flags without Reachable.
    if (!routed.ok())
        return std::nullopt;
    quint32 flags = routed.value() ? quint32(TVKNetworkReachability::Reachable) : 0u;
    const QString text = address.toString();
    // The local and direct bits are added whether or not a route exists. A routed address in a
    // local subnet reads 0x20002; if an interface also holds it, 0x30002.
    for (const TVKInterface &interface : TVKNativeInterfaceProvider().interfaces()) {
        if (IPAddress::fromText(interface.address()) == address)
            flags |= TVKNetworkReachability::IsLocalAddress;
        // Without a netmask there is no subnet to compare, so such an interface can add only the
        // local address bit.
        if (!interface.netmaskData().isEmpty() && interface.isInSameNetworkWithAddress(text))
            flags |= TVKNetworkReachability::IsDirect;
    }
    return flags;
}

std::optional<quint32> flagsOfName(const QByteArray &name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (name.isEmpty() || ::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return quint32(0); // a name that does not resolve is not reachable
    // The first routed address decides. Otherwise the first address whose flags could be read
    // does: with flags 0 and then 0x2 the result is 0x2, with 0 and 0 it is 0. Only when no
    // address could be read does nullopt remain.
    std::optional<quint32> first;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        const std::optional<quint32> flags = flagsOfAddress(IPAddress::fromSockaddr(entry->ai_addr));
        if (flags && (*flags & TVKNetworkReachability::Reachable)) {
            first = flags;
            // Leaves only the loop, so the address list is still freed below.
            break;
        }
        if (!first)
            first = flags;
    }
    ::freeaddrinfo(found);
    return first;
}

// Picks the way a target is read. The two fixed addresses are matched before any route is asked
// for, since they stand for whole networks; any other address gets the route and subnet test.
TVKNetworkReachability::Target targetForAddress(const IPAddress &address) {
    const IPAddress linkLocal = IPAddress::fromIPv4(0xa9fe0000u); // 169.254.0.0
    if (address == IPAddress::fromIPv4(0) || address == linkLocal) {
        // The internet and the link-local network: reachable while a link is active.
        const quint32 whenActive = address == linkLocal
                                       ? quint32(TVKNetworkReachability::Reachable | TVKNetworkReachability::IsDirect)
                                       : quint32(TVKNetworkReachability::Reachable);
        // The backend is made once and kept by the returned function, so later reads use the same
        // one.
        const std::shared_ptr<INetworkStateBackend> links = INetworkStateBackend::makeDefault();
        return [links, whenActive]() -> std::optional<quint32> { return anyLinkActive(links) ? whenActive : 0u; };
    }
    return [address] { return flagsOfAddress(address); };
}

} // namespace

TVKNetworkReachability::TVKNetworkReachability(Target target, QString identifier, StatusConverterBlock converter,
                                               std::shared_ptr<INetworkStateBackend> links)
    : target_(std::move(target)), identifier_(std::move(identifier)), statusConverterBlock_(std::move(converter)),
      links_(std::move(links)) {}

TVKNetworkReachability::~TVKNetworkReachability() {
    // Only an active watcher has a link watch to end. Events already on their way hold weak
    // references and find no object.
    if (active_ && links_)
        links_->stopWatching();
}

std::shared_ptr<TVKNetworkReachability> TVKNetworkReachability::make(Target target, QString identifier,
                                                                     StatusConverterBlock statusConverterBlock,
                                                                     std::shared_ptr<INetworkStateBackend> links) {
    // Both functions are called later without a test, so an empty one is refused here.
    if (!target || !statusConverterBlock) {
        TVKLog(LogLevel::Error, "[TVKNetworkReachability:%@] - Invalid arguments", identifier);
        return nullptr;
    }
    if (!links)
        links = INetworkStateBackend::makeDefault();
    // The constructor is private and out of reach of std::make_shared. The object must belong to a
    // shared pointer, because startUsingBlock() and linksChanged() take references from it.
    return std::shared_ptr<TVKNetworkReachability>(new TVKNetworkReachability(
        std::move(target), std::move(identifier), std::move(statusConverterBlock), std::move(links)));
}

std::shared_ptr<TVKNetworkReachability> TVKNetworkReachability::reachabilityWithHostName(const QString &hostName) {
    const QByteArray name = hostName.toUtf8();
    // Only the UTF-8 name is kept. It is resolved at every read, so a changed address record is
    // noticed, and every read waits for the lookup.
    return make([name] { return flagsOfName(name); }, hostName, generalNetworkStatusConverterBlock());
}

std::shared_ptr<TVKNetworkReachability> TVKNetworkReachability::reachabilityWithAddress(const sockaddr *address) {
    return reachabilityWithAddress(address, generalNetworkStatusConverterBlock());
}

std::shared_ptr<TVKNetworkReachability> TVKNetworkReachability::reachabilityWithAddress(const sockaddr *address,
                                                                                       StatusConverterBlock converter) {
    if (!address) {
        TVKLog(LogLevel::Error, "[TVKNetworkReachability] - Invalid pointer to internet address.");
        return nullptr;
    }
    QString identifier;
    // The family is tested before the cast, because it tells which structure the pointer really
    // refers to.
    if (address->sa_family == AF_INET)
        identifier = stringFromInternetAddressIP4(reinterpret_cast<const sockaddr_in *>(address)->sin_addr);
    else if (address->sa_family == AF_INET6)
        identifier = stringFromInternetAddressIP6(reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    else {
        TVKLog(LogLevel::Error, "[TVKNetworkReachability] - Unsupported socket address family %d", int(address->sa_family));
        return nullptr;
    }
    return reachabilityWithAddress(address, identifier, std::move(converter));
}

std::shared_ptr<TVKNetworkReachability>
TVKNetworkReachability::reachabilityWithAddress(const sockaddr *address, const QString &identifier,
                                                StatusConverterBlock converter) {
    // Tested again because callers can reach this overload directly with their own identifier.
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) {
        TVKLog(LogLevel::Error, "[TVKNetworkReachability:%@] - Invalid arguments", identifier);
        return nullptr;
    }
    return make(targetForAddress(IPAddress::fromSockaddr(address)), identifier, std::move(converter));
}

std::shared_ptr<TVKNetworkReachability> TVKNetworkReachability::reachabilityForInternetConnection() {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    return reachabilityWithAddress(reinterpret_cast<const sockaddr *>(&any), QStringLiteral("Internet ") + markerText(),
                                   generalNetworkStatusConverterBlock());
}

std::shared_ptr<TVKNetworkReachability> TVKNetworkReachability::reachabilityForLocalNetwork() {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0xa9fe0000u); // 169.254.0.0
    return reachabilityWithAddress(reinterpret_cast<const sockaddr *>(&local), QStringLiteral("Local ") + markerText(),
                                   localNetworkStatusConverterBlock());
}

// A needed connection counts as reachable only if it can come up by itself. 0x2 is reachable, 0x6
// is not, 0xE (on traffic) is, and 0x1E (with intervention) is not. The targets built in this file
// set no connection bits, so for them Reachable alone decides.
TVKNetworkReachability::StatusConverterBlock TVKNetworkReachability::generalNetworkStatusConverterBlock() {
    return [](quint32 flags) {
        if (!(flags & Reachable))
            return int(StatusNotReachable);
        if (!(flags & ConnectionRequired))
            return int(StatusReachable);
        if ((flags & (ConnectionOnTraffic | ConnectionOnDemand)) && !(flags & InterventionRequired))
            return int(StatusReachable);
        return int(StatusNotReachable);
    };
}

// Asks for both bits: 0x20002 is reachable, while 0x2, a route through a gateway, is not.
TVKNetworkReachability::StatusConverterBlock TVKNetworkReachability::localNetworkStatusConverterBlock() {
    return [](quint32 flags) {
        return (flags & Reachable) && (flags & IsDirect) ? int(StatusReachable) : int(StatusNotReachable);
    };
}

QString TVKNetworkReachability::stringFromInternetAddressIP4(const in_addr &address) {
    // The address already lies in memory in network order, so reading it byte by byte gives the
    // octets from left to right on any machine.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&address.s_addr);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

QString TVKNetworkReachability::stringFromInternetAddressIP6(const in6_addr &address) {
    QStringList groups;
    for (int i = 0; i < 16; i += 2)
        groups << QStringLiteral("%1").arg((address.s6_addr[i] << 8) | address.s6_addr[i + 1], 4, 16, QLatin1Char('0'));
    return groups.join(QLatin1Char(':'));
}

// The text has ten characters whatever the flags, so a position identifies a flag. 0x20002 gives
// "-R ------d".
QString TVKNetworkReachability::stringFromFlags(quint32 flags) {
    const auto letter = [flags](quint32 flag, char c) { return QLatin1Char((flags & flag) ? c : '-'); };
    QString text;
    text += QLatin1Char('-');
    text += letter(Reachable, 'R');
    text += QLatin1Char(' ');
    text += letter(TransientConnection, 't');
    text += letter(ConnectionRequired, 'c');
    text += letter(ConnectionOnTraffic, 'C');
    text += letter(InterventionRequired, 'i');
    text += letter(ConnectionOnDemand, 'D');
    text += letter(IsLocalAddress, 'l');
    text += letter(IsDirect, 'd');
    return text;
}

// Does not touch lastFlags_, so asking for the status during a watch cannot hide a change from the
// block.
int TVKNetworkReachability::networkStatus() const {
    const std::optional<quint32> flags = target_();
    if (!flags) {
        TVKLog(LogLevel::Error, "[TVKNetworkReachability:%@] - Unable to retrieve network status", identifier_);
        return StatusUnknown;
    }
    return statusConverterBlock_(*flags);
}

QString TVKNetworkReachability::networkStatusDescription() const {
    const std::optional<quint32> flags = target_();
    if (!flags) {
        TVKLog(LogLevel::Error, "[TVKNetworkReachability:%@] - Unable to retrieve network status", identifier_);
        return {};
    }
    return stringFromFlags(*flags);
}

// The identifier is inserted last, so a percent sign followed by a digit in it is not taken for a
// placeholder.
QString TVKNetworkReachability::description() const {
    return QStringLiteral("<TVKNetworkReachability: 0x%1> {id=%2}")
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(identifier_);
}

// Starts the link watch, records the present flags and only then marks the watcher active. The
// block is not called for the state found at the start; networkStatus() gives that.
bool TVKNetworkReachability::startUsingBlock(StatusBlock block) {
    if (active_) {
        TVKLog(LogLevel::Debug, "%@. Already active.", description());
        return false;
    }
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    if (!loop || !links_) {
        TVKLog(LogLevel::Error, "[TVKNetworkReachability:%@]. Can not schedule in the runloop.", identifier_);
        return false;
    }
    const quint64 watch = ++watch_;
    const std::weak_ptr<TVKNetworkReachability> weakSelf = weak_from_this();
    const std::weak_ptr<RunLoop> weakLoop = loop;
    // The callback only hands the work to the starting thread's run loop, and the members are
    // touched there. Both references are weak, so a pending watch keeps neither the watcher nor
    // the loop alive.
    const pravon::Status watching = links_->startWatching(INetworkStateBackend::Links, [weakSelf, weakLoop, watch] {
        if (const auto target = weakLoop.lock())
            target->perform([weakSelf, watch] {
                const auto self = weakSelf.lock();
                // Drops an event that arrives after a stop, even if a new watch has begun since,
                // because the numbers then differ.
                if (self && self->active_ && self->watch_ == watch)
                    self->linksChanged();
            });
    });
    if (!watching.ok()) {
        TVKLog(LogLevel::Error, "[TVKNetworkReachability:%@] - Can not set callback.", identifier_);
        return false;
    }
    // Read after the link watch is set, so a change in between is either part of this value or
    // reported by the watch.
    lastFlags_ = target_();
    TVKLog(LogLevel::Debug, "%@ did start.", description());
    active_ = true;
    notificationBlock_ = std::move(block);
    return true;
}

void TVKNetworkReachability::stop() {
    if (!active_) {
        TVKLog(LogLevel::Debug, "%@. Can not stop, because it is not started.", description());
        return;
    }
    TVKLog(LogLevel::Debug, "%@ did stop.", description());
    links_->stopWatching();
    // Makes events still queued from this watch stale. A watch numbered 1 leaves 2 here and the
    // next start uses 3, so a late event carrying 1 is dropped.
    ++watch_;
    notificationBlock_ = nullptr;
    active_ = false;
}

void TVKNetworkReachability::linksChanged() {
    const std::optional<quint32> flags = target_();
    // Compares flags, not statuses. Going from 0x2 to 0x20002 is reported although the general
    // converter gives StatusReachable for both. Flags that become unreadable are a change too, but
    // staying unreadable is not.
    if (flags == lastFlags_)
        return;
    lastFlags_ = flags;
    TVKLog(LogLevel::Debug, "%@ did detect network changes %@", description(),
           flags ? stringFromFlags(*flags) : QStringLiteral("(unknown)"));
    const auto keep = shared_from_this(); // the block may drop the last other reference
    if (notificationBlock_)
        notificationBlock_(flags ? statusConverterBlock_(*flags) : int(StatusUnknown));
    // Posted after the block, and also when the watch was started with an empty block.
    NotificationCenter::defaultCenter().post(DidChangeNotification, this);
}

} // namespace pravon
