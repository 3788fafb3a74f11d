/*
 * Runs the application shell as a user meets it and checks its menus, mnemonics, About box,
 * startup log line, help page and uninstaller command. Nearly all the tests build a LaunchedShell,
 * find a menu action by its object name or position, trigger it and then look at the window, the
 * alert or the log file. Log file, environment, settings and current folder are shared by the
 * whole process, so log checks compare counts before and after, and tests that change the rest put
 * it back at their end.
 */
#include "base/logging/TVKShellLogging.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "navigation/TVKAlert.h"
#include "platform/desktop/DesktopURLOpener.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/shell/ShellFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace pravon;
using namespace pravon::test;

namespace {

// A title as shown: without its mnemonic marker, "&&" as a literal "&".
QString shownTitle(const QString &title) {
    // Skipping one "&" and then copying whatever follows handles both cases at once: "&Print &&
    // Scan" becomes "Print & Scan". A lone "&" at the very end has nothing to mark and is kept.
    QString out;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i) == QLatin1Char('&') && i + 1 < title.size())
            ++i;
        out += title.at(i);
    }
    return out;
}

// The mnemonic letter of a title (lower case), or a null character.
QChar mnemonicOf(const QString &title) {
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title.at(i) != QLatin1Char('&'))
            continue;
        if (title.at(i + 1) != QLatin1Char('&'))
            return title.at(i + 1).toLower();
        // Steps over the second half of a literal "&&". Without this, "Print && &Scan" would give
        // the space after the pair as its mnemonic instead of "s".
        ++i;
    }
    return {};
}

// The second column lists the letters already used by sibling items, one character each and in
// lower case. Expected titles are in Qt's marked form, so a literal "&" comes back doubled even
// where no mnemonic is found for it. In "Print & Scan" with "p" taken, the search passes over the
// "&" and lands on the start of "Scan".
TEST(MenuMnemonics, FirstFreeLetterPreferringWordStarts) {
    struct Case {
        const char *title, *taken, *expected;
    } cases[] = {
        {"Edit", "", "&Edit"},
        {"Quit Pravon", "q", "Quit &Pravon"},   // the next word's start before inner letters
        {"Find…", "f", "F&ind…"},               // no free word start: the first free letter
        {"Print & Scan", "", "&Print && Scan"}, // a literal "&" stays literal
        {"Print & Scan", "p", "Print && &Scan"},
        {"Window", "window", "Window"}, // every letter taken: no mnemonic
        {"…", "", "…"},
    };
    for (const auto &c : cases) {
        QSet<QChar> taken;
        for (QChar ch : QString::fromUtf8(c.taken))
            taken.insert(ch);
        EXPECT_EQ(TVKAppDelegate::titleWithMnemonic(QString::fromUtf8(c.title), taken),
                  QString::fromUtf8(c.expected))
            << c.title;
    }
}

TEST(MenuMnemonics, EveryMenuAndItemOfTheLaunchedShellHasItsOwnAndKeepsItsTitle) {
    LaunchedShell shell;
    const QString name = TVKAppDelegate::localizedApplicationName();
    QStringList shown;
    // Held in a std::function because the lambda calls itself for submenus. Each call starts with
    // an empty set: a mnemonic has to be unique among the items of one menu, and may occur again
    // in another.
    std::function<void(const QList<QAction *> &)> check = [&](const QList<QAction *> &siblings) {
        QSet<QChar> seen;
        for (QAction *a : siblings) {
            if (a->isSeparator())
                continue;
            const QString title = a->menu() ? a->menu()->title() : a->text();
            const QChar m = mnemonicOf(title);
            EXPECT_FALSE(m.isNull()) << title.toStdString();
            EXPECT_FALSE(seen.contains(m)) << "mnemonic used twice: " << title.toStdString();
            seen.insert(m);
            shown << shownTitle(title);
            if (a->menu())
                check(a->menu()->actions());
        }
    };
    check(shell.nav().mainMenu()->actions());
    // The markers must not have changed the wording: with them removed, these titles have to come
    // out exactly as written. This is a check for presence only; the full list and its order are
    // compared in the MainMenu test below.
    for (const QString &title : {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Help"),
                                 QStringLiteral("About ") + name, QStringLiteral("Quit ") + name,
                                 QStringLiteral("Uninstall ") + name, QStringLiteral("Preferences…"),
                                 QStringLiteral("Find…"), QStringLiteral("Wireless Printing Center")})
        EXPECT_TRUE(shown.contains(title))
            << title.toStdString() << " in " << shown.join(QLatin1Char('|')).toStdString();
}

