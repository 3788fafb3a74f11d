#include "software/reminders/TVKRemindersManager.h"

#include "platform/dispatch/DispatchQueue.h"
#include "base/logging/TVKLog.h"
#include "platform/tasks/EdsTaskStoreBackend.h"

#include <QSet>
#include <QUuid>
#include <mutex>
#include <thread>

namespace pravon {

namespace {

std::mutex &defaultsMutex() {
    static std::mutex mutex;
    return mutex;
}

ITaskStoreBackendRef &installedBackend() {
    static ITaskStoreBackendRef backend;
    return backend;
}

std::shared_ptr<TVKRemindersManager> &sharedManager() {
    static std::shared_ptr<TVKRemindersManager> manager;
    return manager;
}

} // namespace

void TVKRemindersManager::setDefaultBackend(ITaskStoreBackendRef backend) {
    const std::lock_guard lock(defaultsMutex());
    installedBackend() = std::move(backend);
}

ITaskStoreBackendRef TVKRemindersManager::defaultBackend() {
    const std::lock_guard lock(defaultsMutex());
    if (!installedBackend())
        installedBackend() = std::make_shared<EdsTaskStoreBackend>();
    return installedBackend();
}

std::shared_ptr<TVKRemindersManager> TVKRemindersManager::defaultManager() {
    if (std::shared_ptr<TVKRemindersManager> manager = sharedManager())
        return manager;
    if (!areRemindersSupported())
        return nullptr;
    sharedManager() = std::make_shared<TVKRemindersManager>(defaultBackend());
    return sharedManager();
}

void TVKRemindersManager::whenDefaultManagerKnown(std::function<void()> ready) {
    defaultBackend()->whenReady(std::move(ready));
}

bool TVKRemindersManager::areRemindersSupported() {
    return defaultBackend()->isAvailable();
}

bool TVKRemindersManager::isRemindersAutorizationSupported() {
    return defaultBackend()->isAuthorizationSupported();
}

TVKRemindersManager::TVKRemindersManager(ITaskStoreBackendRef backend, std::chrono::milliseconds saveTimeLimit)
    : backend_(std::move(backend)), saveTimeLimit_(saveTimeLimit) {}

bool TVKRemindersManager::areRemindersAllowed() const {
    if (!backend_->isAuthorizationSupported())
        return true;
    switch (backend_->authorizationStatus()) {
    case TaskAuthorizationStatus::NotDetermined:
    case TaskAuthorizationStatus::Authorized:
        return true;
    default:
        return false;
    }
}

void TVKRemindersManager::saveReminders(const QList<TVKReminder> &reminders, Completion completion) {
    // Every answer comes on the main queue after this call has returned.
    const Completion complete = [completion](bool success, std::optional<Error> failure) {
        DispatchQueue::main()->async([completion, success, failure = std::move(failure)] {
            if (completion)
                completion(success, failure);
        });
    };
    if (backend_->isAuthorizationSupported() && !eventStore_) {
        ITaskStoreRef store = backend_->makeStore();
        if (!store) {
            complete(false, error(SaveFailed));
            return;
        }
        // The manager is held weakly while the user answers: when it is gone there is no store.
        const std::weak_ptr<TVKRemindersManager> weakSelf = weak_from_this();
        eventStore_ = store;
        store->requestAccessToTasks(
            [weakSelf, reminders, complete](bool granted, std::optional<Error> accessError) {
                DispatchQueue::main()->async([weakSelf, reminders, complete, granted, accessError] {
                    if (!granted) {
                        complete(false, error(AccessDenied, accessError));
                        return;
                    }
                    const std::shared_ptr<TVKRemindersManager> self = weakSelf.lock();
                    if (!self) {
                        complete(false, error(SaveFailed));
                        return;
                    }
                    self->processReminders(reminders, self->eventStore_, complete);
                });
            });
        return;
    }
    if (!eventStore_)
        eventStore_ = backend_->makeStore();
    processReminders(reminders, eventStore_, complete);
}

void TVKRemindersManager::processReminders(const QList<TVKReminder> &reminders, const ITaskStoreRef &store,
                                           const Completion &completion) {
    if (!store || reminders.isEmpty()) {
        completion(false, error(SaveFailed));
        return;
    }
    const Error timedOut = Error::make(
        TimeoutErrorDomain, StoreTimedOut,
        QStringLiteral("the task store did not answer within %1 s").arg(saveTimeLimit_.count() / 1000.0));
    if (storeBusy_) {
        // An earlier save still waits on the store: this one would wait behind it.
        completion(false, error(SaveFailed, timedOut));
        return;
    }
    storeBusy_ = true;
    // Answered once: by the worker's outcome or by the time limit, whichever claims the answer
    // first. The worker claims it only after its last call to the store, so a save told as failed
    // is one whose worker knows it was, before it answers.
    struct Answer {
        std::mutex mutex;
        bool given = false;
    };
    const auto answered = std::make_shared<Answer>();
    const std::weak_ptr<TVKRemindersManager> weakSelf = weak_from_this();
    DispatchQueue::main()->after(saveTimeLimit_, [answered, completion, timedOut, store] {
        {
            const std::lock_guard lock(answered->mutex);
            if (std::exchange(answered->given, true))
                return;
            // Nothing more goes to the store: the call in flight is left to end, the rest are
            // not made. Under the lock: the worker's undo comes after it.
            store->cancel();
        }
        TVKLog(LogLevel::Error, "[TVKRemindersManager] - %@", timedOut.toString());
        completion(false, error(SaveFailed, timedOut));
    });
    // The worker holds the store and the list; the manager only through the main queue.
    std::thread([weakSelf, store, reminders, records = installedReminders_, answered, completion] {
        // A cancel of an earlier save ends here: this one waits on the store again.
        store->resume();
        Processed processed = processRemindersInStore(reminders, *store, records);
        bool toldFailed = false;
        {
            const std::lock_guard lock(answered->mutex);
            toldFailed = std::exchange(answered->given, true);
        }
        if (toldFailed)
            processed = undoLateSave(*store, records, std::move(processed));
        DispatchQueue::main()->async([weakSelf, toldFailed, completion, processed = std::move(processed)] {
            if (const std::shared_ptr<TVKRemindersManager> self = weakSelf.lock()) {
                self->storeBusy_ = false;
                self->installedReminders_ = processed.records;
                if (processed.success)
                    self->areRemindersPreviouslySaved_ = true;
            }
            if (toldFailed)
                return;
            if (processed.success)
                completion(true, std::nullopt);
            else
                completion(false, error(SaveFailed, processed.failure));
        });
    }).detach();
}

TVKRemindersManager::Processed TVKRemindersManager::undoLateSave(ITaskStore &store, const Records &before,
                                                                Processed processed) {
    // The user was told this save failed: a to-do it still got into the store (a change the
    // store had been handed before the cancel) is taken out again, so no reminder stays that the
    // user was told was not set. The store answered just now, so it is asked again.
    store.resume();
    store.reset();
    QSet<QString> earlier;
    for (const TVKInstalledReminderInfo &info : before)
        earlier.insert(info.wrappedObject().identifier);
    bool removing = false;
    for (const TVKInstalledReminderInfo &info : std::as_const(processed.attempted)) {
        const TaskItem &task = info.wrappedObject();
        if (earlier.contains(task.identifier))
            continue;
        if (const std::optional<TaskItem> stored = store.taskWithIdentifier(task.listIdentifier, task.identifier))
            removing = store.removeTask(*stored, false).ok() || removing;
    }
    if (removing) {
        const Status undone = store.commit();
        if (!undone.ok())
            TVKLog(LogLevel::Error, "[TVKRemindersManager] - A late save could not be undone: %@",
                   undone.error().toString());
    }
    store.reset();
    return {false, processed.failure, recordsAfterFailure(before, processed.attempted, store), {}};
}

TVKRemindersManager::Processed TVKRemindersManager::processRemindersInStore(const QList<TVKReminder> &reminders,
                                                                           ITaskStore &store, Records records) {
    std::optional<TaskList> calendar = store.defaultTaskList();
    if (!calendar) {
        const QList<TaskList> lists = store.taskLists();
        calendar = lists.isEmpty() ? store.newTaskList() : lists.first();
    }
    if (!calendar || !calendar->isValid())
        return {false, std::nullopt, records, records};
    // The records change with the pending changes; a save that fails keeps the records of what
    // the store holds afterwards (see recordsAfterFailure).
    const Records before = records;
    for (const TVKReminder &reminder : reminders) {
        const Status status = processReminder(reminder, store, *calendar, records);
        if (!status.ok()) {
            // Nothing of this save may reach the store with a later commit.
            store.reset();
            return {false, status.error(), recordsAfterFailure(before, records, store), records};
        }
    }
    const Status committed = store.commit();
    if (!committed.ok())
        return {false, committed.error(), recordsAfterFailure(before, records, store), records};
    return {true, std::nullopt, records, records};
}

Status TVKRemindersManager::processReminder(const TVKReminder &reminder, ITaskStore &store,
                                            const TaskList &calendar, Records &records) {
    if (reminder.timeout() == TVKReminder::NoReminder)
        return Status::success();
    const QString key = TVKInstalledReminderInfo::keyForReminder(reminder);
    std::optional<TaskItem> found;
    auto record = records.find(key);
    if (record != records.end()) {
        found = record->findCorrespondentReminderInArray(installedItems(store, records));
        if (!found) {
            records.erase(record);
            record = records.end();
        }
    }
    if (reminder.timeout() == TVKReminder::RemoveReminder) {
        if (!found)
            return Status::success();
        const Status removed = store.removeTask(*found, false);
        if (removed.ok())
            records.remove(key);
        return removed;
    }
    if (found) {
        if (record->timeout() == reminder.timeout())
            return Status::success();
        const Status removed = store.removeTask(*found, false);
        if (!removed.ok())
            return removed;
        records.remove(key);
    }
    TaskItem task;
    task.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.listIdentifier = calendar.identifier;
    task.title = reminder.title();
    task.notes = reminder.notes();
    if (reminder.alarmDate())
        task.alarmDates << *reminder.alarmDate();
    task.madeByUs = true;
    const Status saved = store.saveTask(task, false);
    if (saved.ok())
        records.insert(key, TVKInstalledReminderInfo(task, reminder.timeout()));
    return saved;
}

TVKRemindersManager::Records TVKRemindersManager::recordsAfterFailure(const Records &before, const Records &made,
                                                                      ITaskStore &store) {
    // A failed save may have reached the store in part (a commit stops at its first failing
    // change, and those before it stay applied), or not at all. For each reminder, the record of
    // this save when its to-do made it into the store, else the earlier record when its to-do is
    // still there: whatever of ours is in the store stays known, to be found and removed later.
    const auto inStore = [&store](const TVKInstalledReminderInfo &info) {
        const TaskItem &task = info.wrappedObject();
        return store.taskWithIdentifier(task.listIdentifier, task.identifier).has_value();
    };
    Records records;
    for (auto record = before.begin(); record != before.end(); ++record)
        if (inStore(record.value()))
            records.insert(record.key(), record.value());
    for (auto record = made.begin(); record != made.end(); ++record)
        if (inStore(record.value()))
            records.insert(record.key(), record.value());
    return records;
}

QList<TaskItem> TVKRemindersManager::installedItems() const {
    return eventStore_ ? installedItems(*eventStore_, installedReminders_) : QList<TaskItem>{};
}

QList<TaskItem> TVKRemindersManager::installedItems(ITaskStore &store, const Records &records) {
    QList<TaskItem> items;
    for (const TVKInstalledReminderInfo &info : records) {
        const TaskItem &wrapped = info.wrappedObject();
        if (std::optional<TaskItem> current = store.taskWithIdentifier(wrapped.listIdentifier, wrapped.identifier))
            items << *current;
    }
    return items;
}

Error TVKRemindersManager::error(ErrorCode code, const std::optional<Error> &underlying) {
    Error failure(ErrorDomain, code);
    if (underlying)
        failure.setUnderlyingError(*underlying);
    return failure;
}

} // namespace pravon
