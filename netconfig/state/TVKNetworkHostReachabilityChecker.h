// Which of a list of hosts (names or numeric addresses) this machine can reach, answered once
// per check within the time limit (5 s unless told): 1 reachable, 2 not reachable or not
// checkable, 0 no answer in time. A numeric address inside the subnet of a local Ethernet-class
// interface is reachable without asking; any other numeric address is reachable when the kernel
// has a route to it. A name is resolved without blocking the caller and is reachable when one
// of its addresses is routed.
//
// Threads: the thread that schedules a check; its run loop must run for names and the time
// limit to complete (a check of numeric addresses only completes before the call returns).
// Owns: the completion block and the running check. Made through make() so that answers that
// arrive after the checker is gone are dropped.
#pragma once

#include "netconfig/state/TVKInterface.h"
#include "netconfig/state/TVKInterfaceProvider.h"
#include "platform/netstate/IPAddress.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class IHostPathBackend;
class INetworkStateBackend;
class RunLoop;
class RunLoopTimer;

class TVKNetworkHostReachabilityChecker : public std::enable_shared_from_this<TVKNetworkHostReachabilityChecker> {
public:
    enum Code { Unknown = 0, Reachable = 1, NotReachable = 2 };
    using Results = QMap<QString, int>;
    using CompletionBlock = std::function<void(const Results &)>;

    static constexpr std::chrono::milliseconds DefaultTimeLimit{5000};

    // Over the machine's own interfaces, links, routes and resolver.
    static std::shared_ptr<TVKNetworkHostReachabilityChecker> make(QStringList hosts);
    // `links` names the Ethernet-class interfaces whose subnets count as local.
    static std::shared_ptr<TVKNetworkHostReachabilityChecker>
    make(QStringList hosts, std::shared_ptr<TVKInterfaceProvider> interfaces, std::shared_ptr<INetworkStateBackend> links,
         std::shared_ptr<IHostPathBackend> paths, std::chrono::milliseconds timeLimit = DefaultTimeLimit);
    ~TVKNetworkHostReachabilityChecker();
    TVKNetworkHostReachabilityChecker(const TVKNetworkHostReachabilityChecker &) = delete;
    TVKNetworkHostReachabilityChecker &operator=(const TVKNetworkHostReachabilityChecker &) = delete;

    QStringList hosts() const { return hosts_; }
    bool isCheckInProgress() const { return results_.has_value(); }

    // Keeps the block (replacing the block of a running check, which then receives its results)
    // and starts a check when none runs.
    void scheduleCheckWithCompletionBlock(CompletionBlock block);
    // Ends a running check without calling its block.
    void cancelCheck();

    // Whether the numeric address lies in the subnet of a local Ethernet-class interface. The
    // interface list is read on first use and kept.
    bool isIPAddressRangeValid(const QString &address);

private:
    TVKNetworkHostReachabilityChecker(QStringList hosts, std::shared_ptr<TVKInterfaceProvider> interfaces,
                                      std::shared_ptr<INetworkStateBackend> links,
                                      std::shared_ptr<IHostPathBackend> paths, std::chrono::milliseconds timeLimit);
    int codeForNumericHost(const QString &host);
    int codeForAddresses(const QList<IPAddress> &addresses);
    void nameAnswered(quint64 check, const QString &host, const QList<IPAddress> &addresses);
    void timeLimitPassed(quint64 check);
    void checkCompletion();
    void endCheck();

    QStringList hosts_;
    std::shared_ptr<TVKInterfaceProvider> interfaceProvider_;
    std::shared_ptr<INetworkStateBackend> links_;
    std::shared_ptr<IHostPathBackend> paths_;
    std::chrono::milliseconds timeLimit_;
    std::optional<QList<TVKInterface>> networkInterfaces_;

    CompletionBlock completionBlock_;
    std::optional<Results> results_;
    QStringList waitingHosts_;
    std::shared_ptr<RunLoopTimer> reachabilityTimer_;
    quint64 check_ = 0; // numbers the checks, so that answers of an ended check are dropped
};

} // namespace pravon
