// The screen stack alone, without the application: pushes, pops and replacements with their
// hooks in order, factories left by covered screens, Back during a slide, the initial stack, the
// toolbar and the optional Find action. The stack starts with one screen, "base".
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKFocusRing.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKMainWindowSheets.h"
#include "navigation/TVKNavigationController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

using Screen = std::shared_ptr<RecordingScreen>;
Screen screen(const std::string &name, std::vector<std::string> *log = nullptr) {
    return TVKNavigationChildController::make<RecordingScreen>(name, log);
}

std::vector<std::string> stack(TVKNavigationController &nav) {
    std::vector<std::string> names;
    for (const auto &entry : nav.childControllers())
        names.push_back(entry.screen ? screenName(entry.screen) : std::string("factory"));
    return names;
}

class Navigation : public ::testing::Test {
protected:
    TVKAppTerminationManager manager;
    TVKNavigationController nav{&manager};
    void SetUp() override {
        nav.window()->show();
        nav.pushChildController(screen("base"), false);
    }
    void settle() { ASSERT_TRUE(waitFor([&] { return !nav.isTransitionInProgress(); })); }
};

// Find is an optional screen action: enabled and delivered only while the top screen offers it.
TEST_F(Navigation, FindReachesOnlyATopScreenThatOffersIt) {
    struct FindingScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        int finds = 0;
        bool canPerformFindPanelAction() const override { return true; }
        void performFindPanelAction(QObject *) override { ++finds; }
    };
    EXPECT_FALSE(nav.validateFindPanelAction()); // the base screen offers no Find
    auto finding = TVKNavigationChildController::make<FindingScreen>("finding");
    nav.pushChildController(finding, false);
    EXPECT_TRUE(nav.validateFindPanelAction());
    nav.performFindPanelAction(nullptr);
    EXPECT_EQ(finding->finds, 1);

    nav.pushChildController(screen("plain"), false);
    EXPECT_FALSE(nav.validateFindPanelAction());
    nav.performFindPanelAction(nullptr);
    EXPECT_EQ(finding->finds, 1);
}

TEST_F(Navigation, PushPopAndReplaceSendTheHooksInOrder) {
    std::vector<std::string> log;
    auto a = screen("a", &log), b = screen("b", &log), c = screen("c", &log);
    nav.applyInitialControllersStack({a});
    nav.pushChildController(b, true);
    settle();
    ASSERT_TRUE(waitFor([&] { return b->isVisible(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"a:willDisappear+", "b:willAppear+", "a:didDisappear+", "b:didAppear+"}));
    EXPECT_EQ(b->navigationController(), &nav);
    EXPECT_EQ(b->view()->parentWidget(), nav.contentView());
    EXPECT_EQ(b->view()->geometry(), nav.contentView()->rect());

    log.clear();
    nav.replaceTopWithChildController(c);
    EXPECT_EQ(b->navigationController(), nullptr);
    ASSERT_TRUE(waitFor([&] { return c->isVisible(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"b:willBeRemoved", "b:willDisappear+", "c:willAppear+", "b:didDisappear+",
                                             "c:didAppear+"}));
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a", "c"}));

    log.clear();
    nav.popChildControllerAimated(false);
    EXPECT_EQ(log, (std::vector<std::string>{"c:willBeRemoved", "c:willDisappear", "a:willAppear", "c:didDisappear",
                                             "a:didAppear"}));
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a"}));
    EXPECT_EQ(a->view()->parentWidget(), nav.contentView());
    EXPECT_EQ(c->view()->parentWidget(), nullptr);

    // A single screen is never popped.
    nav.popChildControllerAimated(false);
    nav.popChildControllerAimated(false);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base"}));
}

TEST_F(Navigation, ACoveredScreenLeavesItsFactoryAndBackMakesAFreshScreen) {
    auto selection = screen("selection");
    auto factory = std::make_shared<RecordingFactory>("selection");
    selection->factory = factory;
    nav.pushChildController(selection, false);
    nav.pushChildController(screen("connect"), false);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "factory", "connect"}));

    nav.onPreviousStepRequested(nullptr);
    settle();
    EXPECT_EQ(factory->made, 1);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "selection#1"}));
    ASSERT_TRUE(nav.topController());
    EXPECT_EQ(nav.topController()->navigationController(), &nav);
    ASSERT_TRUE(waitFor([&] { return nav.topController()->isVisible(); }));
}

