/*
 * Runs the Wi-Fi work on one serial queue and hands results to the main queue. A request stores
 * its completion under a number, does its blocking work on the queue, then takes the completion
 * back on main and calls it unless the token was cancelled. The radio interface and the password
 * cache belong to the queue, while the published properties and the completion registry belong to
 * main. A monitoring loop re-arms itself, refreshes the interface state and starts a scan on some
 * of its turns. Shutting down empties the registry and sets flags that the running work checks
 * between steps.
 */
#include "netconfig/state/TVKWirelessNetworkBrowser.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/wifi/IWifiBackend.h"

#include <QThread>

namespace pravon {

namespace {

using PowerCompletion = TVKWirelessNetworkBrowser::ErrorCompletion;
using PasswordCompletion = std::function<void(const std::optional<QString> &)>;
using ScanCompletion = std::function<void(const std::optional<TVKWirelessNetworkBrowser::Networks> &)>;
using PlainCompletion = std::function<void()>;

// A null token stands for a request that cannot be cancelled.
bool isCancelled(const TVKWirelessNetworkBrowser::Token &token) {
    return token && token->isCancelled();
}

// Fills in the hooks the caller left empty, so later code can call both unchecked. The default
// pause blocks the thread it is called on, which during a join is the browser's queue.
TVKWirelessNetworkBrowser::Timing completedTiming(TVKWirelessNetworkBrowser::Timing timing) {
    if (!timing.after) {
        timing.after = [](std::chrono::milliseconds delay, std::function<void()> fn) {
            DispatchQueue::global()->after(delay, std::move(fn));
        };
    }
    if (!timing.pause)
        timing.pause = [](std::chrono::milliseconds delay) { QThread::msleep(static_cast<unsigned long>(delay.count())); };
    return timing;
}

} // namespace

std::shared_ptr<TVKWirelessNetworkBrowser> TVKWirelessNetworkBrowser::defaultBrowser() {
    // Built on the first call, which C++ makes safe across threads, and kept until the program
    // ends.
    static const std::shared_ptr<TVKWirelessNetworkBrowser> browser = make(IWifiBackend::makeDefault(), Timing());
    return browser;
}

std::shared_ptr<TVKWirelessNetworkBrowser> TVKWirelessNetworkBrowser::make(std::shared_ptr<IWifiBackend> backend,
                                                                           Timing timing) {
    // The browser has to be owned by a shared_ptr, because queued work reaches it through
    // weak_from_this().
    return std::shared_ptr<TVKWirelessNetworkBrowser>(new TVKWirelessNetworkBrowser(std::move(backend), std::move(timing)));
}

TVKWirelessNetworkBrowser::TVKWirelessNetworkBrowser(std::shared_ptr<IWifiBackend> backend, Timing timing)
    : backend_(std::move(backend)), timing_(completedTiming(std::move(timing))),
      queue_(DispatchQueue::makeSerial(QStringLiteral("WirelessNetworkBrowser"))) {}

TVKWirelessNetworkBrowser::~TVKWirelessNetworkBrowser() {
    // The interface holds a bare pointer to this browser, which must not outlive it.
    if (interface_)
        interface_->setDelegate(nullptr);
}

// No lock is taken here and takeHandler runs on main, so requests must be made on the main thread.
// The handler has to be stored as exactly the type that is later named in the any_cast.
quint64 TVKWirelessNetworkBrowser::registerHandler(std::any handler) {
    const quint64 request = ++currentRequestIndex_;
    requestHandlers_.insert(request, std::move(handler));
    return request;
}

// Removing the handler before it is called means a completion runs at most once. Nullopt means
// that the token was cancelled or that the registry was emptied in the meantime.
std::optional<std::any> TVKWirelessNetworkBrowser::takeHandler(quint64 request, const Token &token) {
    // A finished request leaves the registry whether or not its completion is called.
    const auto it = requestHandlers_.find(request);
    if (it == requestHandlers_.end())
        return std::nullopt;
    std::any handler = std::move(*it);
    requestHandlers_.erase(it);
    if (isCancelled(token))
        return std::nullopt;
    return handler;
}

// Waiting work does not keep the browser alive: if it is gone when the work's turn comes, the work
// is dropped. While the work runs, the locked pointer keeps the browser in existence.
void TVKWirelessNetworkBrowser::onQueue(std::function<void(TVKWirelessNetworkBrowser &)> work) {
    const std::weak_ptr<TVKWirelessNetworkBrowser> weakSelf = weak_from_this();
    queue_->async([weakSelf, work = std::move(work)] {
        if (const auto self = weakSelf.lock())
            work(*self);
    });
}

// The work is posted even when the caller is already on main, so it runs after the caller's
// current step.
void TVKWirelessNetworkBrowser::onMain(std::function<void(TVKWirelessNetworkBrowser &)> work) {
    const std::weak_ptr<TVKWirelessNetworkBrowser> weakSelf = weak_from_this();
    DispatchQueue::main()->async([weakSelf, work = std::move(work)] {
        if (const auto self = weakSelf.lock())
            work(*self);
    });
}

// The token is checked again on main, so cancelling still suppresses the completion after the work
// has finished. Completion must be the type the handler was registered with, or the any_cast
// throws.
template <typename Completion, typename... Args>
void TVKWirelessNetworkBrowser::answerOnMain(quint64 request, const Token &token, Args... args) {
    onMain([=](TVKWirelessNetworkBrowser &main) {
        const std::optional<std::any> handler = main.takeHandler(request, token);
        if (!handler)
            return;
        if (const auto &fn = std::any_cast<const Completion &>(*handler))
            fn(args...);
    });
}

// Must run on the queue. The flag is set before the attempt, so a computer without Wi-Fi is asked
// once and the null result is kept.
TVKWirelessInterface *TVKWirelessNetworkBrowser::interface() {
    if (!interfaceMade_) {
        interfaceMade_ = true;
        interface_ = TVKWirelessInterface::interface(backend_);
        if (interface_)
            interface_->setDelegate(this);
    }
    return interface_.get();
}

// Copies the values on the queue and publishes them on main, so main does not touch the interface.
// It reports the last read state without refreshing it. With no interface the power is nullopt,
// which differs from off. The block runs once all three properties are set.
void TVKWirelessNetworkBrowser::updateInterfaceState(std::function<void()> block) {
    onQueue([block = std::move(block)](TVKWirelessNetworkBrowser &self) {
        TVKWirelessInterface *iface = self.interface();
        const QString name = iface ? iface->name() : QString();
        const std::optional<bool> power = iface ? std::optional<bool>(iface->isPowerOn()) : std::nullopt;
        const std::optional<QString> ssid = iface ? iface->ssid() : std::nullopt;
        self.onMain([=](TVKWirelessNetworkBrowser &main) {
            main.selectedInterfaceName_.set(name);
            main.powerState_.set(power);
            main.associatedNetworkName_.set(ssid);
            if (block)
                block();
        });
    });
}

void TVKWirelessNetworkBrowser::startMonitoringInterfaceState() {
    // The exchange makes a second start do nothing while monitoring is on.
    if (monitoringInterfaceState_.exchange(true))
        return;
    // A new loop; any earlier one (stopped, its next turn still armed) ends at that turn.
    const quint64 loop = ++monitoringLoop_;
    onQueue([loop](TVKWirelessNetworkBrowser &self) { self.processUpdateInterfaceState(loop); });
}

void TVKWirelessNetworkBrowser::stopMonitoringInterfaceState() {
    monitoringInterfaceState_ = false;
    // Makes the armed turn stale even if monitoring starts again before that turn comes.
    ++monitoringLoop_;
}

// One turn of the loop, on the queue: refresh the state, perhaps scan, then arm the next turn.
// Returning early ends the loop, because nothing is armed.
void TVKWirelessNetworkBrowser::processUpdateInterfaceState(quint64 loop) {
    if (!monitoringInterfaceState_) {
        // A later start then scans on its first turn.
        updatesBeforeScan_ = 0;
        return;
    }
    // The counter is left alone here, as it now belongs to the newer loop.
    if (loop != monitoringLoop_)
        return; // a loop of an earlier start
    TVKWirelessInterface *iface = interface();
    if (iface) {
        // Changes found by these two calls reach main through the wirelessInterfaceDidChange
        // methods below.
        iface->updatePowerState();
        iface->updateConnection();
    }
    if (!iface || !iface->isPowerOn() || !scanningNetworks_) {
        // With the counter at 0, the first turn after power or scanning comes back scans at once.
        updatesBeforeScan_ = 0;
    } else {
        // Starting from 0 the turn scans and sets 4. The next four turns take 4, 3, 2 and 1
        // without scanning, and the one after takes 0 and scans again, so every fifth turn scans.
        const int taken = updatesBeforeScan_;
        updatesBeforeScan_ = taken - 1;
        if (taken < 1) {
            updatesBeforeScan_ = 4;
            processNetworkScanning();
        }
    }
    const std::weak_ptr<TVKWirelessNetworkBrowser> weakSelf = weak_from_this();
    // Armed after the scan has returned, so turns of one loop do not overlap and a slow scan
    // pushes the next turn back. The timer only hands over to the queue, where the interface may
    // be used.
    timing_.after(MonitoringInterval, [weakSelf, loop] {
        if (const auto self = weakSelf.lock())
            self->onQueue([loop](TVKWirelessNetworkBrowser &browser) { browser.processUpdateInterfaceState(loop); });
    });
}

void TVKWirelessNetworkBrowser::processNetworkScanning() {
    TVKWirelessInterface *iface = interface();
    // updatePowerState reads the radio anew, so a radio switched off since the last reading is not
    // scanned.
    if (!scanningNetworks_ || !iface || !iface->updatePowerState())
        return;
    iface->updateConnection();
    // Posted before the scan blocks the queue, so the delegate can show progress meanwhile.
    onMain([](TVKWirelessNetworkBrowser &self) {
        if (self.delegate_)
            self.delegate_->wirelessNetworkBrowserDidStartNetworksUpdate(self);
    });
    // A failed scan becomes an empty list, not nullopt.
    Networks networks = iface->scanForAvailableNetworksWithName(std::nullopt).valueOr({});
    appendResolvedCurrentNetwork(networks);
    onMain([networks](TVKWirelessNetworkBrowser &self) {
        // Scanning may have been switched off while the scan ran; its late result must not bring
        // the list back.
        if (!self.scanningNetworks_)
            return;
        self.availableNetworks_.set(networks);
        // The count rises even when the list is unchanged, so an observer can tell that another
        // scan has finished.
        self.availableNetworksUpdates_.set(self.availableNetworksUpdates_.get() + 1);
        if (self.delegate_)
            self.delegate_->wirelessNetworkBrowserDidChangeAvailableNetworks(self);
    });
}

void TVKWirelessNetworkBrowser::appendResolvedCurrentNetwork(Networks &networks) {
    // Scans of all networks often miss the joined one, or list it only on 5 GHz.
    TVKWirelessInterface *iface = interface();
    const std::optional<QString> joined = iface ? iface->ssid() : std::nullopt;
    if (!joined || joined->isEmpty())
        return;
    bool has2GHz = false, has5GHz = false;
    for (const TVKWirelessNetworkPtr &network : networks) {
        if (network->name() != *joined)
            continue;
        has2GHz = has2GHz || network->channelBand() == 1;
        has5GHz = has5GHz || network->channelBand() == -1;
    }
    if (has2GHz)
        return;
    // If the joined network was listed on 5 GHz only, the named scan adds its other entries and
    // skips the 5 GHz ones, which would appear twice. If it was missing altogether, everything
    // found is added.
    const Networks found = iface->scanForAvailableNetworksWithName(joined).valueOr({});
    for (const TVKWirelessNetworkPtr &network : found)
        if (!has5GHz || network->channelBand() != -1)
            networks.append(network);
}

void TVKWirelessNetworkBrowser::wirelessInterfaceDidChangePowerState(TVKWirelessInterface &interface) {
    // Read here on the interface's thread and passed by value, since main must not read the
    // interface.
    const bool power = interface.isPowerOn();
    onMain([power](TVKWirelessNetworkBrowser &self) {
        if (self.powerState_.get() == std::optional<bool>(power))
            return;
        self.powerState_.set(power);
        if (!self.monitoringInterfaceState_)
            return;
        const std::optional<Networks> available = self.availableNetworks_.get();
        if (!power && available && !available->isEmpty() && self.scanningNetworks_) {
            // Networks listed before the power went off can no longer be reached. Nullopt says
            // there is no list, while an empty list says a scan found nothing. This is announced
            // before the power change itself.
            self.availableNetworks_.set(std::nullopt);
            self.availableNetworksUpdates_.set(self.availableNetworksUpdates_.get() + 1);
            if (self.delegate_)
                self.delegate_->wirelessNetworkBrowserDidChangeAvailableNetworks(self);
        }
        if (self.delegate_)
            self.delegate_->wirelessNetworkBrowserPowerDidChange(self);
    });
}

void TVKWirelessNetworkBrowser::wirelessInterfaceDidChangeConnection(TVKWirelessInterface &interface) {
    const std::optional<QString> ssid = interface.ssid();
    onMain([ssid](TVKWirelessNetworkBrowser &self) {
        // The property follows the connection even when monitoring is off; the delegate is told
        // only while it is on.
        self.associatedNetworkName_.set(ssid);
        if (self.monitoringInterfaceState_ && self.delegate_)
            self.delegate_->wirelessNetworkBrowserDidChangeJoinedNetwork(self);
    });
}

// Asking for the state the radio already has succeeds without touching it. After shutdown the
// answer is ErrorCancelled, and without an interface ErrorFailed.
void TVKWirelessNetworkBrowser::requestChangePowerState(bool on, ErrorCompletion completion, Token token) {
    const quint64 request = registerHandler(PowerCompletion(std::move(completion)));
    onQueue([=](TVKWirelessNetworkBrowser &self) {
        std::optional<Error> error;
        std::optional<bool> reported;
        if (isCancelled(token)) {
            // Nothing is done; the completion only leaves the registry.
        } else if (self.shutDown_) {
            error = TVKWirelessInterface::errorWithCode(TVKWirelessInterface::ErrorCancelled);
        } else if (TVKWirelessInterface *iface = self.interface()) {
            reported = on;
            if (iface->isPowerOn() != on) {
                const Status status = iface->setPowerState(on);
                if (status) {
                    iface->updatePowerState();
                    // Switching the power can change the joined network, so its name is read again
                    // as well.
                    iface->updateConnection();
                } else {
                    TVKLog(LogLevel::Warning, "[TVKWirelessNetworkBrowser] - Failed to change the power: %@", status.error().toString());
                    error = status.error();
                    // setPowerState has just read the radio again, so after a failure this
                    // publishes the real state instead of the requested one.
                    reported = iface->isPowerOn();
                }
            }
        } else {
            error = TVKWirelessInterface::errorWithCode(TVKWirelessInterface::ErrorFailed);
        }
        // Does the work of answerOnMain by hand, because powerState_ has to be set before the
        // completion runs, and left alone when the request was cancelled.
        self.onMain([=](TVKWirelessNetworkBrowser &main) {
            const std::optional<std::any> handler = main.takeHandler(request, token);
            if (!handler)
                return;
            if (reported)
                main.powerState_.set(reported);
            if (const auto &fn = std::any_cast<const PowerCompletion &>(*handler))
                fn(error);
        });
    });
}

void TVKWirelessNetworkBrowser::requestKeychainPasswordForNetwork(const TVKWirelessNetworkPtr &network,
                                                                  std::function<void()> start,
                                                                  PasswordCompletion completion, Token token) {
    // The one case where the completion runs directly on the caller's thread, before this method
    // returns.
    if (!network) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    const quint64 request = registerHandler(PasswordCompletion(std::move(completion)));
    onQueue([=](TVKWirelessNetworkBrowser &self) {
        std::optional<QString> password;
        if (!isCancelled(token)) {
            const auto cached = self.passwordsCache_.constFind(network->networkName());
            if (cached != self.passwordsCache_.constEnd()) {
                password = *cached;
            } else {
                // Called only when the store has to be asked, not when the cache has the password.
                // It is posted first because reading the store blocks the queue.
                if (start)
                    self.onMain([start](TVKWirelessNetworkBrowser &) { start(); });
                if (TVKWirelessInterface *iface = self.interface())
                    password = iface->storedPassword(*network);
                // Only a password that was found is cached, so after a miss the store is asked
                // again next time.
                if (password)
                    self.passwordsCache_.insert(network->networkName(), *password);
            }
        }
        self.answerOnMain<PasswordCompletion>(request, token, password);
    });
}

// Nullopt means no scan could be made, the last one failed or the request was cancelled; an empty
// list means the scan worked but found no such network.
std::optional<TVKWirelessNetworkBrowser::Networks>
TVKWirelessNetworkBrowser::networksWithName(const std::optional<QString> &name, const Token &token) {
    TVKWirelessInterface *iface = interface();
    if (shutDown_ || !iface || !iface->isPowerOn() || !name)
        return std::nullopt;
    std::optional<Networks> result;
    // One scan can miss a network that is in range, so a failed or empty result is tried again, up
    // to three scans in all. The first non-empty list ends the loop.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (shutDown_)
            break;
        if (isCancelled(token))
            return std::nullopt;
        const Result<Networks> scanned = iface->scanForAvailableNetworksWithName(name);
        result = scanned ? std::optional<Networks>(scanned.value()) : std::nullopt;
        if (result && !result->isEmpty())
            break;
    }
    return result;
}

