// A screen shown as the first screen of a window of the given size, without the screen stack:
// its view in the window and told that it appeared, as the stack tells a screen it pushes.
#pragma once

#include "navigation/TVKNavigationChildController.h"

#include <QWidget>

namespace pravon::test {

inline void showInWindow(QWidget &window, TVKNavigationChildController &screen, int width = 720,
                         int height = 560) {
    window.resize(width, height);
    screen.view()->setParent(&window);
    screen.view()->resize(width, height);
    window.show();
    screen.viewWillAppear(false);
    screen.viewDidAppear(false);
}

} // namespace pravon::test
