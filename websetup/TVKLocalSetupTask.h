// The local setup task of one device: loads the local setup-task plug-in, asks it whether a
// local task applies (the resolve, with the presentation options), keeps what the resolve hands
// back (a task controller, an error, a finish block), records how the task ended, and at
// shutdown runs the plug-in's conclusion and finish blocks off the main thread.
//
// Resolve: a start while a resolve runs replaces the observers (only the newest completion runs);
// a start after it ended runs its completion at once. Status 1 keeps the results' conclusion
// block; status 0 or -1 drops it and runs the interruption block at once, off the main thread;
// other statuses change nothing.
//
// Threads: the main thread, except the conclusion, finish and interruption blocks, which run on
// the global concurrent queue; the end of a shutdown comes back to the main queue and does
// nothing once the task is gone. Made with make_shared (the plug-in's blocks hold it weakly).
// Owns: the plug-in's loader and validation object, the resolved controller and the blocks.
#pragma once

#include "websetup/TVKLocalSetupTaskPresentation.h"
#include "websetup/plugins/IKytoTaskPlugIn.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/types.h>
#include <vector>

namespace pravon {

class IKytoTaskHost;
class TVKPlugInLoader;

class TVKLocalSetupTask : public std::enable_shared_from_this<TVKLocalSetupTask> {
public:
    static inline const QString UsageAction = QStringLiteral("LocalSetup");
    static constexpr int ResolveMode = 1;

    using ProgressHandler = std::function<void(const QString &text)>;
    using ResolveHandler = std::function<void()>;

    struct PlugIn {
        QString path;
        std::set<uid_t> owners;
        // The control kit's style for the options; none: the options without fonts and controls.
        std::function<std::optional<TVKPresentationStyle>()> style;
    };

    // Null without a host or URIs, on the oldest system profile, or when the plug-in cannot be
    // loaded (missing, refused as unsafe, or of another interface).
    static std::shared_ptr<TVKLocalSetupTask> taskWithDeviceURIs(const QStringList &deviceURIs,
                                                                 std::shared_ptr<IKytoTaskHost> taskHost,
                                                                 bool deviceIsKytoCapable,
                                                                 const PlugIn &plugIn);
    // The loader keeps the plug-in's principal object (pluginClass) alive.
    TVKLocalSetupTask(QStringList deviceURIs, std::shared_ptr<IKytoTaskHost> taskHost,
                      std::unique_ptr<TVKPlugInLoader> loader, IKytoTaskPlugIn *pluginClass,
                      bool deviceIsKytoCapable,
                      std::function<std::optional<TVKPresentationStyle>()> style = {});
    ~TVKLocalSetupTask();
    TVKLocalSetupTask(const TVKLocalSetupTask &) = delete;
    TVKLocalSetupTask &operator=(const TVKLocalSetupTask &) = delete;

    void startResolveTask(ProgressHandler progressHandler, ResolveHandler completionHandler);
    // Stops a running resolve (its blocks run no more); drops the observers in every case.
    void cancelTaskResolve();
    // Before a retry: a task resolved without a controller goes back to unresolved.
    void clearResolvedState();
    // What the controller's completion delivered.
    void handleTaskCompletion(int status, const KytoTaskResults &results);
    void shutDown();
    // Runs the block once the shutdown in progress is over, or at once when none is.
    void waitForShutdownCompletion(std::function<void()> block);

    const QStringList &deviceURIs() const { return deviceURIs_; }
    const std::shared_ptr<IKytoTaskHost> &taskHost() const { return taskHost_; }
    bool isDeviceKytoCapable() const { return deviceKytoCapable_; }
    bool isTaskResolved() const { return taskResolved_; }
    bool isResolving() const { return plugin_ != nullptr && !taskResolved_; }
    // The resolved controller (the task keeps it), or null.
    IKytoTaskController *taskController() const { return taskController_.get(); }
    const std::optional<Error> &taskResolveError() const { return taskResolveError_; }
    bool isLocalSetupAvailable() const;
    bool isTaskCompleted() const { return taskCompleted_; }
    bool isShutdownInProgress() const { return shutDownInProgress_; }

private:
    bool startResolve();
    void resolveProgress(const QString &text);
    void resolveEnded(quint64 generation, std::unique_ptr<IKytoTaskController> controller,
                      std::optional<Error> error, std::function<void()> finish);
    void trackResolvedTask();
    // Runs the blocks in order on the global queue, then ends the shutdown on the main queue.
    void runOffMainThread(std::vector<std::pair<const char *, std::function<void()>>> blocks);
    void endShutdown();

    QStringList deviceURIs_;
    std::shared_ptr<IKytoTaskHost> taskHost_;
    std::unique_ptr<TVKPlugInLoader> loader_;
    IKytoTaskPlugIn *pluginClass_;
    bool deviceKytoCapable_;
    std::function<std::optional<TVKPresentationStyle>()> style_;

    std::unique_ptr<IKytoTaskValidation> plugin_;
    std::unique_ptr<IKytoTaskController> taskController_;
    std::optional<Error> taskResolveError_;
    bool taskResolved_ = false;
    // The resolve whose completion counts (each start makes a new one) and the last that ended.
    quint64 resolveGeneration_ = 0;
    quint64 endedGeneration_ = 0;
    ProgressHandler progressHandler_;
    ResolveHandler resolveHandler_;
    std::function<void()> finishTaskBlock_;
    std::function<void()> taskConclusionBlock_;
    bool taskCompleted_ = false;
    bool shutDownInProgress_ = false;
    std::vector<std::function<void()>> shutdownCompletionHandlers_;
};

} // namespace pravon
