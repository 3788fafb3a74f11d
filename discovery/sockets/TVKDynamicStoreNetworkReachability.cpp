/*
 * Watches for network link changes through a netlink socket and answers one-off questions about
 * interface state. Starting a watch opens the socket and a read source on the global queue. An
 * event there drains the socket and, if a link message was in the data, hops to the given run
 * loop, which fetches the block and calls it. Socket, source, run loop and block form one set of
 * state under the mutex, filled by the start and emptied by stop(). The two reachability queries
 * use none of it and ask the system anew on each call.
 */
#include "discovery/sockets/TVKDynamicStoreNetworkReachability.h"

#include "discovery/sockets/TVKSocketDescriptor.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSource.h"
#include "platform/dispatch/RunLoop.h"

#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pravon {

TVKDynamicStoreNetworkReachability::~TVKDynamicStoreNetworkReachability() {
    stop();
}

bool TVKDynamicStoreNetworkReachability::startMonitoringInRunLoop(const std::shared_ptr<RunLoop> &runLoop,
                                                                  std::function<void()> block) {
    std::lock_guard lock(mutex_);
    // A stored source marks a running watch, so a second start is refused and the first block
    // stays in place.
    if (source_ || !runLoop)
        return false;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    auto descriptor = std::make_shared<TVKSocketDescriptor>(fd);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return false;
    std::shared_ptr<DispatchSource> source = DispatchSource::makeRead(fd, DispatchQueue::global());
    if (!source)
        return false;
    // This object holds the source, so a strong capture would make a cycle and keep the destructor
    // from running.
    const std::weak_ptr<TVKDynamicStoreNetworkReachability> weakSelf = weak_from_this();
    source->setEventHandler([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->readEvents();
    });
    descriptor_ = descriptor;
    source_ = source;
    runLoop_ = runLoop;
    block_ = std::move(block);
    source->resume();
    return true;
}

void TVKDynamicStoreNetworkReachability::stop() {
    std::shared_ptr<DispatchSource> source;
    std::shared_ptr<TVKSocketDescriptor> descriptor;
    {
        std::lock_guard lock(mutex_);
        source = std::move(source_);
        source_.reset();
        block_ = nullptr;
        runLoop_.reset();
        descriptor = std::move(descriptor_);
        descriptor_.reset();
    }
    cancelSourceKeepingDescriptor(source, descriptor);
}

void TVKDynamicStoreNetworkReachability::readEvents() {
    std::shared_ptr<TVKSocketDescriptor> descriptor;
    {
        std::lock_guard lock(mutex_);
        // The local reference keeps the descriptor object alive through the reads below, even if
        // stop() clears the member meanwhile.
        descriptor = descriptor_;
    }
    if (!descriptor)
        return;
    bool linkChanged = false;
    char buffer[8192];
    // Reads until nothing is left, so a burst of link messages drained in one go leads to one call
    // of the block.
    for (;;) {
        const ssize_t received = ::recv(descriptor->fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (received <= 0)
            break;
        int length = int(received);
        for (const auto *header = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == RTM_NEWLINK || header->nlmsg_type == RTM_DELLINK)
                linkChanged = true;
        }
    }
    if (!linkChanged)
        return;
    std::shared_ptr<RunLoop> runLoop;
    {
        std::lock_guard lock(mutex_);
        runLoop = runLoop_.lock();
    }
    if (!runLoop)
        return;
    const std::weak_ptr<TVKDynamicStoreNetworkReachability> weakSelf = weak_from_this();
    runLoop->perform([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        std::function<void()> block;
        {
            std::lock_guard lock(self->mutex_);
            // Fetched only now, so a stop() made after the event was queued still silences it. The
            // copy is called without the lock, which lets the block call stop() itself.
            block = self->block_;
        }
        if (block)
            block();
    });
    runLoop->wakeUp();
}

bool TVKDynamicStoreNetworkReachability::isInterfaceReachable(const QString &interfaceName) {
    const QByteArray name = interfaceName.toLocal8Bit();
    // The name must leave room for its terminating zero, which the zeroed request supplies: with
    // IFNAMSIZ 16, 15 bytes pass and 16 do not.
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::memcpy(request.ifr_name, name.constData(), size_t(name.size()));
    const bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    ::close(fd);
    return ok && (request.ifr_flags & IFF_UP) && (request.ifr_flags & IFF_RUNNING);
}

bool TVKDynamicStoreNetworkReachability::isNetworkReachable() {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool reachable = false;
    for (const ifaddrs *entry = list; entry && !reachable; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        reachable = !(flags & IFF_LOOPBACK) && (flags & IFF_UP) && (flags & IFF_RUNNING);
    }
    freeifaddrs(list);
    return reachable;
}

} // namespace pravon
