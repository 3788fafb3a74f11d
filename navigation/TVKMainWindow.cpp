#include "navigation/TVKMainWindow.h"

#include "base/logging/TVKShellLogging.h"

#include <QCloseEvent>
#include <QMouseEvent>

namespace pravon {

TVKMainWindow::TVKMainWindow(QWidget *parent) : QMainWindow(parent) {}

void TVKMainWindow::setFrame(const QRect &frame, bool display, bool animate) {
    if (!sizeChangeAllowed_)
        return;
    if (frameAnimation_)
        frameAnimation_->stop();
    // Qt places windows by their client geometry; keep the frame margins as they are.
    const QMargins margins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                           frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    const QRect target = frame.marginsRemoved(margins);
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
                if (state == QAbstractAnimation::Stopped && geometry() != target)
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
    TVKShellLog(7, QStringLiteral("Track window moving: %1").arg(track ? QStringLiteral("YES") : QStringLiteral("NO")));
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

bool TVKMainWindow::event(QEvent *event) {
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
    // The window manager moves the window; Qt reports the moves and the release that ends them.
    if (event->type() == QEvent::Move && !moving_) {
        moving_ = true;
        TVKShellLog(7, QStringLiteral("Window is moving"));
    } else if ((event->type() == QEvent::NonClientAreaMouseButtonRelease || event->type() == QEvent::MouseButtonRelease) &&
               moving_ && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        moving_ = false;
        TVKShellLog(7, QStringLiteral("Window did stop moving"));
    }
    return handled;
}

} // namespace pravon