TEST_F(Navigation, BackTwiceDuringOneSlidePopsOnceAndWaitsForAVisibleScreen) {
    auto a = screen("a"), b = screen("b"), c = screen("c");
    nav.applyInitialControllersStack({a, b});
    nav.pushChildController(c, false);
    ASSERT_TRUE(c->isVisible());
    nav.onPreviousStepRequested(nullptr);
    EXPECT_TRUE(nav.isTransitionInProgress());
    nav.onPreviousStepRequested(nullptr);
    settle();
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a", "b"}));

    // The top screen handles Back itself: nothing is popped.
    ASSERT_TRUE(waitFor([&] { return b->isVisible(); }));
    b->handleBack = true;
    nav.onPreviousStepRequested(nullptr);
    EXPECT_EQ(nav.childControllers().size(), 3u);
}

TEST_F(Navigation, InitialStackForgetAndScreensWithoutView) {
    auto a = screen("a"), b = screen("b"), c = screen("c");
    nav.applyInitialControllersStack({a, b, c});
    EXPECT_EQ(nav.topController(), c);
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(c->navigationController(), &nav);

    nav.forgetChildController(c); // the top: nothing
    nav.forgetChildController(nullptr);
    nav.forgetChildController(b);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a", "c"}));

    auto viewless = TVKNavigationChildController::make<RecordingScreen>("viewless", nullptr, false);
    nav.pushChildController(viewless, false);
    nav.replaceTopWithChildController(viewless);
    EXPECT_EQ(stack(nav), (std::vector<std::string>{"base", "a", "c"}));
}

TEST_F(Navigation, ToolbarButtonsFollowTheTopScreenAndTheSameToolbarStays) {
    auto a = screen("a");
    nav.pushChildController(a, false);
    EXPECT_EQ(nav.currentToolbar(), nav.defaultNavigationToolbar());
    EXPECT_TRUE(nav.defaultBackButton()->isEnabled());
    nav.displayToolbar(nullptr, true);
    EXPECT_EQ(nav.currentToolbar(), nav.defaultNavigationToolbar());
    EXPECT_EQ(nav.defaultNavigationToolbar()->geometry(), nav.toolbarContentView()->rect());

    nav.defaultContinueButton()->click();
    EXPECT_EQ(a->nextRequests, 1);
}

// The buttons carry the top screen's titles and follow a change of them; a screen that leaves
// the top no longer retitles them.
TEST_F(Navigation, ToolbarButtonsCarryTheTopScreensTitles) {
    struct InstallScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        bool ticked = true;
        QString continueActionTitle() const override { return ticked ? QStringLiteral("Install") : QStringLiteral("Continue"); }
        QString goBackActionTitle() const override { return QStringLiteral("Previous"); }
    };
    auto install = TVKNavigationChildController::make<InstallScreen>("install");
    nav.pushChildController(install, false);
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("&Install"));
    EXPECT_EQ(nav.defaultBackButton()->text(), QStringLiteral("&Previous"));

    install->ticked = false;
    emit install->continueActionTitleChanged();
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("&Continue"));

    install->ticked = true;
    emit install->continueActionTitleChanged();
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("&Install"));
    nav.pushChildController(screen("plain"), false);
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("&Continue"));
    EXPECT_EQ(nav.defaultBackButton()->text(), QStringLiteral("&Back"));
    install->ticked = false;
    emit install->continueActionTitleChanged();
    install->ticked = true;
    emit install->continueActionTitleChanged();
    EXPECT_EQ(nav.defaultContinueButton()->text(), QStringLiteral("&Continue"));
}

