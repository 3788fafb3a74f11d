// What the screen stack needs of the application that hosts it: whether the program's files were
// moved or deleted while it runs, the application's display name, and a way to ask it to quit.
// The application installs its host on the navigation controller; nothing in the stack reaches
// the application any other way. Main thread only.
#pragma once

#include <QString>

namespace pravon {

class ITVKNavigationHost {
public:
    virtual ~ITVKNavigationHost() = default;
    // The program's files were moved or deleted while it runs.
    virtual bool isApplicationMoved() const = 0;
    // The application's name as the user sees it.
    virtual QString applicationDisplayName() const = 0;
    // Asks the application to quit (through its quit guard), unless it is quitting already.
    virtual void terminate() = 0;
};

} // namespace pravon
