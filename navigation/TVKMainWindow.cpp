#include "navigation/TVKMainWindow.h"

#include "base/logging/TVKShellLogging.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace pravon {

namespace {

QString describeFrame(const QRect &geometry) {
    return QStringLiteral("%1,%2 %3x%4").arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height());
}

} // namespace

TVKMainWindow::TVKMainWindow(QWidget *parent) : QMainWindow(parent) {
    // Made once every member is: a child's arrival is an event that event() reads them for.
    moveQuietTimer_ = new QTimer(this);
    restoreSettleTimer_ = new QTimer(this);
    restoreLimitTimer_ = new QTimer(this);
    moveQuietTimer_->setSingleShot(true);
    moveQuietTimer_->setInterval(MoveQuietMs);
    connect(moveQuietTimer_, &QTimer::timeout, this, &TVKMainWindow::endMoving);
    restoreSettleTimer_->setSingleShot(true);
    restoreSettleTimer_->setInterval(RestoreSettleMs);
    connect(restoreSettleTimer_, &QTimer::timeout, this, [this] { checkRestoredState(false); });
    restoreLimitTimer_->setSingleShot(true);
    restoreLimitTimer_->setInterval(RestoreLimitMs);
    connect(restoreLimitTimer_, &QTimer::timeout, this, [this] { checkRestoredState(true); });
}