// The menus as desktop programs on Linux have them: Close and Quit under File, Preferences under
// Edit, About under Help, each item with its shortcut; no Window menu (minimising is the window
// manager's).
TEST(MainMenu, ItemsSitWhereLinuxDesktopsPutThem) {
    LaunchedShell shell;
    const QString name = TVKAppDelegate::localizedApplicationName();
    struct Item {
        QString menu, item, shortcut;
    };
    const Item expected[] = {
        {QStringLiteral("File"), QStringLiteral("Uninstall ") + name, {}},
        {QStringLiteral("File"), QStringLiteral("Close"), QStringLiteral("Ctrl+W")},
        {QStringLiteral("File"), QStringLiteral("Quit ") + name, QStringLiteral("Ctrl+Q")},
        {QStringLiteral("Edit"), QStringLiteral("Find…"), QStringLiteral("Ctrl+F")},
        {QStringLiteral("Edit"), QStringLiteral("Preferences…"), QStringLiteral("Ctrl+,")},
        {QStringLiteral("Help"), QStringLiteral("Wireless Printing Center"), {}},
        {QStringLiteral("Help"), QStringLiteral("About ") + name, {}},
    };
    QStringList menus;
    QList<Item> found;
    // Hidden actions are collected too, since actions() returns them as well. That is why Find is
    // expected here although it is not visible until a screen uses it. Shortcuts are taken as
    // portable text so that the comparison does not depend on the language.
    for (QAction *top : shell.nav().mainMenu()->actions()) {
        ASSERT_NE(top->menu(), nullptr) << "an item on the menu bar itself";
        menus << shownTitle(top->menu()->title());
        for (QAction *a : top->menu()->actions()) {
            EXPECT_EQ(a->menu(), nullptr) << "a submenu in " << menus.last().toStdString();
            if (!a->isSeparator())
                found.append({menus.last(), shownTitle(a->text()),
                              a->shortcut().toString(QKeySequence::PortableText)});
        }
    }
    EXPECT_EQ(menus, (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Help")}));
    // The sizes have to agree before the loop, which uses one index for both lists. Items are
    // compared by position, so a changed order fails as well as a missing item.
    ASSERT_EQ(found.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].menu, expected[i].menu) << i;
        EXPECT_EQ(found[i].item, expected[i].item) << i;
        EXPECT_EQ(found[i].shortcut, expected[i].shortcut) << expected[i].item.toStdString();
    }
}

// Find is in the Edit menu only while the top screen uses it, and its shortcut reaches the
// screen then.
TEST(MainMenu, FindAppearsWhereTheTopScreenUsesIt) {
    // A screen that says it can perform Find and counts the requests that reach it, so the test
    // can tell a shortcut that was delivered from one that was merely shown in the menu.
    struct FindingScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        int finds = 0;
        bool canPerformFindPanelAction() const override { return true; }
        void performFindPanelAction(QObject *) override { ++finds; }
    };
    LaunchedShell shell;
    QAction *find = shell.window()->findChild<QAction *>(QStringLiteral("actionFind"));
    ASSERT_NE(find, nullptr);
    QMenu *edit = shell.window()->findChild<QMenu *>(QStringLiteral("editMenu"));
    ASSERT_NE(edit, nullptr);
    // Visible entries only, with separators written as "-". This also catches a separator left
    // standing above Preferences once Find is hidden.
    auto shownItems = [edit] {
        QStringList items;
        for (QAction *a : edit->actions())
            if (a->isVisible())
                items << (a->isSeparator() ? QStringLiteral("-") : shownTitle(a->text()));
        return items;
    };
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(shownItems(), QStringList{QStringLiteral("Preferences…")});

    auto finding = TVKNavigationChildController::make<FindingScreen>("finding");
    shell.nav().pushChildController(finding, false);
    EXPECT_TRUE(find->isVisible());
    EXPECT_TRUE(find->isEnabled());
    EXPECT_EQ(shownItems(),
              (QStringList{QStringLiteral("Find…"), QStringLiteral("-"), QStringLiteral("Preferences…")}));
    // A shortcut is matched only in the active window, so the key press has to wait until the
    // window manager has activated this one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window(), 30000));
    QTest::keyClick(shell.window(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return finding->finds == 1; }, 30000));

    // Taking the screen away must hide Find and its separator again, not just leave them disabled.
    shell.nav().popChildControllerAimated(false);
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(shownItems(), QStringList{QStringLiteral("Preferences…")});
}

