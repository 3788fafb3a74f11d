#include "software/reminders/TVKRemindersManager.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/tasks/EdsTaskStoreBackend.h"

#include <QUuid>
#include <mutex>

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

TVKRemindersManager::TVKRemindersManager(ITaskStoreBackendRef backend) : backend_(std::move(backend)) {}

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
    const auto complete = [completion](bool success, std::optional<Error> failure) {
        if (completion)
            completion(success, std::move(failure));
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
    std::optional<TaskList> calendar = store->defaultTaskList();
    if (!calendar) {
        const QList<TaskList> lists = store->taskLists();
        calendar = lists.isEmpty() ? store->newTaskList() : lists.first();
    }
    if (!calendar || !calendar->isValid()) {
        completion(false, error(SaveFailed));
        return;
    }
    // The records change with the pending changes; a save that fails keeps the records of what
    // the store holds afterwards (see recordsAfterFailure).
    const QHash<QString, TVKInstalledReminderInfo> before = installedReminders_;
    for (const TVKReminder &reminder : reminders) {
        const Status status = processReminder(reminder, *store, *calendar);
        if (!status.ok()) {
            // Nothing of this save may reach the store with a later commit.
            store->reset();
            installedReminders_ = recordsAfterFailure(before, *store);
            completion(false, error(SaveFailed, status.error()));
            return;
        }
    }
    const Status committed = store->commit();
    if (!committed.ok()) {
        installedReminders_ = recordsAfterFailure(before, *store);
        completion(false, error(SaveFailed, committed.error()));
        return;
    }
    areRemindersPreviouslySaved_ = true;
    completion(true, std::nullopt);
}

Status TVKRemindersManager::processReminder(const TVKReminder &reminder, ITaskStore &store,
                                            const TaskList &calendar) {
    if (reminder.timeout() == TVKReminder::NoReminder)
        return Status::success();
    const QString key = TVKInstalledReminderInfo::keyForReminder(reminder);
    std::optional<TaskItem> found;
    auto record = installedReminders_.find(key);
    if (record != installedReminders_.end()) {
        found = record->findCorrespondentReminderInArray(installedItems());
        if (!found) {
            installedReminders_.erase(record);
            record = installedReminders_.end();
        }
    }
    if (reminder.timeout() == TVKReminder::RemoveReminder) {
        if (!found)
            return Status::success();
        const Status removed = store.removeTask(*found, false);
        if (removed.ok())
            installedReminders_.remove(key);
        return removed;
    }
    if (found) {
        if (record->timeout() == reminder.timeout())
            return Status::success();
        const Status removed = store.removeTask(*found, false);
        if (!removed.ok())
            return removed;
        installedReminders_.remove(key);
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
        installedReminders_.insert(key, TVKInstalledReminderInfo(task, reminder.timeout()));
    return saved;
}

QHash<QString, TVKInstalledReminderInfo>
TVKRemindersManager::recordsAfterFailure(const QHash<QString, TVKInstalledReminderInfo> &before,
                                         ITaskStore &store) const {
    // A failed save may have reached the store in part (a commit stops at its first failing
    // change, and those before it stay applied), or not at all. For each reminder, the record of
    // this save when its to-do made it into the store, else the earlier record when its to-do is
    // still there: whatever of ours is in the store stays known, to be found and removed later.
    const auto inStore = [&store](const TVKInstalledReminderInfo &info) {
        const TaskItem &task = info.wrappedObject();
        return store.taskWithIdentifier(task.listIdentifier, task.identifier).has_value();
    };
    QHash<QString, TVKInstalledReminderInfo> records;
    for (auto record = before.begin(); record != before.end(); ++record)
        if (inStore(record.value()))
            records.insert(record.key(), record.value());
    for (auto record = installedReminders_.begin(); record != installedReminders_.end(); ++record)
        if (inStore(record.value()))
            records.insert(record.key(), record.value());
    return records;
}

QList<TaskItem> TVKRemindersManager::installedItems() const {
    QList<TaskItem> items;
    if (!eventStore_)
        return items;
    for (const TVKInstalledReminderInfo &info : installedReminders_) {
        const TaskItem &wrapped = info.wrappedObject();
        if (std::optional<TaskItem> current =
                eventStore_->taskWithIdentifier(wrapped.listIdentifier, wrapped.identifier))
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