void TVKWirelessNetworkBrowser::requestScanForNetworkWithName(const std::optional<QString> &name,
                                                              ScanCompletion completion, Token token) {
    const quint64 request = registerHandler(ScanCompletion(std::move(completion)));
    onQueue([=](TVKWirelessNetworkBrowser &self) {
        const std::optional<Networks> networks = isCancelled(token) ? std::nullopt : self.networksWithName(name, token);
        self.answerOnMain<ScanCompletion>(request, token, networks);
    });
}

// Blocks the queue until the join is decided. Being on the network already counts as success and
// is checked before cancellation and shutdown.
std::optional<Error> TVKWirelessNetworkBrowser::associateToNetwork(const TVKWirelessNetworkPtr &network,
                                                                   const std::optional<QString> &password,
                                                                   const Token &token, WifiProfileLifetime lifetime) {
    if (!network)
        return TVKWirelessInterface::errorWithCode(TVKWirelessInterface::ErrorNoNetwork);
    TVKWirelessInterface *iface = interface();
    if (!iface)
        return TVKWirelessInterface::errorWithCode(TVKWirelessInterface::ErrorFailed);
    if (iface->ssid() && *iface->ssid() == network->name())
        return std::nullopt;
    if (isCancelled(token) || shutDown_)
        return TVKWirelessInterface::errorWithCode(TVKWirelessInterface::ErrorCancelled);
    std::optional<QString> used = password;
    // The caller's password comes first, then the cached one, then the stored one. An open network
    // skips the lookup.
    if (!used && network->isEncrypted()) {
        const auto cached = passwordsCache_.constFind(network->name());
        used = cached != passwordsCache_.constEnd() ? std::optional<QString>(*cached) : iface->storedPassword(*network);
    }
    if (isCancelled(token))
        return std::nullopt;
    Status status;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        status = iface->associateToNetwork(network, used, lifetime);
        // Only a timeout is worth another try; a refused pass phrase, for example, ends the loop
        // at once. Three timeouts mean three attempts with two pauses, as the last attempt does
        // not wait.
        if (status || status.error().code != TVKWirelessInterface::ErrorTimedOut || attempt == 3)
            break;
        if (isCancelled(token) || shutDown_)
            break;
        timing_.pause(JoinRetryDelay);
        // Checked again because cancellation or shutdown may have come during the pause; the
        // timeout then remains as the result.
        if (isCancelled(token) || shutDown_)
            break;
    }
    // A password that worked is kept for the next join. After any failure it is forgotten, so the
    // next join without a given password asks the store instead of repeating it.
    if (used) {
        if (status)
            passwordsCache_.insert(network->name(), *used);
        else
            passwordsCache_.remove(network->name());
    }
    if (status)
        return std::nullopt;
    TVKLog(LogLevel::Warning, "[TVKWirelessNetworkBrowser] - Failed to join %@: %@", network->name(), status.error().toString());
    return status.error();
}

