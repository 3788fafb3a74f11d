// The Wi-Fi chooser: the list it builds (status line, separators, networks in the order given,
// "Join Other Network..."), the images per network, the check mark kept across a refresh (by
// network, else by name and security) and the highlighted row kept, choosing by keyboard and
// mouse, and the display calls ignored once the popover starts to close.
#include "controls/TVKMenuItemSeparatorView.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKMenuWindowController.h"
#include "controls/TVKPopover.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "controls/TVKScrollableMenuWindowController.h"
#include "controls/TVKStatusAccessoryView.h"
#include "controls/TVKStatusMenuItemView.h"
#include "controls/TVKWiFiNetworkMenuItemView.h"
#include "controls/TVKWiFiNetworkMenuPopoverController.h"
#include "controls/TVKWiFiNetworkMenuPopoverControllerDelegate.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/controls/FakeWirelessNetwork.h"
#include "tests/support/EventLoopWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

TVKChooserNetworkPtr network(const QString &name, double signal = 0.6, bool securityKnown = true,
                             bool encrypted = true) {
    return std::make_shared<test::FakeWirelessNetwork>(name, signal, securityKnown, encrypted);
}

struct RecordingChooserDelegate : TVKWiFiNetworkMenuPopoverControllerDelegate {
    void networksPopoverControllerDidSelectNetwork(TVKWiFiNetworkMenuPopoverController *,
                                                   const TVKChooserNetworkPtr &chosen) override {
        events << "network " + chosen->networkName();
    }
    void networksPopoverControllerDidSelectJoiningHiddenNetwork(TVKWiFiNetworkMenuPopoverController *) override {
        events << "join other";
    }
    void networksPopoverControllerWillOpen(TVKWiFiNetworkMenuPopoverController *) override { events << "will open"; }
    void networksPopoverControllerWillClose(TVKWiFiNetworkMenuPopoverController *) override { events << "will close"; }
    void networksPopoverControllerDidClose(TVKWiFiNetworkMenuPopoverController *) override { events << "did close"; }
    QStringList events;
};

// Describes the list as the user sees it: "status:", "---", network texts ("*" when checked).
QStringList describe(TVKWiFiNetworkMenuPopoverController &chooser) {
    QStringList rows;
    for (const auto &view : *chooser.menuView()->viewItems()) {
        if (auto *status = dynamic_cast<TVKStatusMenuItemView *>(view.get()))
            rows << "status: " + status->text();
        else if (dynamic_cast<TVKMenuItemSeparatorView *>(view.get()))
            rows << "---";
        else if (auto *item = dynamic_cast<TVKWiFiNetworkMenuItemView *>(view.get()))
            rows << (item->isSelected() ? "*" : "") + item->text();
    }
    return rows;
}

TVKWiFiNetworkMenuItemView *itemAt(TVKWiFiNetworkMenuPopoverController &chooser, qsizetype row) {
    return dynamic_cast<TVKWiFiNetworkMenuItemView *>((*chooser.menuView()->viewItems())[row].get());
}

class WiFiChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        popover = std::make_unique<TVKPopover>();
        chooser = new TVKWiFiNetworkMenuPopoverController(popover.get());
        chooser->setDelegate(&delegate);
    }
    RecordingChooserDelegate delegate;
    std::unique_ptr<TVKPopover> popover;
    TVKWiFiNetworkMenuPopoverController *chooser = nullptr; // owned by the popover
};

TEST_F(WiFiChooserTest, ListsNetworksInTheOrderGiven) {
    EXPECT_EQ(popover->contentViewController(), chooser);
    EXPECT_EQ(popover->behavior(), TVKPopover::Behavior::SemiTransient);

    chooser->displayNetworks({});
    EXPECT_EQ(describe(*chooser), (QStringList{"status: 0 Networks Found", "---", "Join Other Network..."}));

    chooser->displayNetworks({network("Zeta"), network("Alpha"), network("Mid")});
    EXPECT_EQ(describe(*chooser), (QStringList{"status: 3 Networks Found", "---", "Zeta", "Alpha", "Mid", "---",
                                               "Join Other Network..."}));
    EXPECT_EQ(chooser->networksCount(), 3u);
    auto *light = dynamic_cast<TVKMenuItemSeparatorView *>((*chooser->menuView()->viewItems())[1].get());
    auto *dark = dynamic_cast<TVKMenuItemSeparatorView *>((*chooser->menuView()->viewItems())[5].get());
    EXPECT_EQ(light->divider()->palette().color(QPalette::Window), TVKWiFiNetworkMenuPopoverController::separatorColor());
    EXPECT_EQ(dark->divider()->palette().color(QPalette::Window),
              TVKWiFiNetworkMenuPopoverController::darkSeparatorColor());

    chooser->displayReloadingStatus(true);
    EXPECT_EQ(chooser->statusView()->text(), "Refreshing Networks...");
    EXPECT_TRUE(chooser->statusView()->isReloading());
    chooser->displayReloadingStatus(false);
    EXPECT_EQ(chooser->statusView()->text(), "3 Networks Found");
    EXPECT_FALSE(chooser->statusView()->isReloading());
}

