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
#include "buildpaths/ScriptedPlugInPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {
namespace {

const QString Device = QStringLiteral("ipp://printer.local/ipp/print");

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

// A plug-in in the folder child of the folder parent, the parent then given its mode.
QString placePlugInUnder(const QTemporaryDir &dir, const char *built, const QString &parent,
                         mode_t parentMode, const QString &child) {
    const QString file = placePlugIn(dir, built, parent + QStringLiteral("/") + child, 0755, 0644);
    EXPECT_EQ(::chmod(QFile::encodeName(dir.filePath(parent)).constData(), parentMode), 0);
    return file;
}

// A link in a safe folder of its own to the target.
QString linkTo(const QTemporaryDir &dir, const QString &target, const QString &folderName) {
    const QString folder = dir.filePath(folderName);
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString link = folder + QStringLiteral("/plugin.so");
    EXPECT_TRUE(QFile::link(target, link));
    return link;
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
    const QString path = placePlugIn(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), QStringLiteral("safe"), 0755, 0644);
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
    EXPECT_EQ(session->deviceURIs(), QStringList{Device});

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
    const QString path = placePlugIn(dir, pravon::buildpaths::scriptedLocalTaskPlugIn(), QStringLiteral("safe"), 0700, 0600);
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
            const qsizetype finished = scripted->journal().count(QStringLiteral("finishBlock"));
            finish();
            EXPECT_EQ(scripted->journal().count(QStringLiteral("finishBlock")), finished + 1);
        }
        validation->cancelTaskApplicabilityValidation();
    }
}

// A plug-in another user could change is never loaded, and the refusal is logged: a folder or
// file writable by group or others, a writable folder further up, a link to a plug-in in an
// unsafe folder, an owner not allowed, a missing file, and a plug-in that has another
// interface. A safe folder under a sticky folder owned by root (as the system's temporary
// folder is) is loaded.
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
        {"world-writable folder", placePlugIn(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "open", 0777, 0644), me, false,
         TVKPlugInLoader::Unsafe},
        {"group-writable folder", placePlugIn(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "group", 0775, 0644), me, false,
         TVKPlugInLoader::Unsafe},
        {"world-writable file", placePlugIn(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "file", 0755, 0666), me, false,
         TVKPlugInLoader::Unsafe},
        {"owner not allowed", placePlugIn(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "foreign", 0755, 0644), {::geteuid() + 1}, false,
         TVKPlugInLoader::Unsafe},
        {"missing file", dir.filePath("none/plugin.so"), me, false, TVKPlugInLoader::NotFound},
        {"another interface", placePlugIn(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "other", 0755, 0644), me, true,
         TVKPlugInLoader::WrongInterface},
        {"world-writable parent folder",
         placePlugInUnder(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "parent", 0777, "safe"), me, false,
         TVKPlugInLoader::Unsafe},
        {"group-writable parent folder",
         placePlugInUnder(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "gparent", 0775, "safe"), me, false,
         TVKPlugInLoader::Unsafe},
        {"link to a plug-in in an unsafe folder",
         linkTo(dir, placePlugIn(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "linked-open", 0777, 0644), "links"),
         me, false, TVKPlugInLoader::Unsafe},
        // Made by the test: owned by root only when the test runs as root; a sticky folder
        // anybody else owns is refused.
        {"safe folder under a sticky folder",
         placePlugInUnder(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "sticky", 01777, "safe"), me, false,
         ::geteuid() == 0 ? 0 : int(TVKPlugInLoader::Unsafe)},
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
        EXPECT_EQ(log->count(3, QStringLiteral("Refused plug-in ") + row.path), row.code ? 1 : 0);
    }
}

