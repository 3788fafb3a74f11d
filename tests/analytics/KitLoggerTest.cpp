/*
 * Follows log lines from the kit's tagged call to the place where they land: a system-log sink, a
 * log file or a syslog socket. LoggerUnderTest pairs a TLKSystemLogger with a sink that records
 * what reaches it. Writing goes on apart from the submitting call, so a test has to flush, or wait
 * in some other way, before it reads the sink. The connection opens at the first line with the
 * level in force then, and stays shut once it was closed or refused. The shared logger is state of
 * the whole process, so tests that swap it put it back.
 */
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKQueue.h"
#include "analytics/kit/TLKRecordingSystemLogSink.h"
#include "analytics/kit/TLKSyslogSocketSink.h"
#include "analytics/kit/TLKSystemLogger.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/analytics/ScopedUmask.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pravon {
namespace {

// Members are initialised in the order of declaration, and the logger needs the sink, so the sink
// has to stay first.
struct LoggerUnderTest {
    std::shared_ptr<TLKRecordingSystemLogSink> sink = std::make_shared<TLKRecordingSystemLogSink>();
    std::shared_ptr<TLKSystemLogger> logger = TLKSystemLogger::create(sink);
};

// Kit levels 1 to 4 become the syslog severities error, warning, informational and debug. Notice,
// 5, has no kit level, hence the step from 4 to 6. Anything outside that range, up to the largest
// unsigned value, becomes 0.
TEST(KitLogger, KitLevelsMapToSystemLogLevels) {
    const struct {
        std::uint64_t kitLevel;
        int systemLevel;
    } cases[] = {{0, 0}, {1, 3}, {2, 4}, {3, 6}, {4, 7}, {5, 0}, {~0ull, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(TLKSystemLogger::systemLogLevelFromLogLevel(c.kitLevel), c.systemLevel) << c.kitLevel;
}

TEST(KitLogger, FilterAdmitsLevelsUpToTheOneReadWhenOpened) {
    LoggerUnderTest t;
    t.logger->setLogLevel(3); // info: system-log levels 0..6 are stored
    t.logger->logError(QStringLiteral("e"));
    t.logger->logInfo(QStringLiteral("i"));
    t.logger->logVerbose(QStringLiteral("v")); // debug: filtered out
    // Raising the level after the first line does not reach the open connection.
    t.logger->setLogLevel(4);
    // Lost like the first verbose line: it is severity 7, and the connection was opened with a
    // filter that ends at 6. Only the error, 3, and the info line, 6, arrive.
    t.logger->logVerbose(QStringLiteral("v2"));
    t.logger->flush();
    const auto lines = t.sink->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].text, QStringLiteral("e"));
    EXPECT_EQ(lines[1].level, 6);
    EXPECT_EQ(t.sink->openCount(), 1);
    EXPECT_TRUE(t.sink->ident().startsWith(QStringLiteral("Tallykit.0x")));
}

TEST(KitLogger, TaggedLinesAreWrittenAtDebugWhateverTheTag) {
    // The logger must admit level 4, or the tagged line would be filtered out: the tag shows only
    // in the text, and the severity is 7 even for an error.
    LoggerUnderTest t;
    t.logger->setLogLevel(4);
    TLKLogger::setSharedLogger(t.logger);
    // Only the address of this variable matters; it appears in hexadecimal after the class name.
    int object = 0;
    TLKLogger::log(TLKLogger::Tag::Error, QStringLiteral("TLKActivityStore"), &object, 42,
                   QStringLiteral("boom"));
    // Put back before the checks, because a failing ASSERT leaves the test at once and would leave
    // this logger installed for the next one. The line is already submitted, so the flush below
    // still delivers it.
    TLKLogger::setSharedLogger(nullptr);
    t.logger->flush();
    const auto lines = t.sink->lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, 7);
    EXPECT_TRUE(lines[0].text.startsWith(QStringLiteral("<ERROR> [TLKActivityStore(0x")));
    EXPECT_TRUE(lines[0].text.endsWith(QStringLiteral(")]:42 boom")));
}

TEST(KitLogger, IndentationPrefixesLinesAndShrinksByTwo) {
    LoggerUnderTest t;
    t.logger->setLogLevel(4);
    // A decrease without an increase must not fail or go below empty, so an unpaired call does no
    // harm.
    t.logger->decreaseLogIndent(); // empty: unchanged
    EXPECT_EQ(t.logger->indentation(), QString());
    t.logger->increaseLogIndent();
    t.logger->increaseLogIndent();
    t.logger->logInfo(QStringLiteral("nested"));
    // Each step is two spaces: two increases give four, and one decrease leaves two.
    t.logger->decreaseLogIndent();
    EXPECT_EQ(t.logger->indentation(), QStringLiteral("  "));
    t.logger->decreaseLogIndent();
    EXPECT_EQ(t.logger->indentation(), QString());
    t.logger->flush();
    ASSERT_EQ(t.sink->lines().size(), 1);
    // The indentation was empty again before the flush, yet the line keeps the four spaces that
    // were in force when it was submitted.
    EXPECT_EQ(t.sink->lines()[0].text, QStringLiteral("    nested"));
}

