// The desktop lookups: desktop entries and their Exec lines, mimeapps.list, the XDG choice of a
// scheme's handlers over desktop files in temporary XDG folders, the /proc process lister on this
// very process, and the window lister without a display.
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/MimeAppsList.h"
#include "platform/desktop/ProcProcessLister.h"
#include "platform/desktop/X11WindowLister.h"
#include "platform/desktop/XdgDesktopApplications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <unistd.h>

using namespace pravon;

namespace {

DesktopEntry entryWithExec(const QString &exec) {
    Result<DesktopEntry> entry = DesktopEntry::parse(
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Utility\nIcon=util\nExec=%1\n")
            .arg(exec)
            .toUtf8());
    EXPECT_TRUE(entry.ok());
    return entry.value();
}

// Environment variables set for one test and restored after it.
class ScopedEnvironment {
public:
    void set(const char *name, const QString &value) {
        saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (std::get<2>(*it))
                qputenv(std::get<0>(*it), std::get<1>(*it));
            else
                qunsetenv(std::get<0>(*it));
        }
    }

private:
    std::vector<std::tuple<const char *, QByteArray, bool>> saved_;
};

void writeFile(const QString &path, const QString &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QString desktopFile(const QString &exec, const QString &mime, const QString &extra = {}) {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=X\nExec=%1\nMimeType=%2\n%3")
        .arg(exec, mime, extra);
}

} // namespace

// Exec lines: quoting, the URL as one argument whatever it holds, the other field codes, errors.
TEST(DesktopEntry, ExecArgumentsTakeTheURLAsOneArgument) {
    const QString url = QStringLiteral("qzutility://?qid=A%20B&x=$(rm -rf ~);`id` \"q\"");
    const struct {
        const char *name;
        QString exec;
        QStringList expected; // empty: an error
    } cases[] = {
        {"plain %u", "/usr/bin/util %u", {"/usr/bin/util", url}},
        {"%U and a fixed option", "util --open %U", {"util", "--open", url}},
        {"no URL code", "util --start", {"util", "--start"}},
        {"quoted program with a blank", "\"/opt/My Util/util\" %u", {"/opt/My Util/util", url}},
        {"escapes inside quotes", "util \"a \\\"b\\\" \\$c\" %u", {"util", "a \"b\" $c", url}},
        {"%% and %c, %k, deprecated %d",
         "util 100%% %c %k %d %u",
         {"util", "100%", "Utility", "/apps/u.desktop", url}},
        {"%i gives the icon option", "util %i %u", {"util", "--icon", "util", url}},
        {"the URL only once", "util %u %u", {"util", url}},
        {"embedded code", "util --url=%u", {"util", "--url=" + url}},
        {"unbalanced quote", "util \"%u", {}},
        {"empty line", "   ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QStringList> arguments = entryWithExec(c.exec).execArguments(url, "/apps/u.desktop");
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(arguments.ok());
            continue;
        }
        ASSERT_TRUE(arguments.ok()) << arguments.error().toString().toStdString();
        EXPECT_EQ(arguments.value(), c.expected);
    }
}

// Entry files: the first group must be the entry; values unescaped; lists split; limits.
TEST(DesktopEntry, ParsesTheEntryGroupOnly) {
    const Result<DesktopEntry> entry = DesktopEntry::parse(
        "# comment\n[Desktop "
        "Entry]\nName=My\\sUtil\nName[de]=Mein\nHidden=true\nMimeType=x-scheme-handler/a;text/b;;\n"
        "Exec=util %u\n[Desktop Action new]\nExec=other\n");
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry.value().name(), "My Util");
    EXPECT_TRUE(entry.value().isHidden());
    EXPECT_EQ(entry.value().mimeTypes(), (QStringList{"x-scheme-handler/a", "text/b"}));
    EXPECT_EQ(entry.value().exec(), "util %u");
    EXPECT_FALSE(DesktopEntry::parse("[Other]\nExec=x\n").ok());
    EXPECT_FALSE(DesktopEntry::parse("Exec=x\n").ok());
    EXPECT_FALSE(DesktopEntry::parse(QByteArray(DesktopEntry::MaximumFileSize + 1, '#')).ok());
}

