#include "app/shell/TVKAppSettingsController.h"
#include "app/shell/TVKInfoWindowController.h"
#include "base/core/TVKUserManagement.h"
#include "base/logging/TVKShellLogging.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "controls/TVKLinkTextView.h"
#include "controls/TVKWindowsFlipper.h"
#include "platform/foundation/UserDefaults.h"
#include "navigation/TVKAlert.h"
#include "screens/setup/TVKTransitionViewController.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QWindow>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;

namespace {

TEST(InfoWindows, TextWindowsRunEachCompletionOnceAndLeaveWhenClosed) {
    LaunchedShell shell;
    auto &d = *shell.delegate;
    int first = 0, second = 0, third = 0;
    const QString text = QStringLiteral("<p>Press the <b>Wi-Fi</b> button.</p>");
    const auto key = d.displayInfoWindowWithTitle(QStringLiteral("Help"), text, {300, 200}, [&] { ++first; });
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, QStringLiteral("Press the Wi-Fi button."));
    TVKInfoWindowController *controller = d.infoWindows().value(*key);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->window()->size(), QSize(300, 200));
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Help"));

    // The same text again: one window; the first completion runs now.
    EXPECT_EQ(d.displayInfoWindowWithTitle(QStringLiteral("Help"), text, {}, [&] { ++second; }), key);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(d.infoWindows().size(), 1);

    d.notifyCompletionForInfoWindow(*key);
    EXPECT_EQ(second, 1);
    controller->okButton()->click();
    EXPECT_EQ(second, 1); // nothing more
    EXPECT_FALSE(d.infoWindows().contains(*key));

    // Closing runs the pending completion once.
    d.displayInfoWindowWithTitle(QStringLiteral("Help"), text, {}, [&] { ++third; });
    d.infoWindows().value(*key)->closeInfoWindow();
    EXPECT_EQ(third, 1);

    int empty = 0;
    EXPECT_FALSE(d.displayInfoWindowWithTitle(QStringLiteral("Help"), QString(), {}, [&] { ++empty; }));
    EXPECT_EQ(empty, 1);
}

TEST(InfoWindows, ResourceWindowsAreMadeOnceAndKept) {
    LaunchedShell shell;
    shell.delegate->displayInfoWindowWithTitle(QStringLiteral("More"), QStringLiteral("NoSuchHelp"), nullptr);
    TVKInfoWindowController *controller = shell.delegate->infoWindows().value(QStringLiteral("NoSuchHelp"));
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->informativeText().isEmpty()); // a missing resource leaves the text empty
    controller->closeInfoWindow();
    shell.delegate->displayInfoWindowWithTitle(QStringLiteral("More"), QStringLiteral("NoSuchHelp"), nullptr);
    EXPECT_EQ(shell.delegate->infoWindows().value(QStringLiteral("NoSuchHelp")), controller);
    EXPECT_TRUE(controller->window()->isVisible());
    shell.delegate->displayInfoWindowWithTitle(QStringLiteral("More"), QString(), nullptr);
    EXPECT_EQ(shell.delegate->infoWindows().size(), 1);
}

