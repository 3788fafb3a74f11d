#include "controls/TVKViewFlipper.h"
#include "screens/setup/TVKSmartSetupViewControllerPlus.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/TestPaths.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTranslator>

using namespace pravon;
using namespace pravon::test;

namespace {

using Screen = std::shared_ptr<RecordingScreen>;
Screen screen(const std::string &name, std::vector<std::string> *log = nullptr) {
    return TVKNavigationChildController::make<RecordingScreen>(name, log);
}

class Navigation : public ::testing::Test {
protected:
    LaunchedShell shell;
    TVKNavigationController &nav = shell.nav();
};

TEST_F(Navigation, LaunchShowsTheWelcomeScreenWithItsToolbar) {
    ASSERT_EQ(nav.childControllers().size(), 1u);
    auto *welcome = dynamic_cast<TVKSmartSetupViewControllerPlus *>(nav.topController().get());
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(nav.currentToolbar(), welcome->toolbarView());
    EXPECT_TRUE(shell.delegate->runUninstallerItemAvailable());
    EXPECT_FALSE(welcome->canContinue());
    welcome->agreementsAcceptedButton()->click();
    EXPECT_TRUE(shell.delegate->setupSession().isLicenseAccepted());
    EXPECT_TRUE(welcome->setUpNewPrinterButton()->isEnabled());

    const QImage shot = shell.window()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(outputDir() + QStringLiteral("/main-window.png")));

    nav.pushChildController(screen("next"), false);
    EXPECT_FALSE(shell.delegate->runUninstallerItemAvailable());
}

// The uninstaller item follows what the top screen answers, whatever its class, and its menu
// item is enabled with it.
TEST_F(Navigation, UninstallerItemFollowsTheTopScreen) {
    struct OfferingScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        bool runUninstallerItemAvailable() const override { return true; }
    };
    QAction *item = shell.window()->findChild<QAction *>(QStringLiteral("actionRunUninstaller"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled()); // the welcome screen offers it
    EXPECT_TRUE(item->toolTip().isEmpty() || item->toolTip() == item->text().remove(QLatin1Char('&')));
    nav.pushChildController(screen("plain"), false);
    EXPECT_FALSE(shell.delegate->runUninstallerItemAvailable());
    EXPECT_FALSE(item->isEnabled());
    // Greyed out, it says why, and its menu shows that.
    EXPECT_EQ(item->toolTip(), QStringLiteral("Go back to the welcome screen to uninstall %1.")
                                   .arg(TVKAppDelegate::localizedApplicationName()));
    auto *fileMenu = shell.window()->findChild<QMenu *>(QStringLiteral("fileMenu"));
    ASSERT_NE(fileMenu, nullptr);
    EXPECT_TRUE(fileMenu->toolTipsVisible());
    nav.pushChildController(TVKNavigationChildController::make<OfferingScreen>("offering"), false);
    EXPECT_TRUE(shell.delegate->runUninstallerItemAvailable());
    EXPECT_TRUE(item->isEnabled());
}

// Translates two menu titles as a strings table "MainMenu" would.
class MainMenuTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override {
        if (QByteArray(context) != "MainMenu")
            return {};
        if (QByteArray(source) == "Quit %@")
            return QStringLiteral("%@ beenden");
        if (QByteArray(source) == "Help")
            return QStringLiteral("Hilfe");
        return {};
    }
    bool isEmpty() const override { return false; }
};

TEST(MainMenu, TitlesAreLocalisedThroughMainMenuWithTheApplicationName) {
    MainMenuTranslator translator;
    QCoreApplication::installTranslator(&translator);
    LaunchedShell shell;
    QStringList titles;
    // The titles as shown, without the keyboard mnemonics the shell adds after localising.
    auto shown = [](const QString &title) {
        QString out;
        for (qsizetype i = 0; i < title.size(); ++i) {
            if (title.at(i) == QLatin1Char('&') && i + 1 < title.size())
                ++i; // "&x" shows "x", "&&" shows "&"
            out += title.at(i);
        }
        return out;
    };
    std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        titles << shown(menu->title());
        for (QAction *a : menu->actions())
            if (a->menu())
                collect(a->menu());
            else if (!a->isSeparator())
                titles << shown(a->text());
    };
    for (QAction *a : shell.nav().mainMenu()->actions())
        collect(a->menu());
    const QString name = TVKAppDelegate::localizedApplicationName();
    EXPECT_TRUE(titles.contains(name + QStringLiteral(" beenden"))) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("About ") + name));
    EXPECT_TRUE(titles.contains(QStringLiteral("Hilfe")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Preferences…"))); // untranslated
    EXPECT_TRUE(titles.contains(QStringLiteral("File")));
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(TVKAppDelegate::localizeMenuTitle(QStringLiteral("Window"), QStringLiteral("X")), QStringLiteral("Window"));
}

} // namespace
