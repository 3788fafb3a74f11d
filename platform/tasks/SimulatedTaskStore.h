// The simulated task store of the tests: to-dos in memory, in task lists given at construction
// (the first is the default list). Pending changes are applied on commit as by the real store.
// A test can script the access answer (given from another thread, as a real store's would be),
// make the next save, removal or commit fail, and play the user: delete a to-do or move its
// alarm, as a reminders application would.
//
// A test can also hold commits, as a hung store would, and let them go on. A held commit stands
// for changes already handed to the store's service: cancel() does not stop it (it applies them
// once released), but every call after the cancel fails with Cancelled until resume().
//
// Threads: the store's calls on one thread at a time (the reminders manager's worker); the test
// controls between saves, from its own thread (holding and releasing from any). Owns its to-dos.
#pragma once

#include "platform/tasks/ITaskStore.h"

#include <QHash>
#include <QList>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pravon {

class SimulatedTaskStore : public ITaskStore {
public:
    // One list "Personal" (identifier "system-task-list") unless others are given.
    explicit SimulatedTaskStore(QList<TaskList> lists = {});
    ~SimulatedTaskStore() override;

    // ITaskStore
    void requestAccessToTasks(AccessCompletion completion) override;
    std::optional<TaskList> defaultTaskList() override;
    QList<TaskList> taskLists() override;
    std::optional<TaskList> newTaskList() override;
    std::optional<TaskItem> taskWithIdentifier(const QString &listIdentifier,
                                               const QString &identifier) override;
    Result<QList<TaskItem>> tasksInList(const QString &listIdentifier) override;
    Status saveTask(const TaskItem &task, bool commit) override;
    Status removeTask(const TaskItem &task, bool commit) override;
    Status commit() override;
    void reset() override;
    void cancel() override;
    void resume() override { cancelled_ = false; }

    // The answer to access requests (granted unless set); it comes from a thread of its own.
    void setAccessAnswer(bool granted, std::optional<Error> error = std::nullopt);
    int accessRequestCount() const;
    // Whether the store has a default list (true unless set); without one, defaultTaskList()
    // answers nullopt and the lists stay.
    void setHasDefaultTaskList(bool hasDefault);
    // Replaces the task lists (none: the store has no list at all).
    void setTaskLists(const QList<TaskList> &lists) { lists_ = lists; }
    // Whether newTaskList() makes a list (false unless set).
    void setCanMakeTaskList(bool canMake);
    // The next call of that kind fails with the error (once).
    void failNextSave(const Error &error);
    void failNextRemove(const Error &error);
    void failNextCommit(const Error &error);
    // While held, a commit waits (without applying anything) until released.
    void holdCommits();
    void releaseCommits();
    // True while a commit waits for its release.
    bool isCommitWaiting() const;

    // Every committed to-do, in the order written.
    QList<TaskItem> committedTasks() const;
    int pendingChangeCount() const { return int(pending_.size()); }
    int commitCount() const { return commits_; }
    // The user's own changes, applied at once.
    void addTaskAsUser(const TaskItem &task);
    bool deleteTaskAsUser(const QString &identifier);
    bool moveAlarmAsUser(const QString &identifier, qint64 seconds);

private:
    struct Change {
        bool removal = false;
        TaskItem task;
    };
    bool hasList(const QString &identifier) const;
    int indexOfTask(const QString &identifier) const;
    std::optional<TaskItem> pendingOrCommitted(const QString &identifier) const;

    QList<TaskList> lists_;
    bool hasDefaultList_ = true;
    bool canMakeList_ = false;
    QList<TaskItem> tasks_;
    QList<Change> pending_;
    std::optional<Error> nextSaveFailure_;
    std::optional<Error> nextRemoveFailure_;
    std::optional<Error> nextCommitFailure_;
    int commits_ = 0;
    std::atomic<bool> cancelled_ = false;

    mutable std::mutex holdMutex_;
    std::condition_variable released_;
    bool holdCommits_ = false;
    bool commitWaiting_ = false;

    mutable std::mutex accessMutex_;
    bool accessGranted_ = true;
    std::optional<Error> accessError_;
    int accessRequests_ = 0;
};

} // namespace pravon