// The help pages the screens open ("If your device is not listed", "About Snapjoin") have their
// text; each opens beside the main window, closes with Return and with Escape, and closes when
// its screen asks (the screen has gone).
TEST(InfoWindows, TheScreensHelpPagesOpenByTheMainWindowAndCloseByKeyboard) {
    LaunchedShell shell;
    auto &d = *shell.delegate;
    QWidget *main = d.mainWindow();
    ASSERT_NE(main, nullptr);
    const struct {
        const char *resource;
        const char *heading;
    } pages[] = {
        {"Select a Printer - Troubleshoot", "If your device is not listed"},
        {"About Snapjoin", "About Snapjoin"},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.resource);
        const QString resource = QString::fromLatin1(page.resource);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            d.displayInfoWindowWithTitle(QStringLiteral("Connect"), resource, nullptr);
            TVKInfoWindowController *controller = d.infoWindows().value(resource);
            ASSERT_NE(controller, nullptr);
            ASSERT_TRUE(controller->window()->isVisible());
            EXPECT_TRUE(
                controller->infoTextView()->toPlainText().startsWith(QString::fromLatin1(page.heading)))
                << controller->infoTextView()->toPlainText().left(80).toStdString();
            const QRect frame = controller->window()->frameGeometry();
            const QRect mainFrame = main->frameGeometry();
            EXPECT_TRUE(frame.left() == mainFrame.right() + TVKInfoWindowController::Gap ||
                        frame.intersects(mainFrame))
                << "placed away from the main window";
            if (key == Qt::Key_Return)
                writeScreenshot(controller->window(),
                                QStringLiteral("info-window-") + resource.section(QLatin1Char(' '), 0, 1));
            QTest::keyClick(controller->infoTextView(), key);
            EXPECT_TRUE(waitFor([&] { return !controller->window()->isVisible(); }))
                << "still open after a key";
        }
        d.displayInfoWindowWithTitle(QStringLiteral("Connect"), resource, nullptr);
        d.closeInfoWindow(resource);
        EXPECT_FALSE(d.infoWindows().value(resource)->window()->isVisible());
    }
}

TEST(Preferences, SwitchingLoggingWritesLevelAndFileName) {
    LaunchedShell shell;
    UserDefaults &defaults = UserDefaults::standard();
    TVKAppSettingsController *settings = shell.delegate->appSettingsController();
    shell.delegate->openPreferences();
    EXPECT_EQ(shell.delegate->appSettingsController(), settings);
    ASSERT_TRUE(settings->window()->isVisible());
    // Registered defaults: logging is on with the default file name.
    EXPECT_TRUE(settings->enableLoggingCheckbox()->isChecked());
    const QString line = settings->loggingDescriptionText()->text();
    EXPECT_TRUE(line.contains(QStringLiteral("Pravon.log"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("<a href=\"file://"))) << line.toStdString();

    settings->enableLoggingCheckbox()->click();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("LogLevel")), 0);
    EXPECT_TRUE(defaults.hasStoredValue(QStringLiteral("LogFileName")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("LogFileName")), QString());
    const QString off = settings->loggingDescriptionText()->text();
    EXPECT_TRUE(off.contains(QStringLiteral("Pravon.log")));
    EXPECT_FALSE(off.contains(QStringLiteral("<a ")));

    settings->enableLoggingCheckbox()->click();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("LogLevel")), 6);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("LogFileName")), QStringLiteral("Pravon.log"));

    // Ticking the box when logging is already on writes nothing.
    defaults.setValue(QStringLiteral("LogLevel"), 7);
    settings->setLoggingEnabled(true);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("LogLevel")), 7);
}

TEST(Preferences, OpensOverTheMainWindowAndClosesWithEscapeOrCtrlW) {
    LaunchedShell shell;
    shell.window()->setSizeChangeAllowed(true);
    shell.window()->setFrame(QRect(200, 150, 800, 600), true, false);
    shell.window()->setSizeChangeAllowed(false);
    TVKAppSettingsController *settings = shell.delegate->appSettingsController();
    QWidget *window = settings->window();
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        shell.delegate->openPreferences();
        // The application's active window, which keys go to (the platform may call the window
        // active a moment before).
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; }, 30000));
        EXPECT_LE((window->geometry().center() - shell.window()->geometry().center()).manhattanLength(), 4);
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(window->windowHandle()->transientParent(), shell.window()->windowHandle());
        QTest::keySequence(window, keys);
        EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }, 30000)) << keys.toString().toStdString();
    }
}

