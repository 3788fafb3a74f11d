/*
 * Starts the utility with a URL and then polls until it shows a window, vanishes again or runs out
 * of time. launchWithURL decides whether a watch is needed at all, and stopTransitionIfNeeded is
 * the check that re-arms itself through a single-shot timer until an end condition holds. Both
 * rest on utilityProcesses, whose lookup depends on launching_: outside a watch it resolves the
 * application afresh, during one it uses the state saved at launch. That state is cleared before
 * the completion runs.
 */
#include "websetup/launcher/TVKUtilityLauncher.h"

#include "base/logging/TVKLog.h"
#include "platform/desktop/ProcProcessLister.h"
#include "platform/desktop/X11WindowLister.h"
#include "platform/desktop/XdgDesktopApplications.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace pravon {

// Function statics are destroyed in reverse order, so the backends declared first outlive the
// launcher that holds plain pointers to them.
TVKUtilityLauncher &TVKUtilityLauncher::sharedLauncher() {
    static XdgDesktopApplications applications;
    static ProcProcessLister processes;
    static X11WindowLister windows;
    static TVKUtilityLauncher launcher({&applications, &processes, &windows});
    return launcher;
}

// The applications backend is dereferenced here and must not be null. The other two may be null:
// without processes nothing counts as running, without windows a running process is enough.
TVKUtilityLauncher::TVKUtilityLauncher(Backends backends, double minimalTransitionTime,
                                       double maximalTransitionTime, double checkBundleIDInterval,
                                       double checkWindowInterval, QString utilityPath, QObject *parent)
    : QObject(parent), backends_(backends), minimalTransitionTime_(minimalTransitionTime),
      maximalTransitionTime_(maximalTransitionTime), checkPIDInterval_(checkBundleIDInterval),
      checkWindowInterval_(checkWindowInterval), utilityPath_(std::move(utilityPath)),
      launchUtilities_(*backends.applications) {}

TVKUtilityLauncher::~TVKUtilityLauncher() = default;

QUrl TVKUtilityLauncher::utilityURL() {
    if (QFileInfo(utilityPath_).isFile()) {
        TVKLog(LogLevel::Debug, "UtilityLauncher - Found Utility bundle at %@", utilityPath_);
        return QUrl::fromLocalFile(utilityPath_);
    }
    return launchUtilities_.applicationToOpenScheme(UtilityURLScheme, utilityPath_);
}

std::optional<DesktopApplication> TVKUtilityLauncher::currentUtility() {
    const QUrl utility = utilityURL();
    if (utility.isEmpty())
        return std::nullopt;
    Result<DesktopApplication> application = backends_.applications->applicationAt(utility.toLocalFile());
    if (!application)
        return std::nullopt;
    return application.value();
}

std::vector<qint64> TVKUtilityLauncher::utilityProcesses() {
    std::vector<qint64> pids;
    if (!backends_.processes)
        return pids;
    // The started process goes in first, so isUtilityRunning reports it in preference to others.
    if (launching_ && startedPid_ > 0 && backends_.processes->isRunning(startedPid_))
        pids.push_back(startedPid_);
    const std::optional<DesktopApplication> utility = launching_ ? watchedUtility_ : currentUtility();
    // The started process usually turns up in this search too, so pids already listed are skipped.
    if (utility && !utility->executablePath.isEmpty())
        for (qint64 pid :
             backends_.processes->processesRunning(utility->executablePath, utility->executableArguments))
            if (std::find(pids.begin(), pids.end(), pid) == pids.end())
                pids.push_back(pid);
    return pids;
}

bool TVKUtilityLauncher::isUtilityRunning(qint64 *pid) {
    const std::vector<qint64> pids = utilityProcesses();
    const bool running = !pids.empty();
    // The caller's pid is left untouched when nothing runs.
    if (running && pid)
        *pid = pids.front();
    TVKLog(LogLevel::Debug, "isUtilityRunning: %d", running ? 1 : 0);
    return running;
}

bool TVKUtilityLauncher::isWindowOpenedForPID(qint64 pid) {
    return isWindowOpenedForAnyOf({pid});
}