TEST_F(WiFiChooserTest, ImagesFollowSignalSecurityAndHighlight) {
    struct Case {
        double signal;
        bool securityKnown, encrypted;
        QString signalImage, secureImage;
    };
    const Case cases[] = {
        {1.0, true, true, "wifi_signal_4", "WiFiLock"},
        {0.0, true, false, "wifi_signal_1", ""},
        {0.24, true, false, "wifi_signal_1", ""},
        {0.25, true, false, "wifi_signal_2", ""},
        {0.5, false, true, "wifi_signal_3", "HiddenNetwork"},
        {0.75, false, false, "wifi_signal_4", "HiddenNetwork"},
        {7.0, true, true, "wifi_signal_4", "WiFiLock"},
        {-0.5, true, true, "", "WiFiLock"},
        {std::nan(""), true, true, "", "WiFiLock"},
    };
    for (const Case &test : cases) {
        chooser->displayNetworks({network("Net", test.signal, test.securityKnown, test.encrypted)});
        TVKWiFiNetworkMenuItemView *item = itemAt(*chooser, 2);
        EXPECT_EQ(item->signalStrengthImageName(), test.signalImage) << "signal " << test.signal;
        EXPECT_EQ(item->secureImageName(), test.secureImage) << "signal " << test.signal;
        item->setHighlighted(true);
        EXPECT_EQ(item->signalStrengthImageName(), test.signalImage.isEmpty() ? "" : test.signalImage + "_inversed");
        EXPECT_EQ(item->secureImageName(), test.secureImage.isEmpty() ? "" : test.secureImage + "Inverted");
        item->setHighlighted(false); // a refresh would keep the highlighted row
    }
    // "Join Other Network..." shows neither image.
    TVKWiFiNetworkMenuItemView *joinOther = itemAt(*chooser, 4);
    EXPECT_TRUE(joinOther->signalStrengthImageName().isEmpty());
    EXPECT_TRUE(joinOther->secureImageName().isEmpty());
}

TEST_F(WiFiChooserTest, RefreshKeepsTheCheckMarkByNameAndTheHighlightedRow) {
    auto home = network("Home");
    chooser->displayNetworks({network("Cafe"), home, network("Office")});
    chooser->selectNetwork(home);
    chooser->menuView()->setHighlightedItemIndex(4);
    EXPECT_EQ(describe(*chooser)[3], "*Home");

    // A new scan brings new objects of the same names, in another order, and one more network.
    chooser->displayNetworks({network("Office"), network("Home"), network("Cafe"), network("Garden")});
    EXPECT_EQ(describe(*chooser), (QStringList{"status: 4 Networks Found", "---", "Office", "*Home", "Cafe", "Garden",
                                               "---", "Join Other Network..."}));
    EXPECT_EQ(chooser->menuView()->highlightedItemIndex(), 4u);
    EXPECT_TRUE(chooser->isItemHighLighted());

    // A checked "Join Other Network..." stays checked too; a selection of another object is not
    // taken for the same-named one (selectNetwork compares objects).
    chooser->menuView()->setSelectedItemIndex(7);
    chooser->displayNetworks({network("Home")});
    EXPECT_EQ(describe(*chooser).last(), "*Join Other Network...");
    chooser->selectNetwork(home);
    EXPECT_EQ(describe(*chooser)[2], "Home");
}