TEST(MenuMnemonics, F10OpensTheFirstMenu) {
    LaunchedShell shell;
    QMenuBar *bar = shell.nav().mainMenu();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window(), 30000));
    // No menu may be active beforehand; otherwise the check after the key press would prove
    // nothing about F10.
    EXPECT_EQ(bar->activeAction(), nullptr);
    QTest::keyClick(shell.window(), Qt::Key_F10);
    ASSERT_TRUE(waitFor([&] { return bar->activeAction() != nullptr; }, 30000));
    EXPECT_EQ(bar->activeAction(), bar->actions().first());
    // An open menu is a popup that takes the input, so it is closed before the shell goes away.
    if (QMenu *menu = bar->activeAction()->menu())
        menu->close();
}

TEST(AboutBox, ShowsTheIconVersionAndCopyrightAtAReadableSize) {
    LaunchedShell shell;
    ASSERT_FALSE(shell.delegate->appIcon().isNull()); // the resources hold the icon
    shell.delegate->displayAboutPane();
    QMessageBox *about = shell.delegate->aboutBox();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(waitFor([&] { return about->isVisible(); }, 30000));
    EXPECT_GE(about->iconPixmap().width(), 128);
    const Bundle &bundle = Bundle::mainBundle();
    const QString copyright = bundle.infoValue(Bundle::CopyrightKey).toString();
    ASSERT_FALSE(copyright.isEmpty());
    EXPECT_TRUE(about->text().contains(bundle.shortVersion())) << about->text().toStdString();
    EXPECT_TRUE(about->text().contains(copyright.toHtmlEscaped())) << about->text().toStdString();
    EXPECT_GE(about->width(), 360);
    EXPECT_GE(about->height(), 150);
    // A second request brings the same box forward.
    shell.delegate->displayAboutPane();
    EXPECT_EQ(shell.delegate->aboutBox(), about);
    about->close();
}

// The lines of the log file that contain `needle`.
QStringList logLinesWith(const QString &needle) {
    // Flushing first brings lines still held by the logger into the file before it is read. A file
    // that cannot be opened gives an empty list, the same as no match, so callers compare the
    // count before an action with the count after it.
    com_qz_SharedLogger::logFlush();
    QFile file(TVKShellLogging::logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.contains(needle))
            found << line;
    return found;
}

TEST(StartupLog, OneInfoLineWithVersionPlatformProfileAndSettings) {
    const QString marker = QStringLiteral("[AppDelegate] - Pravon ");
    // Earlier shells of this process may have logged the same line, so the test asks for exactly
    // one more than before and then examines the last.
    const qsizetype before = logLinesWith(marker).size();
    LaunchedShell shell;
    const QStringList lines = logLinesWith(marker);
    ASSERT_EQ(lines.size(), before + 1);
    // The pattern is anchored at both ends, so anything added to the line fails the test. The
    // version 0.1.0 (1), log level 6 and the file name are spelled out and must be changed here
    // along with the program; paths, host and group may vary.
    const QRegularExpression format(QStringLiteral(
        R"(^\d{4}-\d{1,2}-\d{1,2} \d{2}:\d{2}:\d{2} GMT -?\d+\.\d <Info>: \[AppDelegate\] - Pravon 0\.1\.0 \(1\) )"
        R"(started; platform profile \d+\.\d+\.\d+; settings: LogLevel 6, LogFileName Pravon\.log \(log file .*/Pravon\.log\), )"
        R"(MakerWebHost \S+, AdministratorGroup \S+$)"));
    EXPECT_TRUE(format.match(lines.last()).hasMatch()) << lines.last().toStdString();
}

