/*
 * Reports Ethernet-class links and Wi-Fi devices on demand, and turns kernel link messages and
 * NetworkManager reads into one change callback. startWatching stores the callback and opens the
 * requested sources; each source ends in notify(), which says that something changed but not what,
 * so the caller queries again. The mutex guards the callback, the source handles and the last
 * Wi-Fi read, and is released before the callback, a cancel or a bus query runs. Both sources hold
 * the backend weakly, so a shared_ptr must own it for events to arrive.
 */
#include "platform/netstate/LinuxNetworkStateBackend.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSource.h"
#include "platform/netstate/NetworkManagerSignalReceiver.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pravon {

namespace {

Error watchError(const QString &what) {
    return Error(WifiBackendErrorDomain, int(WifiErrorKind::NoService), {{Error::LocalizedDescriptionKey, what}});
}

// Deleting a QObject from a foreign thread could race with events being delivered to it, so there
// the deletion is left to the object's own event loop. Until that runs, the object can still call
// back.
void deleteOnItsThread(QObject *object) {
    if (!object)
        return;
    if (object->thread() == QThread::currentThread())
        delete object;
    else
        object->deleteLater();
}

} // namespace

std::shared_ptr<INetworkStateBackend> INetworkStateBackend::makeDefault() {
    return std::make_shared<LinuxNetworkStateBackend>();
}

LinuxNetworkStateBackend::LinuxNetworkStateBackend()
    : LinuxNetworkStateBackend(NetworkManagerClient(3000)) {}

LinuxNetworkStateBackend::LinuxNetworkStateBackend(NetworkManagerClient client) : client_(std::move(client)) {}

LinuxNetworkStateBackend::~LinuxNetworkStateBackend() {
    stopWatching();
}

QList<NetworkLinkState> LinuxNetworkStateBackend::links() const {
    QList<NetworkLinkState> result;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    // One AF_PACKET entry per link, whose hardware type tells the Ethernet class.
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_name)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        result.append({QString::fromUtf8(entry->ifa_name),
                       (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0});
    }
    freeifaddrs(list);
    return result;
}

QList<WifiDeviceState> LinuxNetworkStateBackend::wifiDevices() const {
    // A failed query gives an empty list, the same as a machine without Wi-Fi devices.
    return client_.wifiDevices().valueOr({});
}

QList<WifiDeviceState> LinuxNetworkStateBackend::watchedWifiDevices() const {
    {
        std::lock_guard lock(mutex_);
        if (watchedWifi_)
            return *watchedWifi_;
    }
    return wifiDevices();
}

void LinuxNetworkStateBackend::wifiDevicesRead(const QList<WifiDeviceState> &devices) {
    {
        std::lock_guard lock(mutex_);
        // An unset watchedWifi_ equals no list, so the first read is reported even when it is
        // empty. A null receiver_ means the watch has ended, and a late read is dropped.
        if (!receiver_ || watchedWifi_ == devices)
            return;
        watchedWifi_ = devices;
    }
    notify();
}

Status LinuxNetworkStateBackend::startWatching(int sources, std::function<void()> changed) {
    {
        std::lock_guard lock(mutex_);
        if (changed_)
            return watchError(QStringLiteral("already watching"));
        // Stored before the sources start, since an event may arrive at once. It also marks the
        // watch as taken for a second caller.
        changed_ = std::move(changed);
    }
    Status status;
    if (sources & Links)
        status = watchLinks();
    if (status && (sources & Wifi))
        status = watchWifi();
    // All or nothing: if links are watched but Wi-Fi fails, the link watch is undone too and the
    // callback dropped.
    if (!status)
        stopWatching();
    return status;
}

Status LinuxNetworkStateBackend::watchLinks() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return watchError(QStringLiteral("no rtnetlink socket"));
    // Closes the descriptor with its last owner, so the error returns below need no cleanup of
    // their own.
    auto socket = std::shared_ptr<int>(new int(fd), [](int *p) {
        ::close(*p);
        delete p;
    });
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return watchError(QStringLiteral("the rtnetlink socket cannot join the link group"));
    std::shared_ptr<DispatchSource> source = DispatchSource::makeRead(fd, DispatchQueue::global());
    if (!source)
        return watchError(QStringLiteral("no read source for the rtnetlink socket"));
    const std::weak_ptr<LinuxNetworkStateBackend> weakSelf = weak_from_this();
    source->setEventHandler([weakSelf, fd] {
        if (const auto self = weakSelf.lock())
            self->readLinkEvents(fd);
    });
    // The socket stays open until the source's cancel handler has run.
    source->setCancelHandler([socket] {});
    {
        std::lock_guard lock(mutex_);
        linkSource_ = source;
        linkSocket_ = socket;
    }
    source->resume();
    return Status::success();
}

Status LinuxNetworkStateBackend::watchWifi() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return watchError(QStringLiteral("no application for the bus signals"));
    const std::weak_ptr<LinuxNetworkStateBackend> weakSelf = weak_from_this();
    auto *receiver = new NetworkManagerSignalReceiver(client_.bus(), [weakSelf](const QList<WifiDeviceState> &devices) {
        if (const auto self = weakSelf.lock())
            self->wifiDevicesRead(devices);
    });
    if (!receiver->isConnected()) {
        delete receiver;
        return watchError(QStringLiteral("NetworkManager's signals cannot be received"));
    }
    // The receiver's queued first read moves with it and so runs on the main thread.
    if (receiver->thread() != app->thread())
        receiver->moveToThread(app->thread());
    std::lock_guard lock(mutex_);
    receiver_ = receiver;
    return Status::success();
}

// Empties the members under the lock, then cancels and deletes outside it. A second call finds
// nothing left to do, so the destructor can follow an explicit stop or a failed start.
void LinuxNetworkStateBackend::stopWatching() {
    std::shared_ptr<DispatchSource> source;
    QObject *receiver = nullptr;
    {
        std::lock_guard lock(mutex_);
        changed_ = nullptr;
        source = std::move(linkSource_);
        linkSource_.reset();
        linkSocket_.reset();
        receiver = std::exchange(receiver_, nullptr);
        watchedWifi_.reset();
    }
    if (source)
        source->cancel();
    deleteOnItsThread(receiver);
}

// Drains the socket until recv returns no data, so a burst of link messages leads to one notify().
void LinuxNetworkStateBackend::readLinkEvents(int fd) {
    bool linkChanged = false;
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received <= 0)
            break;
        // The messages of the datagram, each checked to lie whole within it (what NLMSG_OK and
        // NLMSG_NEXT do, in unsigned arithmetic throughout).
        std::size_t offset = 0;
        const auto length = std::size_t(received);
        // Padding can carry offset past the end: a last message of 30 bytes moves it by 32.
        // Testing offset < length first keeps the unsigned subtraction from wrapping.
        while (offset < length && length - offset >= sizeof(nlmsghdr)) {
            nlmsghdr header;
            std::memcpy(&header, buffer + offset, sizeof header);
            // A length below the header size, such as 0, would never advance the offset and loop
            // forever.
            if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > length - offset)
                break;
            if (header.nlmsg_type == RTM_NEWLINK || header.nlmsg_type == RTM_DELLINK)
                linkChanged = true;
            offset += NLMSG_ALIGN(header.nlmsg_len);
        }
    }
    if (linkChanged)
        notify();
}

// Calls a copy outside the lock, because the callback may call back into this object and the mutex
// is not recursive. A copy taken just before stopWatching can still run after it.
void LinuxNetworkStateBackend::notify() {
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        changed = changed_;
    }
    if (changed)
        changed();
}

} // namespace pravon