// On every screen the enabled Continue is the window's default button: Return pressed on a
// control that does not take it (a check box, a text field) presses it, and so does its mnemonic
// (Alt and the title's first letter); a disabled Continue is pressed by neither.
TEST_F(Navigation, ReturnAndTheMnemonicPressTheEnabledContinue) {
    struct FormScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        bool ready = true;
        QCheckBox *box = nullptr;
        QLineEdit *field = nullptr;
        bool canContinue() const override { return ready; }
        QString continueActionTitle() const override { return QStringLiteral("Install"); }

    protected:
        QWidget *loadView() override {
            auto *view = new QWidget;
            auto *layout = new QVBoxLayout(view);
            box = new QCheckBox(QStringLiteral("Option"), view);
            field = new QLineEdit(view);
            layout->addWidget(box);
            layout->addWidget(field);
            return view;
        }
    };
    nav.window()->activateWindow();
    auto form = TVKNavigationChildController::make<FormScreen>("form");
    nav.pushChildController(form, false);
    settle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.window()));
    EXPECT_EQ(nav.window()->defaultButton(), nav.defaultContinueButton());

    form->box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->box, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return form->nextRequests == 1; })) << "Return on a check box";
    form->field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->field, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitFor([&] { return form->nextRequests == 2; })) << "Enter in a text field";
    QTest::keyClick(form->field, Qt::Key_I, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return form->nextRequests == 3; })) << "the mnemonic of \"Install\"";

    form->ready = false;
    emit form->canContinueChanged();
    EXPECT_EQ(nav.window()->defaultButton(), nullptr);
    QTest::keyClick(form->box, Qt::Key_Return);
    QTest::keyClick(form->box, Qt::Key_I, Qt::AltModifier);
    QTest::qWait(300); // longer than the press an enabled button animates
    EXPECT_EQ(form->nextRequests, 3) << "a disabled Continue was pressed";

    // Tab moves the focus, and a ring in the highlight colour shows where it is.
    form->ready = true;
    emit form->canContinueChanged();
    form->box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(form->box, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(form->box->hasFocus());
    auto *ring = nav.window()->findChild<TVKFocusRing *>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(waitFor([&] { return ring->isVisible() && ring->target() == form->box; }));
    const QRect box(form->box->mapTo(nav.window(), QPoint(0, 0)), form->box->size());
    EXPECT_TRUE(ring->geometry().contains(box)) << "the ring lies around the focused control";
    const QImage shot = writeScreenshot(nav.window(), QStringLiteral("navigation-focus-ring"));
    const QColor highlight = nav.window()->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_GT(countPixelsNear(shot, highlight, 40, ring->geometry()), 2 * box.width())
        << "the ring is not drawn";
    // It stays around the control when what holds the control moves (a step's content sliding
    // in), though the control itself does not move within it.
    form->view()->move(form->view()->pos() + QPoint(30, 40));
    const QRect moved(form->box->mapTo(nav.window(), QPoint(0, 0)), form->box->size());
    ASSERT_NE(moved, box);
    EXPECT_TRUE(ring->geometry().contains(moved)) << "the ring stayed where the control was";
}

