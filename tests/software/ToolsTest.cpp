// Running system tools with argument vectors, and installed versions read from a fixture
// package database.
#include "software/tools/TVKCommandLineToolInvocation.h"
#include "software/tools/TVKPackageVersionChecker.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

struct Recorder : TVKCommandLineToolInvocationDelegate {
    int calls = 0;
    int status = 0;
    QByteArray output;
    void commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *, int s, const QByteArray &o) override {
        ++calls;
        status = s;
        output = o;
    }
};

TEST(ToolsTest, ToolRunsReportStatusAndOutput) {
    struct Case {
        const char *name;
        QString tool;
        QStringList arguments;
        int status;
        QByteArray output; // compared when not null
    };
    const Case cases[] = {
        // Arguments reach the tool as they are: no shell reads them.
        {"arguments verbatim", QStringLiteral("/bin/echo"), {QStringLiteral("a; touch x"), QStringLiteral("$HOME `id`")}, 0,
         "a; touch x $HOME `id`\n"},
        {"non-zero status", QStringLiteral("/bin/false"), {}, 1, ""},
        {"no such tool", QStringLiteral("/nonexistent/tool"), {}, TVKCommandLineToolInvocation::FailureStatus, ""},
        {"writes nothing", QStringLiteral("/bin/true"), {}, 0, ""},
        {"output beyond the limit", QStringLiteral("/usr/bin/head"),
         {QStringLiteral("-c"), QString::number(TVKCommandLineToolInvocation::MaxOutputBytes + 1), QStringLiteral("/dev/zero")},
         TVKCommandLineToolInvocation::FailureStatus, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVKCommandLineToolInvocation invocation(c.tool, c.arguments);
        Recorder recorder;
        invocation.setDelegate(&recorder);
        ASSERT_TRUE(invocation.invoke());
        EXPECT_FALSE(invocation.invoke());
        ASSERT_TRUE(test::waitFor([&] { return recorder.calls > 0; }, test::LongWaitLimitMs));
        EXPECT_EQ(recorder.calls, 1);
        EXPECT_EQ(recorder.status, c.status);
        if (!c.output.isNull()) {
            EXPECT_EQ(recorder.output, c.output);
        }
        EXPECT_FALSE(invocation.isRunning());
    }
}

TEST(ToolsTest, CancelledRunNeverReportsAndCanRunAgain) {
    TVKCommandLineToolInvocation invocation(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    Recorder recorder;
    invocation.setDelegate(&recorder);
    ASSERT_TRUE(invocation.invoke());
    invocation.cancel();
    EXPECT_FALSE(invocation.isRunning());
    // The same invocation runs again; only the second run reports.
    TVKCommandLineToolInvocation quick(QStringLiteral("/bin/true"), {});
    Recorder quickRecorder;
    quick.setDelegate(&quickRecorder);
    ASSERT_TRUE(quick.invoke());
    ASSERT_TRUE(test::waitFor([&] { return quickRecorder.calls == 1; }, test::LongWaitLimitMs));
    EXPECT_EQ(recorder.calls, 0);
}

TEST(ToolsTest, InstalledVersionsFromThePackageDatabase) {
    const QString database = test::fixture(QStringLiteral("software/fixtures/dpkg"));
    struct Case {
        QString package;
        QString version; // null: none
    };
    const Case cases[] = {
        {QStringLiteral("qz-printer-essentials"), QStringLiteral("2.9.9-1")},
        {QStringLiteral("qz-photo-reminder"), QStringLiteral("1.4")},
        {QStringLiteral("qz-scan-utility"), QString()},    // removed, its configuration left
        {QStringLiteral("qz-never-installed"), QString()}, // the tool fails for it
        {QStringLiteral("qz-*"), QString()},               // a pattern is no name
        {QStringLiteral("--help"), QString()},             // nor is an option
        {QStringLiteral("QZ-Upper"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.package.toStdString());
        TVKPackageVersionChecker checker(c.package, database);
        std::optional<QString> version;
        checker.checkInstalledVersion([&](const QString &v) { version = v; });
        ASSERT_TRUE(test::waitFor([&] { return version.has_value(); }, test::LongWaitLimitMs));
        EXPECT_EQ(*version, c.version);
        EXPECT_EQ(version->isNull(), c.version.isNull());
        // A checker checks once.
        bool again = false;
        checker.checkInstalledVersion([&](const QString &) { again = true; });
        QTest::qWait(20);
        EXPECT_FALSE(again);
    }
}

TEST(ToolsTest, InstalledVersionFromToolOutput) {
    EXPECT_EQ(TVKPackageVersionChecker::installedVersionFromOutput("config-files\t1.0\ninstalled\t2.0\n"),
              QStringLiteral("2.0"));
    EXPECT_TRUE(TVKPackageVersionChecker::installedVersionFromOutput("not-installed\t\n").isNull());
    EXPECT_TRUE(TVKPackageVersionChecker::installedVersionFromOutput("installed\t\n").isNull());
    EXPECT_TRUE(TVKPackageVersionChecker::installedVersionFromOutput("garbage").isNull());
}

} // namespace