// The chain check over entries a test cannot make without root: every folder from / down and
// the file, owners, modes, sticky folders, links and missing entries. The message names the
// entry at fault.
TEST(PlugInContracts, ChainCheckHoldsEveryFolderFromTheRootDown) {
    using Entry = TVKPlugInLoader::PathEntry;
    constexpr uid_t Root = 0, Me = 1000, Other = 1001;
    const auto dirE = [](uid_t owner, mode_t mode) { return Entry{owner, mode_t(S_IFDIR | mode), 1, 0}; };
    const auto fileE = [](uid_t owner, mode_t mode) { return Entry{owner, mode_t(S_IFREG | mode), 1, 42}; };
    const auto linkE = [](uid_t owner) { return Entry{owner, mode_t(S_IFLNK | 0777), 1, 0}; };
    const Entry safeRoot = dirE(Root, 0755);
    struct Row {
        const char *name;
        QString path;
        std::map<QString, Entry> entries;
        std::set<uid_t> owners;
        int code;      // 0: accepted
        QString blame; // in the message when refused
    };
    const std::set<uid_t> rootOnly{Root}, rootAndMe{Root, Me};
    const std::vector<Row> rows = {
        {"all root's, nobody else writes",
         "/usr/lib/p.so",
         {{"/", safeRoot},
          {"/usr", dirE(Root, 0755)},
          {"/usr/lib", dirE(Root, 0755)},
          {"/usr/lib/p.so", fileE(Root, 0644)}},
         rootOnly,
         0,
         {}},
        {"the developer's own folder",
         "/home/me/p.so",
         {{"/", safeRoot},
          {"/home", dirE(Root, 0755)},
          {"/home/me", dirE(Me, 0700)},
          {"/home/me/p.so", fileE(Me, 0600)}},
         rootAndMe,
         0,
         {}},
        {"the developer's folder, not a development build",
         "/home/me/p.so",
         {{"/", safeRoot},
          {"/home", dirE(Root, 0755)},
          {"/home/me", dirE(Me, 0700)},
          {"/home/me/p.so", fileE(Me, 0600)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "/home/me belongs to user 1000"},
        {"a folder further up owned by another user",
         "/opt/x/lib/p.so",
         {{"/", safeRoot},
          {"/opt", dirE(Root, 0755)},
          {"/opt/x", dirE(Other, 0755)},
          {"/opt/x/lib", dirE(Root, 0755)},
          {"/opt/x/lib/p.so", fileE(Root, 0644)}},
         rootAndMe,
         TVKPlugInLoader::Unsafe,
         "/opt/x belongs"},
        {"a group-writable folder further up",
         "/opt/x/lib/p.so",
         {{"/", safeRoot},
          {"/opt", dirE(Root, 0775)},
          {"/opt/x", dirE(Root, 0755)},
          {"/opt/x/lib", dirE(Root, 0755)},
          {"/opt/x/lib/p.so", fileE(Root, 0644)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "/opt may be written"},
        {"a world-writable root folder",
         "/p.so",
         {{"/", dirE(Root, 0777)}, {"/p.so", fileE(Root, 0644)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "folder / may be written"},
        {"a world-writable folder without the sticky bit",
         "/srv/p.so",
         {{"/", safeRoot}, {"/srv", dirE(Root, 0777)}, {"/srv/p.so", fileE(Root, 0644)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "/srv may be written"},
        {"root's sticky folder, then an allowed owner's folder",
         "/tmp/d/p.so",
         {{"/", safeRoot},
          {"/tmp", dirE(Root, 01777)},
          {"/tmp/d", dirE(Me, 0700)},
          {"/tmp/d/p.so", fileE(Me, 0644)}},
         rootAndMe,
         0,
         {}},
        {"root's sticky folder, then an allowed owner's file",
         "/tmp/p.so",
         {{"/", safeRoot}, {"/tmp", dirE(Root, 01777)}, {"/tmp/p.so", fileE(Root, 0644)}},
         rootOnly,
         0,
         {}},
        {"root's sticky folder, then another user's folder",
         "/tmp/d/p.so",
         {{"/", safeRoot},
          {"/tmp", dirE(Root, 01777)},
          {"/tmp/d", dirE(Other, 0755)},
          {"/tmp/d/p.so", fileE(Root, 0644)}},
         rootAndMe,
         TVKPlugInLoader::Unsafe,
         "/tmp/d belongs to user 1001"},
        {"root's sticky folder, then a writable folder",
         "/tmp/d/p.so",
         {{"/", safeRoot},
          {"/tmp", dirE(Root, 01777)},
          {"/tmp/d", dirE(Me, 0777)},
          {"/tmp/d/p.so", fileE(Me, 0644)}},
         rootAndMe,
         TVKPlugInLoader::Unsafe,
         "/tmp/d may be written"},
        {"a sticky folder another owner has",
         "/tmp/p.so",
         {{"/", safeRoot}, {"/tmp", dirE(Me, 01777)}, {"/tmp/p.so", fileE(Me, 0644)}},
         rootAndMe,
         TVKPlugInLoader::Unsafe,
         "/tmp may be written"},
        {"a group-writable file",
         "/usr/p.so",
         {{"/", safeRoot}, {"/usr", dirE(Root, 0755)}, {"/usr/p.so", fileE(Root, 0664)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "file /usr/p.so may be written"},
        {"a file another user owns",
         "/usr/p.so",
         {{"/", safeRoot}, {"/usr", dirE(Root, 0755)}, {"/usr/p.so", fileE(Other, 0644)}},
         rootAndMe,
         TVKPlugInLoader::Unsafe,
         "file /usr/p.so belongs to user 1001"},
        {"a folder swapped for a link",
         "/usr/lib/p.so",
         {{"/", safeRoot},
          {"/usr", linkE(Root)},
          {"/usr/lib", dirE(Root, 0755)},
          {"/usr/lib/p.so", fileE(Root, 0644)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "/usr is not a folder"},
        {"the file is a link",
         "/usr/p.so",
         {{"/", safeRoot}, {"/usr", dirE(Root, 0755)}, {"/usr/p.so", linkE(Root)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "/usr/p.so is not a regular file"},
        {"the file is a folder",
         "/usr/p.so",
         {{"/", safeRoot}, {"/usr", dirE(Root, 0755)}, {"/usr/p.so", dirE(Root, 0755)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "not a regular file"},
        {"a folder gone",
         "/usr/lib/p.so",
         {{"/", safeRoot}, {"/usr", dirE(Root, 0755)}},
         rootOnly,
         TVKPlugInLoader::NotFound,
         "folder /usr/lib"},
        {"not resolved",
         "/usr/../p.so",
         {{"/", safeRoot}, {"/usr", dirE(Root, 0755)}, {"/p.so", fileE(Root, 0644)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "not a resolved absolute path"},
        {"relative",
         "usr/p.so",
         {{"/", safeRoot}, {"/usr", dirE(Root, 0755)}, {"/usr/p.so", fileE(Root, 0644)}},
         rootOnly,
         TVKPlugInLoader::Unsafe,
         "not a resolved absolute path"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QStringList read;
        const auto reader = [&](const QString &path) -> std::optional<Entry> {
            read << path;
            const auto it = row.entries.find(path);
            return it == row.entries.end() ? std::nullopt : std::optional<Entry>(it->second);
        };
        Result<Entry> checked = TVKPlugInLoader::checkChain(row.path, row.owners, reader);
        EXPECT_EQ(checked.ok() ? 0 : checked.error().code, row.code);
        if (checked.ok()) {
            EXPECT_EQ(checked.value().inode, ino_t(42));
            EXPECT_EQ(read.size(), qsizetype(row.entries.size()))
                << read.join(QLatin1Char(' ')).toStdString();
        } else {
            EXPECT_TRUE(checked.error().localizedDescription().contains(row.blame))
                << checked.error().localizedDescription().toStdString();
        }
    }
}

// The plug-in run is the one checked. A link another user may re-point is re-pointed (to a
// file that is no plug-in, in a world-writable folder) while its target is being checked: the
// checked target is loaded all the same. A file whose device and inode differ after loading
// from those checked is refused.
TEST(PlugInContracts, ThePlugInLoadedIsThePlugInChecked) {
    QTemporaryDir dir;
    const QString safe = placePlugIn(dir, pravon::buildpaths::scriptedSetupSequencePlugIn(), "checked", 0755, 0644);
    const QString resolvedSafe = QFileInfo(safe).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(dir.filePath("open")));
    const QString bogus = dir.filePath("open/bogus.so");
    {
        QFile f(bogus);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("open")).constData(), 0777), 0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("shared")));
    const QString link = dir.filePath("shared/plugin.so");
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("shared")).constData(), 0777), 0);

    struct Row {
        const char *name;
        bool repointDuringCheck;
        bool replaceAfterLoad;
        int code;
    };
    const std::vector<Row> rows = {
        {"link re-pointed during the check", true, false, 0},
        {"file replaced while loading", false, true, TVKPlugInLoader::Unsafe},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(safe, link));
        int fileReads = 0;
        const auto reader = [&](const QString &path) {
            std::optional<TVKPlugInLoader::PathEntry> entry = TVKPlugInLoader::readEntry(path);
            if (path != resolvedSafe)
                return entry;
            ++fileReads;
            if (fileReads == 1 && row.repointDuringCheck) {
                EXPECT_TRUE(QFile::remove(link));
                EXPECT_TRUE(QFile::link(bogus, link));
            }
            if (fileReads == 2 && row.replaceAfterLoad && entry)
                entry->inode += 1;
            return entry;
        };
        test::ScopedProgramLogger log;
        TVKPlugInLoader loader({0, ::geteuid()}, reader);
        auto r = loader.load<IKytoSetupSequencePlugIn>(link);
        EXPECT_EQ(r.ok() ? 0 : r.error().code, row.code)
            << (r.ok() ? "" : r.error().toString().toStdString());
        EXPECT_EQ(fileReads, 2);
        EXPECT_EQ(log->count(3, QStringLiteral("Refused plug-in ") + link), row.code ? 1 : 0);
    }
}

} // namespace
} // namespace pravon
