// The credentials sheet on the offscreen platform: what each set-up shows when its window is
// loaded (fields, focus, the "Show password" check box and the space it leaves), that the keys
// and buttons reach the delegate without ending the sheet, and an owner's round trip as a sheet
// of its window.
#include "navigation/TVKMainWindowSheets.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "tests/controls/ControlsScreenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace pravon;

namespace {

class SheetDelegate : public TVKUserCredentialsSheetControllerDelegate {
public:
    void
    userCredentialsSheetControllerDidEnterCredentials(TVKUserCredentialsSheetController *sheet) override {
        events.push_back("ok " + sheet->login().toStdString() + ":" + sheet->password().toStdString());
        if (onEvent)
            onEvent(sheet);
    }
    void userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *sheet) override {
        events.push_back("cancel");
        if (onEvent)
            onEvent(sheet);
    }
    std::vector<std::string> events;
    std::function<void(TVKUserCredentialsSheetController *)> onEvent;
};

struct SheetChallenge {
    int id;
};

} // namespace

// Each set-up's window: entries, focus, whether the password may be shown, and the space below
// the password field when it may not.
TEST(UserCredentialsSheet, WindowOfEachSetUp) {
    auto challenge = std::make_shared<SheetChallenge>(SheetChallenge{7});
    const struct {
        const char *name;
        std::function<std::unique_ptr<TVKUserCredentialsSheetController>()> make;
        QString login, password;
        bool focusOnLogin;
        bool checkBox;
        bool challenge;
    } cases[] = {
        {"queues, not an administrator",
         [] {
             return TVKUserCredentialsSheetController::controllerForPrintQueuesManaging("anna", "secret",
                                                                                        false);
         },
         "", "", true, false, false},
        {"queues, administrator",
         [] {
             return TVKUserCredentialsSheetController::controllerForPrintQueuesManaging("anna", "secret",
                                                                                        true);
         },
         "anna", "secret", false, false, false},
        {"Vesk, name proposed",
         [&] {
             return TVKUserCredentialsSheetController::controllerForVeskAuthentication("admin", challenge);
         },
         "admin", "", false, true, true},
        {"plug-in, no name",
         [&] {
             return TVKUserCredentialsSheetController::controllerForNimboAuthentication("", "Log in",
                                                                                        challenge);
         },
         "", "", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = c.make();
        sheet->window()->show();
        EXPECT_EQ(sheet->loginTextField()->text(), c.login);
        EXPECT_EQ(sheet->passwordTextField()->text(), c.password);
        EXPECT_EQ(sheet->login(), c.login);
        EXPECT_EQ(sheet->password(), c.password);
        QWidget *expectedFocus =
            c.focusOnLogin ? static_cast<QWidget *>(sheet->loginTextField()) : sheet->passwordTextField();
        EXPECT_EQ(sheet->initialFirstResponder(), expectedFocus);
        QApplication::setActiveWindow(sheet->window());
        QTRY_COMPARE_WITH_TIMEOUT(sheet->window()->focusWidget(), expectedFocus, 30000);
        EXPECT_EQ(!sheet->showPasswordButton()->isHidden(), c.checkBox);
        EXPECT_EQ(sheet->passwordTextField()->echoMode(), QLineEdit::Password);
        if (!c.checkBox) {
            EXPECT_EQ(sheet->sheetHeightControllingSpacing(), 20);
        }
        EXPECT_EQ(sheet->representedObject().has_value(), c.challenge);
        if (c.challenge) {
            EXPECT_EQ(std::any_cast<std::shared_ptr<SheetChallenge>>(sheet->representedObject())->id, 7);
        }
        if (c.checkBox) {
            sheet->showPasswordButton()->click();
            EXPECT_TRUE(sheet->isPasswordVisible());
            EXPECT_EQ(sheet->passwordTextField()->echoMode(), QLineEdit::Normal);
            sheet->showPasswordButton()->click();
            EXPECT_EQ(sheet->passwordTextField()->echoMode(), QLineEdit::Password);
        }
    }
}

// Typing and the keys: Return is OK with what was typed, Escape and the window's close button are
// Cancel, and none of them ends the sheet; without a delegate the buttons do nothing.
TEST(UserCredentialsSheet, KeysAndButtonsOnlyTellTheDelegate) {
    auto sheet = TVKUserCredentialsSheetController::controllerForVeskAuthentication("", {}, "Join");
    SheetDelegate delegate;
    sheet->setDelegate(&delegate);
    sheet->window()->show();
    QApplication::setActiveWindow(sheet->window());
    QTest::keyClicks(sheet->loginTextField(), "admin");
    QTest::keyClicks(sheet->passwordTextField(), "pa ss");
    QTest::keyClick(sheet->passwordTextField(), Qt::Key_Return);
    QTest::keyClick(sheet->passwordTextField(), Qt::Key_Escape);
    sheet->window()->close();
    sheet->cancelButton()->click();
    sheet->OKButton()->click();
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"ok admin:pa ss", "cancel", "cancel", "cancel", "ok admin:pa ss"}));
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->OKButton()->text(), "Join");
    pravon::test::writeScreenshot(sheet->window(), "setup-credentials-sheet");

    sheet->setDelegate(nullptr);
    sheet->OKButton()->click();
    QTest::keyClick(sheet->passwordTextField(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_EQ(delegate.events.size(), 5u);
}

// The print server's sheet goes on only with an account name: Continue is off while the name is
// empty or blank, and neither Return nor the button hands on entries without one; the device's
// sheet has no such rule.
TEST(UserCredentialsSheet, AnEmptyAccountNameIsRefused) {
    struct Case {
        const char *name;
        const char *typed;
        bool printServer;
        bool handedOn;
    };
    const Case cases[] = {
        {"print server, empty", "", true, false},
        {"print server, blanks", "   ", true, false},
        {"print server, a name", "admin", true, true},
        {"device, empty", "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = c.printServer
                         ? TVKUserCredentialsSheetController::controllerForPrintQueuesManaging("", "", false)
                         : TVKUserCredentialsSheetController::controllerForVeskAuthentication("", {}, "Join");
        SheetDelegate delegate;
        sheet->setDelegate(&delegate);
        sheet->window()->show();
        QApplication::setActiveWindow(sheet->window());
        sheet->loginTextField()->clear();
        QTest::keyClicks(sheet->loginTextField(), c.typed);
        QTest::keyClicks(sheet->passwordTextField(), "secret");
        EXPECT_EQ(sheet->OKButton()->isEnabled(), c.handedOn);
        QTest::keyClick(sheet->passwordTextField(), Qt::Key_Return);
        sheet->OKButton()->click();
        EXPECT_EQ(delegate.events.size(), c.handedOn ? 2u : 0u);
        sheet->setDelegate(nullptr);
    }
}

// An owner shows the sheet on its window, reads the entries in the delegate method, ends the
// sheet and drops it; the sheet is gone from the window.
TEST(UserCredentialsSheet, OwnerRoundTripAsASheet) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    auto sheet = TVKUserCredentialsSheetController::controllerForPrintQueuesManaging("anna", "secret", true);
    SheetDelegate delegate;
    QString readPassword;
    delegate.onEvent = [&](TVKUserCredentialsSheetController *s) {
        readPassword = s->password();
        TVKMainWindowSheets::com_qz_tarvik_endSheet(&window, s->window());
        s->setDelegate(nullptr);
    };
    sheet->setDelegate(&delegate);
    TVKMainWindowSheets::com_qz_tarvik_beginSheet(&window, sheet->window(), nullptr);
    ASSERT_EQ(TVKMainWindowSheets::sheetsOfWindow(&window).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->window()->isVisible(), 30000);
    sheet->OKButton()->click();
    EXPECT_EQ(readPassword, "secret");
    EXPECT_TRUE(TVKMainWindowSheets::sheetsOfWindow(&window).isEmpty());
    EXPECT_FALSE(sheet->window()->isVisible());
    sheet.reset();
}
