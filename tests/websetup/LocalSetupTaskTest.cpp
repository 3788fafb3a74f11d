// The local setup task over the scripted local setup-task plug-in: the resolve and its observers,
// clearing and cancelling, availability, the usage event, how the task's completion statuses
// decide what runs at shutdown (off the main thread, conclusion before finish), and the
// presentation options it resolves with, and that the client secret the plug-in echoes never
// reaches the log.
#include "base/logging/TVKLog.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "base/logging/com_qz_tarvik_defaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/RunLoopWait.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "websetup/TVKLocalSetupTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace pravon {
namespace {

using test::WebSetupTestEnvironment;

const QString Device = QStringLiteral("ipp://127.0.0.1:631/printers/QZ_Model_400");

struct TaskFixture {
    test::RecordingUsageTracker usage;
    std::shared_ptr<TVKSetupTaskHost> host;
    std::shared_ptr<TVKLocalSetupTask> task;

    explicit TaskFixture(const QStringList &script, bool kytoCapable = true,
                         const QString &model = "QZ Model 400") {
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script({}, script);
        const TVKWebSetupEnvironment environment = world.environment(&usage);
        host = environment.makeTaskHost();
        if (!model.isNull())
            host->setDeviceAttribute(model, QStringLiteral("NimboDeviceModel"), Device);
        task = TVKLocalSetupTask::taskWithDeviceURIs(
            {Device}, host, kytoCapable,
            {environment.localSetupTaskPlugInPath, environment.plugInOwners, {}});
    }
    QStringList journal() const { return WebSetupTestEnvironment::shared().localTask().journal(); }
};

// No task without a host or URIs, or without a plug-in that may be loaded.
TEST(LocalSetupTask, IsMadeOnlyWithAHostURIsAndALoadablePlugIn) {
    const TVKWebSetupEnvironment environment = WebSetupTestEnvironment::shared().environment();
    const auto host = environment.makeTaskHost();
    const TVKLocalSetupTask::PlugIn plugIn{
        environment.localSetupTaskPlugInPath, environment.plugInOwners, {}};
    EXPECT_NE(TVKLocalSetupTask::taskWithDeviceURIs({Device}, host, true, plugIn), nullptr);
    EXPECT_EQ(TVKLocalSetupTask::taskWithDeviceURIs({Device}, nullptr, true, plugIn), nullptr);
    EXPECT_EQ(TVKLocalSetupTask::taskWithDeviceURIs({}, host, true, plugIn), nullptr);
    EXPECT_EQ(TVKLocalSetupTask::taskWithDeviceURIs({Device}, host, true,
                                                    {plugIn.path + ".missing", plugIn.owners, {}}),
              nullptr);
    // Owned by the running user, which a user's build does not allow unless it is root.
    EXPECT_EQ(TVKLocalSetupTask::taskWithDeviceURIs({Device}, host, true, {plugIn.path, {0xfffe}, {}}),
              nullptr);
}

// What each resolve outcome leaves: resolved, controller, error, availability for a task-capable
// device and for another one, and the "LocalSetup" usage event (task-capable, with a controller).
TEST(LocalSetupTask, ResolveOutcomes) {
    struct Row {
        const char *name;
        QStringList script;
        bool kytoCapable;
        QString model;
        bool controller;
        int errorCode; // 0: none
        bool available;
        QStringList usageLabels;
    };
    const std::vector<Row> rows = {
        {"controller",
         {"progress:Checking", "controller:LocalSetup"},
         true,
         "QZ Model 400",
         true,
         0,
         true,
         {"Model:QZ Model 400"}},
        {"controller, device without a model",
         {"controller:LocalSetup"},
         true,
         QString(),
         true,
         0,
         true,
         {"Model:"}},
        {"controller, device not task-capable",
         {"controller:LocalSetup"},
         false,
         "QZ Model 400",
         true,
         0,
         true,
         {}},
        {"unreachable device", {"error:8"}, true, "QZ Model 400", false, 8, false, {}},
        {"unreachable device, not task-capable", {"error:8"}, false, "QZ Model 400", false, 8, false, {}},
        {"no local task", {"none"}, true, "QZ Model 400", false, 0, false, {}},
        {"no local task, not task-capable", {"none"}, false, "QZ Model 400", false, 0, true, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TaskFixture f(row.script, row.kytoCapable, row.model);
        ASSERT_NE(f.task, nullptr);
        QStringList progress;
        int completions = 0;
        f.task->startResolveTask([&](const QString &text) { progress << text; }, [&] { ++completions; });
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(f.task->isTaskResolved());
        EXPECT_EQ(f.task->taskController() != nullptr, row.controller);
        EXPECT_EQ(f.task->taskResolveError() ? f.task->taskResolveError()->code : 0, row.errorCode);
        EXPECT_EQ(f.task->isLocalSetupAvailable(), row.available);
        EXPECT_EQ(f.journal().value(0),
                  QStringLiteral("validate:") + Device + (row.kytoCapable ? ":41" : ":none"));
        QStringList labels;
        for (const auto &event : f.usage.events) {
            EXPECT_EQ(event.category, "PrinterSetup");
            EXPECT_EQ(event.action, "LocalSetup");
            labels << event.label;
        }
        EXPECT_EQ(labels, row.usageLabels);
        // A later start answers at once and gets no progress.
        f.task->startResolveTask([&](const QString &text) { progress << "late:" + text; },
                                 [&] { ++completions; });
        EXPECT_EQ(completions, 2);
        EXPECT_EQ(progress,
                  row.script.contains("progress:Checking") ? QStringList{"Checking"} : QStringList{});
    }
}

// A second start while the resolve runs takes over its observers: only its completion runs.
// Cancelling a running resolve stops the plug-in; clearing takes a task resolved without a
// controller back, so that it resolves again; a task with a controller stays as it is.
TEST(LocalSetupTask, ObserversCancelAndClear) {
    {
        TaskFixture f({"later", "progress:Checking", "controller:LocalSetup"});
        QStringList seen;
        f.task->startResolveTask([&](const QString &t) { seen << "first:" + t; },
                                 [&] { seen << "first done"; });
        f.task->startResolveTask([&](const QString &t) { seen << "second:" + t; },
                                 [&] { seen << "second done"; });
        EXPECT_TRUE(test::spinUntil([&] { return f.task->isTaskResolved(); }));
        EXPECT_EQ(seen, (QStringList{"second:Checking", "second done"}));
        f.task->clearResolvedState();
        EXPECT_TRUE(f.task->isTaskResolved());
        EXPECT_NE(f.task->taskController(), nullptr);
        EXPECT_EQ(f.journal().count(QStringLiteral("validate:") + Device + ":41"), 1);
    }
    {
        TaskFixture f({"later", "controller:LocalSetup"});
        bool done = false;
        f.task->startResolveTask({}, [&] { done = true; });
        f.task->cancelTaskResolve();
        EXPECT_FALSE(f.task->isTaskResolved());
        EXPECT_TRUE(f.journal().contains("cancelValidation"));
        // A new start runs a new validation; the cancelled one never answers.
        WebSetupTestEnvironment::shared().localTask().setScript({"later", "none"});
        f.task->startResolveTask({}, [&] { done = true; });
        EXPECT_TRUE(test::spinUntil([&] { return f.task->isTaskResolved(); }));
        EXPECT_TRUE(done);
        EXPECT_EQ(f.task->taskController(), nullptr);
    }
    {
        TaskFixture f({"error:8"});
        f.task->startResolveTask({}, {});
        ASSERT_TRUE(f.task->isTaskResolved());
        f.task->clearResolvedState();
        EXPECT_FALSE(f.task->isTaskResolved());
        EXPECT_FALSE(f.task->taskResolveError().has_value());
        WebSetupTestEnvironment::shared().localTask().setScript({"controller:LocalSetup"});
        f.task->startResolveTask({}, {});
        EXPECT_NE(f.task->taskController(), nullptr);
        EXPECT_EQ(f.journal().count(QStringLiteral("validate:") + Device + ":41"), 2);
    }
}

// Records each block's run with the thread it ran on, and whether the plug-in's finish block
// had run by then.
struct BlockRecorder {
    std::mutex mutex;
    QStringList runs;
    QThread *mainThread = QThread::currentThread();
    std::function<void()> block(const QString &name) {
        return [this, name] {
            const bool finished =
                WebSetupTestEnvironment::shared().localTask().journal().contains("finishBlock");
            std::lock_guard lock(mutex);
            runs << name + (QThread::currentThread() == mainThread ? "@main" : "@worker") +
                        (finished ? "+after-finish" : "");
        };
    }
    QStringList taken() {
        std::lock_guard lock(mutex);
        return runs;
    }
};

// The task's completion status decides what runs: 1 keeps the conclusion block for the shutdown,
// which runs it and then the plug-in's finish block, off the main thread; 0 and -1 run the
// interruption block at once, off the main thread, and leave nothing for the shutdown; other
// statuses change nothing.
TEST(LocalSetupTask, CompletionStatusesDecideWhatRunsAtShutdown) {
    struct Row {
        const char *name;
        int status;
        bool completed;
        QStringList atCompletion;
        QStringList atShutdown;
        bool finishBlock;
    };
    const std::vector<Row> rows = {
        {"completed", 1, true, {}, {"conclusion@worker"}, true},
        {"returned", 0, false, {"interruption@worker"}, {}, false},
        {"cancelled", -1, false, {"interruption@worker"}, {}, false},
        {"another status", 2, false, {}, {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TaskFixture f({"controller:LocalSetup"});
        f.task->startResolveTask({}, {});
        ASSERT_NE(f.task->taskController(), nullptr);
        BlockRecorder recorder;
        int status = 99;
        f.task->taskController()->startTask(nullptr, [&](int s, const KytoTaskResults &) { status = s; });
        ASSERT_EQ(status, IKytoTaskController::Completed);
        f.task->handleTaskCompletion(row.status,
                                     {{}, recorder.block("conclusion"), recorder.block("interruption")});
        EXPECT_EQ(f.task->isTaskCompleted(), row.completed);
        EXPECT_TRUE(test::spinUntil([&] { return !f.task->isShutdownInProgress(); }));
        EXPECT_EQ(recorder.taken(), row.atCompletion);

        bool shutdownOver = false;
        f.task->shutDown();
        f.task->waitForShutdownCompletion([&] { shutdownOver = true; });
        EXPECT_TRUE(test::spinUntil([&] { return shutdownOver; }));
        EXPECT_FALSE(f.task->isShutdownInProgress());
        EXPECT_EQ(recorder.taken(), row.atCompletion + row.atShutdown);
        EXPECT_EQ(f.journal().contains("finishBlock"), row.finishBlock);
        // Once only.
        f.task->shutDown();
        EXPECT_FALSE(f.task->isShutdownInProgress());
    }
}

// Blocks waiting for a running shutdown run once it is over, on the main thread, in order.
TEST(LocalSetupTask, WaitingForShutdownRunsOnTheMainThreadInOrder) {
    TaskFixture f({"controller:LocalSetup"});
    f.task->startResolveTask({}, {});
    f.task->handleTaskCompletion(IKytoTaskController::Completed, {});
    QStringList order;
    QThread *main = QThread::currentThread();
    f.task->shutDown();
    EXPECT_TRUE(f.task->isShutdownInProgress());
    f.task->waitForShutdownCompletion(
        [&] { order << (QThread::currentThread() == main ? "first@main" : "first@worker"); });
    f.task->waitForShutdownCompletion([&] { order << "second"; });
    f.task->waitForShutdownCompletion(nullptr);
    EXPECT_TRUE(test::spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{"first@main", "second"}));
    EXPECT_TRUE(f.journal().contains("finishBlock"));
}

// The 41 options, the control kit's fonts and colours where the style gives them, and the
// controls' factories passed on.
TEST(LocalSetupTask, PresentationOptions) {
    TVKPresentationStyle style;
    style.headerFont = QStringLiteral("header font");
    style.descriptionRegularFont = QStringLiteral("regular font");
    style.primaryTextColor = QStringLiteral("primary colour");
    style.errorIndicationColor = QStringLiteral("error colour");
    style.linkTextColor = QStringLiteral("link colour");
    style.inlineLinkFont = QStringLiteral("link font");
    style.controlFactories.insert(QStringLiteral("KytoPushButtonClassPresentation"),
                                  [](QWidget *) { return KytoPresentationOptions::Control{}; });
    const KytoPresentationOptions options = TVKLocalSetupTaskPresentation::presentationOptions(style);
    EXPECT_EQ(options.values.size(), 41);
    EXPECT_EQ(options.controlFactories.keys(), QStringList{"KytoPushButtonClassPresentation"});
    struct Row {
        const char *key;
        QVariant value;
    };
    const std::vector<Row> rows = {
        {"KytoSmallSystemFontSizeOverridePresentation", 12},
        {"KytoTaskTitleLabelPresentation", true},
        {"KytoTaskPreferredHorizontalAlignment2", 5},
        {"KytoPushButtonMinWidthPresentation", 100},
        {"KytoPushButtonClassPresentation", QStringLiteral("TVKMouseHoverLinkButton")},
        {"KytoSecureTextFieldClassPresentation", QStringLiteral("TVKQZStyleTextField")},
        {"KytoSecureTextFieldCellClassPresentation", QStringLiteral("TVKSecureTextFieldCell")},
        {"KytoLabelColorOverridePresentation", QStringLiteral("primary colour")},
        {"KytoRegularSystemFontOverridePresentation", QStringLiteral("regular font")},
        {"KytoPreferredControlErrorLabelConstraintOrientation", 0},
        {"KytoDetachedFootnotePresentation", true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(options.values.value(row.key), row.value) << row.key;
    EXPECT_TRUE(options.values.contains("KytoInvalidDataTemplateImagePresentation"));
    const QVariantMap title = options.values.value("KytoTaskTitleLabelAttributesPresentation").toMap();
    EXPECT_EQ(title.value(TVKLocalSetupTaskPresentation::FontAttribute), QStringLiteral("header font"));
    EXPECT_EQ(title.value(TVKLocalSetupTaskPresentation::ParagraphAlignmentAttribute), int(Qt::AlignLeft));
    const QVariantMap error = options.values.value("KytoErrorLabelAttributesPresentation").toMap();
    EXPECT_EQ(error.value(TVKLocalSetupTaskPresentation::ForegroundColorAttribute),
              QStringLiteral("error colour"));
    const QVariantMap link = options.values.value("KytoRegularLinkTextAttributesPresentation").toMap();
    EXPECT_EQ(link.value(TVKLocalSetupTaskPresentation::FontAttribute), QStringLiteral("link font"));
    EXPECT_EQ(link.value(TVKLocalSetupTaskPresentation::CursorAttribute), int(Qt::PointingHandCursor));
    EXPECT_EQ(link.value(TVKLocalSetupTaskPresentation::UnderlineStyleAttribute), 0);
}

// The web-setup client secret never reaches the program's log, whatever the plug-in echoes: its
// progress and error texts carry the secret, the log runs at its most verbose level, and the log
// file shows the lines with the secret replaced.
TEST(LocalSetupTask, PlugInTextsNeverLogTheClientSecret) {
    const QString secret = QStringLiteral("9f8e7d6c5b4a39281706f5e4d3c2b1a0");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());
    NotificationCenter center;
    UserDefaults defaults(dir.filePath(QStringLiteral("settings.ini")), &center);
    defaults.setValue(com_qz_tarvik_defaults::LogLevelKey, 7);
    defaults.setValue(com_qz_tarvik_defaults::LogFileNameKey, QStringLiteral("Pravon.log"));
    const QString logFile = com_qz_tarvik_defaults::com_qz_shared_logger_logFilePath(defaults);
    QDir().mkpath(QFileInfo(logFile).path());
    // The program's log, installed where every log door ends.
    struct ProgramLog : ILogger {
        std::shared_ptr<com_qz_SharedLogger> logger;
        void logWithLevel(unsigned level, const QString &message) override {
            logger->logWithLevelInstance(level, message);
        }
    };
    auto log = std::make_shared<ProgramLog>();
    log->logger = com_qz_SharedLogger::make(defaults, center);
    Log::install(log);

    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({}, {"progress:Signing in as client " + secret,
                      "error:8:The service refused the client secret " + secret.toUpper()});
    const TVKWebSetupEnvironment environment = world.environment();
    TVKSetupTaskHost::Setup setup;
    setup.serviceClient = {QStringLiteral("0123456789abcdef0123456789abcdef"), secret};
    const auto host = std::make_shared<TVKSetupTaskHost>(setup);
    const auto task = TVKLocalSetupTask::taskWithDeviceURIs(
        {Device}, host, true, {environment.localSetupTaskPlugInPath, environment.plugInOwners, {}});
    ASSERT_NE(task, nullptr);
    QStringList progress;
    task->startResolveTask([&](const QString &text) { progress << text; }, [] {});
    ASSERT_TRUE(task->isTaskResolved());
    // What the plug-in said reaches the task's observers as it was.
    EXPECT_EQ(progress, QStringList{"Signing in as client " + secret});
    ASSERT_TRUE(task->taskResolveError());
    EXPECT_TRUE(task->taskResolveError()->localizedDescription().contains(secret.toUpper()));
    // A log site that shows the plug-in's error whole, as the task's screen does.
    TVKLog(LogLevel::Debug, "LocalSetupTask - Task resolving error: %@", task->taskResolveError());
    Log::uninstall();
    log->logger->logFlushInstance();

    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_FALSE(written.toLower().contains(secret.toUtf8())) << written.toStdString();
    EXPECT_TRUE(written.contains("[TVKLocalSetupTask] - resolve progress: Signing in as client <secret>\n"))
        << written.toStdString();
    EXPECT_TRUE(written.contains("The service refused the client secret <secret>")) << written.toStdString();
    qunsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace pravon