// The keyboard focus stays with the top screen. A screen that appears (pushed or popped, with or
// without the slide) takes it from the screen that left: its first control that Tab reaches,
// else its enabled Continue; a screen with neither yet takes it when its Continue is enabled.
// Never Back beside it. A control that loses the focus by being disabled or hidden hands it to
// the screen's first control, not to the toolbar; a focus the user moves to Back stays.
TEST_F(Navigation, TheFocusStaysWithTheTopScreen) {
    struct ControlsScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        bool ready = true;
        bool controls = true;
        QPushButton *first = nullptr;
        QPushButton *last = nullptr;
        bool canContinue() const override { return ready; }
        void setReady(bool now) {
            ready = now;
            emit canContinueChanged();
        }

    protected:
        QWidget *loadView() override {
            auto *view = new QWidget;
            auto *layout = new QVBoxLayout(view);
            layout->addWidget(new QLabel(QString::fromStdString(name()), view));
            if (controls) {
                first = new QPushButton(QStringLiteral("First of ") + QString::fromStdString(name()), view);
                last = new QPushButton(QStringLiteral("Last of ") + QString::fromStdString(name()), view);
                layout->addWidget(first);
                layout->addWidget(last);
            }
            return view;
        }
    };
    const auto make = [](const char *name, bool ready, bool controls = true) {
        auto made = TVKNavigationChildController::make<ControlsScreen>(name);
        made->ready = ready;
        made->controls = controls;
        return made;
    };
    nav.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.window()));
    QPushButton *back = nav.defaultBackButton();
    QPushButton *next = nav.defaultContinueButton();
    const auto focusName = [] {
        QWidget *focus = QApplication::focusWidget();
        if (auto *button = qobject_cast<QAbstractButton *>(focus))
            return button->text().toStdString();
        return focus ? std::string(focus->metaObject()->className()) : std::string("nothing");
    };

    auto ready = make("ready", true);
    nav.pushChildController(ready, false);
    settle();
    ready->last->setFocus(Qt::TabFocusReason);
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "with the slide" : "without the slide");
        // A screen whose Continue waits: its first control.
        auto waiting = make("waiting", false);
        nav.pushChildController(waiting, animated);
        settle();
        ASSERT_TRUE(waitFor([&] { return waiting->first->hasFocus(); })) << "the focus is on " << focusName();
        // A screen without controls: its Continue.
        auto plain = make("plain", true, false);
        nav.pushChildController(plain, animated);
        settle();
        ASSERT_TRUE(waitFor([&] { return next->hasFocus(); })) << "the focus is on " << focusName();
        // Back by keyboard: the screen below takes the focus from Back.
        back->setFocus(Qt::TabFocusReason);
        QTest::keyClick(back, Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return nav.topController() == waiting && !nav.isTransitionInProgress(); }));
        ASSERT_TRUE(waitFor([&] { return waiting->first->hasFocus(); })) << "the focus is on " << focusName();
        // A screen still loading (no control, Continue off) takes it once it shows a control.
        auto loading = make("loading", false, false);
        nav.pushChildController(loading, animated);
        settle();
        EXPECT_FALSE(waiting->first->hasFocus());
        auto *loaded = new QPushButton(QStringLiteral("Loaded"), loading->view());
        loaded->hide();
        loading->view()->layout()->addWidget(loaded);
        QTest::qWait(50);
        loaded->show();
        ASSERT_TRUE(waitFor([&] { return loaded->hasFocus(); })) << "the focus is on " << focusName();
        nav.popChildControllerAimated(animated);
        settle();
        nav.popChildControllerAimated(animated);
        settle();
        ASSERT_EQ(nav.topController(), ready);
    }

    // The focused control is disabled, then hidden: the screen's first control takes the focus.
    auto waiting = make("waiting", false);
    nav.pushChildController(waiting, false);
    settle();
    waiting->last->setFocus(Qt::TabFocusReason);
    waiting->last->setEnabled(false);
    ASSERT_TRUE(waitFor([&] { return waiting->first->hasFocus(); })) << "the focus is on " << focusName();
    waiting->last->setEnabled(true);
    waiting->last->setFocus(Qt::TabFocusReason);
    waiting->last->hide();
    ASSERT_TRUE(waitFor([&] { return waiting->first->hasFocus(); })) << "the focus is on " << focusName();

    // A screen still loading takes it once its Continue is on.
    auto loading = make("loading", false, false);
    nav.pushChildController(loading, false);
    settle();
    EXPECT_FALSE(next->hasFocus());
    loading->setReady(true);
    ASSERT_TRUE(waitFor([&] { return next->hasFocus(); })) << "the focus is on " << focusName();
    nav.popChildControllerAimated(false);
    settle();

    // The user's Tab to Back stays, also when the screen's Continue changes.
    back->setFocus(Qt::TabFocusReason);
    waiting->setReady(false);
    waiting->setReady(true);
    QTest::qWait(50);
    EXPECT_TRUE(back->hasFocus()) << "the focus is on " << focusName();
}

// A list reached by Tab shows the ring around it: a list's rows drawn by a delegate of the
// program's own show no focus.
TEST_F(Navigation, AListReachedByTabShowsTheRing) {
    struct ListScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        QCheckBox *box = nullptr;
        QListWidget *list = nullptr;

    protected:
        QWidget *loadView() override {
            auto *view = new QWidget;
            auto *layout = new QVBoxLayout(view);
            box = new QCheckBox(QStringLiteral("Option"), view);
            list = new QListWidget(view);
            list->addItems({QStringLiteral("Essentials"), QStringLiteral("Scan Driver")});
            layout->addWidget(box);
            layout->addWidget(list);
            return view;
        }
    };
    nav.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.window()));
    auto screen = TVKNavigationChildController::make<ListScreen>("list");
    nav.pushChildController(screen, false);
    settle();
    screen->box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(screen->box, Qt::Key_Tab);
    ASSERT_TRUE(screen->list->hasFocus());
    auto *ring = nav.window()->findChild<TVKFocusRing *>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(waitFor([&] { return ring->isVisible() && ring->target() == screen->list; }));
    const QRect list(screen->list->mapTo(nav.window(), QPoint(0, 0)), screen->list->size());
    EXPECT_TRUE(ring->geometry().contains(list));
    const QImage shot = writeScreenshot(nav.window(), QStringLiteral("navigation-focus-ring-list"));
    const QColor highlight = nav.window()->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_GT(countPixelsNear(shot, highlight, 40, ring->geometry()), 2 * list.width()) << "the ring is not drawn";
}

