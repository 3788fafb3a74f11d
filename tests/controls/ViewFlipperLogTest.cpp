// The flipper's debug log line for each queued slide it starts, read back from the program's log
// file. Runs in a process of its own whose user folders are private (see CMakeLists.txt), since
// it turns on debug logging in the standard user defaults.
#include "base/logging/com_qz_SharedLogger.h"
#include "base/logging/com_qz_tarvik_defaults.h"
#include "controls/TVKViewFlipper.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/EventLoopWait.h"

#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace pravon;
using pravon::test::waitFor;

TEST(ViewFlipperLogTest, EachQueuedSlideLogsItsStartAtDebugLevel) {
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(com_qz_tarvik_defaults::LogLevelKey, 7);
    defaults.setValue(com_qz_tarvik_defaults::LogFileNameKey, QStringLiteral("flipper-test.log"));
    const QString path = com_qz_tarvik_defaults::com_qz_shared_logger_logFilePath();
    ASSERT_FALSE(path.isEmpty());
    QFile::remove(path);
    // As at start-up: nothing is logged until the shared logger is installed.
    com_qz_SharedLogger::install();

    QWidget content;
    content.resize(400, 300);
    content.show();
    QWidget *views[3] = {new QWidget, new QWidget, new QWidget};
    {
        TVKViewFlipper flipper(&content);
        flipper.replaceView(nullptr, views[0]);
        // The first slide runs at once; the two after it wait in the queue.
        flipper.replaceView(views[0], views[1], 1, nullptr, nullptr);
        flipper.replaceView(views[1], views[2], 1, nullptr, nullptr);
        flipper.replaceView(views[2], views[0], 2, nullptr, nullptr);
        ASSERT_TRUE(waitFor([&] { return !flipper.isTransitionInProgress(); }));
    }
    com_qz_SharedLogger::logFlush();

    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_EQ(text.count("<Debug>: TVKViewFlipper - Start pending transition...\n"), 2) << text.toStdString();
    for (QWidget *v : views)
        delete v;
}
