#include "software/reminders/TVKInstalledReminderInfo.h"

namespace pravon {

TVKInstalledReminderInfo::TVKInstalledReminderInfo(const TaskItem &wrappedObject, qint64 timeout)
    : title_(wrappedObject.title), notes_(wrappedObject.notes), timeout_(timeout),
      wrappedObject_(wrappedObject) {
    if (wrappedObject.alarmDates.size() == 1 && wrappedObject.alarmDates.first().isValid())
        alarmDate_ = wrappedObject.alarmDates.first();
}

std::optional<TaskItem>
TVKInstalledReminderInfo::findCorrespondentReminderInArray(const QList<TaskItem> &tasks) const {
    for (const TaskItem &task : tasks) {
        if (task.title != title_ || task.notes != notes_ || task.alarmDates.size() != 1)
            continue;
        const QDateTime &alarm = task.alarmDates.first();
        // A record without an alarm date matches no alarm.
        if (!alarm.isValid() || !alarmDate_)
            continue;
        if (std::abs(alarm.msecsTo(*alarmDate_)) < AlarmToleranceSeconds * 1000)
            return task;
    }
    return std::nullopt;
}

QString TVKInstalledReminderInfo::keyForReminder(const QString &title, const QString &notes) {
    return QStringLiteral("title=%1; notes=%2").arg(title, notes);
}

QString TVKInstalledReminderInfo::keyForReminder(const TVKReminder &reminder) {
    return keyForReminder(reminder.title(), reminder.notes());
}

QString TVKInstalledReminderInfo::keyForReminder(const TVKInstalledReminderInfo &info) {
    return keyForReminder(info.title(), info.notes());
}

QString TVKInstalledReminderInfo::keyForReminder(const TaskItem &task) {
    return keyForReminder(task.title, task.notes);
}

} // namespace pravon
