// Opens the maker's utility application with the finish screen's launch URL and watches, by
// polling on the main thread's event loop, until the utility's process runs and one of its
// windows is on screen, so that the finish screen can play its hand-over in the meantime and quit
// only once the utility is really there. The hand-over lasts at least minimalTransitionTime and
// the watch gives up after maximalTransitionTime; between checks it waits checkPIDInterval until
// the process has been seen, checkWindowInterval afterwards.
//
// On this platform the utility is the handler of the "qzutility" URL scheme (its desktop file: the
// fixed one when it exists, else the scheme's handler from the XDG folders, preferring the fixed
// path); its process is the one the launch started while that runs, else one running the program
// its Exec line runs with the line's fixed arguments (found under /proc: also how a utility
// already running is recognised); its window one with such a process's _NET_WM_PID on the X
// display. Where no window list exists (a
// Wayland session), a running process counts as the window once the minimal time has passed.
//
// Idle -> watching (a launch of a utility that was not running and opened) -> idle (the
// completion runs exactly once). A launch while watching is refused at once and leaves the watch
// alone. One shared launcher (sharedLauncher); tests make their own over simulated backends.
// Main thread only; owns its completion block and its launch utilities, not the backends.
#pragma once

#include "platform/desktop/IDesktopApplications.h"
#include "platform/desktop/IProcessLister.h"
#include "platform/desktop/IWindowLister.h"
#include "websetup/launcher/ITVKUtilityLauncher.h"
#include "websetup/launcher/TVKLaunchUtilities.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <optional>

namespace pravon {

class TVKUtilityLauncher : public QObject, public ITVKUtilityLauncher {
    Q_OBJECT
public:
    // The utility's fixed desktop file, its identifier and its URL scheme.
    static inline const QString UtilityPath =
        QStringLiteral("/usr/share/applications/com.qz.printerutility.desktop");
    static inline const QString UtilityBundleIdentifier = QStringLiteral("com.qz.printerutility");
    static inline const QString UtilityURLScheme = QStringLiteral("qzutility");

    struct Backends {
        IDesktopApplications *applications = nullptr;
        IProcessLister *processes = nullptr;
        IWindowLister *windows = nullptr;
    };

    // The launcher over the real desktop (XDG folders, /proc, the X display), made on first use.
    static TVKUtilityLauncher &sharedLauncher();

    // Times in seconds; the third is checkPIDInterval. `utilityPath` replaces the fixed desktop
    // file (tests).
    TVKUtilityLauncher(Backends backends, double minimalTransitionTime = 3.0,
                       double maximalTransitionTime = 20.0, double checkBundleIDInterval = 0.1,
                       double checkWindowInterval = 1.0, QString utilityPath = UtilityPath,
                       QObject *parent = nullptr);
    ~TVKUtilityLauncher() override;

    double minimalTransitionTime() const { return minimalTransitionTime_; }
    double maximalTransitionTime() const { return maximalTransitionTime_; }
    double checkPIDInterval() const { return checkPIDInterval_; }
    double checkWindowInterval() const { return checkWindowInterval_; }
    bool isUtilityStartedOnPreviousAttempts() const { return utilityStartedOnPreviousAttempts_; }
    bool isLaunching() const { return launching_; }
    TVKLaunchUtilities &launchUtilities() { return launchUtilities_; }

    QUrl utilityURL() override;
    void launchWithURL(const QUrl &url, std::function<void()> transitionDidStart,
                       std::function<void(bool)> completion) override;

    // The steps of a watch.
    bool isUtilityRunning(qint64 *pid = nullptr);
    bool isWindowOpenedForPID(qint64 pid);
    bool isWindowOpenedForAnyOf(const std::vector<qint64> &pids);
    bool openURL(const QUrl &url);
    void stopTransitionIfNeeded();

private:
    // The utility's application as it is now (its desktop file read afresh), or nothing.
    std::optional<DesktopApplication> currentUtility();

    Backends backends_;
    double minimalTransitionTime_, maximalTransitionTime_, checkPIDInterval_, checkWindowInterval_;
    QString utilityPath_;
    TVKLaunchUtilities launchUtilities_;
    QElapsedTimer startTransitionTime_;
    std::function<void(bool)> finishBlock_;
    bool utilityStartedOnPreviousAttempts_ = false;
    bool launching_ = false;
    // The utility a watch looks for, found once when the watch starts (the XDG folders are not
    // read again at every check).
    std::optional<DesktopApplication> watchedUtility_;
    // The process the launch started (0: not known).
    qint64 startedPid_ = 0;
    // The utility's processes: the started one while it runs, then those found by program.
    std::vector<qint64> utilityProcesses();
};

} // namespace pravon
