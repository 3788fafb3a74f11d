/*
 * Checks the shared logger from the format of a line to the file it ends up in, and the redaction
 * of registered secrets. Level and file name come from user defaults, and the logger follows later
 * changes to them. Lines are written by a queue, so a test calls logFlushInstance before it reads
 * the file or the copy on a stream. Secrets go into a static registry that no test here empties,
 * so a secret registered by one test stays in force for later tests in the same process. The tests
 * that go through Log install a logger there and uninstall it again.
 */
#include "base/logging/TVKLog.h"
#include "base/logging/TVKShellLogging.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "base/logging/com_qz_tarvik_defaults.h"
#include "devicekit/runloop/VKLog.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogSecrets.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>

using namespace pravon;
using namespace pravon::com_qz_tarvik_defaults;

namespace {

// A missing file gives the same empty array as an empty one, so a test that expects nothing
// written passes in both cases.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether a descriptor of this process refers to the file (its /proc/self/fd link names it;
// an unlinked file's link ends in " (deleted)").
bool isOpenInThisProcess(const QString &path) {
    // The links under /proc name resolved paths, so a temporary folder reached through a symbolic
    // link would not match without this step.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed to list links that do not lead to an ordinary file, such as pipes,
    // sockets and deleted files.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target == canonical || target == canonical + QStringLiteral(" (deleted)"))
            return true;
    }
    return false;
}

QStringList levelsOf(const QByteArray &log) {
    QStringList out;
    // Takes the text between the first '<' of a line and the next '>', so "... <Info>: [Test]"
    // gives "Info". Lines without '<', such as the empty piece after the last newline, are
    // skipped.
    for (const QByteArray &line : log.split('\n'))
        if (const int open = line.indexOf('<'); open >= 0)
            out << QString::fromUtf8(line.mid(open + 1, line.indexOf('>') - open - 1));
    return out;
}

// A logger over private user defaults and a private notification centre, writing into a
// temporary log folder.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Has to be set before a log path is asked for, since the log directory is looked up under
        // it.
        qputenv("XDG_STATE_HOME", dir.filePath("state").toUtf8());
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.ini"), &center);
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    void configure(const QVariant &level, const QString &fileName) {
        defaults->setValue(LogLevelKey, level);
        defaults->setValue(LogFileNameKey, fileName);
    }
    QString logPath(const QString &name = QStringLiteral("test.log")) const {
        return QDir(com_qz_shared_logger_logDirectoryPath()).filePath(name);
    }
    // A test that passes a stream can read back the copies of the lines the logger writes there.
    std::shared_ptr<com_qz_SharedLogger> makeLogger(std::FILE *stdErr = nullptr) {
        return com_qz_SharedLogger::make(*defaults, center, stdErr);
    }
    void logAllLevels(com_qz_SharedLogger &logger) {
        // The levels the program's log sites use.
        for (unsigned level : {3u, 4u, 6u, 7u})
            logger.logWithLevelInstance(level, QStringLiteral("[Test] - level %1").arg(level));
        // The lines are only queued until this returns; without it the file could be read too
        // early.
        logger.logFlushInstance();
    }

    QTemporaryDir dir;
    // Declared before defaults, which keeps a pointer to it: members are destroyed in reverse
    // order, so the centre outlives the defaults.
    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults;
};

