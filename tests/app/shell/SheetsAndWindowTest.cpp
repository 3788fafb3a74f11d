#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "tests/app/shell/ShellFixture.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

using namespace pravon;
using namespace pravon::test;
using namespace pravon::TVKMainWindowSheets;

namespace {

TEST(SheetSize, TargetSizeAgainstTheDefaultWindowSize) {
    struct Case {
        QSizeF sheet, expected;
    } cases[] = {
        {{500, 300}, {600, 450}}, // 540 < 600, 334 < 450
        {{700, 500}, {740, 534}},
        {{560, 416}, {600, 450}}, // 600 is not greater than 600: the sheet's width + 40 is taken, equal anyway
        {{0, 0}, {600, 450}},
    };
    for (const auto &k : cases)
        EXPECT_EQ(TVKAppDelegatePlus::targetSizeForSheet({600, 450}, k.sheet, 40, 34), k.expected)
            << k.sheet.width() << "x" << k.sheet.height();
}

class SheetsOnTheMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The sizes below are the window's own: the screen shown needs less room than any of them.
        shell.nav().replaceTopWithChildController(TVKNavigationChildController::make<RecordingScreen>("small"));
        TVKMainWindow *w = shell.window();
        w->setSizeChangeAllowed(true);
        w->setFrame(QRect(100, 100, 600, 450), true, false);
        w->setSizeChangeAllowed(false);
        shell.delegate->setDefaultWindowSize({600, 450});
    }
    void settleFrame() {
        ASSERT_TRUE(waitFor([&] { return shell.window()->targetFrame() == shell.window()->frameGeometry(); }));
    }
    LaunchedShell shell;
};

TEST_F(SheetsOnTheMainWindow, SheetsResizeTheWindowAroundItsCentreAndBack) {
    const QPoint centre = shell.window()->frameGeometry().center();
    QWidget small, large;
    small.resize(500, 300);
    large.resize(700, 500);

    shell.delegate->displaySheetForWindow(&small);
    settleFrame();
    EXPECT_EQ(shell.window()->frameGeometry().size(), QSize(600, 450));
    EXPECT_EQ(sheetsOfWindow(shell.window()), QList<QWidget *>{&small});

    shell.delegate->displaySheetForWindow(&large); // ends the first sheet
    settleFrame();
    EXPECT_EQ(shell.window()->frameGeometry().size(), QSize(740, 534));
    EXPECT_LE((shell.window()->frameGeometry().center() - centre).manhattanLength(), 2);
    EXPECT_EQ(sheetsOfWindow(shell.window()), QList<QWidget *>{&large});
    EXPECT_FALSE(small.isVisible());

    shell.delegate->hideSheet();
    settleFrame();
    EXPECT_EQ(shell.window()->frameGeometry().size(), QSize(600, 450));
    EXPECT_TRUE(sheetsOfWindow(shell.window()).isEmpty());
    EXPECT_EQ(shell.delegate->sheetWindow(), nullptr);
}

TEST_F(SheetsOnTheMainWindow, SizeGuardDropsFrameChangesWhileClosed) {
    const QRect before = shell.window()->frameGeometry();
    shell.window()->setFrame(QRect(0, 0, 300, 200), true, false);
    EXPECT_EQ(shell.window()->frameGeometry(), before);
    // An overlay asks without opening the guard: nothing moves.
    QWidget overlay;
    overlay.resize(900, 700);
    shell.delegate->displayOverlayView(&overlay);
    EXPECT_EQ(shell.window()->frameGeometry(), before);
    EXPECT_EQ(overlay.geometry(), shell.window()->centralWidget()->rect());
    shell.delegate->hideOverlay();
    shell.delegate->hideOverlay();
    EXPECT_EQ(overlay.parentWidget(), nullptr);

    // A frame animation cut short still ends at its frame.
    shell.window()->setSizeChangeAllowed(true);
    shell.window()->setFrame(QRect(50, 50, 700, 500), true, true);
    shell.window()->setSizeChangeAllowed(false);
    for (auto *animation : shell.window()->findChildren<QAbstractAnimation *>())
        animation->stop();
    EXPECT_EQ(shell.window()->frameGeometry().size(), QSize(700, 500));
}

