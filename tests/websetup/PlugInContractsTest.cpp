// The setup-task plug-in contracts over real loaded plug-ins: the scripted setup-sequence and
// local setup-task plug-ins (built as modules in the test tree) are copied into folders of the
// test's making, loaded only when no other user could change them, and driven by a script of
// steps through the task host.
#include "tests/support/RecordingProgramLogger.h"
#include "tests/websetup/RecordingUsageTracker.h"
#include "tests/websetup/plugins/IScriptedPlugIn.h"
#include "websetup/plugins/IKytoSetupSequencePlugIn.h"
#include "websetup/plugins/IKytoTaskPlugIn.h"
#include "websetup/plugins/TVKPlugInLoader.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {
namespace {

const QUrl Device(QStringLiteral("ipp://printer.local/ipp/print"));

// A copy of a built plug-in in a folder of its own, with the given modes.
QString placePlugIn(const QTemporaryDir &dir, const char *built, const QString &folderName, mode_t folderMode,
                    mode_t fileMode) {
    const QString folder = dir.filePath(folderName);
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/") + QFileInfo(QString::fromUtf8(built)).fileName();
    QFile::remove(file);
    EXPECT_TRUE(QFile::copy(QString::fromUtf8(built), file));
    EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), fileMode), 0);
    EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
    return file;
}

struct HostFixture {
    test::RecordingUsageTracker usage;
    TVKSetupTaskHost host{TVKSetupTaskHost::Setup{{}, [this]() -> ITVKUsageTracker * { return &usage; }, {}, {}, {}, {}}};
};

// Done-when path: the setup-sequence plug-in loads from a safe folder, starts a session through
// the host, resolves its first task (after progress) and names it after the device attribute
// it read from the host; a later resolve ends the sequence and a usage event went through.
TEST(PlugInContracts, SetupSequenceResolvesItsFirstTaskThroughTheHost) {
    QTemporaryDir dir;
    const QString path = placePlugIn(dir, SCRIPTED_SETUP_SEQUENCE_PLUGIN, QStringLiteral("safe"), 0755, 0644);
    TVKPlugInLoader loader;
    Result<IKytoSetupSequencePlugIn *> plugIn = loader.load<IKytoSetupSequencePlugIn>(path);
    ASSERT_TRUE(plugIn.ok()) << plugIn.error().toString().toStdString();
    auto *scripted = dynamic_cast<test::IScriptedPlugIn *>(plugIn.value());
    ASSERT_NE(scripted, nullptr);
    scripted->setScript({"readDeviceAttribute:NimboDeviceModel", "progress:Looking for tasks", "track:TaskResolved",
                         "task:NimboWebFrame", "end"});

    HostFixture h;
    h.host.setDeviceAttribute(QStringLiteral("QZ Laser 2100"), QStringLiteral("NimboDeviceModel"), Device);
    std::unique_ptr<INimboSetupSession> session = plugIn.value()->startSetup({Device}, h.host);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->deviceURIs(), QList<QUrl>{Device});

    QStringList progress;
    std::unique_ptr<IKytoTaskController> task;
    int completions = 0;
    session->resolveNextTask([&](const QString &text) { progress << text; }, {},
                             [&](std::unique_ptr<IKytoTaskController> t, std::optional<KytoResolveError> e) {
                                 ++completions;
                                 EXPECT_FALSE(e.has_value());
                                 task = std::move(t);
                             });
    EXPECT_EQ(completions, 1);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->taskIdentifier(), "NimboWebFrame");
    EXPECT_EQ(task->taskName(), "QZ Laser 2100");
    EXPECT_EQ(progress, QStringList{"Looking for tasks"});
    ASSERT_EQ(h.usage.events.size(), 1u);
    EXPECT_EQ(h.usage.events[0].category, "PrinterSetup");
    EXPECT_EQ(h.usage.events[0].label, "QZ Laser 2100");

    int status = 99;
    task->startTask(nullptr, [&](int s, const KytoTaskResults &) { status = s; });
    EXPECT_EQ(status, IKytoTaskController::Completed);
    bool ended = false;
    session->resolveNextTask({}, {}, [&](std::unique_ptr<IKytoTaskController> t, std::optional<KytoResolveError> e) {
        ended = !t && !e;
    });
    EXPECT_TRUE(ended);
    EXPECT_TRUE(session->isSetupCompleted());
}