TEST(LogLineTest, FormatsLocalTimeOffsetAndLevel) {
    struct Case {
        int offsetSeconds;
        unsigned level;
        const char *expected;
    };
    // The offset is printed in hours with one decimal: 5 * 3600 + 1800 is 19800 seconds, which
    // gives 5.5. Month and day are not padded. The zones are fixed offsets, so the result does not
    // depend on the machine's own zone.
    const Case cases[] = {
        {3600, 6, "2024-3-7 09:05:02 GMT 1.0 <Info>: [X] - hello\n"},
        {-5 * 3600, 3, "2024-3-7 09:05:02 GMT -5.0 <Error>: [X] - hello\n"},
        {5 * 3600 + 1800, 7, "2024-3-7 09:05:02 GMT 5.5 <Debug>: [X] - hello\n"},
        {0, 4, "2024-3-7 09:05:02 GMT 0.0 <Warning>: [X] - hello\n"},
    };
    for (const Case &c : cases) {
        const QDateTime time(QDate(2024, 3, 7), QTime(9, 5, 2), QTimeZone(c.offsetSeconds));
        EXPECT_EQ(com_qz_SharedLogger::formatLine(c.level, "[X] - hello", time), QByteArray(c.expected));
    }
    // Every time field has two digits, so the lines of a log line up and sort by time.
    const std::pair<QTime, const char *> times[] = {
        {QTime(0, 0, 0), "2024-3-7 00:00:00 GMT"},
        {QTime(16, 27, 0), "2024-3-7 16:27:00 GMT"},
        {QTime(23, 59, 59), "2024-3-7 23:59:59 GMT"},
        {QTime(10, 3, 40), "2024-3-7 10:03:40 GMT"},
    };
    for (const auto &[time, start] : times)
        EXPECT_TRUE(com_qz_SharedLogger::formatLine(6, "m", QDateTime(QDate(2024, 3, 7), time, QTimeZone(0)))
                        .startsWith(start))
            << start;
    // The position in the list is the level, from 0 to 7, so a lower number is the more severe
    // one.
    const QStringList names{"Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug"};
    for (unsigned level = 0; level < 8; ++level)
        EXPECT_EQ(com_qz_SharedLogger::levelName(level), names[level]);
}

TEST(LogLineTest, DebuggerDetectionReadsTheTracer) {
    EXPECT_EQ(com_qz_SharedLogger::tracerPidFromStatus("Name:\tx\nTracerPid:\t0\nUid:\t1\n"), 0);
    EXPECT_EQ(com_qz_SharedLogger::tracerPidFromStatus("Name:\tx\nTracerPid:\t4242\n"), 4242);
    // Text without a TracerPid line counts as no tracer, the same as a pid of 0.
    EXPECT_EQ(com_qz_SharedLogger::tracerPidFromStatus(""), 0);
    EXPECT_TRUE(com_qz_SharedLogger::stringIsEqualToString(QString(), QString()));
    // A null and an empty string differ here, although QString's own == treats them as equal.
    EXPECT_FALSE(com_qz_SharedLogger::stringIsEqualToString(QString(), QStringLiteral("")));
    EXPECT_TRUE(com_qz_SharedLogger::stringIsEqualToString(QStringLiteral("a"), QStringLiteral("a")));
}

TEST_F(LoggerTest, LevelSettingMapsToTheLevelsThatSwitchLoggingOn) {
    // Only 3, 4, 6 and 7 survive the mapping; any other stored value in the table becomes 0, which
    // means off. 5 is not rounded to a neighbour although it lies between two accepted levels.
    const std::pair<int, unsigned> table[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 4},
                                              {5, 0}, {6, 6}, {7, 7}, {8, 0}, {-1, 0}};
    for (const auto &[stored, mapped] : table) {
        SCOPED_TRACE(stored);
        defaults->setValue(LogLevelKey, stored);
        EXPECT_EQ(com_qz_shared_logger_logLevel(*defaults), mapped);
    }
}

