/*
 * Builds the text of a to-do one content line at a time. vtodo() escapes each free-text value
 * first, then its line helper folds the whole line and appends CRLF. That order matters: escaping
 * lengthens the text, so folding has to count the backslashes it adds. The helpers work on UTF-8
 * bytes, because the line limit is in octets, not characters.
 */
#include "platform/tasks/TaskCalendarText.h"

namespace pravon {

QByteArray TaskCalendarText::vtodo(const TaskItem &task, const QDateTime &now) {
    QByteArray text;
    const auto line = [&text](const QByteArray &content) { text += foldLine(content) + "\r\n"; };
    line("BEGIN:VTODO");
    line("UID:" + escapeText(task.identifier));
    line("DTSTAMP:" + utcDateTime(now));
    line("CREATED:" + utcDateTime(now));
    line("SUMMARY:" + escapeText(task.title));
    if (!task.notes.isEmpty())
        line("DESCRIPTION:" + escapeText(task.notes));
    line(MarkProperty + ":" + MarkValue);
    for (const QDateTime &alarm : task.alarmDates) {
        // A null date stands for an alarm without an absolute time, which this form of TRIGGER
        // cannot express.
        if (!alarm.isValid())
            continue;
        line("BEGIN:VALARM");
        line("ACTION:DISPLAY");
        line("DESCRIPTION:" + escapeText(task.title));
        line("TRIGGER;VALUE=DATE-TIME:" + utcDateTime(alarm));
        line("END:VALARM");
    }
    line("END:VTODO");
    return text;
}

QByteArray TaskCalendarText::escapeText(const QString &text) {
    QByteArray escaped;
    // Scanning byte by byte is enough: every byte of a multi-byte UTF-8 sequence is 0x80 or above,
    // so none matches the ASCII cases below.
    const QByteArray utf8 = text.toUtf8();
    escaped.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case ';':
            escaped += "\\;";
            break;
        case ',':
            escaped += "\\,";
            break;
        case '\r':
            // CRLF and a lone CR are both one line break.
            if (i + 1 < utf8.size() && utf8.at(i + 1) == '\n')
                ++i;
            escaped += "\\n";
            break;
        case '\n':
            escaped += "\\n";
            break;
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // be dropped as control characters.
        default:
            // Other control characters are not allowed in a TEXT value.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                break;
            escaped += c;
        }
    }
    return escaped;
}

QByteArray TaskCalendarText::foldLine(const QByteArray &line) {
    QByteArray folded;
    qsizetype start = 0;
    int limit = MaxLineOctets;
    // 200 ASCII octets become three lines: 75 octets, a space with 74, and a space with the last
    // 51. The condition also guarantees that a byte exists at the cut position.
    while (line.size() - start > limit) {
        qsizetype cut = start + limit;
        // Back off to the start of a UTF-8 sequence.
        while (cut > start && (static_cast<unsigned char>(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        folded += line.mid(start, cut - start) + "\r\n ";
        start = cut;
        limit = MaxLineOctets - 1; // the leading space counts
    }
    folded += line.mid(start);
    return folded;
}

QByteArray TaskCalendarText::utcDateTime(const QDateTime &date) {
    // The quoted T and Z are literal letters, so the conversion to UTC must come first for the Z
    // to be true. An invalid date gives an empty string.
    return date.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

} // namespace pravon
