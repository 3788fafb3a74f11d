// The companion object that carries out the behaviour of a delegating host view (TVKView,
// TVKBox): it holds the delegate (not owned) and the drawing block and answers the host's
// drawing, window-move, constraint and animation questions. Owned by its host; main thread only.
#pragma once

#include "controls/ITVKView.h"

#include <QPointer>
#include <QWidget>

namespace pravon {

class TVKViewObject : public ITVKView {
public:
    explicit TVKViewObject(QWidget *hostView, ITVKView *host) : view_(hostView), host_(host) {}

    TVKViewDelegate *delegate() const override { return delegate_; }
    void setDelegate(TVKViewDelegate *delegate) override { delegate_ = delegate; }
    TVKDrawingBlock drawingBlock() const override { return drawingBlock_; }
    void setDrawingBlock(TVKDrawingBlock block) override { drawingBlock_ = std::move(block); }
    QWidget *view() const override { return view_; }

    // Runs no inherited drawing: the delegate draws first, then the block.
    void drawRect(const QRect &dirtyRect, QPainter &painter);
    void viewWillMoveToWindow(QWidget *window);
    void viewDidMoveToWindow();
    void updateConstraints();
    // False when the delegate forbids the animation under that key.
    bool animationAllowedForKey(const QString &key) const;

private:
    QPointer<QWidget> view_;
    ITVKView *host_;
    TVKViewDelegate *delegate_ = nullptr;
    TVKDrawingBlock drawingBlock_;
};

} // namespace pravon
