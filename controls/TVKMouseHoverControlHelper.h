// Tells a control whether the mouse pointer rests on it, counting the pointer as inside only while
// the control's window is the active window. The helper watches its control's own events: enter
// and leave (the control's whole bounds are its tracking area, none while they are empty) and the
// window activation changes that Qt hands to every visible widget of a window, so a control that
// moves to another window follows that window without re-subscribing. Main thread only; the
// control is not owned (it owns the helper and clears itself as parent when it goes).
#pragma once

#include "controls/TVKMouseHoverControlHelperDelegate.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace pravon {

class TVKMouseHoverControlHelper : public QObject {
    Q_OBJECT
public:
    TVKMouseHoverControlHelper() = default;
    ~TVKMouseHoverControlHelper() override;

    bool isMouseInside() const { return mouseInside_; }
    QWidget *parentControl() const { return parentControl_; }
    // Setting the same control again does nothing; otherwise the helper stops watching the old
    // control and starts watching the new one (none clears it).
    void setParentControl(QWidget *control, TVKMouseHoverControlHelperDelegate *delegate);
    // Whether the helper tracks its control: there is a control and its bounds are not empty.
    bool hasTrackingArea() const;

    // Entering counts only while the control's window is active and the helper tracks.
    void mouseEntered();
    // Leaving always counts as outside.
    void mouseExited();
    void parentWindowDidResignKey() { resetMouseHoverState(); }
    void parentWindowDidBecomeKey() { updateMouseHoverState(); }
    void resetMouseHoverState() { handleMouseInside(false); }
    // Re-evaluates from the pointer's present position (outside the event stream).
    void updateMouseHoverState();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleMouseInside(bool inside);

    QPointer<QWidget> parentControl_;
    TVKMouseHoverControlHelperDelegate *delegate_ = nullptr;
    bool mouseInside_ = false;
};

} // namespace pravon