TEST_F(WiFiChooserTest, KeyboardAndMouseChooseAlike) {
    QWidget screen;
    auto *field = new QLineEdit(&screen);
    screen.show();
    field->setFocus();
    chooser->displayNetworks({network("Cafe"), network("Home")});
    popover->showRelativeToRect(field->rect(), field, Qt::BottomEdge);
    ASSERT_EQ(delegate.events, QStringList{"will open"});

    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return); // Home
    QTest::keyClick(field, Qt::Key_Down);   // Join Other (the separator is skipped)
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(delegate.events, (QStringList{"will open", "network Home", "join other"}));

    // The pointer on "Cafe" and a press there.
    TVKWiFiNetworkMenuItemView *cafe = itemAt(*chooser, 2);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), cafe->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(cafe, &enter);
    QTest::mousePress(cafe, Qt::LeftButton);
    EXPECT_EQ(delegate.events.last(), "network Cafe");
    EXPECT_TRUE(cafe->isSelected());
    EXPECT_TRUE(popover->isShown()) << "the chooser does not close the popover itself";
}

TEST_F(WiFiChooserTest, ClosingPopoverFreezesTheList) {
    QWidget screen;
    screen.show();
    chooser->displayNetworks({network("Home")});
    popover->showRelativeToRect(screen.rect(), &screen, Qt::BottomEdge);
    // A press in another window closes the semi-transient popover.
    QWidget elsewhere;
    elsewhere.show();
    QTest::mouseClick(&elsewhere, Qt::LeftButton);
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(delegate.events, (QStringList{"will open", "will close", "did close"}));
    EXPECT_TRUE(chooser->isPopoverClosed());
    EXPECT_EQ(chooser->parentPopover(), nullptr);
    EXPECT_EQ(popover->delegate(), nullptr);
    EXPECT_FALSE(chooser->menuView()->viewItems().has_value()) << "the items and their monitors are gone";
    EXPECT_FALSE(chooser->menuView()->hasKeyDownMonitor());

    chooser->displayNetworks({network("Other"), network("More")});
    chooser->displayReloadingStatus(true);
    EXPECT_EQ(chooser->networksCount(), 1u);
    EXPECT_FALSE(chooser->menuView()->viewItems().has_value());
    EXPECT_FALSE(chooser->statusView()->isReloading());
}

TEST_F(WiFiChooserTest, OfTwoNetworksOfOneNameOnlyTheRememberedOneIsChecked) {
    const auto upstairs = network("Home", 0.9), downstairs = network("Home", 0.2);
    chooser->displayNetworks({upstairs, downstairs});
    chooser->selectNetwork(downstairs);
    EXPECT_EQ(describe(*chooser).mid(2, 2), (QStringList{"Home", "*Home"}));

    // Refreshed with the same networks: the remembered one keeps the mark.
    chooser->displayNetworks({upstairs, downstairs});
    EXPECT_EQ(describe(*chooser).mid(2, 2), (QStringList{"Home", "*Home"}));
    EXPECT_EQ(itemAt(*chooser, 3)->network(), downstairs);
    // Refreshed with new network objects of that name and security: one mark, at the same place.
    chooser->displayNetworks({network("Home"), network("Home")});
    EXPECT_EQ(describe(*chooser).mid(2, 2), (QStringList{"Home", "*Home"}));
    // Choosing the other moves the mark.
    chooser->selectNetwork(itemAt(*chooser, 2)->network());
    EXPECT_EQ(describe(*chooser).mid(2, 2), (QStringList{"*Home", "Home"}));
}

// A rescan brings new objects for the same networks: the mark stays with the network of the same
// name and security, at its place among those of its name when several match, and falls back to
// the first of the name only when none has that security.
TEST_F(WiFiChooserTest, ARescanKeepsTheCheckOnTheNetworkOfTheSameNameAndSecurity) {
    struct Net {
        const char *name;
        bool encrypted;
    };
    struct Case {
        const char *what;
        QList<Net> before;
        int checked; // index into before
        QList<Net> after;
        QStringList expected; // the networks' rows after the rescan, "*" on the checked one
    };
    const auto secured = [](const char *name) { return Net{name, true}; };
    const auto open = [](const char *name) { return Net{name, false}; };
    const QList<Case> cases{
        {"the secured one of two, same order", {open("Home"), secured("Home")}, 1, {open("Home"), secured("Home")},
         {"Home", "*Home"}},
        {"the secured one of two, order turned", {open("Home"), secured("Home")}, 1, {secured("Home"), open("Home")},
         {"*Home", "Home"}},
        {"the open one of two, order turned", {open("Home"), secured("Home")}, 0, {secured("Home"), open("Home")},
         {"Home", "*Home"}},
        {"other networks listed around it", {secured("Cafe"), open("Home"), secured("Home")}, 2,
         {open("Home"), secured("Home"), secured("Cafe"), secured("Home")}, {"Home", "*Home", "Cafe", "Home"}},
        {"the second of three alike", {secured("Home"), secured("Home"), secured("Home")}, 1,
         {secured("Home"), secured("Home"), secured("Home")}, {"Home", "*Home", "Home"}},
        {"alike, its place gone: the first alike", {open("Home"), secured("Home"), secured("Home")}, 2,
         {secured("Home"), open("Home")}, {"*Home", "Home"}},
        {"no network of that security: the first of the name", {secured("Home")}, 0, {secured("Cafe"), open("Home"), open("Home")},
         {"Cafe", "*Home", "Home"}},
        {"the name gone: no mark", {secured("Home")}, 0, {secured("Cafe")}, {"Cafe"}},
    };
    const auto make = [](const QList<Net> &nets) {
        QList<TVKChooserNetworkPtr> made;
        for (const Net &n : nets)
            made << network(n.name, 0.6, true, n.encrypted);
        return made;
    };
    for (const Case &c : cases) {
        const QList<TVKChooserNetworkPtr> before = make(c.before);
        chooser->displayNetworks(before);
        chooser->selectNetwork(before[c.checked]);
        chooser->displayNetworks(make(c.after));
        const QStringList rows = describe(*chooser);
        EXPECT_EQ(rows.mid(2, c.after.size()), c.expected) << c.what;
        EXPECT_EQ(rows.filter(QStringLiteral("*")).size(), c.expected.filter(QStringLiteral("*")).size()) << c.what;
    }
}