void TVKWirelessNetworkBrowser::requestAssociationToNetwork(const TVKWirelessNetworkPtr &network,
                                                            const std::optional<QString> &password,
                                                            ErrorCompletion completion, Token token,
                                                            WifiProfileLifetime lifetime) {
    const quint64 request = registerHandler(PowerCompletion(std::move(completion)));
    onQueue([=](TVKWirelessNetworkBrowser &self) {
        const std::optional<Error> error = self.associateToNetwork(network, password, token, lifetime);
        self.answerOnMain<PowerCompletion>(request, token, error);
    });
}

// Scans for the name first and joins the first match, where case does not matter. A radio that is
// off and a name that is not found both end as ErrorNoNetwork.
void TVKWirelessNetworkBrowser::requestAssociationToNetworkWithName(const QString &name,
                                                                    const std::optional<QString> &password,
                                                                    ErrorCompletion completion, Token token) {
    const quint64 request = registerHandler(PowerCompletion(std::move(completion)));
    onQueue([=](TVKWirelessNetworkBrowser &self) {
        const std::optional<Networks> found = self.networksWithName(name, token);
        const std::optional<Error> error =
            found && !found->isEmpty()
                ? self.associateToNetwork(found->first(), password, token)
                : std::optional<Error>(TVKWirelessInterface::errorWithCode(TVKWirelessInterface::ErrorNoNetwork));
        self.answerOnMain<PowerCompletion>(request, token, error);
    });
}

