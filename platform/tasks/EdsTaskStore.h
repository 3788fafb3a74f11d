// A task store over evolution-data-server's task lists (see ITaskStore): to-dos are VTODO
// components with one DISPLAY alarm per alarm date, marked as ours by a property of their own
// (TaskCalendarText). Pending changes are applied on commit, one call to the calendar factory
// each, in order.
//
// The store's answers are outside input read with limits: at most MaxTasksRead to-dos are read
// from one list.
//
// A list's calendar client is connected on first use and kept while it works. A failed
// connection is not kept (the factory may start on the next try), and a client whose call failed
// for any reason other than the calendar's own answer (the factory died, or was restarted and no
// longer knows the client) is dropped: the next call connects again. A read that failed so is
// made once more over a new connection. A change is never sent twice (it may have been applied):
// instead a commit first asks each of its lists for a to-do no list holds, which the calendar
// answers with its own "not found" while the factory lives, so that a client whose factory has
// gone is found, and replaced, before the changes are sent.
//
// cancel() fails every call after it at once until resume(); the call in flight is left to end.
//
// Threads: any one thread at a time, never the main thread: every call but taskLists() and
// defaultTaskList() (which read the registry's own copy) blocks until the calendar factory has
// answered, which a hung factory may never do; cancel() from any thread. Owns its calendar
// clients; shares the source registry.
#pragma once

#include "platform/tasks/ITaskStore.h"

#include <QHash>
#include <QList>
#include <memory>
#include <atomic>

namespace pravon {

class EdsTaskStore : public ITaskStore {
public:
    static constexpr int MaxTasksRead = 10000;
    // Connecting does not wait for a list's backend to come online (-1): a local list works
    // offline, and a remote one answers for itself when it is used.
    static constexpr int ConnectSeconds = -1;

    // `registry` is an ESourceRegistry (held as a shared reference).
    explicit EdsTaskStore(std::shared_ptr<void> registry);
    ~EdsTaskStore() override;

    void requestAccessToTasks(AccessCompletion completion) override;
    std::optional<TaskList> defaultTaskList() override;
    QList<TaskList> taskLists() override;
    std::optional<TaskList> newTaskList() override { return std::nullopt; }
    std::optional<TaskItem> taskWithIdentifier(const QString &listIdentifier,
                                               const QString &identifier) override;
    Result<QList<TaskItem>> tasksInList(const QString &listIdentifier) override;
    Status saveTask(const TaskItem &task, bool commit) override;
    Status removeTask(const TaskItem &task, bool commit) override;
    Status commit() override;
    void reset() override;
    void cancel() override;
    void resume() override;

private:
    struct Change {
        bool removal = false;
        TaskItem task;
    };
    // The calendar client (an ECalClient) of a list, connected on first use and kept while it
    // works.
    Result<std::shared_ptr<void>> client(const QString &listIdentifier);
    // The error of a failed call on a list's client (the GError is freed); the client is dropped
    // unless the error is the calendar's own answer. `dropped` tells whether it was.
    Error callFailed(const QString &listIdentifier, void *gerror, const QString &step, bool *dropped = nullptr);
    std::optional<TaskItem> readTask(const QString &listIdentifier, const QString &identifier, bool *retry);
    Result<QList<TaskItem>> readTasks(const QString &listIdentifier, bool *retry);
    Status apply(const Change &change);
    // The identifier the liveness question of a commit asks for.
    static constexpr const char *ProbeIdentifier = "pravon-liveness-probe";

    std::shared_ptr<void> registry_;
    QHash<QString, std::shared_ptr<void>> clients_;
    QList<Change> pending_;
    std::atomic<bool> cancelled_ = false;
};

} // namespace pravon
