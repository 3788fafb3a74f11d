// Shared pieces of the shell tests: private settings and state folders for the process, a
// launched application delegate that never quits the process, the recording screens
// (tests/support/screens) and waiting on the event loop (EventLoopWait.h).
#pragma once

#include "app/shell/TVKAppDelegatePlus.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKNavigationChildController.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/screens/RecordingScreen.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace pravon::test {

// A delegate launched on its own termination manager; quitting records instead of ending.
struct LaunchedShell {
    TVKAppTerminationManager manager;
    std::unique_ptr<TVKAppDelegatePlus> delegate;
    int quits = 0;

    LaunchedShell();
    ~LaunchedShell();
    TVKNavigationController &nav() { return *delegate->rootController(); }
    TVKMainWindow *window() { return delegate->mainWindow(); }
};

} // namespace pravon::test
