// Link state of the machine's network interfaces: whether an interface's link is active, and a
// watch that calls a block on a given run loop after each link change (rtnetlink link events).
//
// Threads: start and stop on the thread whose run loop is given; link events are read on the
// global dispatch queue and the block is performed on that run loop. isInterfaceReachable() and
// isNetworkReachable() answer from any thread. Owns: the netlink socket and its read source.
//
// Lodger: moves to netconfig. The network configuration subsystem owns this monitor (over
// NetworkManager and rtnetlink, with the state description and the reachability block of its
// own); here is the part the WS- Discovery browser uses, until that subsystem is built.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class DispatchSource;
class RunLoop;
class TVKSocketDescriptor;

class TVKDynamicStoreNetworkReachability : public std::enable_shared_from_this<TVKDynamicStoreNetworkReachability> {
public:
    TVKDynamicStoreNetworkReachability() = default;
    ~TVKDynamicStoreNetworkReachability();
    TVKDynamicStoreNetworkReachability(const TVKDynamicStoreNetworkReachability &) = delete;
    TVKDynamicStoreNetworkReachability &operator=(const TVKDynamicStoreNetworkReachability &) = delete;

    // Watches link changes and performs `block` on `runLoop` after each; false when already
    // watching or when the link events cannot be read.
    bool startMonitoringInRunLoop(const std::shared_ptr<RunLoop> &runLoop, std::function<void()> block);
    // Ends the watch and drops the block; nothing when not watching.
    void stop();

    // Whether the interface is up and its link is active (running); false for an empty name or
    // an interface that does not exist.
    static bool isInterfaceReachable(const QString &interfaceName);
    // Whether any interface other than loop-back has an active link.
    static bool isNetworkReachable();

private:
    void readEvents();

    std::mutex mutex_;
    std::shared_ptr<TVKSocketDescriptor> descriptor_;
    std::shared_ptr<DispatchSource> source_;
    std::weak_ptr<RunLoop> runLoop_;
    std::function<void()> block_;
};

} // namespace pravon