void TVKMainWindow::setFrame(const QRect &frame, bool display, bool animate) {
    if (!sizeChangeAllowed_)
        return;
    if (frameAnimation_)
        frameAnimation_->stop();
    // Qt places windows by their client geometry; keep the frame margins as they are.
    const QMargins margins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                           frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    const QRect target = frame.marginsRemoved(margins);
    ownPosition_ = target.topLeft();
    ownMoveGrace_.setRemainingTime(OwnMoveGraceMs);
    if (!animate || !isVisible()) {
        setGeometry(target);
        if (display)
            update();
        return;
    }
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(FrameAnimationMs);
    animation->setEndValue(target);
    connect(animation, &QAbstractAnimation::stateChanged, this,
            [this, target](QAbstractAnimation::State state, QAbstractAnimation::State) {
                if (state != QAbstractAnimation::Stopped)
                    return;
                ownMoveGrace_.setRemainingTime(OwnMoveGraceMs);
                if (geometry() != target)
                    setGeometry(target);
            });
    frameAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QRect TVKMainWindow::targetFrame() const {
    if (frameAnimation_ && frameAnimation_->state() == QAbstractAnimation::Running) {
        const QRect target = frameAnimation_->endValue().toRect();
        return target.marginsAdded(QMargins(geometry().left() - frameGeometry().left(),
                                            geometry().top() - frameGeometry().top(),
                                            frameGeometry().right() - geometry().right(),
                                            frameGeometry().bottom() - geometry().bottom()));
    }
    return frameGeometry();
}

void TVKMainWindow::setTrackWindowMoving(bool track) {
    if (track == trackWindowMoving_)
        return;
    trackWindowMoving_ = track;
    moving_ = false;
    moveQuietTimer_->stop();
    TVKShellLog(LogLevel::Debug, QStringLiteral("Track window moving: %1").arg(track ? QStringLiteral("YES") : QStringLiteral("NO")));
}

bool TVKMainWindow::isOwnMove(const QPoint &position) const {
    if (frameAnimation_ && frameAnimation_->state() == QAbstractAnimation::Running)
        return true;
    return (ownPosition_ && position == *ownPosition_) || !ownMoveGrace_.hasExpired();
}

void TVKMainWindow::endMoving() {
    moveQuietTimer_->stop();
    if (!moving_)
        return;
    moving_ = false;
    TVKShellLog(LogLevel::Debug, QStringLiteral("Window did stop moving"));
}

void TVKMainWindow::keepOnScreen(const QSize &oldSize) {
    QScreen *screen = this->screen();
    if (!screen || !isVisible() || restoring_ || moving_)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const QSize grown = size() - oldSize;
    QPoint place = frame.topLeft();
    // Only a growth that took it past an edge it was within.
    if (grown.height() > 0 && frame.bottom() > available.bottom() && frame.bottom() - grown.height() <= available.bottom())
        place.setY(std::max(available.top(), available.bottom() - frame.height() + 1));
    if (grown.width() > 0 && frame.right() > available.right() && frame.right() - grown.width() <= available.right())
        place.setX(std::max(available.left(), available.right() - frame.width() + 1));
    if (place == frame.topLeft())
        return;
    TVKShellLog(LogLevel::Debug, QStringLiteral("The main window grew to %1x%2; moved to %3,%4 to stay on its screen")
                                     .arg(frame.width())
                                     .arg(frame.height())
                                     .arg(place.x())
                                     .arg(place.y()));
    ownPosition_ = place + (geometry().topLeft() - frame.topLeft());
    ownMoveGrace_.setRemainingTime(OwnMoveGraceMs);
    move(place);
}

bool TVKMainWindow::isPointInsideTitleBar(const QPoint &windowPosition) const {
    // Window coordinates here have their origin at the top of the client area; the title bar lies
    // above it.
    return windowPosition.y() < 0;
}

void TVKMainWindow::closeWindow() {
    closingWithoutAsking_ = true;
    close();
    closingWithoutAsking_ = false;
}

void TVKMainWindow::closeEvent(QCloseEvent *event) {
    if (!closingWithoutAsking_ && closeRequestHandler_ && !closeRequestHandler_()) {
        event->ignore();
        return;
    }
    emit windowWillClose();
    QMainWindow::closeEvent(event);
}

QPushButton *TVKMainWindow::defaultButton() const {
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        if (button->isDefault() && button->isEnabled() && button->isVisible() && button->window() == this)
            return button;
    return nullptr;
}

void TVKMainWindow::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        if (QPushButton *button = defaultButton()) {
            event->accept();
            button->animateClick();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void TVKMainWindow::trackNativeWindow(QEvent *event) {
    if (restoring_ && restoreRequested_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            // The window system is still settling the new native window.
            restoreSettleTimer_->start();
            break;
        default:
            break;
        }
    }
    switch (event->type()) {
    case QEvent::Resize:
        if (const auto *resize = static_cast<QResizeEvent *>(event);
            isVisible() && resize->oldSize().isValid() &&
            (resize->size().height() > resize->oldSize().height() || resize->size().width() > resize->oldSize().width()))
            // Once the frame has its new size.
            QTimer::singleShot(0, this, [this, oldSize = resize->oldSize()] { keepOnScreen(oldSize); });
        break;
    case QEvent::WindowActivate:
        active_ = true;
        deactivating_ = false;
        break;
    case QEvent::WindowDeactivate:
        if (active_ && !deactivating_) {
            deactivating_ = true;
            QTimer::singleShot(0, this, [this] {
                if (deactivating_)
                    active_ = deactivating_ = false;
            });
        }
        break;
    case QEvent::WinIdChange:
        if (!internalWinId()) {
            // The native window goes; a shown window gets a new one at once.
            if (isVisible())
                remadeFrom_ = ShownState{geometry(), active_};
        } else if (remadeFrom_) {
            // The new one exists but is not mapped yet: the window manager places it as it maps
            // it, and until then Qt still reports the old frame. Its first exposure is the sign.
            restoring_ = remadeFrom_;
            remadeFrom_.reset();
            restoreRequested_ = false;
            restoreAttempts_ = 0;
            restoreSettleTimer_->stop();
            restoreLimitTimer_->stop();
            if (restoringWindow_)
                restoringWindow_->removeEventFilter(this);
            restoringWindow_ = windowHandle();
            if (restoringWindow_)
                restoringWindow_->installEventFilter(this);
            if (restoringWindow_ && restoringWindow_->isExposed())
                QTimer::singleShot(0, this, [this] { requestRestoredState(); });
        }
        break;
    default:
        break;
    }
}

bool TVKMainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == restoringWindow_ && event->type() == QEvent::Expose && restoring_ && !restoreRequested_) {
        // Qt handles the exposure after this filter; the request follows once it has.
        QTimer::singleShot(0, this, [this] {
            if (restoringWindow_ && restoringWindow_->isExposed())
                requestRestoredState();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TVKMainWindow::requestRestoredState() {
    if (!restoring_ || restoreRequested_)
        return;
    if (!isVisible()) {
        restoring_.reset();
        return;
    }
    restoreRequested_ = true;
    const ShownState state = *restoring_;
    ++restoreAttempts_;
    // Asked for even when Qt reports the old frame: its report may still be the old window's.
    ownPosition_ = state.geometry.topLeft();
    ownMoveGrace_.setRemainingTime(OwnMoveGraceMs);
    if (QWindow *native = windowHandle()) {
        // Qt drops a request for the frame it believes the window has, and its belief may still
        // be the old window's: then a frame one pixel off is asked for first (in the same turn,
        // so nothing of it shows).
        if (native->geometry() == state.geometry)
            native->setGeometry(state.geometry.adjusted(0, 0, 0, 1));
        native->setGeometry(state.geometry);
    } else {
        setGeometry(state.geometry);
    }
    if (state.active) {
        raise();
        activateWindow();
    }
    restoreSettleTimer_->start();
    if (!restoreLimitTimer_->isActive())
        restoreLimitTimer_->start();
}

bool TVKMainWindow::isRestored() const {
    return restoring_ && geometry() == restoring_->geometry && (!restoring_->active || isActiveWindow());
}

void TVKMainWindow::checkRestoredState(bool limitReached) {
    if (!restoring_)
        return;
    if (!isRestored() && !limitReached && restoreAttempts_ < RestoreAttempts && isVisible()) {
        restoreRequested_ = false;
        requestRestoredState();
        return;
    }
    if (!isRestored() && !limitReached && isVisible())
        return; // the last request may still land before the limit
    const ShownState state = *restoring_;
    restoring_.reset();
    restoreSettleTimer_->stop();
    restoreLimitTimer_->stop();
    if (restoringWindow_)
        restoringWindow_->removeEventFilter(this);
    restoringWindow_ = nullptr;
    const QString was = describeFrame(state.geometry) + (state.active ? QStringLiteral(", active") : QString());
    const QString now = describeFrame(geometry()) + (isActiveWindow() ? QStringLiteral(", active") : QString());
    if (geometry() == state.geometry && (!state.active || isActiveWindow()))
        TVKShellLog(LogLevel::Info,
                    QStringLiteral("The main window's native window was made anew; restored to %1").arg(now));
    else
        TVKShellLog(LogLevel::Warning,
                    QStringLiteral("The main window's native window was made anew; not restored: it is at %1 (was %2)")
                        .arg(now, was));
}

bool TVKMainWindow::event(QEvent *event) {
    trackNativeWindow(event);
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        if (mouseDownDelegate_ && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            mouseDownDelegate_->mainWindowDidSendEvent(this, event);
            return handled;
        }
        break;
    case QEvent::Wheel:
        if (mouseDownDelegate_ && scrollableContent_) {
            mouseDownDelegate_->mainWindowDidSendEvent(this, event);
            return handled;
        }
        break;
    default:
        break;
    }
    if (!trackWindowMoving_)
        return handled;
    // The window manager moves the window and the window system reports each position
    // (spontaneous events); the window's own frame changes and Qt's own deferred reports do not
    // count. Where the window manager keeps the button's release, quiet ends the move.
    if (event->type() == QEvent::Move) {
        if (!event->spontaneous() || isOwnMove(static_cast<QMoveEvent *>(event)->pos()))
            return handled;
        if (!moving_) {
            moving_ = true;
            TVKShellLog(LogLevel::Debug, QStringLiteral("Window is moving"));
        }
        moveQuietTimer_->start();
    } else if ((event->type() == QEvent::NonClientAreaMouseButtonRelease ||
                event->type() == QEvent::MouseButtonRelease) &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        endMoving();
    }
    return handled;
}

} // namespace pravon