// The first showing fits the content: the text is set before the window is sized, so nothing is
// cut, and the line keeps the window's text colour while logging is on.
TEST(Preferences, FirstShowingFitsItsContent) {
    LaunchedShell shell;
    TVKAppSettingsController *settings = shell.delegate->appSettingsController();
    QWidget *window = settings->window();
    shell.delegate->openPreferences();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), shell.window()->windowHandle());
    QLabel *line = settings->loggingDescriptionText();
    QCheckBox *box = settings->enableLoggingCheckbox();
    const QSize first = window->size();
    EXPECT_GE(first.width(), window->sizeHint().width());
    EXPECT_GE(first.height(), window->sizeHint().height());
    EXPECT_GE(first.width(), TVKAppSettingsController::PreferredWidth);
    // The wrapped line whole, and the check box's title whole.
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
    EXPECT_GE(box->width(), box->sizeHint().width());
    EXPECT_TRUE(line->text().contains(line->palette().color(QPalette::Active, QPalette::WindowText).name()))
        << line->text().toStdString();
    QDir().mkpath(outputDir() + QStringLiteral("/screenshots"));
    EXPECT_TRUE(window->grab().save(outputDir() + QStringLiteral("/screenshots/preferences-first-showing.png")));

    // The second showing is the same size as the first.
    window->close();
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }, 30000));
    shell.delegate->openPreferences();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    EXPECT_EQ(window->size(), first);
    window->close();
}

TEST(Preferences, TheLineNamesTheLogFolderByItsPath) {
    const QString home = QDir::cleanPath(QDir::homePath());
    struct Case {
        QString folder, expected;
    } cases[] = {
        {home + QStringLiteral("/.local/state/Pravon"), QStringLiteral("~/.local/state/Pravon")},
        {home + QStringLiteral("/.local/state/Pravon/"), QStringLiteral("~/.local/state/Pravon")},
        {home, QStringLiteral("~")},
        {home + QStringLiteral("x/state"), home + QStringLiteral("x/state")}, // a neighbour of home is not in it
        {QStringLiteral("/var/log/pravon"), QStringLiteral("/var/log/pravon")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVKAppSettingsController::displayedFolderName(c.folder), c.expected) << c.folder.toStdString();

    LaunchedShell shell;
    shell.delegate->openPreferences();
    const QString line = shell.delegate->appSettingsController()->loggingDescriptionText()->text();
    const QString folder = TVKAppSettingsController::displayedFolderName(TVKShellLogging::logDirectoryPath());
    EXPECT_TRUE(line.contains(QStringLiteral("in your ") + folder.toHtmlEscaped() + QStringLiteral(" folder")))
        << line.toStdString();
}

TEST(Preferences, ALogFileThatCannotBeOpenedIsReportedInAnAlert) {
    LaunchedShell shell;
    TVKAppSettingsController *settings = shell.delegate->appSettingsController();
    shell.delegate->openPreferences();
    QList<QUrl> opened;
    bool canOpen = true;
    settings->setURLOpener([&](const QUrl &url, std::function<void(const QString &)> failed) {
        opened << url;
        if (!canOpen)
            failed(QStringLiteral("no program takes it"));
    });
    const QString path = TVKShellLogging::logFilePath();
    const QString link = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(settings->loggingDescriptionText()->text().contains(link.toHtmlEscaped()));

    // Opened: nothing to tell.
    emit settings->loggingDescriptionText()->linkActivated(link);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_EQ(settings->linkFailureAlert(), nullptr);

    // Nothing could open it: an alert over the preferences window says so, naming the file.
    canOpen = false;
    emit settings->loggingDescriptionText()->linkActivated(link);
    TVKAlert *alert = settings->linkFailureAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(waitFor([&] { return alert->isVisible(); }, 30000));
    EXPECT_EQ(alert->parentWidget(), settings->window());
    EXPECT_EQ(alert->messageText(), QStringLiteral("The log file could not be opened."));
    EXPECT_TRUE(alert->informativeText().contains(path)) << alert->informativeText().toStdString();
    ASSERT_EQ(alert->orderedButtons().size(), 1);
    alert->orderedButtons().first()->click();
    EXPECT_TRUE(waitFor([&] { return settings->linkFailureAlert() == nullptr; }, 30000));

    com_qz_SharedLogger::logFlush();
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("<Error>: [AppSettings] - Could not open ") + path));
}

