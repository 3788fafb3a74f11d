#include "software/reminders/TVKReminder.h"

namespace pravon {

TVKReminder::TVKReminder(const QString &title, const QString &notes, qint64 timeout)
    : TVKReminder(title, notes, timeout, QDateTime::currentDateTimeUtc()) {}

TVKReminder::TVKReminder(const QString &title, const QString &notes, qint64 timeout,
                         const QDateTime &creationTime)
    : title_(title), notes_(notes), timeout_(timeout) {
    if (const std::optional<qint64> delay = alarmDelayForTimeout(timeout))
        alarmDate_ = creationTime.addSecs(*delay);
}

std::optional<qint64> TVKReminder::alarmDelayForTimeout(qint64 timeout) {
    switch (timeout) {
    case InThirtyMinutes:
        return 1800;
    case InOneHour:
        return 3600;
    case InOneDay:
        return 86400;
    default:
        return std::nullopt;
    }
}

} // namespace pravon