TEST_F(SheetsOnTheMainWindow, OnlyTheUsersMovesAreTracked) {
    TVKMainWindow *w = shell.window();
    ASSERT_TRUE(w->isVisible());
    ASSERT_TRUE(w->windowHandle());
    w->setTrackWindowMoving(true);
    // The window's own frame changes, plain and animated, are no user move.
    w->setSizeChangeAllowed(true);
    w->setFrame(QRect(160, 120, 600, 450), true, false);
    settleFrame();
    EXPECT_FALSE(w->isMoving());
    w->setFrame(QRect(120, 100, 700, 500), true, true);
    settleFrame();
    w->setSizeChangeAllowed(false);
    EXPECT_FALSE(w->isMoving());

    // The window system reports positions the window did not ask for: the user moves it. Where
    // the window manager keeps the button's release, the move ends once the reports are quiet.
    QTest::qWait(TVKMainWindow::OwnMoveGraceMs + 100); // past the last frame change's reports
    w->windowHandle()->setPosition(w->geometry().topLeft() + QPoint(30, 20));
    ASSERT_TRUE(waitFor([&] { return w->isMoving(); }));
    ASSERT_TRUE(waitFor([&] { return !w->isMoving(); }));
    // A release that reaches the window ends it at once.
    w->windowHandle()->setPosition(w->geometry().topLeft() + QPoint(30, 20));
    ASSERT_TRUE(waitFor([&] { return w->isMoving(); }));
    QMouseEvent release(QEvent::NonClientAreaMouseButtonRelease, QPointF(10, -10), QPointF(10, -10), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    EXPECT_FALSE(w->isMoving());

    // Not tracking: nothing counts.
    w->setTrackWindowMoving(false);
    w->windowHandle()->setPosition(w->geometry().topLeft() + QPoint(30, 20));
    QTest::qWait(50);
    EXPECT_FALSE(w->isMoving());
}

TEST_F(SheetsOnTheMainWindow, AlertButtonsAnswerInTheOrderTheyWereAdded) {
    for (int pressed = 0; pressed < 3; ++pressed) {
        SCOPED_TRACE(pressed);
        TVKAlert alert;
        alert.setMessageText(QStringLiteral("Question"));
        alert.addButtonWithTitle(QStringLiteral("One"));
        alert.addButtonWithTitle(QStringLiteral("Two"));
        alert.addButtonWithTitle(QStringLiteral("Three"));
        std::vector<qint64> codes;
        alert.com_qz_tarvik_beginSheetModalForWindow(shell.window(), [&](qint64 code) { codes.push_back(code); });
        ASSERT_TRUE(alert.isVisible());
        static_cast<QPushButton *>(alert.orderedButtons()[pressed])->click();
        EXPECT_EQ(codes, std::vector<qint64>{1000 + pressed});
        EXPECT_FALSE(alert.isVisible());
    }
    // Closed by the program: no completion; closed with a code: that code.
    TVKAlert alert;
    alert.addButtonWithTitle(QStringLiteral("OK"));
    int calls = 0;
    qint64 last = -1;
    alert.com_qz_tarvik_beginSheetModalForWindow(shell.window(), [&](qint64 code) { ++calls, last = code; });
    alert.com_qz_tarvik_closeSheetInWindow(shell.window());
    EXPECT_EQ(calls, 0);
    alert.com_qz_tarvik_beginSheetModalForWindow(shell.window(), [&](qint64 code) { ++calls, last = code; });
    alert.com_qz_tarvik_closeSheetInWindow(shell.window(), TVKAlert::com_qz_tarvik_thirdButtonReturn());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last, 1002);
}