// The alert of a failed menu item: shown over the main window, with the given message; closed by
// its one button.
void expectFailureAlert(LaunchedShell &shell, const QString &message, const QString &informationPart) {
    // Needs a failure alert to be up already, and leaves none behind. A failed ASSERT returns from
    // this helper only, and the calling test goes on.
    TVKAlert *alert = shell.delegate->failureAlert();
    ASSERT_NE(alert, nullptr) << message.toStdString();
    ASSERT_TRUE(waitFor([&] { return alert->isVisible(); }, 30000));
    EXPECT_EQ(alert->parentWidget(), shell.window());
    EXPECT_EQ(alert->messageText(), message);
    EXPECT_TRUE(alert->informativeText().contains(informationPart)) << alert->informativeText().toStdString();
    ASSERT_EQ(alert->orderedButtons().size(), 1);
    alert->orderedButtons().first()->click();
    EXPECT_TRUE(waitFor([&] { return shell.delegate->failureAlert() == nullptr; }, 30000));
}

TEST(HelpPage, APageThatCannotBeOpenedIsLoggedAndShownInAnAlert) {
    LaunchedShell shell;
    QList<QUrl> asked;
    bool canOpen = false;
    // This replacement opener reports failure before it returns, so the log line and the alert can
    // be checked straight after trigger() without waiting. Setting canOpen later turns the same
    // opener into one that succeeds.
    shell.delegate->setURLOpener([&](const QUrl &url, std::function<void(const QString &)> failed) {
        asked << url;
        if (!canOpen)
            failed(QStringLiteral("no web browser"));
    });
    const QString marker = QStringLiteral("Could not open http://www.qz.com/go/wirelessprinting");
    const qsizetype before = logLinesWith(marker).size();
    QAction *item = shell.window()->findChild<QAction *>(QStringLiteral("actionWirelessPrintCenter"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(asked, QList<QUrl>{QUrl(QStringLiteral("http://www.qz.com/go/wirelessprinting"))});
    const QStringList lines = logLinesWith(marker);
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("<Error>: [AppDelegate] - ")))
        << lines.last().toStdString();
    // A second request while the alert is up adds none.
    TVKAlert *first = shell.delegate->failureAlert();
    item->trigger();
    EXPECT_EQ(shell.delegate->failureAlert(), first);
    EXPECT_EQ(shell.window()->findChildren<TVKAlert *>().size(), 1);
    expectFailureAlert(shell, QStringLiteral("The Wireless Printing Center could not be opened."),
                       QStringLiteral("http://www.qz.com/go/wirelessprinting"));

    // Opened: nothing to tell.
    canOpen = true;
    item->trigger();
    EXPECT_EQ(shell.delegate->failureAlert(), nullptr);
}

