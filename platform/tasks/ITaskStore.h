// The user's task store as the reminders see it: a to-do list store that takes new to-dos and
// removals as pending changes and applies them together on commit().
//
// The real backend (EdsTaskStore) keeps the to-dos in the user's evolution-data-server task
// lists; the simulated one (SimulatedTaskStore) keeps them in memory. Only to-dos this program
// wrote (TaskItem::madeByUs) can be removed; a removal of any other fails with NotOurs.
//
// Threads: a store is used by one thread at a time; requestAccessToTasks may answer on any
// thread, and cancel() may be called from any thread while another uses the store. Every other
// call blocks until the store has answered, which may take long (a data server that hangs): the
// reminders manager makes them on a worker thread.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/tasks/TaskItem.h"

#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITaskStore {
public:
    static inline const QString ErrorDomain = QStringLiteral("pravon.Tasks");
    enum ErrorCode {
        Unavailable = 1, // the store's service or its library cannot be reached
        NoTaskList = 2,  // the task list named by a to-do does not exist
        NotFound = 3,    // no to-do with that identifier
        NotOurs = 4,     // the to-do was not written by this program
        Failed = 5,      // the store refused the change; its own error is underneath
        InvalidTask = 6, // a to-do without identifier or list
        Cancelled = 7,   // the call was not made: the store was cancelled (cancel())
    };
    using AccessCompletion = std::function<void(bool granted, std::optional<Error> error)>;

    virtual ~ITaskStore() = default;

    // Asks the user for access to the task lists where the store has such a right; the
    // completion may come on any thread, once.
    virtual void requestAccessToTasks(AccessCompletion completion) = 0;

    // The list new to-dos go to by default; nullopt when the user has none.
    virtual std::optional<TaskList> defaultTaskList() = 0;
    virtual QList<TaskList> taskLists() = 0;
    // A new list object for the store, when the store can make one; nullopt otherwise.
    virtual std::optional<TaskList> newTaskList() = 0;

    // The to-do as the store holds it now; nullopt when it is gone (or cannot be read).
    virtual std::optional<TaskItem> taskWithIdentifier(const QString &listIdentifier,
                                                       const QString &identifier) = 0;
    // Every to-do of a list, in no particular order.
    virtual Result<QList<TaskItem>> tasksInList(const QString &listIdentifier) = 0;

    // Pending changes: a new to-do (marked as ours; its identifier and list must be set) and a
    // removal (the to-do must exist and be ours). With `commit` the change and everything
    // pending before it are applied at once.
    virtual Status saveTask(const TaskItem &task, bool commit) = 0;
    virtual Status removeTask(const TaskItem &task, bool commit) = 0;
    // Applies the pending changes in the order they were made; stops at the first that fails
    // (those before it stay applied: the store has no transactions) and drops the rest.
    virtual Status commit() = 0;
    // Drops the pending changes.
    virtual void reset() = 0;
    // Stops sending: every call after it fails at once with Cancelled, until resume(). A call
    // already waiting on the store is left to end by itself (a hung service's call ends with its
    // own time-out, or when the service answers), so its change may still be applied.
    virtual void cancel() = 0;
    // Ends a cancellation: the store's calls are made again.
    virtual void resume() = 0;
};

using ITaskStoreRef = std::shared_ptr<ITaskStore>;

} // namespace pravon
