// The reminders manager's record of a to-do it wrote: the title and notes read from the to-do
// when the record was made, the time-out it was written with, the date of its alarm (when it had
// exactly one alarm with a date) and the to-do itself. Immutable value; any thread.
#pragma once

#include "platform/tasks/TaskItem.h"
#include "software/reminders/TVKReminder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace pravon {

class TVKInstalledReminderInfo {
public:
    // An alarm moved by less than this many seconds still belongs to the record.
    static constexpr qint64 AlarmToleranceSeconds = 5;

    TVKInstalledReminderInfo(const TaskItem &wrappedObject, qint64 timeout);

    QString title() const { return title_; }
    QString notes() const { return notes_; }
    qint64 timeout() const { return timeout_; }
    std::optional<QDateTime> alarmDate() const { return alarmDate_; }
    const TaskItem &wrappedObject() const { return wrappedObject_; }

    // The first to-do of the list with the record's title and notes (exactly equal) and exactly
    // one alarm whose date differs from the record's by less than AlarmToleranceSeconds either
    // way; nullopt when there is none.
    std::optional<TaskItem> findCorrespondentReminderInArray(const QList<TaskItem> &tasks) const;

    // "title=%@; notes=%@" with the title and notes.
    static QString keyForReminder(const QString &title, const QString &notes);
    static QString keyForReminder(const TVKReminder &reminder);
    static QString keyForReminder(const TVKInstalledReminderInfo &info);
    static QString keyForReminder(const TaskItem &task);

private:
    QString title_;
    QString notes_;
    qint64 timeout_;
    std::optional<QDateTime> alarmDate_;
    TaskItem wrappedObject_;
};

} // namespace pravon