// The local setup-task plug-in: each script gives one outcome of the validation, as Pravon
// reads it (a controller with a finish block, the unreachable-device error, nothing).
TEST(PlugInContracts, LocalTaskPlugInOutcomesFollowTheScript) {
    QTemporaryDir dir;
    const QString path = placePlugIn(dir, SCRIPTED_LOCAL_TASK_PLUGIN, QStringLiteral("safe"), 0700, 0600);
    TVKPlugInLoader loader;
    Result<IKytoTaskPlugIn *> plugIn = loader.load<IKytoTaskPlugIn>(path);
    ASSERT_TRUE(plugIn.ok()) << plugIn.error().toString().toStdString();
    auto *scripted = dynamic_cast<test::IScriptedPlugIn *>(plugIn.value());
    ASSERT_NE(scripted, nullptr);

    struct Row {
        const char *name;
        QStringList script;
        int completions;
        QString controller; // its name, empty: none
        int errorCode;      // 0: none
    };
    const std::vector<Row> rows = {
        {"applies", {"progress:Checking", "readDeviceAttribute:NimboDeviceModel", "controller:LocalSetup"}, 1,
         "QZ Laser 2100", 0},
        {"device unreachable", {"progress:Checking", "error:8"}, 1, {}, IKytoTaskPlugIn::DeviceUnreachableCode},
        {"does not apply", {"none"}, 1, {}, 0},
        {"still validating", {"wait"}, 0, {}, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HostFixture h;
        h.host.setDeviceAttribute(QStringLiteral("QZ Laser 2100"), QStringLiteral("NimboDeviceModel"), Device);
        scripted->setScript(row.script);
        int completions = 0;
        QString controllerName;
        int errorCode = 0;
        std::function<void()> finish;
        auto validation = plugIn.value()->startValidatingTaskApplicability(
            {Device}, h.host, 1, KytoPresentationOptions{}, [](const QString &) {},
            [&](std::unique_ptr<IKytoTaskController> c, std::optional<Error> e, std::function<void()> f) {
                ++completions;
                controllerName = c ? c->taskName() : QString();
                errorCode = e ? e->code : 0;
                finish = std::move(f);
            });
        ASSERT_NE(validation, nullptr);
        EXPECT_EQ(completions, row.completions);
        EXPECT_EQ(controllerName, row.controller);
        EXPECT_EQ(errorCode, row.errorCode);
        if (!row.controller.isEmpty()) {
            ASSERT_TRUE(bool(finish));
            finish();
            EXPECT_EQ(h.host.deviceAttributeForName(QStringLiteral("ScriptedFinished"), Device), QVariant(true));
        }
        validation->cancelTaskApplicabilityValidation();
    }
}

// A plug-in another user could change is never loaded, and the refusal is logged: a folder or
// file writable by group or others, an owner not allowed, a missing file, and a plug-in that
// has another interface.
TEST(PlugInContracts, UnsafePlugInsAreRefusedAndLogged) {
    QTemporaryDir dir;
    struct Row {
        const char *name;
        QString path;
        std::set<uid_t> owners;
        bool asLocalTask;
        int code;
    };
    const std::set<uid_t> me{0, ::geteuid()};
    const std::vector<Row> rows = {
        {"world-writable folder", placePlugIn(dir, SCRIPTED_SETUP_SEQUENCE_PLUGIN, "open", 0777, 0644), me, false,
         TVKPlugInLoader::Unsafe},
        {"group-writable folder", placePlugIn(dir, SCRIPTED_SETUP_SEQUENCE_PLUGIN, "group", 0775, 0644), me, false,
         TVKPlugInLoader::Unsafe},
        {"world-writable file", placePlugIn(dir, SCRIPTED_SETUP_SEQUENCE_PLUGIN, "file", 0755, 0666), me, false,
         TVKPlugInLoader::Unsafe},
        {"owner not allowed", placePlugIn(dir, SCRIPTED_SETUP_SEQUENCE_PLUGIN, "foreign", 0755, 0644), {::geteuid() + 1}, false,
         TVKPlugInLoader::Unsafe},
        {"missing file", dir.filePath("none/plugin.so"), me, false, TVKPlugInLoader::NotFound},
        {"another interface", placePlugIn(dir, SCRIPTED_SETUP_SEQUENCE_PLUGIN, "other", 0755, 0644), me, true,
         TVKPlugInLoader::WrongInterface},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        test::ScopedProgramLogger log;
        TVKPlugInLoader loader(row.owners);
        int code = 0;
        if (row.asLocalTask) {
            auto r = loader.load<IKytoTaskPlugIn>(row.path);
            code = r.ok() ? 0 : r.error().code;
        } else {
            auto r = loader.load<IKytoSetupSequencePlugIn>(row.path);
            code = r.ok() ? 0 : r.error().code;
        }
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(log->count(3, QStringLiteral("Refused plug-in ") + row.path), 1);
    }
}

} // namespace
} // namespace pravon