TEST_F(SheetsOnTheMainWindow, WindowSheetsAnswerOkAndCancel) {
    struct Case {
        const char *name;
        std::function<void(QDialog &)> end;
        std::vector<qint64> expected;
    } cases[] = {
        {"accepted", [](QDialog &d) { d.accept(); }, {1}},
        {"rejected", [](QDialog &d) { d.reject(); }, {0}},
        {"ended by the program", [this](QDialog &d) { com_qz_tarvik_endSheet(shell.window(), &d); }, {}},
        {"ended with a code", [this](QDialog &d) { com_qz_tarvik_endSheet(shell.window(), &d, 7); }, {7}},
        {"program-end code", [this](QDialog &d) { com_qz_tarvik_endSheet(shell.window(), &d, ProgramEndCode); }, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        QDialog sheet;
        std::vector<qint64> codes;
        com_qz_tarvik_beginSheet(shell.window(), &sheet, [&](qint64 code) { codes.push_back(code); });
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
        k.end(sheet);
        EXPECT_EQ(codes, k.expected);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_TRUE(sheetsOfWindow(shell.window()).isEmpty());
    }
    com_qz_tarvik_beginSheet(shell.window(), nullptr, [](qint64) { FAIL(); });
}

TEST_F(SheetsOnTheMainWindow, MovedBundleGuardShowsOneAlert) {
    // The bundle is a folder of the test's own, moved away while the program runs.
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString bundle = parent.filePath(QStringLiteral("Pravon"));
    const QString moved = parent.filePath(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QDir().mkdir(bundle));
    shell.delegate->setAppBundlePath(bundle);
    auto a = TVKNavigationChildController::make<RecordingScreen>("a");
    auto b = TVKNavigationChildController::make<RecordingScreen>("b");
    shell.nav().pushChildController(a, false);
    EXPECT_TRUE(shell.nav().checkNavigationAvailability());
    EXPECT_EQ(shell.nav().applicationDidMoveAlert(), nullptr);

    ASSERT_TRUE(QDir().rename(bundle, moved));
    EXPECT_FALSE(shell.nav().checkNavigationAvailability());
    TVKAlert *alert = shell.nav().applicationDidMoveAlert();
    ASSERT_NE(alert, nullptr);
    // Refused while moved: a further check and a replacement show the same alert, nothing moves.
    EXPECT_FALSE(shell.nav().checkNavigationAvailability());
    shell.nav().replaceTopWithChildController(b);
    EXPECT_EQ(shell.nav().applicationDidMoveAlert(), alert);
    EXPECT_EQ(shell.nav().topController(), a);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Cannot complete operation"));
    EXPECT_TRUE(alert->informativeText().startsWith(TVKAppDelegate::localizedApplicationName() + QStringLiteral(" may have")));
    static_cast<QPushButton *>(alert->orderedButtons()[0])->click();
    EXPECT_EQ(shell.nav().applicationDidMoveAlert(), nullptr);

    // Back in its place: navigation goes on.
    ASSERT_TRUE(QDir().rename(moved, bundle));
    EXPECT_TRUE(shell.nav().checkNavigationAvailability());
    EXPECT_EQ(shell.nav().applicationDidMoveAlert(), nullptr);
}

// Whether each visible control of the window has at least the room it needs and lies inside.
void expectNothingClipped(QWidget *window) {
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)))
            continue;
        const QSize need = w->minimumSizeHint();
        const int height = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : need.height();
        const std::string name = (w->metaObject()->className() + QStringLiteral(" ") + w->objectName()).toStdString();
        EXPECT_GE(w->width(), need.width()) << name;
        EXPECT_GE(w->height(), height) << name;
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << name;
    }
}

TEST(MainWindowMinimumSize, FollowsItsContent) {
    LaunchedShell shell;
    TVKMainWindow *window = shell.window();
    // The welcome screen: shrinking the window as far as it goes clips nothing.
    QWidget *welcome = shell.nav().topController()->view();
    window->resize(1, 1);
    // The screen's view follows the content area once the window's layout has settled.
    ASSERT_TRUE(waitFor([&] {
        return window->size() == window->minimumSize() && welcome->size() == shell.nav().contentView()->size();
    }, 30000));
    EXPECT_GT(window->width(), 1);
    expectNothingClipped(window);

    // A screen that needs more room raises the minimum; going back lowers it again.
    const QSize welcomeMinimum = window->minimumSize();
    auto big = TVKNavigationChildController::make<RecordingScreen>("big");
    big->view()->setMinimumSize(700, 500);
    shell.nav().pushChildController(big, false);
    EXPECT_TRUE(waitFor([&] { return window->minimumWidth() >= 700 && window->minimumHeight() >= 500 + 66; }, 30000))
        << window->minimumWidth() << "x" << window->minimumHeight();
    EXPECT_GE(window->width(), 700);
    shell.nav().popChildControllerAimated(false);
    EXPECT_TRUE(waitFor([&] { return window->minimumSize() == welcomeMinimum; }, 30000))
        << window->minimumWidth() << "x" << window->minimumHeight();
}

} // namespace
