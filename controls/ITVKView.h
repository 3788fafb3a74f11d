// A view whose drawing, window moves, constraint updates and animations are handed to a delegate
// or a drawing block instead of being customised by subclassing. ITVKView is what screens keep;
// TVKViewDelegate is what they implement (every member optional, with the "not implemented"
// meaning as its default). Main thread only; the view does not own its delegate.
#pragma once

#include <QRect>
#include <QString>
#include <functional>

class QWidget;
class QPainter;

namespace pravon {

class ITVKView;

class TVKViewDelegate {
public:
    virtual ~TVKViewDelegate() = default;
    // The window the view moves to (null when it leaves its window).
    virtual void viewWillMoveToWindow(ITVKView *view, QWidget *window) {}
    virtual void viewDidMoveToWindow(ITVKView *view) {}
    // Draws into the host with the painter; nothing by default.
    virtual void drawRect(const QRect &dirtyRect, ITVKView *view, QPainter &painter) {}
    virtual void updateContraintsInView(ITVKView *view) {}
    // Whether the animation under that key may run; every animation by default.
    virtual bool isAnimationAllowedForKey(const QString &key, ITVKView *view) { return true; }
};

// The drawing block: the host view, the dirty rectangle and the painter of the current paint.
using TVKDrawingBlock = std::function<void(ITVKView *view, const QRect &dirtyRect, QPainter &painter)>;

class ITVKView {
public:
    virtual ~ITVKView() = default;
    virtual TVKViewDelegate *delegate() const = 0;
    virtual void setDelegate(TVKViewDelegate *delegate) = 0;
    virtual TVKDrawingBlock drawingBlock() const = 0;
    virtual void setDrawingBlock(TVKDrawingBlock block) = 0;
    // The host widget itself.
    virtual QWidget *view() const = 0;
};

} // namespace pravon