TEST(KitLogger, NullTextQueuesNothingAndDoesNotOpen) {
    LoggerUnderTest t;
    // The level was never set, but that is not what keeps the connection shut: a line with text
    // opens it even then, as the refusing sink in the next test shows.
    t.logger->logMessage(QString(), 4);
    t.logger->flush(); // flushing never opens the connection
    EXPECT_EQ(t.sink->openCount(), 0);
}

TEST(KitLogger, ClosedOrFailedLoggerDropsLinesAndNeverReopens) {
    LoggerUnderTest t;
    t.logger->setLogLevel(4);
    t.logger->logInfo(QStringLiteral("before"));
    t.logger->flush();
    t.logger->close();
    EXPECT_TRUE(t.sink->isClosed());
    // Submitting after close() is allowed: the line is dropped, and the open count of 1 shows that
    // no new connection was tried.
    t.logger->logInfo(QStringLiteral("after"));
    t.logger->flush();
    EXPECT_EQ(t.sink->lines().size(), 1);
    EXPECT_EQ(t.sink->openCount(), 1);

    // This sink refuses to open. Two lines still make a single attempt, so a system log that is
    // out of reach is not tried again for every line.
    auto refusing = std::make_shared<TLKRecordingSystemLogSink>(false);
    auto failed = TLKSystemLogger::create(refusing);
    failed->logInfo(QStringLiteral("one"));
    failed->logInfo(QStringLiteral("two"));
    failed->flush();
    EXPECT_EQ(refusing->openCount(), 1);
    EXPECT_TRUE(refusing->lines().isEmpty());
}

// Holds the first write until released, so that the test can drop the logger meanwhile.
class GatedSink : public TLKRecordingSystemLogSink {
public:
    void write(int level, const QString &text) override {
        // exchange() hands the old value to one caller only. Later writes skip the gate, which
        // they must, since setting a promise or taking its future a second time throws.
        if (first_.exchange(false)) {
            // Signals before it waits, so that the test knows a write is under way and can act
            // while it is held.
            entered_.set_value();
            gate_.get_future().wait();
        }
        TLKRecordingSystemLogSink::write(level, text);
    }
    std::atomic<bool> first_{true};
    std::promise<void> entered_;
    std::promise<void> gate_;
};

TEST(KitLogger, LineSubmittedBeforeReleaseIsDroppedAfterIt) {
    auto sink = std::make_shared<GatedSink>();
    auto entered = sink->entered_.get_future();
    auto logger = TLKSystemLogger::create(sink);
    logger->setLogLevel(4);
    logger->logInfo(QStringLiteral("first"));
    // Without this wait the logger could be released before its first write began, and that line
    // might be dropped as well.
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Submitting while a write is held up must not wait for that write.
    logger->logInfo(QStringLiteral("second"));
    logger.reset(); // the write in progress keeps the logger until it ends
    // Opens the gate only after the test has given up its logger, so the second line comes up for
    // writing when the logger is already on its way out.
    sink->gate_.set_value();
    // No logger is left to flush, so the test watches for the sink to be closed, which marks the
    // logger's end. The deadline turns a hang into a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!sink->isClosed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(sink->isClosed());
    ASSERT_EQ(sink->lines().size(), 1);
    EXPECT_EQ(sink->lines()[0].text, QStringLiteral("first"));
}

TEST(KitLogger, LogFileIsOwnerOnlyAndReceivesEveryLine) {
    // With no umask at all, only the logger's own care leaves the file owner-only.
    const test::ScopedUmask mask(0);
    const struct {
        const char *name;
        // Prepares the path before the logger sees it: one case leaves it absent, the other puts a
        // file there that everyone may read and write.
        std::function<void(const QString &)> before;
    } cases[] = {
        {"new file", [](const QString &) {}},
        {"existing file readable by all",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("earlier\n");
             f.close();
             // Set explicitly, so the case starts at 0666 and the logger has to narrow an existing
             // file, not just create a new one with the right mode.
             ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0666), 0);
         }},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("kit.log"));
        c.before(path);
        LoggerUnderTest t;
        t.logger->setFilePath(path); // level 0: the system log stores none of these
        t.logger->logVerbose(QStringLiteral("verbose line"));
        t.logger->logError(QStringLiteral("error line"));
        t.logger->flush();
        // Both lines reach the file although level 0 keeps them out of the system log: the level
        // does not filter the file.
        EXPECT_TRUE(t.sink->lines().isEmpty()) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << c.name;
        // The mask drops the file type bits of st_mode and leaves the permissions.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const QString content = QString::fromUtf8(file.readAll());
        // A search and not an exact match, since other text may stand before the level name.
        EXPECT_TRUE(content.contains(QStringLiteral("<Debug>: verbose line\n"))) << c.name << content.toStdString();
        EXPECT_TRUE(content.contains(QStringLiteral("<Error>: error line\n"))) << c.name << content.toStdString();
    }
}

