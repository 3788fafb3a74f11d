// The iCalendar text (RFC 5545) of a to-do as the task store writes it: a VTODO with its UID,
// time stamps, SUMMARY, DESCRIPTION, our marking property and one DISPLAY alarm per absolute
// alarm date (TRIGGER;VALUE=DATE-TIME in UTC). Texts are escaped and lines folded as the
// standard asks. Stateless; any thread.
#pragma once

#include "platform/tasks/TaskItem.h"

#include <QByteArray>
#include <QString>

namespace pravon {

class TaskCalendarText {
public:
    // The property that marks a to-do as written by this program, and its value.
    static inline const QByteArray MarkProperty = QByteArrayLiteral("X-PRAVON-REMINDER");
    static inline const QByteArray MarkValue = QByteArrayLiteral("TRUE");
    static constexpr int MaxLineOctets = 75;

    // The VTODO component (no VCALENDAR around it), lines ending in CRLF; `now` stamps it.
    static QByteArray vtodo(const TaskItem &task, const QDateTime &now);
    // A TEXT value escaped: backslash, semicolon, comma and line breaks.
    static QByteArray escapeText(const QString &text);
    // One content line folded at MaxLineOctets octets (never inside a UTF-8 sequence).
    static QByteArray foldLine(const QByteArray &line);
    // A date as a UTC DATE-TIME value ("20250102T030405Z").
    static QByteArray utcDateTime(const QDateTime &date);
};

} // namespace pravon