bool TVKUtilityLauncher::isWindowOpenedForAnyOf(const std::vector<qint64> &pids) {
    // An empty list differs from no list: with an empty one no process has a window and the answer
    // is false.
    const std::optional<std::vector<qint64>> windows =
        backends_.windows ? backends_.windows->processesWithVisibleWindows() : std::nullopt;
    // No window list (Wayland): the running process stands for its window.
    bool found = !windows.has_value();
    if (windows)
        found = std::any_of(pids.begin(), pids.end(), [&](qint64 pid) {
            return std::find(windows->begin(), windows->end(), pid) != windows->end();
        });
    TVKLog(LogLevel::Debug, "BUNDLE ID found, utility window: %d", found ? 1 : 0);
    return found;
}

bool TVKUtilityLauncher::openURL(const QUrl &url) {
    // Forgets the pid of an earlier launch, so that it cannot be taken for this one's.
    startedPid_ = 0;
    return launchUtilities_.openURL(url, utilityURL(), &startedPid_);
}

void TVKUtilityLauncher::launchWithURL(const QUrl &url, std::function<void()> transitionDidStart,
                                       std::function<void(bool)> completion) {
    if (url.isEmpty()) {
        TVKLog(LogLevel::Debug, "UtilityLauncher - Incorrect URL");
        if (completion)
            completion(false);
        return;
    }
    if (launching_) {
        TVKLog(LogLevel::Debug, "UtilityLauncher - Launching is in progress");
        if (completion)
            completion(false);
        return;
    }
    // Must be asked before opening, since afterwards the new process itself could make the answer
    // true.
    const bool wasRunning = isUtilityRunning();
    const bool opened = openURL(url);
    TVKLog(LogLevel::Debug, "UtilityLauncher - launch result %d", opened ? 1 : 0);
    // Without a watch the completion runs before this call returns, and transitionDidStart is not
    // called.
    if (wasRunning || !opened) {
        if (completion)
            completion(opened);
        return;
    }
    finishBlock_ = std::move(completion);
    if (transitionDidStart)
        transitionDidStart();
    // Set before the first check, which reads it instead of looking the application up once
    // launching_ is true.
    watchedUtility_ = currentUtility();
    launching_ = true;
    startTransitionTime_.start();
    utilityStartedOnPreviousAttempts_ = false;
    stopTransitionIfNeeded();
}

void TVKUtilityLauncher::stopTransitionIfNeeded() {
    const std::vector<qint64> pids = utilityProcesses();
    const bool running = !pids.empty();
    const bool windowFound = running && isWindowOpenedForAnyOf(pids);
    const double elapsed = double(startTransitionTime_.nsecsElapsed()) / 1e9;
    // With the default times, a window found at 1 s still waits until more than 3 s have passed. A
    // process seen earlier but gone by then also ends the watch, with false, while one never seen
    // is awaited for 20 s.
    const bool ended = (elapsed > minimalTransitionTime_ &&
                        (windowFound || (utilityStartedOnPreviousAttempts_ && !running))) ||
                       elapsed > maximalTransitionTime_;
    if (ended) {
        TVKLog(LogLevel::Debug, "Stop transfer due to %@",
               running ? QStringLiteral("success") : QStringLiteral("timeout"));
        // The state is reset and the block moved out first, so the completion may start another
        // launch without being refused or overwriting itself.
        launching_ = false;
        watchedUtility_.reset();
        startedPid_ = 0;
        std::function<void(bool)> finish = std::move(finishBlock_);
        finishBlock_ = nullptr;
        if (finish)
            finish(windowFound);
        return;
    }
    // Stays set once the process was seen, even if it exits later. With the defaults, checks come
    // every 100 ms before that and every 1000 ms after.
    utilityStartedOnPreviousAttempts_ = utilityStartedOnPreviousAttempts_ || running;
    const double interval = utilityStartedOnPreviousAttempts_ ? checkWindowInterval_ : checkPIDInterval_;
    // Passing this as context drops the pending check if the launcher is destroyed.
    QTimer::singleShot(int(std::lround(interval * 1000.0)), this,
                       &TVKUtilityLauncher::stopTransitionIfNeeded);
}

} // namespace pravon
