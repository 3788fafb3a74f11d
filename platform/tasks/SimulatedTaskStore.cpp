#include "platform/tasks/SimulatedTaskStore.h"

#include <thread>

namespace pravon {

namespace {

Error simulatedStoreError(ITaskStore::ErrorCode code, const QString &description) {
    return Error::make(ITaskStore::ErrorDomain, code, description);
}

Error cancelledError() {
    return simulatedStoreError(ITaskStore::Cancelled, QStringLiteral("cancelled"));
}

} // namespace

SimulatedTaskStore::SimulatedTaskStore(QList<TaskList> lists) : lists_(std::move(lists)) {
    if (lists_.isEmpty())
        lists_ << TaskList{QStringLiteral("system-task-list"), QStringLiteral("Personal")};
}

SimulatedTaskStore::~SimulatedTaskStore() = default;

void SimulatedTaskStore::requestAccessToTasks(AccessCompletion completion) {
    bool granted = false;
    std::optional<Error> error;
    {
        const std::lock_guard lock(accessMutex_);
        ++accessRequests_;
        granted = accessGranted_;
        error = accessError_;
    }
    if (!completion)
        return;
    // A real store answers on a thread of its own choosing.
    std::thread([completion = std::move(completion), granted, error] {
        completion(granted, error);
    }).detach();
}

std::optional<TaskList> SimulatedTaskStore::defaultTaskList() {
    if (!hasDefaultList_ || lists_.isEmpty())
        return std::nullopt;
    return lists_.first();
}

QList<TaskList> SimulatedTaskStore::taskLists() {
    return lists_;
}

std::optional<TaskList> SimulatedTaskStore::newTaskList() {
    if (!canMakeList_)
        return std::nullopt;
    TaskList list{QStringLiteral("new-task-list-%1").arg(lists_.size()), QStringLiteral("Reminders")};
    lists_ << list;
    return list;
}

std::optional<TaskItem> SimulatedTaskStore::taskWithIdentifier(const QString &listIdentifier,
                                                               const QString &identifier) {
    if (cancelled_)
        return std::nullopt;
    const int index = indexOfTask(identifier);
    if (index < 0 || tasks_.at(index).listIdentifier != listIdentifier)
        return std::nullopt;
    return tasks_.at(index);
}

Result<QList<TaskItem>> SimulatedTaskStore::tasksInList(const QString &listIdentifier) {
    if (cancelled_)
        return cancelledError();
    if (!hasList(listIdentifier))
        return simulatedStoreError(NoTaskList, QStringLiteral("no task list %1").arg(listIdentifier));
    QList<TaskItem> tasks;
    for (const TaskItem &task : tasks_)
        if (task.listIdentifier == listIdentifier)
            tasks << task;
    return tasks;
}

Status SimulatedTaskStore::saveTask(const TaskItem &task, bool commitNow) {
    if (cancelled_)
        return cancelledError();
    if (nextSaveFailure_)
        return Status(*std::exchange(nextSaveFailure_, std::nullopt));
    if (task.identifier.isEmpty() || task.listIdentifier.isEmpty())
        return simulatedStoreError(InvalidTask, QStringLiteral("a to-do needs an identifier and a list"));
    if (!hasList(task.listIdentifier))
        return simulatedStoreError(NoTaskList, QStringLiteral("no task list %1").arg(task.listIdentifier));
    TaskItem ours = task;
    ours.madeByUs = true;
    pending_ << Change{false, ours};
    return commitNow ? commit() : Status::success();
}

Status SimulatedTaskStore::removeTask(const TaskItem &task, bool commitNow) {
    if (cancelled_)
        return cancelledError();
    if (nextRemoveFailure_)
        return Status(*std::exchange(nextRemoveFailure_, std::nullopt));
    const std::optional<TaskItem> current = pendingOrCommitted(task.identifier);
    if (!current)
        return simulatedStoreError(NotFound, QStringLiteral("no to-do %1").arg(task.identifier));
    if (!current->madeByUs)
        return simulatedStoreError(NotOurs, QStringLiteral("the to-do %1 is not ours").arg(task.identifier));
    pending_ << Change{true, *current};
    return commitNow ? commit() : Status::success();
}

Status SimulatedTaskStore::commit() {
    if (cancelled_) {
        pending_.clear();
        return cancelledError();
    }
    {
        std::unique_lock lock(holdMutex_);
        commitWaiting_ = holdCommits_;
        released_.wait(lock, [this] { return !holdCommits_; });
        commitWaiting_ = false;
    }
    ++commits_;
    const QList<Change> changes = std::exchange(pending_, {});
    if (nextCommitFailure_)
        return Status(*std::exchange(nextCommitFailure_, std::nullopt));
    for (const Change &change : changes) {
        const int index = indexOfTask(change.task.identifier);
        if (change.removal) {
            if (index >= 0)
                tasks_.removeAt(index);
        } else if (index >= 0) {
            tasks_[index] = change.task;
        } else {
            tasks_ << change.task;
        }
    }
    return Status::success();
}

void SimulatedTaskStore::holdCommits() {
    const std::lock_guard lock(holdMutex_);
    holdCommits_ = true;
}

void SimulatedTaskStore::releaseCommits() {
    {
        const std::lock_guard lock(holdMutex_);
        holdCommits_ = false;
    }
    released_.notify_all();
}

bool SimulatedTaskStore::isCommitWaiting() const {
    const std::lock_guard lock(holdMutex_);
    return commitWaiting_;
}

void SimulatedTaskStore::reset() {
    pending_.clear();
}

void SimulatedTaskStore::cancel() {
    cancelled_ = true;
}

void SimulatedTaskStore::setAccessAnswer(bool granted, std::optional<Error> error) {
    const std::lock_guard lock(accessMutex_);
    accessGranted_ = granted;
    accessError_ = std::move(error);
}

int SimulatedTaskStore::accessRequestCount() const {
    const std::lock_guard lock(accessMutex_);
    return accessRequests_;
}

void SimulatedTaskStore::setHasDefaultTaskList(bool hasDefault) {
    hasDefaultList_ = hasDefault;
}
void SimulatedTaskStore::setCanMakeTaskList(bool canMake) {
    canMakeList_ = canMake;
}
void SimulatedTaskStore::failNextSave(const Error &error) {
    nextSaveFailure_ = error;
}
void SimulatedTaskStore::failNextRemove(const Error &error) {
    nextRemoveFailure_ = error;
}
void SimulatedTaskStore::failNextCommit(const Error &error) {
    nextCommitFailure_ = error;
}

QList<TaskItem> SimulatedTaskStore::committedTasks() const {
    return tasks_;
}

void SimulatedTaskStore::addTaskAsUser(const TaskItem &task) {
    tasks_ << task;
}

bool SimulatedTaskStore::deleteTaskAsUser(const QString &identifier) {
    const int index = indexOfTask(identifier);
    if (index < 0)
        return false;
    tasks_.removeAt(index);
    return true;
}

bool SimulatedTaskStore::moveAlarmAsUser(const QString &identifier, qint64 seconds) {
    const int index = indexOfTask(identifier);
    if (index < 0)
        return false;
    for (QDateTime &date : tasks_[index].alarmDates)
        if (date.isValid())
            date = date.addSecs(seconds);
    return true;
}

bool SimulatedTaskStore::hasList(const QString &identifier) const {
    return std::any_of(lists_.begin(), lists_.end(),
                       [&](const TaskList &list) { return list.identifier == identifier; });
}

int SimulatedTaskStore::indexOfTask(const QString &identifier) const {
    for (int i = 0; i < tasks_.size(); ++i)
        if (tasks_.at(i).identifier == identifier)
            return i;
    return -1;
}

std::optional<TaskItem> SimulatedTaskStore::pendingOrCommitted(const QString &identifier) const {
    std::optional<TaskItem> found;
    const int index = indexOfTask(identifier);
    if (index >= 0)
        found = tasks_.at(index);
    for (const Change &change : pending_) {
        if (change.task.identifier != identifier)
            continue;
        if (change.removal)
            found.reset();
        else
            found = change.task;
    }
    return found;
}

} // namespace pravon