void TVKWirelessNetworkBrowser::requestDisassociationWithCompletion(std::function<void()> completion, Token token) {
    const quint64 request = registerHandler(PlainCompletion(std::move(completion)));
    onQueue([=](TVKWirelessNetworkBrowser &self) {
        // The completion is still answered when shutdown or a missing interface leaves nothing to
        // do.
        if (!isCancelled(token) && !self.shutDown_) {
            if (TVKWirelessInterface *iface = self.interface())
                iface->disassociate();
        }
        self.answerOnMain<PlainCompletion>(request, token);
    });
}

void TVKWirelessNetworkBrowser::requestRemoveCachedPassword(const std::optional<QString> &networkName) {
    if (!networkName)
        return;
    // Runs in queue order, so a join requested earlier finishes first and cannot put the password
    // back afterwards.
    onQueue([name = *networkName](TVKWirelessNetworkBrowser &self) { self.passwordsCache_.remove(name); });
}

// Work already queued still runs, but its answer finds no handler and the completion is dropped
// uncalled. Call it on main, like the other uses of the registry.
void TVKWirelessNetworkBrowser::removePreviousRequestHandlers() {
    requestHandlers_.clear();
}

// The flags are set before waiting, so that running scans and joins stop at their next check
// instead of using up all attempts.
void TVKWirelessNetworkBrowser::shutDown(bool wait) {
    removePreviousRequestHandlers();
    monitoringInterfaceState_ = false;
    scanningNetworks_ = false;
    shutDown_ = true;
    if (wait)
        queue_->sync([] {});
}

} // namespace pravon
