// Opening a URL through a stand-in xdg-open on PATH: the URL reaches it as its one argument, and
// its outcome (status, crash, not startable) becomes a failure or none; an opener still running
// after the hand-over time is no failure whatever it answers later.
#include "platform/desktop/DesktopURLOpener.h"
#include "tests/support/EventLoopWait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace pravon;
using pravon::test::waitFor;

namespace {

class DesktopURLOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", dir_.path().toLocal8Bit() + ':' + oldPath_);
    }
    void TearDown() override { qputenv("PATH", oldPath_); }

    // The stand-in opener: records its arguments (their count, then each on a line) and runs `body`.
    void writeOpener(const QByteArray &body, const QByteArray &interpreter = "/bin/sh") {
        QFile file(dir_.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!" + interpreter + "\nprintf '%s\\n' \"$#\" \"$@\" > '" + path("record").toUtf8() + "'\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QStringList recorded() const {
        QFile file(path("record"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // Opens the URL and waits until the opener has ended; the failure reason, if one was given. The
    // hand-over time outlasts that wait, so that an opener slow to end on a loaded machine still
    // counts with its outcome.
    std::optional<QString> openAndWait(
        const QUrl &url,
        std::chrono::milliseconds handOver = std::chrono::milliseconds(2 * pravon::test::LongWaitLimitMs)) {
        std::optional<QString> failure;
        DesktopURLOpener::open(url, [&](const QString &reason) { failure = reason; }, handOver);
        EXPECT_TRUE(waitFor([] { return DesktopURLOpener::runningOpenerCount() == 0; }, pravon::test::LongWaitLimitMs));
        QCoreApplication::processEvents();
        return failure;
    }

    QTemporaryDir dir_;
    QByteArray oldPath_;
};

TEST_F(DesktopURLOpenerTest, TheOpenersOutcomeDecidesAndTheURLIsItsOneArgument) {
    // Spaces and shell characters stay inside the one argument, encoded; nothing runs them.
    const QUrl url(QStringLiteral("http://www.example.test/a page;touch '%1'?q=$(x)").arg(path("touched")));
    struct Case {
        const char *name;
        QByteArray body;
        QByteArray interpreter;
        std::optional<QString> failureContains;
    } cases[] = {
        {"exit 0", "exit 0", "/bin/sh", std::nullopt},
        {"no browser (3)", "exit 3", "/bin/sh", QStringLiteral("exited with status 3")},
        {"failed action (4)", "exit 4", "/bin/sh", QStringLiteral("exited with status 4")},
        {"crashed", "kill -9 $$", "/bin/sh", QStringLiteral("crashed")},
        {"cannot be started", "exit 0", "/nonexistent/interpreter", QStringLiteral("could not be started")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("record"));
        writeOpener(c.body, c.interpreter);
        const std::optional<QString> failure = openAndWait(url);
        ASSERT_EQ(failure.has_value(), c.failureContains.has_value()) << failure.value_or(QString()).toStdString();
        if (failure) {
            EXPECT_TRUE(failure->contains(*c.failureContains)) << failure->toStdString();
        }
        if (c.interpreter == "/bin/sh") {
            EXPECT_EQ(recorded(), (QStringList{QStringLiteral("1"), url.toString(QUrl::FullyEncoded)}));
        }
        EXPECT_FALSE(QFile::exists(path("touched")));
    }
}

TEST_F(DesktopURLOpenerTest, AnOpenerStillRunningAfterTheHandOverIsNoFailure) {
    // It waits for the test's word, then fails: by then the page counts as handed over.
    writeOpener("while [ ! -e '" + path("release").toUtf8() + "' ]; do sleep 0.05; done\nexit 3");
    std::optional<QString> failure;
    DesktopURLOpener::open(QUrl(QStringLiteral("http://www.example.test/")),
                           [&](const QString &reason) { failure = reason; }, std::chrono::milliseconds(200));
    ASSERT_TRUE(waitFor([&] { return !recorded().isEmpty(); }, pravon::test::LongWaitLimitMs));
    QTest::qWait(1000); // past the hand-over time; the event loop runs its timer
    QFile release(path("release"));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    EXPECT_TRUE(waitFor([] { return DesktopURLOpener::runningOpenerCount() == 0; }, pravon::test::LongWaitLimitMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(failure.has_value()) << failure.value_or(QString()).toStdString();
}

TEST_F(DesktopURLOpenerTest, ARelativeURLIsRefusedWithoutStartingAnything) {
    writeOpener("exit 0");
    std::optional<QString> failure;
    DesktopURLOpener::open(QUrl(QStringLiteral("-h")), [&](const QString &reason) { failure = reason; });
    EXPECT_TRUE(failure.has_value());
    EXPECT_EQ(DesktopURLOpener::runningOpenerCount(), 0);
    EXPECT_TRUE(recorded().isEmpty());
}

} // namespace
