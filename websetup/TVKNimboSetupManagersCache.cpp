/*
 * Single and full shutdowns share shutDownSetupForManager(), whose block takes the manager out of
 * the set and then checks whether it was the last. A full shutdown ends there or when the timer
 * fires, and both routes meet in finishShuttingDown(), which runs the waiting blocks. It leaves
 * the state at ShutDown, so the route that comes later finds nothing to do.
 */
#include "websetup/TVKNimboSetupManagersCache.h"

#include "base/logging/TVKLog.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "websetup/TVKNimboSetupManager.h"

#include <QPointer>
#include <chrono>

namespace pravon {

TVKNimboSetupManagersCache::TVKNimboSetupManagersCache(TVKWebSetupEnvironment environment,
                                                       TVKAppTerminationManager &terminationManager,
                                                       Seconds shutdownBound, QObject *parent)
    : QObject(parent), environment_(std::move(environment)), shutdownBound_(shutdownBound) {
    shutdownBoundTimer_.setSingleShot(true);
    connect(&shutdownBoundTimer_, &QTimer::timeout, this, &TVKNimboSetupManagersCache::shutdownBoundPassed);
    terminationManager.addTerminationAgent(this);
}

TVKNimboSetupManagersCache::~TVKNimboSetupManagersCache() = default;

std::shared_ptr<TVKNimboSetupManager>
TVKNimboSetupManagersCache::startSetupForPrinter(const std::shared_ptr<ITVKPrinter> &printer) {
    // A manager added after the shutdown loop took its copy of the set would not be shut down by
    // it, so none is made from then on.
    if (state_ != Running)
        return nullptr;
    std::shared_ptr<TVKNimboSetupManager> manager =
        TVKNimboSetupManager::setupManagerWithPrinter(printer, environment_);
    if (manager) {
        manager->startResolveAdditionalDeviceCapabilities();
        setupManagers_.insert(manager);
    }
    return manager;
}

void TVKNimboSetupManagersCache::shutDownSetupForManager(
    const std::shared_ptr<TVKNimboSetupManager> &manager) {
    // During a full shutdown calls still pass, because that shutdown uses this method itself.
    if (!manager || !setupManagers_.count(manager) || state_ == ShutDown)
        return;
    // Must come before the wait, which counts the local task only if its shutdown is already in
    // progress.
    manager->shutDown();
    // The set keeps the manager alive until the block runs; holding it weakly here keeps a
    // session that never answers from holding its own manager for ever.
    QPointer<TVKNimboSetupManagersCache> self = this;
    manager->waitForShuttingDownWithCompletion([self, weak = std::weak_ptr<TVKNimboSetupManager>(manager)] {
        if (!self)
            return;
        // The strong pointer keeps the manager alive while the set drops its own reference.
        if (const std::shared_ptr<TVKNimboSetupManager> done = weak.lock())
            self->setupManagers_.erase(done);
        self->finishShuttingDownIfNeeded();
    });
}

void TVKNimboSetupManagersCache::shutDownAllWithCompletion(std::function<void()> completion) {
    switch (state_) {
    case ShutDown:
        if (completion)
            completion();
        return;
    // Later callers join the running shutdown; neither the timer nor the managers are started on
    // it again.
    case ShuttingDown:
        if (completion)
            shutdownCompletionHandlers_.push_back(std::move(completion));
        return;
    case Running:
        break;
    }
    if (setupManagers_.empty()) {
        state_ = ShutDown;
        if (completion)
            completion();
        return;
    }
    if (completion)
        shutdownCompletionHandlers_.push_back(std::move(completion));
    // State and timer are set before the loop because a session may answer at once. If the last
    // one did so while the state was still Running, finishShuttingDownIfNeeded() would ignore it.
    state_ = ShuttingDown;
    shutdownBoundTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(shutdownBound_));
    // The loop runs over a copy, since those immediate answers erase from setupManagers_.
    const std::set<std::shared_ptr<TVKNimboSetupManager>> managers = setupManagers_;
    for (const std::shared_ptr<TVKNimboSetupManager> &manager : managers)
        shutDownSetupForManager(manager);
}

void TVKNimboSetupManagersCache::finishShuttingDownIfNeeded() {
    if (setupManagers_.empty() && state_ == ShuttingDown)
        finishShuttingDown();
}

void TVKNimboSetupManagersCache::shutdownBoundPassed() {
    if (state_ != ShuttingDown)
        return;
    // Late managers are logged but not erased; their own blocks still remove them if they finish
    // afterwards.
    for (const std::shared_ptr<TVKNimboSetupManager> &manager : setupManagers_)
        TVKLog(LogLevel::Error,
               "[TVKNimboSetupManagersCache] - The web-setup manager of %@ did not finish shutting down "
               "within %@ "
               "seconds; quitting without it",
               manager->deviceURLs().isEmpty() ? QStringLiteral("(no device URI)")
                                               : manager->deviceURLs().first(),
               QString::number(shutdownBound_.count()));
    finishShuttingDown();
}

void TVKNimboSetupManagersCache::finishShuttingDown() {
    shutdownBoundTimer_.stop();
    // Set before the blocks run, so one that calls shutDownAllWithCompletion() again is answered
    // at once.
    state_ = ShutDown;
    // The blocks stay: in state 2 none is added again.
    const std::vector<std::function<void()>> handlers = shutdownCompletionHandlers_;
    // The loop touches only the local copy, so it stays valid even if a block destroys the cache.
    for (const auto &handler : handlers)
        handler();
}

int TVKNimboSetupManagersCache::terminationManagerShouldTerminate(TVKAppTerminationManager *manager) {
    QPointer<TVKNimboSetupManagersCache> self = this;
    // With no managers this block runs before the method returns, so the ready notice can come
    // ahead of the TerminateLater result.
    shutDownAllWithCompletion([self, manager] {
        if (!self || !manager)
            return;
        manager->terminationAgentNotifyReadyToTerminate(self.data());
        manager->removeTerminationAgent(self.data());
    });
    return TerminateLater;
}

} // namespace pravon
