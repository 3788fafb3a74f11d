#include "navigation/TVKMainWindow.h"

#include "base/logging/TVKShellLogging.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QTimer>

namespace pravon {

TVKMainWindow::TVKMainWindow(QWidget *parent) : QMainWindow(parent), moveQuietTimer_(new QTimer(this)) {
    moveQuietTimer_->setSingleShot(true);
    moveQuietTimer_->setInterval(MoveQuietMs);
    connect(moveQuietTimer_, &QTimer::timeout, this, &TVKMainWindow::endMoving);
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
    switch (event->type()) {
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
                remadeFrom_ = ShownState{pos(), size(), active_};
        } else if (remadeFrom_) {
            const ShownState state = *remadeFrom_;
            remadeFrom_.reset();
            TVKShellLog(LogLevel::Info, QStringLiteral("The main window's native window was made anew; its place, "
                                                       "size and the keyboard are kept"));
            // Once the new native window exists and shows (a window manager places a new window
            // as it likes, and gives the keyboard only to a window it maps).
            QTimer::singleShot(0, this, [this, state] {
                if (!isVisible())
                    return;
                if (pos() != state.position)
                    move(state.position);
                if (size() != state.size)
                    resize(state.size);
                if (state.active) {
                    raise();
                    activateWindow();
                }
            });
        }
        break;
    default:
        break;
    }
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
