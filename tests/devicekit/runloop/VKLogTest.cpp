/*
 * Tests logging, the class registry and the formatter beneath the log lines. VKLog turns its
 * format and arguments into one line and passes it with its level to the installed logger, here
 * one that records. The logger and the registry entries are process-wide, so the tests clear or
 * remove what they install.
 */
#include "devicekit/runloop/VKClassRegistry.h"
#include "devicekit/runloop/VKFormat.h"
#include "devicekit/runloop/VKLog.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace pravon;

namespace {

class RecordingLogger : public ILogger {
public:
    void logWithLevel(unsigned level, const QString &message) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The message is filled in last, so a "%1" inside it stays as it is. Level 6 with "[Test]
        // - found 7" is kept as "6 [Test] - found 7".
        lines.append(QStringLiteral("%1 %2").arg(level).arg(message));
    }
    std::mutex mutex;
    QStringList lines;
};

struct Described {
    QString description() const { return QStringLiteral("<described>"); }
};

TEST(VKLogTest, LogsOnlyToALoggerInstalledUnderTheSharedName) {
    // A logger left from earlier would get the first message and spoil the zero count.
    Log::uninstall();
    int formatted = 0;
    // Counts its conversions through a pointer, so a copy would add to the same total.
    struct Counting {
        int *count;
        QString toString() const {
            ++*count;
            return QStringLiteral("x");
        }
    };
    // Nothing installed: nothing is formatted, nothing logged.
    VKLog(LogLevel::Warning, "[Test] - %@", Counting{&formatted});
    EXPECT_EQ(formatted, 0);

    auto logger = std::make_shared<RecordingLogger>();
    Log::install(logger);
    VKLog(LogLevel::Info, "[Test] - %@ %d", QStringLiteral("found"), 7);
    VKLog(LogLevel::Error, "[Test] - %@", Counting{&formatted});
    EXPECT_EQ(logger->lines, (QStringList{"6 [Test] - found 7", "3 [Test] - x"}));
    EXPECT_EQ(formatted, 1);

    Log::uninstall();
    VKLog(LogLevel::Info, "[Test] - after");
    EXPECT_EQ(logger->lines.size(), 2);
}

// Look-ups match on both name and interface type: the right name with another type gives null, as
// an unknown name does.
TEST(VKLogTest, RegistryAnswersOnlyForTheRegisteredInterface) {
    struct Other {
        virtual ~Other() = default;
    };
    struct Another {
        virtual ~Another() = default;
    };
    VKClassRegistry::registerClass<Other>(QStringLiteral("SomeClass"), std::make_shared<Other>());
    EXPECT_TRUE(VKClassRegistry::classNamed<Other>(QStringLiteral("SomeClass")));
    EXPECT_FALSE(VKClassRegistry::classNamed<Another>(QStringLiteral("SomeClass")));
    EXPECT_FALSE(VKClassRegistry::classNamed<Other>(QStringLiteral("NoClass")));
    VKClassRegistry::unregisterClass(QStringLiteral("SomeClass"));
    EXPECT_FALSE(VKClassRegistry::classNamed<Other>(QStringLiteral("SomeClass")));
}

TEST(VKFormatTest, PrintfConversionsAndObjects) {
    const QUrl url(QStringLiteral("http://[fe80::1]/x"));
    const std::optional<QString> none;
    const std::shared_ptr<Described> object = std::make_shared<Described>();
    struct Case {
        QString got;
        QString expected;
    };
    // Some results worth knowing: %02hhX keeps the low byte, so 0x1FF prints FF; 1.25 lies exactly
    // half-way and rounds to the even 1.2; `*` takes its width from the arguments, so 4 and 7 give
    // three spaces and a 7. A missing argument prints nothing, and text given to %d is printed as
    // it stands.
    const Case cases[] = {
        {VKFormat("%d|%i|%ld|%lld", -1, 2, 3L, -4LL), "-1|2|3|-4"},
        {VKFormat("%u|%lu|%x|%X|%o", 1u, 2UL, 255, 255, 8), "1|2|ff|FF|10"},
        {VKFormat("%02hhX%02hhX", 0x41, 0x1FF), "41FF"},
        {VKFormat("%.1f|%5.2f|%g", 1.25, 3.14159, 0.5), "1.2| 3.14|0.5"},
        {VKFormat("%@ and %s", QStringLiteral("text"), "c-string"), "text and c-string"},
        {VKFormat("%@|%@|%@", url, none, object), "http://[fe80::1]/x|(null)|<described>"},
        {VKFormat("%@ %@", 42, 2.5), "42 2.5"},
        {VKFormat("%d%%", 50), "50%"},
        {VKFormat("%-6s|%6@|%.2s", "ab", QStringLiteral("cd"), "xyz"), "ab    |    cd|xy"},
        {VKFormat("missing %@ and %d", QStringLiteral("one")), "missing one and "},
        {VKFormat("wrong kind %d", QStringLiteral("word")), "wrong kind word"},
        {VKFormat("%c%c", 'O', QStringLiteral("K")), "OK"},
        {VKFormat("%*d|%.*f", 4, 7, 2, 1.0), "   7|1.00"},
        {VKFormat("trailing %"), "trailing %"},
        {VKFormat(QStringLiteral("caf\u00e9 %@"), QByteArray("\xC3\xA9")), QString::fromUtf8("caf\xC3\xA9 \xC3\xA9")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

} // namespace