TEST(KitLogger, LogFileThatIsASymbolicLinkIsNotWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept\n");
    }
    // A mode other than 0600, so that the last check can tell whether the logger changed
    // permissions through the link.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    const QString path = dir.filePath(QStringLiteral("kit.log"));
    ASSERT_TRUE(QFile::link(target, path));
    LoggerUnderTest t;
    t.logger->setLogLevel(4);
    t.logger->setFilePath(path);
    t.logger->logInfo(QStringLiteral("private line"));
    t.logger->flush();
    ASSERT_EQ(t.sink->lines().size(), 1); // the system log still works
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Neither content nor mode of the target may change: following the link would append to a file
    // that the log path merely points to.
    EXPECT_EQ(f.readAll(), QByteArray("kept\n"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A local syslog socket of the test's own, in place of /dev/log.
class SyslogSocket {
public:
    explicit SyslogSocket(const QString &path) {
        // A datagram socket keeps message borders, so each recv() returns exactly one log line.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(address.sun_path, p.constData(), std::size_t(p.size()));
        // The result is kept for bound(), because an ASSERT cannot be used in a constructor.
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        // After 30 seconds without a message receive() returns an empty array, so a lost line
        // fails the test instead of blocking it.
        timeval wait{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    }
    ~SyslogSocket() { ::close(fd_); }
    bool bound() const { return bound_; }
    QByteArray receive() {
        // Ample room matters here: what does not fit is cut off a datagram and lost, which would
        // look like a cut made by the sink.
        QByteArray buffer(65536, '\0');
        const ssize_t n = ::recv(fd_, buffer.data(), std::size_t(buffer.size()), 0);
        return n < 0 ? QByteArray() : buffer.left(n);
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(KitLogger, SyslogSinkSendsWholeCharactersInTheLocalForm) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socketPath = dir.filePath(QStringLiteral("log"));
    SyslogSocket daemon(socketPath);
    ASSERT_TRUE(daemon.bound());
    TLKSyslogSocketSink sink(socketPath);
    ASSERT_TRUE(sink.open(QStringLiteral("Tallykit.test")));

    // 5000 characters make 10000 bytes, well over what one message carries.
    const QString twoByte = QString(5000, QChar(0x00E9));  // é: 2 bytes each
    // The leading space shifts the four-byte characters by one byte, so that the size limit falls
    // inside one of them.
    const QString fourByte = QString::fromUtf8(QByteArray(" ") + QByteArray("\xF0\x9F\x96\xA8").repeated(3000));
    const struct {
        const char *name;
        int level;
        QString text;
        // Worked out from whole characters: "hello ü" is 6 + 2 = 8 bytes, the second text keeps 1
        // + 4095 × 2 = 8191, and the third 1 + 2047 × 4 = 8189. One more character would make 8193
        // in both long cases.
        qsizetype bodyBytes; // the text's bytes that arrive
    } cases[] = {
        {"short line", 3, QStringLiteral("hello \u00FC"), 8},
        {"cut between two-byte characters", 6, QStringLiteral("x") + twoByte, 8191},
        {"cut inside a four-byte character", 7, fourByte, 8189},
    };
    for (const auto &c : cases) {
        sink.write(c.level, c.text);
        const QByteArray message = daemon.receive();
        ASSERT_FALSE(message.isEmpty()) << c.name;
        // A syslog priority is facility times 8 plus severity. The 8 is the user facility, so
        // level 3 is sent as <11> and level 7 as <15>.
        EXPECT_TRUE(message.startsWith("<" + QByteArray::number(8 + c.level) + ">")) << c.name;
        const QByteArray head = "Tallykit.test[" + QByteArray::number(qint64(::getpid())) + "]: ";
        // Searched for, as the text between the priority and the name is not checked here.
        const qsizetype at = message.indexOf(head);
        ASSERT_GE(at, 0) << c.name;
        const QByteArray body = message.mid(at + head.size());
        EXPECT_EQ(body.size(), c.bodyBytes) << c.name;
        EXPECT_LE(body.size(), TLKSyslogSocketSink::MaxMessageBytes) << c.name;
        EXPECT_TRUE(c.text.toUtf8().startsWith(body)) << c.name;
        // Decoding replaces a broken character with U+FFFD, so a body that was cut inside one
        // would not encode back to the same bytes.
        EXPECT_EQ(QString::fromUtf8(body).toUtf8(), body) << c.name << ": a cut character";
    }
    sink.close();
}

TEST(KitLogger, UnwritableLogFileLeavesTheSystemLogWorking) {
    LoggerUnderTest t;
    t.logger->setLogLevel(4);
    // The folder does not exist, so the file cannot be created. That must cost only the file, and
    // the line still goes to the system log.
    t.logger->setFilePath(QStringLiteral("/nonexistent-dir/kit.log"));
    t.logger->logInfo(QStringLiteral("still here"));
    t.logger->flush();
    ASSERT_EQ(t.sink->lines().size(), 1);
}

// takesLevel() lets a caller skip building a line that would go nowhere. A log file takes every
// level, so with one even level 0 accepts verbose lines.
TEST(KitLogger, SystemLoggerTakesLinesOnlyWhereTheyAreWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *name;
        std::uint64_t level;
        bool withFile;
        bool takesVerbose;
        bool takesErrors;
    } cases[] = {
        {"level 0, no file", 0, false, false, false},
        {"level 1, no file", 1, false, false, true},
        {"level 4, no file", 4, false, true, true},
        {"level 0 with a log file", 0, true, true, true},
    };
    for (const auto &c : cases) {
        // Asked both before and after the first line, since an open connection keeps the filter it
        // was opened with and the answers must agree.
        for (bool opened : {false, true}) {
            // A new logger for each round, because the last one was closed and does not open
            // again.
            LoggerUnderTest t;
            t.logger->setLogLevel(c.level);
            if (c.withFile)
                t.logger->setFilePath(dir.filePath(QStringLiteral("kit.log")));
            if (opened) {
                t.logger->logMessage(QStringLiteral("opens"), 1);
                t.logger->flush();
            }
            EXPECT_EQ(t.logger->takesLevel(4), c.takesVerbose) << c.name << opened;
            EXPECT_EQ(t.logger->takesLevel(1), c.takesErrors) << c.name << opened;
            // Closing ends the file as well: the cases that write to one take nothing afterwards
            // either.
            t.logger->close();
            EXPECT_FALSE(t.logger->takesLevel(1)) << c.name << opened;
        }
    }
}

TEST(KitLogger, KitFormatsNoLineALoggerDoesNotTake) {
    test::ScopedRecordingKitLogger recording;
    recording->setTakesLines(false);
    auto queue = TLKQueue::queue();
    // The queue logs its own work, so it serves as a caller inside the kit; the direct call below
    // stands for any tagged line.
    queue->enqueueObject(QStringLiteral("x"));
    queue->dequeueObject();
    TLKLogger::log(TLKLogger::Tag::Error, QStringLiteral("X"), nullptr, 1, QStringLiteral("dropped"));
    EXPECT_TRUE(recording->lines().isEmpty());
    recording->setTakesLines(true);
    // The counter-check: the same operation does log once lines are taken, so the empty list above
    // came from the refusal.
    queue->enqueueObject(QStringLiteral("y"));
    EXPECT_FALSE(recording->lines().isEmpty());
}

TEST(KitLogger, SharedLoggerFallsBackToTheSystemLogger) {
    // The cast gives both pointers the same interface type, so the comparison is about the same
    // object.
    EXPECT_EQ(TLKLogger::sharedLogger(),
              std::static_pointer_cast<ITLKLogger>(TLKSystemLogger::sharedLogger()));
    {
        test::ScopedRecordingKitLogger recording;
        EXPECT_EQ(TLKLogger::sharedLogger().get(), &*recording);
        TLKLogger::log(TLKLogger::Tag::Info, QStringLiteral("X"), nullptr, 7, QStringLiteral("hello"));
        {
            // Raises the indentation for as long as it lives, so it is lowered on every way out of
            // the block.
            TLKLogger::IndentScope scope;
            EXPECT_EQ(recording->indent(), 1);
        }
        EXPECT_EQ(recording->indent(), 0);
        ASSERT_EQ(recording->lines().size(), 1);
        // An info tag still arrives at kit level 4, the one that maps to debug.
        EXPECT_EQ(recording->lines()[0].level, 4u);
        EXPECT_TRUE(recording->lines()[0].text.startsWith(QStringLiteral("<INFO> [X(")));
    }
    // The end of the recorder's scope alone must bring the system logger back, without a call from
    // the test.
    EXPECT_EQ(TLKLogger::sharedLogger(),
              std::static_pointer_cast<ITLKLogger>(TLKSystemLogger::sharedLogger()));
}

} // namespace
} // namespace pravon