TEST(MimeAppsList, ReadsTheThreeGroups) {
    const MimeAppsList list =
        MimeAppsList::parse("[Default Applications]\nx-scheme-handler/q=a.desktop;b.desktop\n"
                            "[Added Associations]\nx-scheme-handler/q=c.desktop;a.desktop;\n"
                            "[Removed Associations]\nx-scheme-handler/q=d.desktop\n"
                            "[Unknown]\nx-scheme-handler/q=e.desktop\n");
    EXPECT_EQ(list.defaultApplications("x-scheme-handler/q"), (QStringList{"a.desktop", "b.desktop"}));
    EXPECT_EQ(list.addedAssociations("x-scheme-handler/q"), (QStringList{"c.desktop", "a.desktop"}));
    EXPECT_EQ(list.removedAssociations("x-scheme-handler/q"), (QStringList{"d.desktop"}));
    EXPECT_TRUE(list.defaultApplications("x-scheme-handler/other").isEmpty());
}

// The handlers of a scheme from temporary XDG folders, as the XDG rules order them.
TEST(XdgDesktopApplications, HandlersOfASchemeInXdgOrder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.path() + "/home", system = root.path() + "/system",
                  config = root.path() + "/config";
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", home);
    env.set("XDG_DATA_DIRS", system);
    env.set("XDG_CONFIG_HOME", config);
    env.set("XDG_CONFIG_DIRS", root.path() + "/etc-xdg");
    env.set("XDG_CURRENT_DESKTOP", "Test");
    const QString exe = QCoreApplication::applicationFilePath();
    const QString mime = "x-scheme-handler/qzutility";
    const QString sysApps = system + "/applications", homeApps = home + "/applications";

    // Listed handlers, a hidden one, one removed, one whose program is missing, one in a sub-folder,
    // and a user copy that hides the system's file of the same id. The desktop-specific list's
    // removal is ignored (such lists give defaults only); the user's list removes an association
    // it also adds.
    writeFile(sysApps + "/listed.desktop", desktopFile(exe + " %u", mime));
    writeFile(sysApps + "/hidden.desktop", desktopFile(exe + " %u", mime, "Hidden=true\n"));
    writeFile(sysApps + "/removed.desktop", desktopFile(exe + " %u", mime));
    writeFile(sysApps + "/missing.desktop", desktopFile("/nonexistent/util %u", mime));
    writeFile(sysApps + "/vendor/sub.desktop", desktopFile(exe + " %u", mime));
    writeFile(sysApps + "/shadowed.desktop", desktopFile(exe + " %u", mime));
    writeFile(homeApps + "/shadowed.desktop", desktopFile(exe + " %u", "text/plain"));
    writeFile(sysApps + "/added.desktop", desktopFile(exe + " %u", "text/plain"));
    writeFile(sysApps + "/default.desktop", desktopFile(exe + " --default %u", "text/plain"));
    writeFile(config + "/test-mimeapps.list", "[Removed Associations]\n" + mime + "=listed.desktop\n");
    writeFile(config + "/mimeapps.list", "[Default Applications]\n" + mime +
                                             "=gone.desktop;default.desktop\n"
                                             "[Added Associations]\n" +
                                             mime + "=added.desktop;removed.desktop\n"
                                             "[Removed Associations]\n" +
                                             mime + "=removed.desktop\n");

    XdgDesktopApplications applications;
    QStringList ids;
    for (const DesktopApplication &app : applications.applicationsForScheme("QZUtility"))
        ids << app.desktopId;
    EXPECT_EQ(ids, (QStringList{"default.desktop", "added.desktop", "listed.desktop", "vendor-sub.desktop"}));
    const auto found = applications.applicationsForScheme("qzutility");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().desktopFilePath, sysApps + "/default.desktop");
    EXPECT_EQ(found.front().executablePath, QFileInfo(exe).canonicalFilePath());
    EXPECT_TRUE(applications.applicationsForScheme("nothing").empty());
    EXPECT_TRUE(applications.applicationAt(sysApps + "/default.desktop").ok());
    EXPECT_FALSE(applications.applicationAt(sysApps + "/missing.desktop").ok());
}

