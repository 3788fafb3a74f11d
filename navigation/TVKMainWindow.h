// The main window. Its frame changes only through setFrame, and only while its size-change guard
// is open (callers that resize it open the guard around the call); other requests are dropped.
// Left mouse-down events (and wheel events in the scrollable-content mode) go to its one
// mouse-down delegate. It can track being moved by the user (moves it makes itself through
// setFrame do not count); a user move ends with the button's release or, where the window manager
// keeps the release, once the moves have been quiet for MoveQuietMs. A close asked for by the user
// (the window manager's close button, the Close menu item) goes through closeRequestHandler,
// which may refuse it; closeWindow() closes it without asking, like a program-initiated close.
// Return and Enter that no control takes (a text field, a list, a pop-up take theirs) press the
// window's default button: the enabled, visible push button marked default (the toolbar's
// Continue, a screen's own Set Up or Done), as a dialog does.
// A window that grows with its content (a screen whose controls need more room) stays on its
// screen: when the growth takes its frame past the bottom or right edge of the screen's available
// area, which it was within, it moves back inside as far as it fits.
// When Qt makes the window's native window anew while it shows (the first view drawn through
// OpenGL, a web page's), the new one is a new window to the window manager, which places it as it
// likes and may not give it the keyboard. Once the new one is mapped (its first exposure), the
// window asks for the place and size the old one had, and the keyboard when the old one had it,
// and logs what it then has (Info when all came back, Warning with the difference otherwise).
// Main thread only; the delegates are not owned.
#pragma once

#include "navigation/TVKMainWindowEventDelegate.h"

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWindow>
#include <functional>
#include <optional>

class QPushButton;
class QTimer;

namespace pravon {

class TVKMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int FrameAnimationMs = 200;
    // A user move counts as ended this long after its last position report.
    static constexpr int MoveQuietMs = 400;
    // Position reports this soon after setFrame are taken as its own (the window system reports
    // a requested move late, sometimes adjusted).
    static constexpr int OwnMoveGraceMs = 500;
    // A native window made anew: the restored frame is taken as settled once the window system
    // has reported no move, resize or activation for this long; it is asked for again at most
    // RestoreAttempts times, and the outcome is logged by RestoreLimitMs after the mapping at the
    // latest.
    static constexpr int RestoreSettleMs = 300;
    static constexpr int RestoreAttempts = 3;
    static constexpr int RestoreLimitMs = 5000;

    explicit TVKMainWindow(QWidget *parent = nullptr);

    bool isSizeChageAllowed() const { return sizeChangeAllowed_; }
    void setSizeChangeAllowed(bool allowed) { sizeChangeAllowed_ = allowed; }
    // Applies the frame (outer geometry) while the guard is open; animated over 0.2 seconds when
    // asked. An animation always ends at its frame, also when it is stopped early.
    void setFrame(const QRect &frame, bool display, bool animate);
    // The frame the window has or is animating to.
    QRect targetFrame() const;

    TVKMainWindowEventDelegate *mouseDownDelegate() const { return mouseDownDelegate_; }
    void setMouseDownDelegate(TVKMainWindowEventDelegate *delegate) { mouseDownDelegate_ = delegate; }

    bool trackWindowMoving() const { return trackWindowMoving_; }
    void setTrackWindowMoving(bool track);
    // Whether the user is moving the window (only while tracking).
    bool isMoving() const { return moving_; }

    // Whether the window's content is shown in a scroll view (screens larger than the screen).
    bool scrollableContent() const { return scrollableContent_; }
    void setScrollableContent(bool scrollable) { scrollableContent_ = scrollable; }

    // Asked before a user-initiated close; answering false keeps the window open.
    void setCloseRequestHandler(std::function<bool()> handler) { closeRequestHandler_ = std::move(handler); }
    // Closes the window without asking the close-request handler.
    void closeWindow();

    // Whether a position (window coordinates) lies above the content, in the title bar.
    bool isPointInsideTitleBar(const QPoint &windowPosition) const;
    // The push button Return presses: enabled, visible and marked default; null when none is.
    QPushButton *defaultButton() const;

signals:
    void windowWillClose();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Whether a position report comes from the window's own frame change.
    bool isOwnMove(const QPoint &position) const;
    void endMoving();
    // Activation and native-window changes (see the class comment).
    void trackNativeWindow(QEvent *event);
    // After a growth from oldSize: back inside the screen's available area (see above).
    void keepOnScreen(const QSize &oldSize);
    // The new native window is mapped: ask for the old frame and the keyboard.
    void requestRestoredState();
    // The frame has settled (or the limit passed): ask again, or log the outcome.
    void checkRestoredState(bool limitReached);
    bool isRestored() const;

    bool sizeChangeAllowed_ = false;
    QPointer<QPropertyAnimation> frameAnimation_;
    TVKMainWindowEventDelegate *mouseDownDelegate_ = nullptr;
    bool trackWindowMoving_ = false;
    bool moving_ = false;
    std::optional<QPoint> ownPosition_; // client position of the last frame set
    QDeadlineTimer ownMoveGrace_;       // until when reports count as the last frame change's
    QTimer *moveQuietTimer_ = nullptr;
    bool scrollableContent_ = false;
    bool closingWithoutAsking_ = false;
    std::function<bool()> closeRequestHandler_;
    // Active as of the last finished event-loop turn: Qt deactivates the window as it takes its
    // native window down, within the same turn as it makes the new one.
    bool active_ = false;
    bool deactivating_ = false;
    struct ShownState {
        QRect geometry; // the client area, in screen coordinates
        bool active = false;
    };
    std::optional<ShownState> remadeFrom_; // while the native window is being made anew
    // After it was made anew, until the outcome is logged.
    std::optional<ShownState> restoring_;
    QPointer<QWindow> restoringWindow_; // the new native window, watched for its exposure
    bool restoreRequested_ = false;
    int restoreAttempts_ = 0;
    QTimer *restoreSettleTimer_ = nullptr;
    QTimer *restoreLimitTimer_ = nullptr;
};

} // namespace pravon
