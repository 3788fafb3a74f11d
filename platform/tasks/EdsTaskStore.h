// A task store over evolution-data-server's task lists (see ITaskStore): to-dos are VTODO
// components with one DISPLAY alarm per alarm date, marked as ours by a property of their own
// (TaskCalendarText). Pending changes are applied on commit, one call to the calendar factory
// each, in order.
//
// The store's answers are outside input read with limits: at most MaxTasksRead to-dos are read
// from one list.
//
// A list whose calendar client could not be connected (the factory did not start, or refused)
// stays unconnected for the store's life: later calls fail at once with the same error.
//
// Threads: any one thread at a time, never the main thread: every call but taskLists() and
// defaultTaskList() (which read the registry's own copy) blocks until the calendar factory has
// answered, which a hung factory may never do. Owns its calendar clients; shares the source
// registry.
#pragma once

#include "platform/tasks/ITaskStore.h"

#include <QHash>
#include <QList>
#include <memory>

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

private:
    struct Change {
        bool removal = false;
        TaskItem task;
    };
    // The calendar client (an ECalClient) of a list, connected on first use and kept.
    Result<std::shared_ptr<void>> client(const QString &listIdentifier);
    Status apply(const Change &change);

    std::shared_ptr<void> registry_;
    QHash<QString, std::shared_ptr<void>> clients_;
    QHash<QString, Error> failedConnections_;
    QList<Change> pending_;
};

} // namespace pravon
