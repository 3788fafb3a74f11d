// One reminder the reminders screen asks for: a title, notes and a time-out code, with the
// alarm's absolute date fixed when the reminder is made. Immutable value; any thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace pravon {

class TVKReminder {
public:
    // The time-out codes.
    enum Timeout : qint64 {
        NoReminder = 0,      // the manager leaves this reminder alone
        InThirtyMinutes = 1, // alarm 1800 s after creation
        InOneHour = 2,       // alarm 3600 s after creation
        InOneDay = 3,        // alarm 86400 s after creation
        RemoveReminder = 4,  // the reminder written earlier is removed
    };

    // Created now.
    TVKReminder(const QString &title, const QString &notes, qint64 timeout);
    // Created at `creationTime`.
    TVKReminder(const QString &title, const QString &notes, qint64 timeout, const QDateTime &creationTime);

    // Seconds from creation to the alarm for codes 1 to 3; nullopt for every other code.
    static std::optional<qint64> alarmDelayForTimeout(qint64 timeout);

    QString title() const { return title_; }
    QString notes() const { return notes_; }
    qint64 timeout() const { return timeout_; }
    // Set for the codes 1, 2 and 3 only.
    std::optional<QDateTime> alarmDate() const { return alarmDate_; }

private:
    QString title_;
    QString notes_;
    qint64 timeout_ = NoReminder;
    std::optional<QDateTime> alarmDate_;
};

} // namespace pravon