TEST_F(LoggerTest, LevelFilterWritesOnlyLinesAtOrBelowTheLevel) {
    struct Case {
        int level;
        QStringList written;
    };
    // A line passes when its level is not above the setting: 6 lets 3, 4 and 6 through and drops
    // 7. The settings 5, 2 and 8 map to 0, so nothing is written, not even errors.
    const Case cases[] = {
        {6, {"Error", "Warning", "Info"}},
        {3, {"Error"}},
        {4, {"Error", "Warning"}},
        {7, {"Error", "Warning", "Info", "Debug"}},
        {5, {}},
        {2, {}},
        {8, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        // A file of its own for each setting, so lines from an earlier round cannot be counted.
        const QString name = QStringLiteral("level%1.log").arg(c.level);
        configure(c.level, name);
        auto logger = makeLogger();
        logAllLevels(*logger);
        EXPECT_EQ(levelsOf(readAll(logPath(name))), c.written);
    }
}

TEST_F(LoggerTest, RotatesAnOversizedFileWhenOpened) {
    QDir().mkpath(com_qz_shared_logger_logDirectoryPath());
    // One byte over the limit, the smallest size that triggers rotation.
    QByteArray big(com_qz_SharedLogger::MaxLogFileSize + 1, '\0');
    // Random letters make the comparison below exact: in a uniform filling, a tail cut at the
    // wrong place would look the same.
    for (char &c : big)
        c = char('a' + QRandomGenerator::global()->bounded(26));
    {
        // The inner scope closes the file, which writes out its buffer before the logger opens it.
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(big);
    }
    configure(6, "test.log");
    auto logger = makeLogger();
    logger->logFlushInstance();
    const QByteArray rotated = readAll(logPath());
    // The kept tail follows a marker line of ten asterisks and a newline, which is 11 bytes.
    EXPECT_EQ(rotated.size(), 11 + com_qz_SharedLogger::KeptLogTailSize);
    EXPECT_TRUE(rotated == "**********\n" + big.right(com_qz_SharedLogger::KeptLogTailSize));
    EXPECT_FALSE(QFile::exists(logPath() + ".old"));

    // New lines follow the kept tail.
    logger->logWithLevelInstance(6, "[Test] - after");
    logger->logFlushInstance();
    EXPECT_TRUE(readAll(logPath()).endsWith("<Info>: [Test] - after\n"));
}

TEST_F(LoggerTest, FileAtTheLimitOrWithLoggingOffIsNotRotated) {
    QDir().mkpath(com_qz_shared_logger_logDirectoryPath());
    const QByteArray exact(com_qz_SharedLogger::MaxLogFileSize, 'x');
    // Two reasons not to rotate: at level 6 the file is exactly at the limit, and at level 0 it is
    // one byte over but logging is off.
    for (int level : {6, 0}) {
        SCOPED_TRACE(level);
        const QByteArray content = level == 6 ? exact : exact + "y";
        {
            QFile f(logPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        configure(level, "test.log");
        // The temporary logger lives until the end of this statement, so the flush completes
        // before the file is measured.
        makeLogger()->logFlushInstance();
        EXPECT_EQ(readAll(logPath()).size(), content.size());
    }
}

TEST_F(LoggerTest, EmptyFileNameOpensNoFile) {
    // The most verbose level, so the empty name alone keeps a file from being opened.
    configure(7, "");
    auto logger = makeLogger();
    logAllLevels(*logger);
    EXPECT_TRUE(QDir(com_qz_shared_logger_logDirectoryPath()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(com_qz_shared_logger_logFilePath(*defaults).isNull());
}

TEST_F(LoggerTest, SwitchingOffClosesAndSwitchingOnReopens) {
    // Registered defaults are enough to give a level and a path; nothing has been stored yet.
    com_qz_shared_logger_registerDefaults(*defaults);
    const QString path = com_qz_shared_logger_logFilePath(*defaults);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(com_qz_shared_logger_defaultLogFileName()));
    auto logger = makeLogger();
    logger->logWithLevelInstance(6, "[Test] - one");
    logger->logFlushInstance();
    ASSERT_TRUE(isOpenInThisProcess(path));

    // The logger is not told directly. It learns of the change through the settings it observes
    // and queues the closing of the file.
    com_qz_shared_logger_setLoggingEnabled(false, *defaults);
    EXPECT_FALSE(com_qz_shared_logger_isLoggingEnabled(*defaults));
    // Closed by the logging queue before anything logged later: once the queue has run what was
    // asked before the flush, no descriptor of the process refers to the file any more.
    logger->logFlushInstance();
    EXPECT_FALSE(isOpenInThisProcess(path));
    logger->logWithLevelInstance(3, "[Test] - while off");
    logger->logFlushInstance();
    EXPECT_FALSE(isOpenInThisProcess(path));
    // The file can be replaced and nothing more reaches the old one.
    ASSERT_TRUE(QFile::remove(path));

    // The old file was removed, so the log starts afresh and "one" is gone. "while off" is missing
    // because a line logged while the setting is off is dropped, not kept for later.
    com_qz_shared_logger_setLoggingEnabled(true, *defaults);
    EXPECT_TRUE(com_qz_shared_logger_isLoggingEnabled(*defaults));
    logger->logWithLevelInstance(6, "[Test] - two");
    logger->logFlushInstance();
    const QByteArray log = readAll(path);
    EXPECT_FALSE(log.contains("one"));
    EXPECT_FALSE(log.contains("while off"));
    EXPECT_TRUE(log.contains("[Test] - two"));
}

TEST_F(LoggerTest, TracedProcessCopiesLinesToStandardError) {
    configure(6, "test.log");
    std::FILE *capture = std::tmpfile();
    ASSERT_TRUE(capture);
    auto logger = makeLogger(capture);
    logger->logWithLevelInstance(6, "[Test] - copied");
    logger->logWithLevelInstance(7, "[Test] - filtered");
    logger->logFlushInstance();
    // The logger wrote through this same stream and left its position at the end. Rewinding is
    // possible only after the flush, when the queue has finished with the stream.
    std::rewind(capture);
    char buffer[512] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, capture);
    std::fclose(capture);
    const QByteArray copied(buffer, qsizetype(n));
    EXPECT_TRUE(copied.endsWith("<Info>: [Test] - copied\n"));
    // The copy is byte for byte what the file holds, so the level filter applies to both: the
    // level 7 line is in neither.
    EXPECT_EQ(copied, readAll(logPath()));
}

TEST_F(LoggerTest, TerminationClosesTheFile) {
    configure(6, "test.log");
    auto logger = makeLogger();
    logger->logWithLevelInstance(3, "[Test] - before termination");
    logger->logFlushInstance();
    ASSERT_TRUE(isOpenInThisProcess(logPath()));
    // The file must be closed by the time post returns, as the check below follows without a
    // flush.
    center.post(com_qz_SharedLogger::ApplicationWillTerminateNotification);
    EXPECT_FALSE(isOpenInThisProcess(logPath()));
    // With the file gone, any line that still got through would have to create it again, which the
    // next read would show.
    ASSERT_TRUE(QFile::remove(logPath()));
    logger->logWithLevelInstance(3, "[Test] - after termination");
    logger->logFlushInstance();
    EXPECT_TRUE(readAll(logPath()).isEmpty());
    // No longer observing the settings.
    com_qz_shared_logger_setLoggingEnabled(true, *defaults);
    logger->logFlushInstance();
    EXPECT_TRUE(readAll(logPath()).isEmpty());
}

TEST_F(LoggerTest, DefaultsRegisteredAndClientIdentifier) {
    com_qz_tarvik_registerDefaults(*defaults);
    const QVariantMap registered = defaults->registeredDefaults();
    EXPECT_EQ(registered.value(LogLevelKey).toUInt(), 6u);
    EXPECT_EQ(registered.value(LogFileNameKey).toString(), com_qz_shared_logger_defaultLogFileName());
    EXPECT_TRUE(com_qz_shared_logger_defaultLogFileName().endsWith(".log"));
    EXPECT_EQ(com_qz_shared_logger_logLevel(*defaults), 6u);

    EXPECT_TRUE(com_qz_tarvik_usageTrackingClientID(*defaults).isNull());
    com_qz_tarvik_setUsageTrackingClientID("abc", *defaults);
    EXPECT_EQ(com_qz_tarvik_usageTrackingClientID(*defaults), "abc");
    // A null identifier removes the stored value; it does not store an empty one.
    com_qz_tarvik_setUsageTrackingClientID(QString(), *defaults);
    EXPECT_FALSE(defaults->hasStoredValue(UsageTrackingClientIDKey));
}

// What the secret registry replaces: each registered secret in any case, the longer of two that
// overlap as a whole; an empty secret is not taken.
TEST(LogSecretsTest, RedactsRegisteredSecretsInAnyCase) {
    const QString secret = QStringLiteral("5e7bf8a636657b4ff3d1f2c8232fc998");
    // Begins with the whole of the shorter secret. If that were replaced first, "ffff" would be
    // left in the text.
    const QString longer = secret + QStringLiteral("ffff");
    EXPECT_TRUE(LogSecrets::registerSecret(secret));
    EXPECT_TRUE(LogSecrets::registerSecret(longer));
    EXPECT_TRUE(LogSecrets::registerSecret(secret)) << "a repeated secret is kept once";
    EXPECT_FALSE(LogSecrets::registerSecret(QString()));
    const struct {
        const char *name;
        QString text;
        QString shown;
    } cases[] = {
        {"plain", "token=" + secret + " end", "token=<secret> end"},
        {"upper case", "token=" + secret.toUpper(), "token=<secret>"},
        {"twice", secret + "/" + secret, "<secret>/<secret>"},
        {"the longer one whole", "x" + longer + "x", "x<secret>x"},
        {"an ordinary word stays", "short of paper", "short of paper"},
        {"a part of the secret stays", "id " + secret.left(16), "id " + secret.left(16)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogSecrets::redacted(c.text), c.shown) << c.name;
}

// The shortest form replaced is five bytes long, whatever the secret's own length: a key of five
// characters (a WEP key as text) is replaced as it is; one of three is too short to tell from
// ordinary words as it is, and so is its base64 of four characters, but its longer forms are
// replaced.
TEST(LogSecretsTest, EveryFormOfFiveBytesOrMoreIsReplacedWhateverTheSecretsLength) {
    ASSERT_TRUE(LogSecrets::registerSecret(QStringLiteral("Wq9#z")));
    ASSERT_TRUE(LogSecrets::registerSecret(QStringLiteral("Kp3")));
    // "Kp3" is the bytes 4b 70 33. Its hex form has six characters and passes the limit of five,
    // its base64 has four and does not, and "Kp%33" has exactly five, so a single escaped
    // character is enough. In the longer key only '#' needs escaping, as %23.
    const struct {
        const char *name;
        QString text;
        QString shown;
    } cases[] = {
        {"a key of five characters as it is", "key Wq9#z.", "key <secret>."},
        {"a key of five characters in upper case", "key WQ9#Z.", "key <secret>."},
        {"a key of five characters, percent-encoded", "k=Wq9%23z&", "k=<secret>&"},
        {"a key of three characters as it is", "Kp3 stays", "Kp3 stays"},
        {"its hex digits", "ssid 4b7033 end", "ssid <secret> end"},
        {"its hex digits in upper case", "ssid 4B7033 end", "ssid <secret> end"},
        {"percent-encoded throughout", "k=%4B%70%33&", "k=<secret>&"},
        {"one character percent-encoded", "k=Kp%33&", "k=<secret>&"},
        {"JSON-escaped throughout", "\"\\u004b\\u0070\\u0033\"", "\"<secret>\""},
        {"its base64 of four characters", "S3Az stays", "S3Az stays"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogSecrets::redacted(c.text), c.shown) << c.name;
}

// A secret of characters a URL must escape is also found as a plug-in echoes it in a query or a
// form body: percent-encoded, with the digits of the escapes in either case.
TEST(LogSecretsTest, RedactsAPercentEncodedSecret) {
    const QString secret = QStringLiteral("Zq8/+k=Rv 7w&x");
    ASSERT_TRUE(LogSecrets::registerSecret(secret));
    // The characters to escape are '/', '+', '=', the blank and '&', as 2F, 2B, 3D, 20 and 26. The
    // match must end with the secret, so the "&grant=1" after it stays readable.
    const struct {
        const char *name;
        QString text;
        QString shown;
    } cases[] = {
        {"as it is", "secret " + secret, "secret <secret>"},
        {"percent-encoded", QStringLiteral("client_secret=Zq8%2F%2Bk%3DRv%207w%26x&grant=1"),
         QStringLiteral("client_secret=<secret>&grant=1")},
        {"escapes in lower case", QStringLiteral("?s=Zq8%2f%2bk%3dRv%207w%26x"),
         QStringLiteral("?s=<secret>")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogSecrets::redacted(c.text), c.shown) << c.name;
}

namespace {

// The secret with each character in a form of its own, in turn: as it is, percent-encoded in
// lower case and in upper case, a JSON \\u escape in lower case and in upper case.
QString mixedForms(const QString &secret) {
    QString out;
    int turn = 0;
    // Goes by code points, so a character outside the basic plane is treated as one and not split
    // into its two surrogates.
    for (const char32_t c : secret.toUcs4()) {
        const QString text = QString::fromUcs4(&c, 1);
        const int kind = turn++ % 5;
        if (kind == 0) {
            out += text;
        } else if (kind <= 2) {
            // Percent encoding works on UTF-8 bytes, so one character may give several escapes: as
            // the second character, U+00E4 becomes "%c3%a4".
            for (const char b : text.toUtf8()) {
                // In the pattern the first '%' is literal and "%1" is the place for the number,
                // padded to two digits.
                const QString escape = QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0'));
                out += kind == 1 ? escape : escape.toUpper();
            }
        } else {
            // JSON escapes work on UTF-16 units, so a surrogate pair gives two of them.
            for (const QChar unit : text) {
                const QString digits = QStringLiteral("%1").arg(uint(unit.unicode()), 4, 16, QLatin1Char('0'));
                // The prefix is added after the digits are upper-cased, because JSON knows only a
                // lower-case u.
                out += QStringLiteral("\\u") + (kind == 3 ? digits : digits.toUpper());
            }
        }
    }
    return out;
}

// Letters in turn in lower and in upper case.
QString mixedCase(const QString &text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out += i % 2 ? text[i].toUpper() : text[i].toLower();
    return out;
}

} // namespace

// A secret travels in other forms than its own: in a query or form body, as the hexadecimal
// digits of a wireless profile, in HTTP Basic credentials with the name that goes with it, in
// base64 of a longer text at any byte offset, JSON-escaped. None of them survives redaction.
TEST(LogSecretsTest, RedactsEveryFormASecretTravelsIn) {
    const QString secret = QString::fromUtf8("P\xc3\xa4ss/w\xc3\xb6rd+ \"q\"&7");
    const QString identity = QStringLiteral("admin");
    // The identity is registered along with the secret so that the base64 of "admin:" and the
    // secret together can be recognised.
    ASSERT_TRUE(LogSecrets::registerSecret(secret, identity));
    const QByteArray bytes = secret.toUtf8();
    const auto latin = [](const QByteArray &b) { return QString::fromLatin1(b); };
    // Lets Qt do the escaping: the compact array is the text between [" and "], and dropping two
    // characters at either end leaves the escaped string alone.
    const auto json = [](const QString &s) {
        const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(a.mid(2, a.size() - 4));
    };
    // Base64 turns three bytes into four characters, so the same secret reads differently when it
    // starts one or two bytes into a text; three bytes in, the grouping is the same as at the
    // start. The one-byte, two-byte and three-byte cases cover these alignments.
    const struct {
        const char *name;
        QString form;
    } cases[] = {
        {"as it is", secret},
        {"upper case", secret.toUpper()},
        {"percent-encoded", latin(QUrl::toPercentEncoding(secret))},
        {"percent-encoded, escapes in lower case", latin(QUrl::toPercentEncoding(secret)).toLower()},
        {"form-encoded, a blank as +", latin(QUrl::toPercentEncoding(secret)).replace("%20", "+")},
        {"hex, lower case", latin(bytes.toHex())},
        {"hex, upper case", latin(bytes.toHex()).toUpper()},
        {"base64", latin(bytes.toBase64())},
        {"Basic credentials of the identity and it", latin((identity.toUtf8() + ':' + bytes).toBase64())},
        {"base64 of a text, one byte in", latin(("{" + bytes + "}").toBase64())},
        {"base64 of a text, two bytes in", latin(("pw" + bytes + "!").toBase64())},
        {"base64 of a text, three bytes in", latin(("pw=" + bytes).toBase64())},
        {"base64url of a text, one byte in", latin(("{" + bytes + "}").toBase64(QByteArray::Base64UrlEncoding))},
        {"JSON-escaped", json(secret)},
        {"JSON-escaped, ASCII only", QStringLiteral("P\\u00e4ss\\/w\\u00f6rd+ \\\"q\\\"&7")},
        // Encoded in part, as encoders that leave some characters alone send it.
        {"form-encoded, the solidus left as it is", QStringLiteral("P%C3%A4ss/w%C3%B6rd%2B+%22q%22%267")},
        {"percent-encoded, only the blank and the ampersand", QString::fromUtf8("P\xc3\xa4ss/w\xc3\xb6rd+%20\"q\"%267")},
        {"percent-encoded, escapes in mixed case", QStringLiteral("P%c3%A4ss%2fw%C3%b6rd%2b%20%22q%22%267")},
        {"JSON-escaped, only the solidus", QString::fromUtf8("P\xc3\xa4ss\\/w\xc3\xb6rd+ \\\"q\\\"&7")},
        {"JSON-escaped, some characters as \\u escapes in upper case",
         QString::fromUtf8("P\\u00E4ss/w\xc3\xb6rd\\u002B \\\"q\\u0022\\u00267")},
        {"every character in a form of its own", mixedForms(secret)},
        {"hex, digits in mixed case", mixedCase(latin(bytes.toHex()))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = LogSecrets::redacted(QStringLiteral("[Test] - ") + c.form + QStringLiteral(" end"));
        EXPECT_TRUE(shown.contains(LogSecrets::Redaction)) << shown.toStdString();
        // The replacement must stop at the end of the secret and leave the text after it alone.
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" end"))) << shown.toStdString();
        // What is left of the form is shorter than any form: no run of it long enough to read.
        QString left = shown;
        // Some remainder is allowed because the outer base64 characters also carry bits of the
        // neighbouring bytes, so they may stay beside the replacement.
        left.remove(QStringLiteral("[Test] - ")).remove(QStringLiteral(" end")).remove(LogSecrets::Redaction);
        EXPECT_LT(left.size(), 8) << left.toStdString();
    }
    // Redaction goes by the registered values, not by the look of a text: credentials and hex that
    // match none of them are left as they are.
    EXPECT_EQ(LogSecrets::redacted(QStringLiteral("Basic YWRtaW46cGFzc3dvcmQ= and 50617373")),
              QStringLiteral("Basic YWRtaW46cGFzc3dvcmQ= and 50617373"))
        << "other credentials and hex stay";
}

// A secret of thousands of characters (a token) is replaced whole in every form, as a short one.
TEST(LogSecretsTest, ALongSecretIsReplacedWholeInEveryForm) {
    QString secret;
    // The literal has 11 characters, so bounded(11) picks any of them but never the terminating
    // null. Most need escaping in a URL or in JSON, which makes the encoded forms much longer than
    // the secret.
    for (int i = 0; i < 3000; ++i)
        secret += QChar(u"Tk9/+ =\"&%\u00e9"[QRandomGenerator::global()->bounded(11)]);
    // The secret is random, so it is printed on failure to make the run repeatable.
    ASSERT_TRUE(LogSecrets::registerSecret(secret, QStringLiteral("client"))) << secret.toStdString();
    const QByteArray bytes = secret.toUtf8();
    const QString forms[] = {secret, secret.toUpper(), QString::fromLatin1(QUrl::toPercentEncoding(secret)),
                             QString::fromLatin1(bytes.toHex()), QString::fromLatin1(bytes.toBase64()),
                             QString::fromLatin1(("client:" + bytes).toBase64()), mixedForms(secret)};
    // Stricter than the test before: nothing but the two brackets may remain. The base64 forms
    // begin at the start of their text, so they have no partly shared characters at the front.
    for (const QString &form : forms)
        EXPECT_EQ(LogSecrets::redacted(QStringLiteral("[") + form + QStringLiteral("]")), QStringLiteral("[<secret>]"))
            << form.left(80).toStdString();
}

// Every log door (TVKLog, the kit's VKLog, the shell's TVKShellLog, Log::write) ends at the
// shared logger's one line writer: a registered secret reaches neither the log file nor the copy
// on standard error, whoever logs it.
TEST_F(LoggerTest, NoDoorWritesARegisteredSecret) {
    const QString secret = QStringLiteral("0b8012b9a334260e4e99089c439abe6c");
    ASSERT_TRUE(LogSecrets::registerSecret(secret));
    // Level 7 lets the debug line through, so that all four doors leave a line to check.
    configure(7, "test.log");
    std::FILE *capture = std::tmpfile();
    ASSERT_TRUE(capture);
    // Passes what reaches Log on to a logger that writes into this test's folder and stream.
    struct Door : ILogger {
        std::shared_ptr<com_qz_SharedLogger> target;
        void logWithLevel(unsigned level, const QString &message) override {
            target->logWithLevelInstance(level, message);
        }
    };
    auto door = std::make_shared<Door>();
    door->target = makeLogger(capture);
    Log::install(door);
    TVKLog(LogLevel::Debug, "[Test] - TVKLog %@", secret);
    VKLog(LogLevel::Info, "[Test] - VKLog %@", secret.toUpper());
    TVKShellLog(LogLevel::Warning, QStringLiteral("[Test] - TVKShellLog ") + secret);
    Log::write(LogLevel::Error, QStringLiteral("[Test] - Log::write {\"secret\":\"%1\"}").arg(secret));
    // Log is shared by the whole process, so the door is taken out before the checks; its target
    // stays alive through the local pointer and can still be flushed.
    Log::uninstall();
    door->target->logFlushInstance();

    const QByteArray file = readAll(logPath());
    std::rewind(capture);
    QByteArray copied;
    char buffer[1024];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, capture))
        copied.append(buffer, qsizetype(n));
    std::fclose(capture);
    for (const QByteArray &written : {file, copied}) {
        // The output is lowered first because one door was given the secret in upper case, while
        // the secret itself is lower case.
        EXPECT_FALSE(written.toLower().contains(secret.toUtf8())) << written.toStdString();
        // The absence of the secret would also hold for an empty log, so the lines must be present
        // with the replacement in place and the text around it unchanged.
        for (const char *line :
             {"[Test] - TVKLog <secret>\n", "[Test] - VKLog <secret>\n", "[Test] - TVKShellLog <secret>\n",
              "[Test] - Log::write {\"secret\":\"<secret>\"}\n"})
            EXPECT_TRUE(written.contains(line)) << line << " in " << written.toStdString();
    }
}

TEST(NamedClassTest, TheKitReachesTheInstalledSharedLogger) {
    // Starts from a known state, whatever logger an earlier test may have installed.
    Log::uninstall();
    EXPECT_FALSE(Log::logger());
    com_qz_SharedLogger::install();
    EXPECT_TRUE(Log::logger());
    Log::uninstall();
}

// TVKLog reaches the installed logger with the message formatted, and nothing before that.
TEST(NamedClassTest, TVKLogGoesThroughTheEntryPoint) {
    struct Recording : ILogger {
        void logWithLevel(unsigned level, const QString &message) override {
            lines << QStringLiteral("%1 %2").arg(level).arg(message);
        }
        QStringList lines;
    };
    Log::uninstall();
    // With no logger installed the line is dropped, not kept: it is missing from the list after
    // the install.
    TVKLog(LogLevel::Info, "[Test] - dropped %d", 1);
    auto logger = std::make_shared<Recording>();
    Log::install(logger);
    TVKLog(LogLevel::Debug, "[Test] - %@ %d", QStringLiteral("kept"), 2);
    // The format may be a QString as well as a literal, and both kinds are filled in before the
    // logger sees the message.
    TVKLog(LogLevel::Warning, QStringLiteral("[Test] - %@"), QStringLiteral("warned"));
    Log::uninstall();
    // The logger receives the level as a number: 7 for Debug and 4 for Warning.
    EXPECT_EQ(logger->lines, (QStringList{"7 [Test] - kept 2", "4 [Test] - warned"}));
}

} // namespace
