// The behaviour shared by the delegating host views TVKView (over QWidget) and TVKBox (over
// QFrame): every ITVKView request goes to the host's view object, made on first use and owned by
// the host; painting runs no inherited drawing (a box draws neither border nor fill of its own).
// Window moves are reported around a change of parent (the new window is not known before the
// move on this platform, so viewWillMoveToWindow receives the current one); a layout request
// counts as a constraint update. Main thread only.
#pragma once

#include "controls/TVKViewObject.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <memory>

namespace pravon {

template <typename Base>
class TVKDelegatingHost : public Base, public ITVKView {
public:
    using Base::Base;

    // A new view object for the given host.
    static std::unique_ptr<TVKViewObject> TVKViewInterfaceWithView(QWidget *view, ITVKView *host) {
        return std::make_unique<TVKViewObject>(view, host);
    }

    TVKViewObject &interfaceTVKView() {
        if (!object_)
            object_ = TVKViewInterfaceWithView(this, this);
        return *object_;
    }

    TVKViewDelegate *delegate() const override { return object_ ? object_->delegate() : nullptr; }
    void setDelegate(TVKViewDelegate *delegate) override { interfaceTVKView().setDelegate(delegate); }
    TVKDrawingBlock drawingBlock() const override { return object_ ? object_->drawingBlock() : TVKDrawingBlock(); }
    void setDrawingBlock(TVKDrawingBlock block) override { interfaceTVKView().setDrawingBlock(std::move(block)); }
    QWidget *view() const override { return const_cast<TVKDelegatingHost *>(this); }

    // Whether an animation under that key may run (the delegate may forbid single keys).
    bool animationAllowedForKey(const QString &key) { return interfaceTVKView().animationAllowedForKey(key); }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        interfaceTVKView().drawRect(event->rect(), painter);
    }

    bool event(QEvent *event) override {
        switch (event->type()) {
        case QEvent::ParentAboutToChange:
            interfaceTVKView().viewWillMoveToWindow(this->window());
            break;
        case QEvent::ParentChange:
            interfaceTVKView().viewDidMoveToWindow();
            break;
        case QEvent::LayoutRequest: {
            const bool handled = Base::event(event);
            interfaceTVKView().updateConstraints();
            return handled;
        }
        default:
            break;
        }
        return Base::event(event);
    }

private:
    std::unique_ptr<TVKViewObject> object_;
};

} // namespace pravon
