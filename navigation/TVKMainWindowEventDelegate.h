// The one object told of the main window's left mouse-down events (and scroll-wheel events in the
// scrollable-content mode) while it holds the window's mouse-down delegate: an open pop-up menu or
// the device selection screen's search menu. Main thread only.
#pragma once

class QEvent;
class QWidget;

namespace pravon {

class TVKMainWindowEventDelegate {
public:
    virtual ~TVKMainWindowEventDelegate() = default;
    virtual void mainWindowDidSendEvent(QWidget *mainWindow, QEvent *event) = 0;
};

} // namespace pravon
