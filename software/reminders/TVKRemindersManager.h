// Writes reminders into the user's task store as to-dos with one absolute alarm, and replaces or
// removes the ones it wrote earlier in the same run. What it wrote is known only through
// installedReminders(), kept in memory: to-dos written in an earlier run are neither found nor
// removed. A record whose to-do the user has deleted, or whose alarm the user moved by
// TVKInstalledReminderInfo::AlarmToleranceSeconds or more, is dropped (and for time-outs 1 to 3
// a new to-do is written).
//
// Saving: the list is processed in order (time-out 0 leaves its reminder alone; 4 removes the
// to-do written earlier; 1 to 3 write a new to-do unless the one written earlier with the same
// time-out is still there, replacing one written with another time-out) and the changes are
// committed at once. The first reminder that fails ends the save with SaveFailed and nothing of
// it is committed. After a failed save the records are those of the to-dos of ours the store
// holds: the earlier record when a replacement or removal did not happen, the new one when a
// commit got that far before it failed.
//
// Threads: the main thread. The shared manager lives for the whole run once made; its store is
// made on the first save and kept (the store itself connects again after a failure). The store's
// calls wait on the calendar service, which may hang: a save runs them on a worker thread of its
// own and answers on the main queue, later, or once it has taken longer than its time limit,
// with SaveFailed. At the limit the store is cancelled: the call in flight is left to end by
// itself, and no call after it is made. A save told as failed leaves nothing in the store: a
// to-do that still got there (the call in flight was its write) is removed again when the worker
// ends. Until the worker has ended (its outcome then updates the records), every new save
// fails at once with the same error instead of waiting again; the save after it works on the
// store again. The first save of a store that asks for access waits for the user's answer
// before it starts.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/tasks/ITaskStoreBackend.h"
#include "software/reminders/TVKInstalledReminderInfo.h"
#include "software/reminders/TVKReminder.h"

#include <QHash>
#include <QList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TVKRemindersManager : public std::enable_shared_from_this<TVKRemindersManager> {
public:
    static inline const QString ErrorDomain = QStringLiteral("TVKReminderErrorDomain");
    enum ErrorCode {
        AccessDenied = 1, // the user did not grant access; the store's error underneath, if any
        SaveFailed = 2,   // the failing step's error underneath, when there is one
    };
    using Completion = std::function<void(bool success, std::optional<Error> error)>;
    // How long a save may wait on the store before it is answered as failed.
    static constexpr std::chrono::milliseconds DefaultSaveTimeLimit{20000};
    // The error under SaveFailed of a save that outlived its time limit (and of the saves
    // refused while it still runs).
    static inline const QString TimeoutErrorDomain = QStringLiteral("pravon.Reminders");
    static constexpr int StoreTimedOut = 1;

    // The backend behind the shared manager and the static queries: the session's
    // evolution-data-server unless one is installed before (the tests' simulated one, say).
    static void setDefaultBackend(ITaskStoreBackendRef backend);
    static ITaskStoreBackendRef defaultBackend();

    // The shared manager, made on the first call on which reminders are supported; null while
    // they are not (or not known yet: see whenDefaultManagerKnown). Never waits on the store.
    static std::shared_ptr<TVKRemindersManager> defaultManager();
    // Calls `ready` on the main thread once defaultManager() gives its answer for the run: at
    // once when it is already known, else when the default backend has reached its store.
    static void whenDefaultManagerKnown(std::function<void()> ready);
    // True when the user has a task store (one with at least one task list).
    static bool areRemindersSupported();
    // True when the task store asks the user for access.
    static bool isRemindersAutorizationSupported();

    explicit TVKRemindersManager(ITaskStoreBackendRef backend,
                                 std::chrono::milliseconds saveTimeLimit = DefaultSaveTimeLimit);

    // True when access is not asked for, or when it is not determined yet or granted.
    bool areRemindersAllowed() const;
    // False until the first successful save.
    bool areRemindersPreviouslySaved() const { return areRemindersPreviouslySaved_; }
    void setAreRemindersPreviouslySaved(bool saved) { areRemindersPreviouslySaved_ = saved; }

    // Applies the list to the store and calls the completion once, on the main thread, after the
    // call has returned: true without an error, or false with an error of ErrorDomain. An empty
    // list fails (SaveFailed).
    void saveReminders(const QList<TVKReminder> &reminders, Completion completion);
    // True from a save's start on the worker until the worker has ended, also after the save
    // was answered for its time limit.
    bool isStoreBusy() const { return storeBusy_; }

    // The records of what was written in this run, by reminder key.
    const QHash<QString, TVKInstalledReminderInfo> &installedReminders() const { return installedReminders_; }
    // The store, once the first save has made it.
    ITaskStoreRef eventStore() const { return eventStore_; }
    // The to-dos of the records as the store holds them now; those the user deleted are missing.
    // Waits on the store: not while a save runs, and not on the main thread of the program.
    QList<TaskItem> installedItems() const;

private:
    using Records = QHash<QString, TVKInstalledReminderInfo>;
    // What a save did: its outcome and the records afterwards.
    struct Processed {
        bool success = false;
        // The failing step's error, when there is one.
        std::optional<Error> failure;
        Records records;
        // The records as the save would have left them had it succeeded: its new to-dos among
        // them, whether or not they reached the store.
        Records attempted;
    };
    // On the main thread: hands the list to a worker and answers once it or the time limit is
    // through.
    void processReminders(const QList<TVKReminder> &reminders, const ITaskStoreRef &store,
                          const Completion &completion);
    // On the worker: applies the list to the store, from the records before the save.
    static Processed processRemindersInStore(const QList<TVKReminder> &reminders, ITaskStore &store,
                                             Records records);
    static Status processReminder(const TVKReminder &reminder, ITaskStore &store, const TaskList &calendar,
                                  Records &records);
    // On the worker, for a save whose time limit answered it as failed: removes the to-dos it
    // wrote all the same; the outcome as failed, with the records of what the store holds.
    static Processed undoLateSave(ITaskStore &store, const Records &before, Processed processed);
    // The records to keep after a failed save, from those before it and those it made.
    static Records recordsAfterFailure(const Records &before, const Records &made, ITaskStore &store);
    static QList<TaskItem> installedItems(ITaskStore &store, const Records &records);
    static Error error(ErrorCode code, const std::optional<Error> &underlying = std::nullopt);

    ITaskStoreBackendRef backend_;
    const std::chrono::milliseconds saveTimeLimit_;
    ITaskStoreRef eventStore_;
    bool areRemindersPreviouslySaved_ = false;
    bool storeBusy_ = false;
    Records installedReminders_;
};

using TVKRemindersManagerRef = std::shared_ptr<TVKRemindersManager>;

} // namespace pravon
