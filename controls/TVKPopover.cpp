#include "controls/TVKPopover.h"

#include "controls/TVKEventMonitor.h"
#include "controls/TVKPopoverDelegate.h"
#include "controls/TVKViewExtensions.h"

#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace pravon {

TVKPopover::TVKPopover(QObject *parent) : QObject(parent) {}

TVKPopover::~TVKPopover() {
    transientMonitor_.reset();
    // The content view belongs to its controller; take it out of the window first.
    if (contentView_)
        contentView_->setParent(nullptr);
    contentViewController_.reset();
}

QWidget *TVKPopover::window() {
    if (!window_) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        window_->setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        applyActivationPolicy();
    }
    return window_.get();
}

void TVKPopover::setTakesActivation(bool takes) {
    takesActivation_ = takes;
    if (window_)
        applyActivationPolicy();
}

void TVKPopover::applyActivationPolicy() {
    const bool shown = window_->isVisible();
    window_->setWindowFlag(Qt::WindowDoesNotAcceptFocus, !takesActivation_);
    window_->setAttribute(Qt::WA_ShowWithoutActivating, !takesActivation_);
    if (shown)
        window_->show();
}

void TVKPopover::setContentViewController(QObject *controller, QWidget *view) {
    if (contentView_ && contentView_ != view)
        contentView_->setParent(nullptr);
    if (controller != contentViewController_.get()) {
        auto old = std::move(contentViewController_);
        contentViewController_.reset(controller);
        if (old)
            old.release()->deleteLater();
    }
    contentView_ = view;
    if (view)
        window()->layout()->addWidget(view);
}

QObject *TVKPopover::takeContentViewController() {
    if (contentView_)
        contentView_->setParent(nullptr);
    contentView_ = nullptr;
    return contentViewController_.release();
}

void TVKPopover::showRelativeToRect(const QRect &rect, QWidget *view, Qt::Edge preferredEdge) {
    if (delegate_)
        delegate_->popoverWillShow(this);
    QWidget *w = window();
    if (contentView_ && contentSize_.isValid() && !contentSize_.isEmpty())
        contentView_->setFixedSize(contentSize_);
    w->adjustSize();
    const QRect global(view ? view->mapToGlobal(rect.topLeft()) : rect.topLeft(), rect.size());
    QPoint at;
    switch (preferredEdge) {
    case Qt::RightEdge:
        at = QPoint(global.right() + 1, global.center().y() - w->height() / 2);
        break;
    case Qt::LeftEdge:
        at = QPoint(global.left() - w->width(), global.center().y() - w->height() / 2);
        break;
    case Qt::TopEdge:
        at = QPoint(global.center().x() - w->width() / 2, global.top() - w->height());
        break;
    case Qt::BottomEdge:
        at = QPoint(global.center().x() - w->width() / 2, global.bottom() + 1);
        break;
    }
    // Kept on the screen of the view it is shown beside.
    if (QScreen *screen = view ? view->screen() : w->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - w->width() + 1)));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - w->height() + 1)));
    }
    w->move(at);
    positioningView_ = view;
    w->show();
    shown_ = true;
    if (behavior_ == Behavior::SemiTransient && !transientMonitor_) {
        QPointer<TVKPopover> self(this);
        transientMonitor_ = std::make_unique<TVKEventMonitor>(
            QSet<QEvent::Type>{QEvent::MouseButtonPress, QEvent::KeyPress}, [self](QObject *receiver, QEvent *event) {
                if (!self || !self->shown_)
                    return false;
                if (event->type() == QEvent::KeyPress) {
                    if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
                        return false;
                    self->close();
                    return true;
                }
                // The receiver may be any object of any library, the web engine's items built
                // without run-time type information too: nothing is called on it before it is
                // known to be a widget, and a window is recognised by its address alone.
                QWidget *mine = self->window_.get();
                QWidget *pressed =
                    TVKViewExtensions::isWidgetObject(receiver) ? static_cast<QWidget *>(receiver) : nullptr;
                const QObject *handle = mine->windowHandle();
                const bool inside = pressed ? pressed->window() == mine : handle && receiver == handle;
                const QWidget *positioning = self->positioningView_;
                const bool onPositioningView =
                    pressed && positioning && (pressed == positioning || positioning->isAncestorOf(pressed));
                if (!inside && !onPositioningView)
                    self->close();
                return false;
            });
    }
}

void TVKPopover::close() {
    if (!shown_)
        return;
    QPointer<TVKPopover> self(this);
    if (delegate_)
        delegate_->popoverWillClose(this);
    if (!self)
        return;
    shown_ = false;
    transientMonitor_.reset();
    if (window_)
        window_->hide();
    if (delegate_)
        delegate_->popoverDidClose(this);
}

} // namespace pravon
