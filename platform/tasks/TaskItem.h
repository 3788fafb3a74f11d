// The values of the user's task store: a task list (where new to-dos go) and one to-do with its
// alarms, as the store holds them. Plain values; any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace pravon {

struct TaskList {
    QString identifier; // the store's identifier of the list (an evolution-data-server source UID)
    QString title;

    bool isValid() const { return !identifier.isEmpty(); }
};

struct TaskItem {
    QString identifier; // the to-do's UID; unique in its list
    QString listIdentifier;
    QString title; // SUMMARY
    QString notes; // DESCRIPTION
    // One entry per alarm of the to-do: the alarm's absolute date, or a null date for an alarm
    // that has none (one relative to the due date, say).
    QList<QDateTime> alarmDates;
    // Whether this program wrote the to-do (it carries our marking property). Only such to-dos
    // are replaced or removed.
    bool madeByUs = false;
};

} // namespace pravon