TEST(UserManagement, AdministratorIsAListedMemberOfTheConfiguredGroup) {
    const auto user = TVKUserManagement::currentUserName();
    ASSERT_TRUE(user);
    EXPECT_FALSE(TVKUserManagement::membersOfGroup(QString()));
    EXPECT_FALSE(TVKUserManagement::membersOfGroup(QStringLiteral("no-such-group-pravon")));
    EXPECT_EQ(TVKUserManagement::administratorGroupName(), QStringLiteral("lpadmin"));

    // The user's primary group lists nobody as a member: membership through it does not count.
    UserDefaults::standard().setValue(TVKUserManagement::AdministratorGroupKey, QStringLiteral("root"));
    const auto rootMembers = TVKUserManagement::membersOfGroup(QStringLiteral("root"));
    ASSERT_TRUE(rootMembers);
    EXPECT_EQ(TVKUserManagement::isCurrentUserAdministrator(), rootMembers->contains(*user));
    UserDefaults::standard().setValue(TVKUserManagement::AdministratorGroupKey, QStringLiteral("no-such-group-pravon"));
    EXPECT_FALSE(TVKUserManagement::isCurrentUserAdministrator());
    UserDefaults::standard().removeObject(TVKUserManagement::AdministratorGroupKey);
}

TEST(TransitionView, PointsCycleAfterAStartAndGoOutAfterAStop) {
    TVKTransitionViewController transition;
    transition.view()->show();
    EXPECT_EQ(transition.appIconOffset(), 0.0);
    EXPECT_LT(transition.appIconPosition(), 0.0);
    EXPECT_GT(transition.utilityIconPosition(), 0.0);
    bool started = false;
    transition.startTransitionAnimationWithCompletionBlock([&] { started = true; });
    ASSERT_TRUE(waitFor([&] { return started; }));
    EXPECT_EQ(transition.appIconOffset(), transition.appIconPosition());
    EXPECT_EQ(transition.currentPointIndex(), 1u);
    std::vector<unsigned> seen;
    ASSERT_TRUE(waitFor([&] {
        if (seen.empty() || seen.back() != transition.currentPointIndex())
            seen.push_back(transition.currentPointIndex());
        return seen.size() >= 4;
    }));
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 0, 1}));

    bool stopped = false;
    transition.stopTransitionAnimationWithCompletionBlock([&] { stopped = true; });
    EXPECT_FALSE(transition.isAnimationTimerRunning());
    ASSERT_TRUE(waitFor([&] { return stopped; }));
    for (auto *point : transition.points())
        EXPECT_EQ(point->alphaValue(), 0.0);
    EXPECT_EQ(transition.iconAlpha(), 0.0);

    // A stop during the start's motion keeps the points from starting.
    bool lateStart = false;
    transition.startTransitionAnimationWithCompletionBlock([&] { lateStart = true; });
    transition.stopTransitionAnimationWithCompletionBlock(nullptr);
    QTest::qWait(600);
    EXPECT_FALSE(lateStart);
    EXPECT_FALSE(transition.isAnimationTimerRunning());
}

TEST(WindowFlips, FlipToAnInfoWindowAndBack) {
    LaunchedShell shell;
    QWidget other;
    other.resize(300, 200);
    EXPECT_FALSE(shell.delegate->flipBackToMainWindow());
    ASSERT_TRUE(shell.delegate->flipToWindow(&other));
    EXPECT_FALSE(shell.delegate->flipToWindow(&other)); // already flipped
    ASSERT_TRUE(waitFor([&] { return !shell.delegate->flipper()->isFlipping(); }));
    EXPECT_TRUE(other.isVisible());
    EXPECT_FALSE(shell.window()->isVisible());
    ASSERT_TRUE(shell.delegate->flipBackToMainWindow());
    // Interrupted half-way, the main window is back for good.
    shell.delegate->flipper()->animation()->stop();
    EXPECT_TRUE(shell.window()->isVisible());
    EXPECT_EQ(shell.delegate->flippedWindow(), nullptr);
}

} // namespace
