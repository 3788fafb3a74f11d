// The web-setup managers cache: makes the web-setup managers and keeps each until it has shut its
// setup session and local task down. It is a termination agent: asked to terminate, it shuts
// every manager down and reports ready once they all are. States: 0 running, 1 shutting down,
// 2 shut down; no way back (from state 1 on no manager is made).
//
// A manager whose shutdown never ends does not hold the quit for ever: a full shutdown waits at
// most shutdownBound (DefaultShutdownBound, 20 seconds, unless given), then logs each manager
// that did not finish (by its device's first URI) and ends in state 2. Such a manager stays held
// until it finishes or the cache goes.
//
// The bound ends the wait for the quit, not the work: a local task's conclusion or finish block
// that never returns still occupies a worker of the global queue, and the process's exit waits
// for it up to the worker pool's ShutdownTimeout (30 seconds) more before it leaves it running.
// An exit at once would end a worker thread in the middle of a plug-in's block while the
// program's statics go, which is not safe; so at worst the process ends about 50 seconds after
// the quit began.
//
// Threads: the main thread. Owns: its managers (shared with the screens that hold them) and the
// waiting completion blocks; the blocks it hands out hold it weakly. Registers with the
// termination manager it is given, which must outlive it.
#pragma once

#include "base/termination/ITVKTerminationAgent.h"
#include "platform/foundation/Duration.h"
#include "websetup/ITVKNimboSetupManagersCache.h"
#include "websetup/TVKWebSetupEnvironment.h"

#include <QObject>
#include <QTimer>
#include <set>
#include <vector>

namespace pravon {

class TVKAppTerminationManager;

class TVKNimboSetupManagersCache : public QObject,
                                   public ITVKNimboSetupManagersCache,
                                   public ITVKTerminationAgent {
    Q_OBJECT
public:
    enum State { Running = 0, ShuttingDown = 1, ShutDown = 2 };
    static constexpr Seconds DefaultShutdownBound{20.0};

    TVKNimboSetupManagersCache(TVKWebSetupEnvironment environment,
                               TVKAppTerminationManager &terminationManager,
                               Seconds shutdownBound = DefaultShutdownBound, QObject *parent = nullptr);
    ~TVKNimboSetupManagersCache() override;

    std::shared_ptr<TVKNimboSetupManager>
    startSetupForPrinter(const std::shared_ptr<ITVKPrinter> &printer) override;
    void shutDownSetupForManager(const std::shared_ptr<TVKNimboSetupManager> &manager) override;
    void shutDownAllWithCompletion(std::function<void()> completion) override;
    void finishShuttingDownIfNeeded();

    State state() const { return state_; }
    const std::set<std::shared_ptr<TVKNimboSetupManager>> &setupManagers() const { return setupManagers_; }

    // ITVKTerminationAgent
    int terminationManagerShouldTerminate(TVKAppTerminationManager *manager) override;
    bool canTerminate() const override { return true; }

private:
    void shutdownBoundPassed();
    void finishShuttingDown();

    TVKWebSetupEnvironment environment_;
    Seconds shutdownBound_;
    std::set<std::shared_ptr<TVKNimboSetupManager>> setupManagers_;
    std::vector<std::function<void()>> shutdownCompletionHandlers_;
    State state_ = Running;
    QTimer shutdownBoundTimer_;
};

} // namespace pravon
