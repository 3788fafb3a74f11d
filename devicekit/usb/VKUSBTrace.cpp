#include "devicekit/usb/VKUSBTrace.h"

#include "platform/foundation/LogSecrets.h"
#include "platform/foundation/UserFolders.h"

#include <QFile>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pravon {

namespace {

// A pending record: its tag, then for a transfer the binary line, then the length of the bytes
// that follow (for a plain record, the line and the bytes joined) and those bytes.
enum Tag : char { PlainTag = 'P', TransferTag = 'T' };

struct TraceState;
void flushLocked(TraceState &s, bool whole = true);

struct TraceState {
    std::mutex mutex;
    QString path;
    int fd = -1;
    bool triedOpen = false;
    qint64 size = 0;
    QByteArray pending;   // records in binary form
    QByteArray formatted; // a batch as it is written

    ~TraceState() {
        // What is still pending when the process ends goes to the file.
        std::lock_guard lock(mutex);
        flushLocked(*this);
    }
};

TraceState &state() {
    static TraceState s;
    return s;
}

QString defaultPath() {
    return UserFolders::logsFolder() + QLatin1Char('/') + VKUSBTrace::FileName;
}

void closeLocked(TraceState &s) {
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}

void openLocked(TraceState &s) {
    s.triedOpen = true;
    if (s.path.isEmpty())
        s.path = defaultPath();
    const QByteArray native = QFile::encodeName(s.path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return;
    }
    s.fd = fd;
    s.size = st.st_size;
}

void rotateLocked(TraceState &s) {
    closeLocked(s);
    const QByteArray native = QFile::encodeName(s.path);
    const QByteArray old = QFile::encodeName(s.path + QStringLiteral(".1"));
    ::rename(native.constData(), old.constData());
    openLocked(s);
}

void writeLocked(TraceState &s, QByteArrayView bytes) {
    const char *at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0 && s.fd >= 0) {
        const ssize_t n = ::write(s.fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        s.size += n;
        at += n;
        left -= n;
    }
}

template <typename T> T take(const char *&at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

template <typename T> void put(QByteArray &into, const T &value) {
    into.append(reinterpret_cast<const char *>(&value), qsizetype(sizeof value));
}

char *appendNumber(char *at, char *end, std::int64_t value) {
    return std::to_chars(at, end, value).ptr;
}

char *appendFixed2(char *at, char *end, double value) {
    return std::to_chars(at, end, value, std::chars_format::fixed, 2).ptr;
}

char *appendText(char *at, const char *text) {
    const size_t n = std::strlen(text);
    std::memcpy(at, text, n);
    return at + n;
}

// Room for the widest line: two fixed-point doubles of any size (up to 309 digits each).
constexpr std::size_t kLineRoom = 800;

// Writes the text of a transfer's line at `text` (kLineRoom bytes); answers its length.
qsizetype formatLine(const VKUSBTrace::Transfer &line, char *text) {
    using Transfer = VKUSBTrace::Transfer;
    char *const end = text + kLineRoom;
    char *at = text;
    switch (line.kind) {
    case Transfer::TimedRead:
        at = appendText(at, "\n--- Read (");
        at = appendFixed2(at, end, line.noDataTimeout);
        *at++ = '/';
        at = appendFixed2(at, end, line.completionTimeout);
        at = appendText(at, "): Result:");
        break;
    case Transfer::UntimedRead:
        at = appendText(at, "\n--- Read (w/t): Result:");
        break;
    case Transfer::Write:
        at = appendText(at, "\n--- Write: Result:");
        break;
    }
    at = line.timedOut ? appendText(at, "timeout") : appendNumber(at, end, line.code);
    at = appendText(at, ", count: ");
    at = appendNumber(at, end, line.count);
    if (line.kind != Transfer::UntimedRead)
        *at++ = '\n';
    return at - text;
}

// A pending record read back: where it begins among the pending bytes, its transfer line (for a
// transfer) and its bytes.
struct PendingRecord {
    qsizetype start = 0;
    bool transfer = false;
    VKUSBTrace::Transfer line;
    QByteArrayView bytes;
};

std::vector<PendingRecord> pendingRecords(const QByteArray &pending) {
    std::vector<PendingRecord> records;
    const char *const begin = pending.constData();
    const char *at = begin;
    const char *const end = at + pending.size();
    while (at < end) {
        PendingRecord record;
        record.start = at - begin;
        record.transfer = *at++ == TransferTag;
        if (record.transfer)
            record.line = take<VKUSBTrace::Transfer>(at);
        const auto length = take<qsizetype>(at);
        record.bytes = QByteArrayView(at, length);
        at += length;
        records.push_back(record);
    }
    return records;
}

// The bytes of stream[from, to) with each secret found (ascending, disjoint ranges from
// `*next` on) replaced: the redaction stands where a secret begins, and the rest of it is left
// out, in this piece and the pieces after it.
QByteArray redactedPiece(const QByteArray &stream, const QList<std::pair<qsizetype, qsizetype>> &secrets,
                         qsizetype from, qsizetype to, qsizetype *next) {
    static const QByteArray redaction = LogSecrets::Redaction.toUtf8();
    QByteArray out;
    qsizetype at = from;
    while (*next < secrets.size() && secrets[*next].first < to) {
        const auto [begin, end] = secrets[*next];
        if (begin >= at) {
            out.append(QByteArrayView(stream).sliced(at, begin - at));
            out.append(redaction);
        }
        at = std::max(at, std::min(end, to));
        if (end > to)
            break;
        ++*next;
    }
    return out.append(QByteArrayView(stream).sliced(at, to - at));
}

// Formats the pending records and appends them, moving the file aside before a record that
// would take it past the bound. The records' bytes are read as one stream for the registered
// secrets (a device sends a secret over as many packets as it likes), and each secret found is
// replaced. Unless `whole`, the stream's last bytes within the longest form's reach of its end
// (from the beginning of a secret found across that line) stay pending for the next batch, as
// they may begin a secret not yet complete: a record cut there leaves its rest pending as a
// record of bytes alone.
void flushLocked(TraceState &s, bool whole) {
    if (s.pending.isEmpty())
        return;
    const std::vector<PendingRecord> records = pendingRecords(s.pending);
    std::vector<qsizetype> offsets; // of each record's bytes in the stream, and the stream's end
    QByteArray stream;
    QList<std::pair<qsizetype, qsizetype>> secrets;
    qsizetype cut = std::numeric_limits<qsizetype>::max(); // where the written part of the stream ends
    if (const qsizetype reach = LogSecrets::longestForm(); reach > 0) {
        for (const PendingRecord &record : records) {
            offsets.push_back(stream.size());
            stream.append(record.bytes);
        }
        offsets.push_back(stream.size());
        secrets = LogSecrets::find(stream);
        if (!whole) {
            cut = std::max<qsizetype>(0, stream.size() - reach);
            for (const auto &[begin, end] : secrets)
                if (begin < cut && cut < end)
                    cut = begin;
        }
    }
    QByteArray &out = s.formatted;
    out.resize(0);
    char text[kLineRoom];
    qsizetype nextSecret = 0;
    QByteArray held; // the records, or the rest of one, left for the next batch
    for (std::size_t i = 0; i < records.size() && s.fd >= 0; ++i) {
        const PendingRecord &record = records[i];
        const qsizetype from = offsets.empty() ? 0 : offsets[i];
        const qsizetype to = offsets.empty() ? record.bytes.size() : offsets[i + 1];
        if (from >= cut && to > cut) {
            // This record and the ones after it.
            held = s.pending.sliced(record.start);
            break;
        }
        QByteArrayView line;
        if (record.transfer)
            line = QByteArrayView(text, formatLine(record.line, text));
        QByteArray redacted;
        QByteArrayView bytes = record.bytes;
        if (!offsets.empty()) {
            redacted = redactedPiece(stream, secrets, from, std::min(to, cut), &nextSecret);
            bytes = redacted;
        }
        qsizetype total = line.size() + bytes.size();
        QByteArray joined;
        // At most the bound in one file: a record larger than the bound keeps its tail.
        if (total > VKUSBTrace::kMaximumBytes) {
            joined = line.toByteArray();
            joined.append(bytes);
            line = {};
            bytes = QByteArrayView(joined).last(VKUSBTrace::kMaximumBytes);
            total = bytes.size();
        }
        if (s.size + out.size() > 0 && s.size + out.size() + total > VKUSBTrace::kMaximumBytes) {
            writeLocked(s, out);
            out.resize(0);
            rotateLocked(s);
            if (s.fd < 0)
                break;
        }
        out.append(line).append(bytes);
        if (to > cut) {
            // The rest of this record's bytes, then the records after it.
            held.append(PlainTag);
            put(held, to - cut);
            held.append(record.bytes.sliced(cut - from));
            if (i + 1 < records.size())
                held.append(s.pending.sliced(records[i + 1].start));
            break;
        }
    }
    writeLocked(s, out);
    // Emptied, not freed: the next batch fills the same blocks (unless a large record grew them).
    constexpr qsizetype kKept = 2 * VKUSBTrace::kBatchBytes;
    out.resize(0);
    s.pending.resize(0);
    if (out.capacity() > kKept)
        out = QByteArray();
    if (s.pending.capacity() > kKept)
        s.pending = QByteArray();
    s.pending.append(held);
}

// Opens the file at the first record; false when records are dropped.
bool readyLocked(TraceState &s) {
    if (s.fd < 0 && !s.triedOpen)
        openLocked(s);
    if (s.fd >= 0 && s.pending.capacity() == 0)
        s.pending.reserve(VKUSBTrace::kBatchBytes + 16 * 1024);
    return s.fd >= 0;
}

void appendFramed(TraceState &s, QByteArrayView line, QByteArrayView bytes) {
    put(s.pending, qsizetype(line.size() + bytes.size()));
    s.pending.append(line).append(bytes);
    if (s.pending.size() >= VKUSBTrace::kBatchBytes)
        flushLocked(s, false);
}

} // namespace

QString VKUSBTrace::path() {
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    return s.path.isEmpty() ? defaultPath() : s.path;
}

void VKUSBTrace::setPath(const QString &path) {
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    flushLocked(s);
    s.pending.clear();
    closeLocked(s);
    s.path = path;
    s.triedOpen = false;
}

void VKUSBTrace::flush() {
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    flushLocked(s);
}

QByteArray VKUSBTrace::format(const Transfer &line) {
    char text[kLineRoom];
    return QByteArray(text, formatLine(line, text));
}

void VKUSBTrace::record(QByteArrayView bytes) {
    record(bytes, QByteArrayView());
}

void VKUSBTrace::record(QByteArrayView line, QByteArrayView bytes) {
    if (line.size() + bytes.size() == 0)
        return;
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    if (!readyLocked(s))
        return;
    s.pending.append(PlainTag);
    appendFramed(s, line, bytes);
}

void VKUSBTrace::record(const Transfer &line, QByteArrayView bytes) {
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    if (!readyLocked(s))
        return;
    s.pending.append(TransferTag);
    put(s.pending, line);
    appendFramed(s, {}, bytes);
}

void VKUSBTrace::recordMessage(const QString &message) {
    // Messages are few (an interface opening or closing, a failure): each one writes what is
    // pending with it, so the file is complete whenever an interface has closed.
    const QByteArray bytes = message.toUtf8();
    TraceState &s = state();
    std::lock_guard lock(s.mutex);
    if (bytes.isEmpty() || !readyLocked(s))
        return;
    s.pending.append(PlainTag);
    appendFramed(s, {}, bytes);
    flushLocked(s);
}

} // namespace pravon