TEST_F(WiFiChooserTest, OpensWithoutTakingActivationLikeTheOtherListWindows) {
    // What the window system is told: like the menu window and the pop-up's list, the chooser's
    // window neither takes the focus nor is activated when shown, so the keys stay with the window
    // that opened it.
    QWidget screen;
    auto *field = new QLineEdit(&screen);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen, test::WaitLimitMs));
    field->setFocus();
    chooser->displayNetworks({network("Home")});
    popover->showRelativeToRect(field->rect(), field, Qt::BottomEdge);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover->window(), test::WaitLimitMs));
    TVKQZStylePopUpButton popUp(&screen);
    popUp.addItem(QStringLiteral("A4"));
    popUp.presentMenu();
    auto *menu = TVKMenuView::menuView();
    TVKMenuWindowController menuWindow(menu);
    menuWindow.window(&screen)->show();
    struct ListWindow {
        const char *name;
        QWidget *window;
    };
    for (const ListWindow &w : {ListWindow{"chooser", popover->window()},
                                ListWindow{"pop-up list", popUp.menuWindowController()->window()},
                                ListWindow{"menu window", menuWindow.window()}}) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(w.window->windowHandle(), nullptr);
        EXPECT_TRUE(w.window->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(w.window->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    }
    popUp.dismissMenu(); // an open pop-up list takes the navigation keys itself
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(delegate.events.last(), "network Home") << "the keys reach the list";
}

TEST_F(WiFiChooserTest, ListKeepsItsWidthLimits) {
    // At least 250 and at most 400 points wide, whatever the names ask for.
    struct WidthCase {
        const char *name;
        QString network;
        int minimum;
        int maximum;
    };
    const WidthCase widths[] = {
        {"short names", QStringLiteral("Home"), 250, 250},
        {"a long name", QString(120, QLatin1Char('W')), 400, 400},
    };
    QWidget screen;
    screen.resize(900, 600);
    screen.show();
    for (const WidthCase &c : widths) {
        SCOPED_TRACE(c.name);
        chooser->displayNetworks({network(c.network)});
        if (!popover->isShown())
            popover->showRelativeToRect(screen.rect(), &screen, Qt::BottomEdge);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser->menuView()->window(), test::WaitLimitMs));
        ASSERT_TRUE(test::waitFor([&] {
            QCoreApplication::processEvents();
            const int width = chooser->menuView()->width();
            return width >= c.minimum && width <= c.maximum;
        }, test::WaitLimitMs)) << chooser->menuView()->width();
        test::writeScreenshot(chooser->menuView()->window(), QStringLiteral("controls-wifi-chooser-width-") +
                                                                  (c.minimum == 250 ? "short" : "long"));
    }
}

TEST_F(WiFiChooserTest, CloseWithAnimationFlagAndReleaseThroughThePopover) {
    QWidget screen;
    screen.show();
    popover->showRelativeToRect(screen.rect(), &screen, Qt::BottomEdge);
    chooser->close(false);
    EXPECT_FALSE(popover->animates());
    EXPECT_FALSE(popover->isShown());
    popover.reset(); // releases the chooser with it (checked by the address sanitizer)
}

} // namespace
