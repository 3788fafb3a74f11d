#include "base/logging/TVKShellLogging.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "platform/foundation/Bundle.h"
#include "tests/app/shell/ShellFixture.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>

using namespace pravon;
using namespace pravon::test;

namespace {

// A title as shown: without its mnemonic marker, "&&" as a literal "&".
QString shownTitle(const QString &title) {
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
        ++i;
    }
    return {};
}

TEST(MenuMnemonics, FirstFreeLetterPreferringWordStarts) {
    struct Case {
        const char *title, *taken, *expected;
    } cases[] = {
        {"Edit", "", "&Edit"},
        {"Quit Pravon", "q", "Quit &Pravon"},        // the next word's start before inner letters
        {"Find…", "f", "F&ind…"},                    // no free word start: the first free letter
        {"Print & Scan", "", "&Print && Scan"},      // a literal "&" stays literal
        {"Print & Scan", "p", "Print && &Scan"},
        {"Window", "window", "Window"},              // every letter taken: no mnemonic
        {"…", "", "…"},
    };
    for (const auto &c : cases) {
        QSet<QChar> taken;
        for (QChar ch : QString::fromUtf8(c.taken))
            taken.insert(ch);
        EXPECT_EQ(TVKAppDelegate::titleWithMnemonic(QString::fromUtf8(c.title), taken), QString::fromUtf8(c.expected))
            << c.title;
    }
}

TEST(MenuMnemonics, EveryMenuAndItemOfTheLaunchedShellHasItsOwnAndKeepsItsTitle) {
    LaunchedShell shell;
    const QString name = TVKAppDelegate::localizedApplicationName();
    QStringList shown;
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
    for (const QString &title : {name, QStringLiteral("Edit"), QStringLiteral("Window"), QStringLiteral("Help"),
                                 QStringLiteral("About ") + name, QStringLiteral("Quit ") + name,
                                 QStringLiteral("Uninstall ") + name, QStringLiteral("Preferences…"),
                                 QStringLiteral("Find…"), QStringLiteral("Wireless Printing Center")})
        EXPECT_TRUE(shown.contains(title)) << title.toStdString() << " in " << shown.join(QLatin1Char('|')).toStdString();
}

TEST(MenuMnemonics, F10OpensTheFirstMenu) {
    LaunchedShell shell;
    QMenuBar *bar = shell.nav().mainMenu();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window(), 30000));
    EXPECT_EQ(bar->activeAction(), nullptr);
    QTest::keyClick(shell.window(), Qt::Key_F10);
    ASSERT_TRUE(waitFor([&] { return bar->activeAction() != nullptr; }, 30000));
    EXPECT_EQ(bar->activeAction(), bar->actions().first());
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
    const qsizetype before = logLinesWith(marker).size();
    LaunchedShell shell;
    const QStringList lines = logLinesWith(marker);
    ASSERT_EQ(lines.size(), before + 1);
    const QRegularExpression format(QStringLiteral(
        R"(^\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} GMT -?\d+\.\d <Info>: \[AppDelegate\] - Pravon 0\.1\.0 \(1\) )"
        R"(started; platform profile \d+\.\d+\.\d+; settings: LogLevel 6, LogFileName Pravon\.log \(log file .*/Pravon\.log\), )"
        R"(MakerWebHost \S+, AdministratorGroup \S+$)"));
    EXPECT_TRUE(format.match(lines.last()).hasMatch()) << lines.last().toStdString();
}

TEST(HelpPage, APageThatCannotBeOpenedIsLogged) {
    LaunchedShell shell;
    QList<QUrl> asked;
    shell.delegate->setURLOpener([&](const QUrl &url) {
        asked << url;
        return false;
    });
    const QString marker = QStringLiteral("Could not open http://www.qz.com/go/wirelessprinting");
    const qsizetype before = logLinesWith(marker).size();
    shell.delegate->openWirelessPrintCenter();
    EXPECT_EQ(asked, QList<QUrl>{QUrl(QStringLiteral("http://www.qz.com/go/wirelessprinting"))});
    const QStringList lines = logLinesWith(marker);
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("<Error>: [AppDelegate] - "))) << lines.last().toStdString();
}

} // namespace