// After a sheet, and when a step of a screen changes, the focus is on a control that takes keys:
// a focus the window kept on a container of controls (a step's content, which the screen gave it
// while its buttons were off), on Back or on nothing goes to the screen's default button, else to
// its first control; a control keeps it.
TEST_F(Navigation, AfterASheetTheFocusIsOnAControlThatTakesKeys) {
    struct StepScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        QWidget *step = nullptr;
        QPushButton *other = nullptr;
        QPushButton *keep = nullptr;
        // Continue waits for the step's choice, as the connect screen's does.
        bool canContinue() const override { return false; }

    protected:
        QWidget *loadView() override {
            auto *view = new QWidget;
            auto *layout = new QVBoxLayout(view);
            step = new QWidget(view);
            auto *buttons = new QHBoxLayout(step);
            other = new QPushButton(QStringLiteral("Switch"), step);
            keep = new QPushButton(QStringLiteral("Keep"), step);
            keep->setDefault(true);
            buttons->addWidget(other);
            buttons->addWidget(keep);
            layout->addWidget(step);
            return view;
        }
    };
    struct Case {
        const char *name;
        // Where the focus is when the sheet comes, and what the step shows after it.
        enum Focus { Container, Back, Nothing, Other } focus;
        bool defaultShown;
        const char *expected; // "keep", "other"
    };
    const Case cases[] = {
        {"kept on the step's container: the default button", Case::Container, true, "keep"},
        {"kept on Back: the default button", Case::Back, true, "keep"},
        {"kept on nothing: the default button", Case::Nothing, true, "keep"},
        {"without a default button shown: the first control", Case::Container, false, "other"},
        {"a control keeps it", Case::Other, true, "other"},
    };
    nav.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.window()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = TVKNavigationChildController::make<StepScreen>("step");
        nav.pushChildController(screen, false);
        settle();
        ASSERT_TRUE(waitFor([&] { return screen->keep->hasFocus(); })) << "the default button on appearing";
        // The work the sheet asks for: the buttons off, the focus where the case puts it.
        switch (c.focus) {
        case Case::Container:
            screen->other->setEnabled(false);
            screen->keep->setEnabled(false);
            screen->step->setFocus(Qt::OtherFocusReason);
            break;
        case Case::Back:
            nav.defaultBackButton()->setFocus(Qt::OtherFocusReason);
            break;
        case Case::Nothing:
            QApplication::focusWidget()->clearFocus();
            break;
        case Case::Other:
            screen->other->setFocus(Qt::OtherFocusReason);
            break;
        }
        auto *sheet = new QDialog;
        sheet->setObjectName(QStringLiteral("sheet"));
        TVKMainWindowSheets::com_qz_tarvik_beginSheet(nav.window(), sheet, {});
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        screen->other->setEnabled(true);
        screen->keep->setEnabled(true);
        screen->keep->setVisible(c.defaultShown);
        TVKMainWindowSheets::com_qz_tarvik_endSheet(nav.window(), sheet);
        // The window manager's part: the window under the sheet gets the keyboard back.
        nav.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(nav.window()));
        QPushButton *expected = c.expected == std::string("keep") ? screen->keep : screen->other;
        EXPECT_TRUE(waitFor([&] { return expected->hasFocus(); }))
            << "the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        delete sheet;
        nav.popChildControllerAimated(false);
        settle();
    }
}

// A step of a screen that closes while its control has the focus, and one that opens with
// controls while the focus waits on a container: the focus goes to a control, not to the
// container.
TEST_F(Navigation, AStepChangeLeavesTheFocusOnAControl) {
    struct StepsScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        QWidget *first = nullptr;
        QWidget *second = nullptr;
        QPushButton *firstButton = nullptr;
        QPushButton *secondButton = nullptr;
        bool canContinue() const override { return false; }

    protected:
        QWidget *loadView() override {
            auto *view = new QWidget;
            auto *layout = new QVBoxLayout(view);
            first = new QWidget(view);
            firstButton = new QPushButton(QStringLiteral("Add Device"), first);
            (new QVBoxLayout(first))->addWidget(firstButton);
            second = new QWidget(view);
            secondButton = new QPushButton(QStringLiteral("Print Test Page"), second);
            (new QVBoxLayout(second))->addWidget(secondButton);
            second->hide();
            layout->addWidget(first);
            layout->addWidget(second);
            return view;
        }
    };
    nav.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.window()));
    auto screen = TVKNavigationChildController::make<StepsScreen>("steps");
    nav.pushChildController(screen, false);
    settle();
    ASSERT_TRUE(waitFor([&] { return screen->firstButton->hasFocus(); }));
    // The first step's button off and the focus parked on its content while the work goes on.
    screen->firstButton->setEnabled(false);
    screen->first->setFocus(Qt::OtherFocusReason);
    // The first step closes, the second opens.
    screen->first->hide();
    screen->second->show();
    EXPECT_TRUE(waitFor([&] { return screen->secondButton->hasFocus(); }))
        << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

