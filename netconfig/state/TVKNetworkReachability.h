// A watcher of one reachability target: its current flags and the status a converter makes of
// them, and, while started, a block and the notification "TVKNetworkReachabilityDidChange" (the
// watcher as object, no user info) each time the flags change.
//
// The flags keep the bit values of the reachability flags this watcher's callers know. On Linux
// they are read from the machine's own state: an address is reachable when the kernel has a
// route to it, direct when it lies in the subnet of a local interface, a local address when an
// interface holds it; a name is resolved (blocking the caller) and reads as its first routed
// address; the internet (0.0.0.0) and the link-local network (169.254.0.0) are reachable, the
// latter directly, while an Ethernet-class link is active. Changes are noticed on link changes.
//
// Threads: the thread that starts it; the block runs and the notification is posted there (its
// run loop must run). Reading the status blocks briefly (a name: as long as its lookup). Owns:
// the target, the converter, the block and the link watch.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/socket.h>

struct in_addr;
struct in6_addr;

namespace pravon {

class INetworkStateBackend;
class RunLoop;

class TVKNetworkReachability : public std::enable_shared_from_this<TVKNetworkReachability> {
public:
    enum NetworkStatus { StatusUnknown = 0, StatusNotReachable = 1, StatusReachable = 2 };
    enum Flag : quint32 {
        TransientConnection = 0x1,
        Reachable = 0x2,
        ConnectionRequired = 0x4,
        ConnectionOnTraffic = 0x8,
        InterventionRequired = 0x10,
        ConnectionOnDemand = 0x20,
        IsLocalAddress = 0x10000,
        IsDirect = 0x20000,
    };
    using StatusConverterBlock = std::function<int(quint32 flags)>;
    using StatusBlock = std::function<void(int status)>;
    // Reads the target's current flags; nullopt when they cannot be read.
    using Target = std::function<std::optional<quint32>()>;

    static inline const QString DidChangeNotification = QStringLiteral("TVKNetworkReachabilityDidChange");

    // Null, after logging, without a target or a converter. `links` reports the changes (the
    // machine's own links unless given).
    static std::shared_ptr<TVKNetworkReachability> make(Target target, QString identifier,
                                                        StatusConverterBlock statusConverterBlock,
                                                        std::shared_ptr<INetworkStateBackend> links = nullptr);
    static std::shared_ptr<TVKNetworkReachability> reachabilityWithHostName(const QString &hostName);
    // An IPv4 or IPv6 socket address; null for another family or no address (logged).
    static std::shared_ptr<TVKNetworkReachability> reachabilityWithAddress(const sockaddr *address);
    static std::shared_ptr<TVKNetworkReachability> reachabilityWithAddress(const sockaddr *address,
                                                                           StatusConverterBlock converter);
    static std::shared_ptr<TVKNetworkReachability>
    reachabilityWithAddress(const sockaddr *address, const QString &identifier, StatusConverterBlock converter);
    static std::shared_ptr<TVKNetworkReachability> reachabilityForInternetConnection();
    static std::shared_ptr<TVKNetworkReachability> reachabilityForLocalNetwork();

    static StatusConverterBlock generalNetworkStatusConverterBlock();
    static StatusConverterBlock localNetworkStatusConverterBlock();
    // "a.b.c.d" of the bytes in network order.
    static QString stringFromInternetAddressIP4(const in_addr &address);
    // Eight groups of four lower-case hexadecimal digits joined by ":", never shortened.
    static QString stringFromInternetAddressIP6(const in6_addr &address);
    // "-R tcCiDld" style: a constant "-", then each flag's letter or "-".
    static QString stringFromFlags(quint32 flags);

    ~TVKNetworkReachability();
    TVKNetworkReachability(const TVKNetworkReachability &) = delete;
    TVKNetworkReachability &operator=(const TVKNetworkReachability &) = delete;

    QString identifier() const { return identifier_; }
    bool isActive() const { return active_; }
    // The converter applied to the current flags; StatusUnknown when they cannot be read.
    int networkStatus() const;
    // The current flags as text; null when they cannot be read.
    QString networkStatusDescription() const;
    // Watches on the calling thread's run loop: false while active or when the links cannot be
    // watched. The block gets the converted status after each change of the flags.
    bool startUsingBlock(StatusBlock block);
    void stop();
    QString description() const;

private:
    TVKNetworkReachability(Target target, QString identifier, StatusConverterBlock converter,
                           std::shared_ptr<INetworkStateBackend> links);
    void linksChanged();

    const Target target_;
    const QString identifier_;
    const StatusConverterBlock statusConverterBlock_;
    std::shared_ptr<INetworkStateBackend> links_;
    StatusBlock notificationBlock_;
    bool active_ = false;
    std::optional<quint32> lastFlags_;
    quint64 watch_ = 0; // numbers the watches, so that a change of an ended one is dropped
};

} // namespace pravon
