// Opening a URL (a web page, a local file) with the user's preferred program, and learning when
// that failed. Where the desktop's opener program, xdg-open, is on PATH it is started directly as
// a child process with the URL as its one argument (no shell), and the opening counts as failed
// when the program cannot be started, crashes or exits with a status other than 0 (xdg-open
// answers 3 or 4 when no program takes the URL, e.g. no web browser is installed). Without
// xdg-open the desktop services of the toolkit open it, and only their answer counts.
//
// The opener program may not return until the program it started ends (xdg-open runs some
// browsers in the foreground), so its outcome is awaited for the hand-over time only: an opener
// that is still running then has handed the URL over, and whatever it answers later is no
// failure of the opening (no alert for a browser closed an hour later). An opener still running
// when the application quits is ended then (only its own process: what it started stays open).
//
// Main thread only (it needs the event loop). Owns the opener processes it starts, each until it
// ends; the failure handler is called at most once, on the main thread: at once when nothing
// could be started, later when the opener fails.
#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

namespace pravon {

// What callers open URLs with: `failed` is called with a reason (for the log) when the URL could
// not be opened. The real one is DesktopURLOpener::open; tests give their own.
using URLOpenFunction = std::function<void(const QUrl &url, std::function<void(const QString &reason)> failed)>;

class DesktopURLOpener {
public:
    static constexpr std::chrono::milliseconds DefaultHandOverTime{20000};

    // Opens the URL as described above; `failed` may be empty. A relative URL (no scheme) is
    // refused.
    static void open(const QUrl &url, std::function<void(const QString &reason)> failed,
                     std::chrono::milliseconds handOverTime = DefaultHandOverTime);
    // DesktopURLOpener::open as a URLOpenFunction.
    static URLOpenFunction function();
    // The opener processes started and not yet ended.
    static int runningOpenerCount();
};

} // namespace pravon