// The ring shows from the first key the user presses in the window, not only after a Tab.
TEST_F(Navigation, TheRingShowsFromTheFirstKey) {
    struct ButtonScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        QPushButton *button = nullptr;
        QCheckBox *box = nullptr;

    protected:
        QWidget *loadView() override {
            auto *view = new QWidget;
            auto *layout = new QVBoxLayout(view);
            button = new QPushButton(QStringLiteral("Add Device"), view);
            box = new QCheckBox(QStringLiteral("Option"), view);
            layout->addWidget(button);
            layout->addWidget(box);
            return view;
        }
    };
    nav.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.window()));
    auto screen = TVKNavigationChildController::make<ButtonScreen>("button");
    nav.pushChildController(screen, false);
    settle();
    ASSERT_TRUE(waitFor([&] { return screen->button->hasFocus(); }));
    auto *ring = nav.window()->findChild<TVKFocusRing *>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->isVisible()) << "no key yet: no ring";
    // A key that moves no focus: Space presses the button.
    QTest::keyClick(screen->button, Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return ring->isVisible() && ring->target() == QApplication::focusWidget(); }))
        << "the first key shows no ring";
}

// A window that grows with a screen that needs more room stays on its screen: moved up (or left)
// as far as the growth takes it past the bottom (or right) edge it was within; one that still
// fits stays in its place.
TEST_F(Navigation, AWindowGrownByItsScreenStaysOnItsScreen) {
    struct TallScreen : RecordingScreen {
        using RecordingScreen::RecordingScreen;
        QSize minimum;

    protected:
        QWidget *loadView() override {
            auto *view = new QWidget;
            view->setMinimumSize(minimum);
            return view;
        }
    };
    QScreen *display = nav.window()->screen();
    ASSERT_NE(display, nullptr);
    const QRect available = display->availableGeometry();
    struct Case {
        const char *name;
        int extraHeight; // how much more room than the content area has the screen needs
        int extraWidth;
        bool moves;
    };
    const Case cases[] = {
        {"a little taller, still within", 20, 0, false},
        {"taller, past the bottom", 200, 0, true},
        {"wider, past the right edge", 0, 200, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *window = nav.window();
        // Half the available area, its bottom right corner 60 px inside the area's (once the
        // earlier case's screen no longer holds the window's minimum).
        ASSERT_TRUE(waitFor([&] {
            window->resize(available.width() / 2, available.height() / 2);
            window->move(available.right() - window->frameGeometry().width() - 60,
                         available.bottom() - window->frameGeometry().height() - 60);
            return window->width() == available.width() / 2 && available.contains(window->frameGeometry());
        }));
        const QRect before = window->frameGeometry();
        auto tall = TVKNavigationChildController::make<TallScreen>("tall");
        const QSize content = nav.contentView()->size();
        tall->minimum = content + QSize(c.extraWidth, c.extraHeight);
        nav.pushChildController(tall, false);
        settle();
        ASSERT_TRUE(waitFor([&] {
            return (c.extraWidth == 0 || window->width() > before.width()) &&
                   (c.extraHeight == 0 || window->height() > before.height());
        })) << "the window did not grow: " << window->width() << "x" << window->height() << ", minimum "
            << window->minimumSizeHint().width() << "x" << window->minimumSizeHint().height() << ", content minimum "
            << nav.contentView()->minimumWidth() << "x" << nav.contentView()->minimumHeight() << ", was "
            << before.width() << "x" << before.height();
        if (c.moves) {
            EXPECT_TRUE(waitFor([&] { return available.contains(window->frameGeometry()); }))
                << "the window reaches " << window->frameGeometry().right() << "," << window->frameGeometry().bottom()
                << " past " << available.right() << "," << available.bottom();
        } else {
            QTest::qWait(100);
            EXPECT_EQ(window->frameGeometry().topLeft(), before.topLeft()) << "a window that fits moved";
        }
        nav.popChildControllerAimated(false);
        settle();
    }
}

} // namespace