// The desktop's own opener: a stand-in xdg-open on PATH that fails as the real one does without a
// web browser (status 3) brings the alert; one that succeeds brings none. Either way it got the
// page's address as its one argument.
TEST(HelpPage, TheDesktopOpenersFailureIsShownAndItsSuccessIsNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("record"));
    const QString status = dir.filePath(QStringLiteral("status"));
    QFile opener(dir.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script appends its argument count and then each argument on a line of its own, so one
    // correct run records "1" and the address. It reads its exit status from a second file, which
    // lets the test change the outcome without rewriting the script.
    opener.write(QByteArray("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '") + record.toUtf8() +
                 "'\nexit $(cat '" + status.toUtf8() + "')\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto setStatus = [&](const char *code) {
        QFile file(status);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(code);
    };
    auto recorded = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    };
    const QByteArray oldPath = qgetenv("PATH");
    // The folder goes in front so that this xdg-open is found before an installed one. The old
    // PATH has to stay behind it, because the script itself calls cat.
    qputenv("PATH", dir.path().toLocal8Bit() + ':' + oldPath);
    const QString page = QStringLiteral("http://www.qz.com/go/wirelessprinting");
    const QStringList oneRun{QStringLiteral("1"), page};

    LaunchedShell shell;
    QAction *item = shell.window()->findChild<QAction *>(QStringLiteral("actionWirelessPrintCenter"));
    ASSERT_NE(item, nullptr);
    setStatus("3");
    const QString marker = QStringLiteral("Could not open ") + page + QStringLiteral(": ");
    const qsizetype before = logLinesWith(marker).size();
    item->trigger();
    // The opener is a separate process, so its failure is known only some time after trigger() has
    // returned.
    ASSERT_TRUE(waitFor([&] { return shell.delegate->failureAlert() != nullptr; }, 60000));
    EXPECT_EQ(recorded(), oneRun);
    expectFailureAlert(shell, QStringLiteral("The Wireless Printing Center could not be opened."), page);
    const QStringList lines = logLinesWith(marker);
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("exited with status 3"))) << lines.last().toStdString();

    // Succeeding: once the opener has ended, there is still no alert.
    QFile::remove(record);
    setStatus("0");
    item->trigger();
    // The record is written before the script exits, so it alone does not show that the outcome is
    // known. Waiting for the running count to reach 0 as well, and then handling pending events,
    // gives a wrong alert the chance to appear.
    EXPECT_TRUE(
        waitFor([&] { return recorded() == oneRun && DesktopURLOpener::runningOpenerCount() == 0; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.delegate->failureAlert(), nullptr);
    EXPECT_EQ(logLinesWith(marker).size(), before + 1);
    qputenv("PATH", oldPath);
}

// Uninstall starts the program the setting names; with none installed it says so.
TEST(Uninstaller, StartsTheProgramTheSettingNamesOrSaysThereIsNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString started = dir.filePath(QStringLiteral("started"));
    // Gives back the full path of the written file. It uses EXPECT because the ASSERT macros
    // cannot stand in a function that returns a value.
    auto writeFile = [&](const QString &name, const QByteArray &content, QFile::Permissions permissions) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        file.setPermissions(permissions);
        return file.fileName();
    };
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString uninstaller =
        writeFile(QStringLiteral("pravon-uninstaller"),
                  QByteArray("#!/bin/sh\necho started > '") + started.toUtf8() + "'\n", executable);
    const QString notExecutable =
        writeFile(QStringLiteral("plain"), "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit() + ':' + oldPath);
    const QString oldFolder = QDir::currentPath();
    // With the current folder set here, "./pravon-uninstaller" does name an existing executable.
    // Its refusal therefore comes from the form of the setting and not from a missing file.
    QDir::setCurrent(dir.path());

    const QString none = QStringLiteral("No uninstaller for Pravon is installed.");
    struct Case {
        const char *name;
        QVariant setting;
        bool starts;
    } cases[] = {
        {"no setting", QVariant(), false},
        {"an empty setting", QString(), false},
        {"a missing file", dir.filePath(QStringLiteral("missing")), false},
        {"a file that is not executable", notExecutable, false},
        {"a folder", dir.path(), false},
        {"a name not on PATH", QStringLiteral("no-such-uninstaller-pravon"), false},
        // Relative to the current folder, where the executable is: refused all the same.
        {"a relative path with a slash", QStringLiteral("./pravon-uninstaller"), false},
        {"an executable by its path", uninstaller, true},
        {"an executable by its name on PATH", QStringLiteral("pravon-uninstaller"), true},
    };
    UserDefaults &defaults = UserDefaults::standard();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The marker file is the only sign that the program ran, so one left by an earlier case
        // must not count for this one.
        QFile::remove(started);
        // An invalid QVariant stands for no setting at all, and the key is removed. The empty
        // QString is still a valid QVariant, so that case stores an empty value and tests a
        // different path.
        if (c.setting.isValid())
            defaults.setValue(TVKAppDelegatePlus::UninstallerProgramKey, c.setting);
        else
            defaults.removeObject(TVKAppDelegatePlus::UninstallerProgramKey);
        // A new shell for each case, built after the setting is in place, so no alert or state is
        // carried over from the case before.
        LaunchedShell shell;
        QAction *item = shell.window()->findChild<QAction *>(QStringLiteral("actionRunUninstaller"));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled()); // the welcome screen offers it
        item->trigger();
        if (c.starts) {
            EXPECT_EQ(shell.delegate->failureAlert(), nullptr);
            // The script runs as its own process, so its marker file may appear well after
            // trigger() returns.
            EXPECT_TRUE(waitFor([&] { return QFile::exists(started); }, 60000));
        } else {
            expectFailureAlert(shell, none, QStringLiteral("\"pravon\""));
            // Looked at after the alert has been shown and closed, so a program started in spite
            // of the message has had some time to leave its mark.
            EXPECT_FALSE(QFile::exists(started));
        }
    }
    // The standard defaults, PATH and the current folder belong to the whole process; later tests
    // would otherwise run with the values of the last case.
    defaults.removeObject(TVKAppDelegatePlus::UninstallerProgramKey);
    qputenv("PATH", oldPath);
    QDir::setCurrent(oldFolder);
}

} // namespace