// This test's own process is found by its executable; another file finds nothing.
TEST(ProcProcessLister, FindsProcessesByTheirExecutable) {
    ProcProcessLister lister;
    const auto mine = lister.processesRunning(QCoreApplication::applicationFilePath());
    EXPECT_NE(std::find(mine.begin(), mine.end(), qint64(::getpid())), mine.end());
    QTemporaryDir dir;
    writeFile(dir.path() + "/not-running", "x");
    EXPECT_TRUE(lister.processesRunning(dir.path() + "/not-running").empty());
    EXPECT_TRUE(lister.processesRunning(dir.path() + "/absent").empty());

    // The arguments after the program must begin with the leading ones (a script after its
    // interpreter): other arguments find nothing.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        const auto withMine = lister.processesRunning(QCoreApplication::applicationFilePath(), {arguments.at(1)});
        EXPECT_NE(std::find(withMine.begin(), withMine.end(), qint64(::getpid())), withMine.end());
    }
    const auto other = lister.processesRunning(QCoreApplication::applicationFilePath(), {"/no/such/script.py"});
    EXPECT_EQ(std::find(other.begin(), other.end(), qint64(::getpid())), other.end());
    EXPECT_TRUE(lister.isRunning(::getpid()));
    EXPECT_FALSE(lister.isRunning(0));
    EXPECT_FALSE(lister.isRunning(qint64(1) << 40));
}

// The program an Exec line runs and its fixed arguments: through env (its options and settings
// skipped), through an interpreter (the script is a fixed argument), or none.
TEST(XdgDesktopApplications, ProgramOfTheExecLine) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString exe = QCoreApplication::applicationFilePath(), canonical = QFileInfo(exe).canonicalFilePath();
    const struct {
        const char *name;
        QString exec;
        bool usable;
        QStringList arguments;
    } cases[] = {
        {"the program itself", exe + " %u", true, {}},
        {"env and settings", "env A=1 \"B=two words\" " + exe + " %u", true, {}},
        {"env's options, some with a value", "/usr/bin/env -i -u HOME --unset=X -C / A=1 " + exe + " -x %u", true,
         {"-x"}},
        {"env and --", "env -- " + exe + " %U", true, {}},
        {"an interpreter and its script", exe + " /opt/util/main.py --new %u --later", true,
         {"/opt/util/main.py", "--new"}},
        {"env splitting a string", "env -S \"" + exe + " %u\"", false, {}},
        {"env alone", "env A=1", false, {}},
    };
    XdgDesktopApplications applications;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.path() + QString("/case%1.desktop").arg(++n);
        writeFile(path, "[Desktop Entry]\nType=Application\nName=U\nExec=" + c.exec + "\n");
        const Result<DesktopApplication> application = applications.applicationAt(path);
        ASSERT_EQ(application.ok(), c.usable);
        if (!c.usable)
            continue;
        EXPECT_EQ(application.value().executablePath, canonical);
        EXPECT_EQ(application.value().executableArguments, c.arguments);
    }
}

// Without a display there is no window list (the caller treats it as a Wayland session).
TEST(X11WindowLister, NoDisplayNoWindowList) {
    ScopedEnvironment env;
    env.set("DISPLAY", "");
    X11WindowLister lister;
    EXPECT_FALSE(lister.processesWithVisibleWindows().has_value());
    env.set("DISPLAY", ":97");
    EXPECT_FALSE(lister.processesWithVisibleWindows().has_value());
}

// A removed association hides a handler only from its own list's level and the levels below it:
// the user's own added association outranks the distribution's removal of the same handler.
TEST(XdgDesktopApplications, AUsersAddedAssociationOutranksALowerRemoval) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString system = root.path() + "/system", config = root.path() + "/config";
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", root.path() + "/home");
    env.set("XDG_DATA_DIRS", system);
    env.set("XDG_CONFIG_HOME", config);
    env.set("XDG_CONFIG_DIRS", root.path() + "/etc-xdg");
    env.set("XDG_CURRENT_DESKTOP", "");
    const QString exe = QCoreApplication::applicationFilePath();
    const QString mime = "x-scheme-handler/qzutility";
    writeFile(system + "/applications/util.desktop", desktopFile(exe + " %u", "text/plain"));
    writeFile(config + "/mimeapps.list", "[Added Associations]\n" + mime + "=util.desktop;\n");
    writeFile(system + "/applications/mimeapps.list", "[Removed Associations]\n" + mime + "=util.desktop;\n");

    XdgDesktopApplications applications;
    QStringList ids;
    for (const DesktopApplication &app : applications.applicationsForScheme("qzutility"))
        ids << app.desktopId;
    EXPECT_EQ(ids, QStringList{"util.desktop"});
}
