// The test's hold on an interactive task of the scripted local setup-task plug-in: the view host
// the task was started with (through which the test plays the plug-in's part: views, progress,
// alerts, informative texts), the answers the task gives (canComplete, canReturn, whether a next
// view follows Continue), what the screen asked of it, and its completion. Header-only; main
// thread.
#pragma once

#include "websetup/plugins/IKytoTaskController.h"

#include <QtPlugin>

namespace pravon::test {

class IScriptedTaskDriver {
public:
    virtual ~IScriptedTaskDriver() = default;
    // Null before the task is started.
    virtual IKytoTaskViewHost *viewHost() const = 0;
    virtual int starts() const = 0;
    virtual void setCanComplete(bool can) = 0;
    virtual void setCanReturn(bool can) = 0;
    // What performComplete answers (true: a next view will come).
    virtual void setNextViewFollowsComplete(bool follows) = 0;
    virtual int performCompletes() const = 0;
    virtual int performReturns() const = 0;
    // Ends the task with the status (its completion runs once; later calls do nothing).
    virtual void complete(int status) = 0;
    // Misbehaves: runs the completion of the last complete() again, with the status.
    virtual void completeAgain(int status) = 0;
};

// The local plug-in's principal object answers the interactive task it handed out last (null
// when none is alive).
class IScriptedLocalTaskPlugIn {
public:
    virtual ~IScriptedLocalTaskPlugIn() = default;
    virtual IScriptedTaskDriver *interactiveTask() const = 0;
};

} // namespace pravon::test

Q_DECLARE_INTERFACE(pravon::test::IScriptedLocalTaskPlugIn, "com.qz.pravon.test.ScriptedLocalTaskPlugIn/1")
