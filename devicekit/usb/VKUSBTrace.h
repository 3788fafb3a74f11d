// The USB trace "TarvikUSB.log" in the user's logs folder: an append-only record of what the
// kit's USB interfaces and pipes did, always on. Created readable and writable by its owner only
// (an existing file is tightened to that; a symbolic link in its place is refused). Bounded: a
// record that would take the file past kMaximumBytes first moves it to "TarvikUSB.log.1"
// (replacing the older one) and starts a new file. Callers keep credentials and written request
// bodies out of it (they record the line of such a write, not its bytes).
//
// Threads: any thread; each record is one append under one lock. Owns the open file.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace pravon {

class VKUSBTrace {
public:
    static constexpr qint64 kMaximumBytes = 4 * 1024 * 1024;
    static inline const QString FileName = QStringLiteral("TarvikUSB.log");

    // Appends the bytes as they are; empty records are not written. Dropped when the file
    // cannot be opened.
    static void record(QByteArrayView bytes);
    static void recordMessage(const QString &message);
    // A line and the bytes it announces, in one append (a transfer's line and its data).
    static void record(QByteArrayView line, QByteArrayView bytes);
    // The file's path (the logs folder's, unless a test set another).
    static QString path();
    // Tests: trace into this file from now on (closes the current one); empty restores the default.
    static void setPath(const QString &path);
};

} // namespace pravon
