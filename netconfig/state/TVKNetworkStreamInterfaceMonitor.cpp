/*
 * Detects a lost interface by combining a byte count with a repeating timer. The socket's local
 * address is read once, at construction; starting, ticking and stopping work with that stored text
 * and do not touch the socket again. A tick after traffic just resets the count, while an idle one
 * looks for the address among the current interfaces and, if it is gone, sets a flag and signals a
 * source. Stopping leaves the flag as it is, so the owner can still read it afterwards.
 */
#include "netconfig/state/TVKNetworkStreamInterfaceMonitor.h"

#include "base/logging/TVKLog.h"
#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "netconfig/state/TVKNativeInterfaceProvider.h"
#include "netconfig/state/TVKSockaddrText.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/net/HttpReadStream.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pravon {

TVKNetworkStreamInterfaceMonitor::TVKNetworkStreamInterfaceMonitor(const HttpReadStream *stream,
                                                                   std::shared_ptr<TVKInterfaceProvider> interfaces)
    : TVKNetworkStreamInterfaceMonitor(nativeSocketForStream(stream), std::move(interfaces)) {}

TVKNetworkStreamInterfaceMonitor::TVKNetworkStreamInterfaceMonitor(int socket,
                                                                   std::shared_ptr<TVKInterfaceProvider> interfaces)
    : interfaceProvider_(interfaces ? std::move(interfaces) : std::make_shared<TVKNativeInterfaceProvider>()) {
    readLocalAddress(socket);
}

std::unique_ptr<TVKNetworkStreamInterfaceMonitor>
TVKNetworkStreamInterfaceMonitor::monitorForSocket(int socket, std::shared_ptr<TVKInterfaceProvider> interfaces) {
    // The constructor taking a descriptor is private, so std::make_unique could not call it.
    return std::unique_ptr<TVKNetworkStreamInterfaceMonitor>(
        new TVKNetworkStreamInterfaceMonitor(socket, std::move(interfaces)));
}

TVKNetworkStreamInterfaceMonitor::~TVKNetworkStreamInterfaceMonitor() {
    stopInterfaceMonitoring();
}

int TVKNetworkStreamInterfaceMonitor::nativeSocketForStream(const HttpReadStream *stream) {
    return stream ? stream->nativeSocket() : -1;
}

// Each early return leaves the address null and the family 0, which makes
// startInterfaceMonitoring() refuse to start.
void TVKNetworkStreamInterfaceMonitor::readLocalAddress(int socket) {
    if (socket < 0)
        return;
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return;
    if (storage.ss_family == AF_INET6) {
        // A dual-stack socket names an IPv4 peer's connection by the mapped form ::ffff:a.b.c.d;
        // the interfaces hold the plain IPv4 address.
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            sockaddr_in v4{};
            v4.sin_family = AF_INET;
            v4.sin_port = v6->sin6_port;
            std::memcpy(&v4.sin_addr, &v6->sin6_addr.s6_addr[12], sizeof v4.sin_addr);
            std::memset(&storage, 0, sizeof storage);
            std::memcpy(&storage, &v4, sizeof v4);
        }
    }
    const auto *address = reinterpret_cast<const sockaddr *>(&storage);
    const std::optional<QString> text = TVKAddressStringFromSockaddr(address);
    if (!text)
        return;
    // checkInterface() lowers the interface's text too, so hexadecimal digits in IPv6 addresses
    // match whatever their case.
    localAddress_ = text->toLower();
    localAddressFamily_ = std::uint8_t(address->sa_family);
}

bool TVKNetworkStreamInterfaceMonitor::startInterfaceMonitoring(Seconds interval) {
    if (localAddress_.isNull() || isMonitoring())
        return false;
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    if (!loop)
        return false;
    interfaceDisconnected_ = false;
    // The timer and the source live on this thread's loop and are ended by stop or the
    // destructor on the same thread, so the timer's callback never outlives this object.
    const auto step = std::chrono::duration_cast<RunLoopTimer::Duration>(interval);
    auto timer = RunLoopTimer::make(
        RunLoop::Clock::now() + step, [this](RunLoopTimer &) { tick(); }, step);
    // Refuses an interval that is zero, negative or too short for the timer's unit. The timer is
    // stored in the member after this test because isMonitoring() goes by that member, and a
    // failed start must not count as monitoring.
    if (step <= RunLoopTimer::Duration::zero() || !timer->schedule(loop))
        return false;
    timer_ = std::move(timer);
    fireErrorSource_ = VKLevelZeroRunLoopSource::make();
    fireErrorSource_->scheduleInRunLoop(loop);
    processedBytesCount_ = 0;
    TVKLog(LogLevel::Debug, "TVKNetworkStreamInterfaceMonitor - start monitoring interface for %@", localAddress_);
    return true;
}

void TVKNetworkStreamInterfaceMonitor::stopInterfaceMonitoring() {
    if (!isMonitoring())
        return;
    // The callback captures this object, so the timer is invalidated and not merely released;
    // another holder of a reference could otherwise keep it firing.
    timer_->invalidate();
    timer_.reset();
    if (fireErrorSource_) {
        fireErrorSource_->invalidate();
        fireErrorSource_.reset();
    }
}

// Counts bytes per interval, not in total. With ticks every 5 s, a last read at 1 s and the
// interface lost at 2 s, the tick at 5 s sees bytes and resets the count, and the tick at 10 s
// finds 0 and checks.
void TVKNetworkStreamInterfaceMonitor::tick() {
    if (processedBytesCount_ == 0) {
        TVKLog(LogLevel::Debug, "TVKNetworkStreamInterfaceMonitor - stopped data processing. Check the interface");
        checkInterface();
    }
    processedBytesCount_ = 0;
}

void TVKNetworkStreamInterfaceMonitor::checkInterface() {
    if (localAddress_.isNull())
        return;
    for (const TVKInterface &interface : interfaceProvider_->interfaces()) {
        // One interface entry with the same family and text is enough to end the check without a
        // report.
        if (interface.family() == localAddressFamily_ && interface.address().toLower() == localAddress_)
            return;
    }
    TVKLog(LogLevel::Debug, "TVKNetworkStreamInterfaceMonitor - can't find interface for %@. Reporting the error", localAddress_);
    // Set before the signal, so that an owner woken by the source finds the mark in place. The
    // timer goes on, and each later idle tick that still misses the address signals again.
    interfaceDisconnected_ = true;
    if (fireErrorSource_)
        fireErrorSource_->signal();
}

} // namespace pravon
