// Watches the local address under one download stream, so that a download whose interface went
// away (a cable pulled, Wi-Fi moved to another network) fails at once instead of stalling: the
// stream then neither delivers bytes nor fails. The monitor remembers the local address of the
// stream's socket; on every tick of its timer in which the owner counted no bytes it looks
// whether that address is still held by a local interface (the kernel's address table, read
// through the interface provider). When it is not, it marks the interface disconnected and
// signals its wake-up source, so that the owner's run loop, waiting for the stream, returns and
// the owner can fail the download. It keeps ticking until stopped.
//
// Threads: the owner's thread only (the one that starts it); the timer and the wake-up source
// are scheduled on that thread's run loop, and the owner adds its reads to the count there.
// Owns: the timer, the wake-up source and the interface provider reference.
#pragma once

#include "netconfig/state/TVKInterfaceProvider.h"
#include "platform/foundation/Duration.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace pravon {

class HttpReadStream;
class RunLoopTimer;
class VKLevelZeroRunLoopSource;

class TVKNetworkStreamInterfaceMonitor {
public:
    // The open stream's socket and its local address; no address without a stream or socket, or
    // when the system cannot name the socket. `interfaces` is the machine's own list unless given.
    explicit TVKNetworkStreamInterfaceMonitor(const HttpReadStream *stream,
                                              std::shared_ptr<TVKInterfaceProvider> interfaces = nullptr);
    // The same for a socket descriptor (-1: none); the descriptor is only named, never kept.
    static std::unique_ptr<TVKNetworkStreamInterfaceMonitor>
    monitorForSocket(int socket, std::shared_ptr<TVKInterfaceProvider> interfaces = nullptr);
    ~TVKNetworkStreamInterfaceMonitor();
    TVKNetworkStreamInterfaceMonitor(const TVKNetworkStreamInterfaceMonitor &) = delete;
    TVKNetworkStreamInterfaceMonitor &operator=(const TVKNetworkStreamInterfaceMonitor &) = delete;

    // The stream's socket descriptor; -1 without a stream or while it has no socket of its own.
    static int nativeSocketForStream(const HttpReadStream *stream);

    // Starts ticking every `interval` on the calling thread's run loop: false without a local
    // address and while already monitoring (nothing changes then). Clears the disconnected mark
    // and the count.
    bool startInterfaceMonitoring(Seconds interval);
    // Ends the ticks and drops the wake-up source; nothing when not monitoring.
    void stopInterfaceMonitoring();

    quint64 processedBytesCount() const { return processedBytesCount_; }
    // The owner adds every read: setProcessedBytesCount(processedBytesCount() + n).
    void setProcessedBytesCount(quint64 count) { processedBytesCount_ = count; }
    // Set by a tick that found the address gone; kept until the next start.
    bool isInterfaceDisconnected() const { return interfaceDisconnected_; }
    bool isMonitoring() const { return timer_ != nullptr; }
    // The numeric local address in lower case (an IPv4 address reached over an IPv6 socket as
    // plain IPv4); null when there is none.
    QString localAddress() const { return localAddress_; }
    // AF_INET or AF_INET6 (0 without an address).
    std::uint8_t localAddressFamily() const { return localAddressFamily_; }
    // Signalled when the address is found gone; null when not monitoring.
    std::shared_ptr<VKLevelZeroRunLoopSource> fireErrorSource() const { return fireErrorSource_; }

private:
    TVKNetworkStreamInterfaceMonitor(int socket, std::shared_ptr<TVKInterfaceProvider> interfaces);
    void readLocalAddress(int socket);
    void tick();
    void checkInterface();

    std::shared_ptr<TVKInterfaceProvider> interfaceProvider_;
    QString localAddress_;
    std::uint8_t localAddressFamily_ = 0;
    quint64 processedBytesCount_ = 0;
    bool interfaceDisconnected_ = false;
    std::shared_ptr<RunLoopTimer> timer_;
    std::shared_ptr<VKLevelZeroRunLoopSource> fireErrorSource_;
};

} // namespace pravon
