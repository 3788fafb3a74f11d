// The USB trace "TarvikUSB.log" in the user's logs folder: an append-only record of what the
// kit's USB interfaces and pipes did, always on. Created readable and writable by its owner only
// (an existing file is tightened to that; a symbolic link in its place is refused). Bounded: a
// record that would take the file past kMaximumBytes first moves it to "TarvikUSB.log.1"
// (replacing the older one) and starts a new file. Callers keep credentials and written request
// bodies out of it (they record the line of such a write, not its bytes); what devices send is
// written with every registered secret (LogSecrets) replaced, found across the packets it came
// in.
//
// Records are cheap: the file is opened at the first record, but records are kept in memory, a
// transfer's line in binary form, and formatted and appended in batches, in the order they were
// recorded: when kBatchBytes are pending, with each message (an interface opening or closing),
// on flush(), when the path changes and when the process exits. A batch made because kBatchBytes
// were pending keeps its last records (as many bytes as a secret's longest form) pending, so that
// a secret they begin is found whole with the records after them.
//
// Threads: any thread; records and batches are taken under one lock. Owns the open file.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace pravon {

class VKUSBTrace {
public:
    static constexpr qint64 kMaximumBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kBatchBytes = 256 * 1024;
    static inline const QString FileName = QStringLiteral("TarvikUSB.log");

    // The line of one synchronous transfer, formatted when written:
    //   TimedRead   "\n--- Read (%.2f/%.2f): Result:%s, count: %u\n"
    //   UntimedRead "\n--- Read (w/t): Result:%s, count: %u"
    //   Write       "\n--- Write: Result:%s, count: %u\n"
    // with the result "timeout" when timedOut, else the status code.
    struct Transfer {
        enum Kind : std::uint8_t { TimedRead, UntimedRead, Write };
        Kind kind = Write;
        bool timedOut = false;
        std::int32_t code = 0;
        std::uint32_t count = 0;
        double noDataTimeout = 0;
        double completionTimeout = 0;
    };

    // Appends the bytes as they are; empty records are not written. Dropped when the file
    // cannot be opened.
    static void record(QByteArrayView bytes);
    // A message as UTF-8, written at once with whatever is pending.
    static void recordMessage(const QString &message);
    // A line and the bytes it announces, in one record (a transfer's line and its data).
    static void record(QByteArrayView line, QByteArrayView bytes);
    static void record(const Transfer &line, QByteArrayView bytes);
    // Writes what is pending to the file.
    static void flush();
    // The line of a transfer as it is written (tests, and the formatting of a batch).
    static QByteArray format(const Transfer &line);
    // The file's path (the logs folder's, unless a test set another).
    static QString path();
    // Tests: trace into this file from now on (writes what is pending and closes the current
    // one); empty restores the default.
    static void setPath(const QString &path);
};

} // namespace pravon
