// The contract of a setup task as a plug-in hands it to Pravon (the setup sequence's and the
// local setup-task plug-in's task controllers), with the view host a task shows its views
// through. Views cross as QWidget*: a view given to the view host becomes the host's (it
// reparents and deletes it); the plug-in keeps no pointer to it after the task ends. Rich text
// crosses as a QTextDocument the receiver copies. Callbacks are std::function, run on the main
// thread unless a comment says otherwise.
// Threads: the main thread. Owns: nothing; Pravon owns each controller it is handed.
#pragma once

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>

class QTextDocument;
class QWidget;

namespace pravon {

// Incomplete: the view host's full contract (its dialogs and alerts) comes with the local
// setup-task screen; this is the part the contracts' plug-ins use so far.
class IKytoTaskViewHost {
public:
    virtual ~IKytoTaskViewHost() = default;
    // Shows the task's view; the host owns it from here on.
    virtual void showTaskView(QWidget *view) = 0;
    // Shows a rich-text message (copied).
    virtual void showMessage(const QTextDocument &text) = 0;
};

// What a completed, returned or cancelled task hands back. The two blocks are run by Pravon
// off the main thread: the conclusion once at shutdown (status 1), the interruption at once
// (status 0 or -1).
struct KytoTaskResults {
    QVariantMap values;
    std::function<void()> conclusion;
    std::function<void()> interruption;
};

class IKytoTaskController {
public:
    enum Status : int { Cancelled = -1, Returned = 0, Completed = 1 };
    // Mode 1: after completing, the task waits for the user's Continue.
    static constexpr int WaitsForContinueMode = 1;
    using Completion = std::function<void(int status, const KytoTaskResults &results)>;
    // Names the property that changed: "canComplete", "canReturn" or "canCancel".
    using Observer = std::function<void(const QString &property)>;

    virtual ~IKytoTaskController() = default;
    // "SetupDeviceSoftware", "NimboWebFrame" or another identifier.
    virtual QString taskIdentifier() const = 0;
    virtual QString taskName() const = 0;
    // The view host may be null (a task without views); the completion runs once.
    virtual void startTask(IKytoTaskViewHost *viewHost, Completion completion) = 0;
    virtual int mode() const = 0;
    virtual bool canComplete() const = 0;
    virtual bool canReturn() const = 0;
    virtual bool canCancelTask() const = 0;
    virtual void setObserver(Observer observer) = 0;
    // True: a next view will come.
    virtual bool performComplete() = 0;
    virtual void performReturn() = 0;
    virtual void finishTask() = 0;
    virtual void cancelTask() = 0;
    virtual void suspendTask() = 0;
};

} // namespace pravon
