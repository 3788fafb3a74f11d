// The Wi-Fi road's sheets and rename popover on screen, offscreen: typing checked by the network
// rules, Join and Cancel by keyboard, what the completions and the popover's owner receive
// (screenshots in test-output/screenshots/).
#include "controls/TVKPopover.h"
#include "navigation/TVKMainWindowSheets.h"
#include "screens/setup/TVKJoinHiddenNetworkSheet.h"
#include "screens/setup/TVKNetworkPasswordSheetController.h"
#include "screens/setup/TVKRenamePrinterViewControllerPlus.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

struct Window {
    Window() {
        widget.resize(700, 500);
        widget.show();
        (void)QTest::qWaitForWindowExposed(&widget);
    }
    QWidget widget;
};

} // namespace

// Typing is checked by the WPA rule: text outside printable ASCII never enters the field, Join
// waits for 8 characters, Return joins and the completion gets the password.
TEST(WiFiSheets, PasswordSheetJoinsWithAValidPassPhraseByKeyboard) {
    Window window;
    std::optional<std::pair<QString, bool>> result;
    TVKNetworkPasswordSheetController sheet(QStringLiteral("Home"), QStringLiteral("WPA2"),
                                            [&](const QString &password, bool joined) { result.emplace(password, joined); });
    sheet.beginSheetModalForWindow(&window.widget);
    ASSERT_EQ(sheet.parentWindow(), &window.widget);
    ASSERT_TRUE(test::waitFor([&] { return sheet.window()->isVisible(); }));
    sheet.beginSheetModalForWindow(&window.widget); // a second show does nothing
    EXPECT_EQ(TVKMainWindowSheets::sheetsOfWindow(&window.widget).size(), 1);

    QLineEdit *field = sheet.passwordTextField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("pass"));
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("ö"), Qt::NoModifier);
    EXPECT_EQ(field->text(), QStringLiteral("pass")) << "refused while typing";
    QTest::keyClicks(field, QStringLiteral("wor"));
    EXPECT_FALSE(sheet.joinButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(result.has_value()) << "Return does nothing while Join is disabled";
    QTest::keyClicks(field, QStringLiteral("d"));
    EXPECT_TRUE(sheet.joinButton()->isEnabled());
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    sheet.showPasswordButton()->click();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(sheet.descriptionLabel()->text(), QStringLiteral("The Wi-Fi network \"Home\" requires a WPA2 Personal password."));
    test::writeScreenshot(sheet.window(), QStringLiteral("setup-wifi-password-sheet"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->first, QStringLiteral("password"));
    EXPECT_TRUE(result->second);
    EXPECT_EQ(sheet.parentWindow(), nullptr);
    EXPECT_FALSE(sheet.window()->isVisible());
}

// Every refused password says why under the field, in both sheets: a raw 64-digit key (which
// stands in the field and stays refused), a paste too long for any pass phrase or key, a paste
// outside printable ASCII. A refused paste leaves the field as it was; a later good edit takes
// the message away.
TEST(WiFiSheets, EveryRefusedPasswordSaysWhyUnderTheField) {
    const QString hexKey = QString(64, QLatin1Char('a'));
    const struct {
        const char *name;
        QString type;
        QString pasted;
        QString kept; // what the field holds afterwards
        QString message;
    } cases[] = {
        {"64 hexadecimal digits", QStringLiteral("WPA2"), hexKey, hexKey,
         QStringLiteral(
             "A key of 64 hexadecimal digits cannot be written to the device. Enter the network's pass "
             "phrase (8 to 63 characters) instead.")},
        {"pass phrase too long", QStringLiteral("WPA2"), QString(65, QLatin1Char('p')), QString(),
         QStringLiteral("The password is too long: a WPA password has 8 to 63 characters.")},
        {"pass phrase not ASCII", QStringLiteral("WPA_PSK"), QStringLiteral("pässphrase"), QString(),
         QStringLiteral(
             "The password can hold only the letters, digits, blanks and signs of the English keyboard "
             "(printable ASCII characters).")},
        {"WEP key too long", QStringLiteral("WEP"), QString(27, QLatin1Char('k')), QString(),
         QStringLiteral(
             "The key is too long: a WEP key has 5 or 13 characters, or 10 or 26 hexadecimal digits.")},
        {"WEP key not ASCII", QStringLiteral("WEP"), QStringLiteral("schlüssel"), QString(),
         QStringLiteral(
             "The key can hold only the letters, digits, blanks and signs of the English keyboard (printable "
             "ASCII characters).")},
    };
    Window window;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The password sheet.
        {
            TVKNetworkPasswordSheetController sheet(QStringLiteral("Home"), c.type,
                                                    [](const QString &, bool) {});
            sheet.beginSheetModalForWindow(&window.widget);
            ASSERT_TRUE(test::waitFor([&] { return sheet.window()->isVisible(); }));
            QLineEdit *field = sheet.passwordTextField();
            field->setFocus();
            EXPECT_FALSE(sheet.passwordRefusalLabel()->isVisible());
            field->insert(c.pasted); // as a paste does
            EXPECT_EQ(field->text(), c.kept);
            EXPECT_TRUE(sheet.passwordRefusalLabel()->isVisible());
            EXPECT_EQ(sheet.passwordRefusalLabel()->text(), c.message);
            EXPECT_FALSE(sheet.joinButton()->isEnabled());
            if (c.type == QLatin1String("WPA2") && c.kept == hexKey)
                test::writeScreenshot(sheet.window(),
                                      QStringLiteral("setup-wifi-password-sheet-refused-key"));
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("abcde12345"));
            EXPECT_FALSE(sheet.passwordRefusalLabel()->isVisible()) << "a good edit takes the message away";
            sheet.closeSheet();
        }
        // The hidden-network sheet, with the type chosen in its pop-up.
        {
            TVKJoinHiddenNetworkSheet sheet;
            sheet.beginSheetModalForWindow(&window.widget,
                                           [](const TVKVeskWirelessNetworkPtr &, const QString &) {});
            ASSERT_TRUE(test::waitFor([&] { return sheet.window()->isVisible(); }));
            sheet.setNetworkName(QStringLiteral("Home"));
            const QString type =
                c.type == QLatin1String("WEP") ? QStringLiteral("WEP") : QStringLiteral("WPA_PSK_or_WPA2");
            sheet.securityPopup()->setCurrentIndex(sheet.securityPopup()->findData(type));
            QLineEdit *field = sheet.passwordTextField();
            field->setFocus();
            field->insert(c.pasted);
            EXPECT_EQ(field->text(), c.kept);
            EXPECT_TRUE(sheet.passwordRefusalLabel()->isVisible());
            EXPECT_EQ(sheet.passwordRefusalLabel()->text(), c.message);
            EXPECT_FALSE(sheet.joinButton()->isEnabled());
            sheet.securityPopup()->setCurrentIndex(sheet.securityPopup()->findData(QStringLiteral("none")));
            EXPECT_FALSE(sheet.passwordRefusalLabel()->isVisible()) << "another type drops the message";
            sheet.closeSheet();
        }
    }
}

// Escape cancels (the completion hears it); a sheet closed by the program tells nobody.
TEST(WiFiSheets, PasswordSheetCancelAndCloseFromProgram) {
    Window window;
    QList<bool> results;
    TVKNetworkPasswordSheetController sheet(QStringLiteral("Home"), QStringLiteral("WEP"),
                                            [&](const QString &, bool joined) { results.append(joined); });
    sheet.beginSheetModalForWindow(&window.widget);
    QTest::keyClick(sheet.passwordTextField(), Qt::Key_Escape);
    EXPECT_EQ(results, QList<bool>{false});
    sheet.beginSheetModalForWindow(&window.widget);
    ASSERT_NE(sheet.parentWindow(), nullptr) << "shown again after it ended";
    sheet.closeSheet();
    EXPECT_EQ(results, QList<bool>{false});
    EXPECT_TRUE(TVKMainWindowSheets::sheetsOfWindow(&window.widget).isEmpty());
}

// The hidden-network sheet by keyboard: the name, a security type chosen in the pop-up (the
// password row appears), a WEP key, Return. The network handed back carries the name's bytes.
TEST(WiFiSheets, HiddenNetworkSheetHandsBackTheTypedNetwork) {
    Window window;
    TVKVeskWirelessNetworkPtr network;
    QString password;
    int calls = 0;
    TVKJoinHiddenNetworkSheet sheet({QStringLiteral("Visible")});
    sheet.beginSheetModalForWindow(&window.widget, [&](const TVKVeskWirelessNetworkPtr &n, const QString &p) {
        ++calls;
        network = n;
        password = p;
    });
    ASSERT_TRUE(test::waitFor([&] { return sheet.window()->isVisible(); }));
    EXPECT_FALSE(sheet.passwordContainer()->isVisible());
    EXPECT_FALSE(sheet.joinButton()->isEnabled());
    QTest::keyClicks(sheet.networkNameTextField(), QStringLiteral("Attic"));
    EXPECT_TRUE(sheet.joinButton()->isEnabled()) << "an open network needs no password";
    sheet.securityPopup()->setFocus();
    QTest::keyClick(sheet.securityPopup(), Qt::Key_Down); // WEP
    EXPECT_EQ(sheet.model().encryptionType(), QStringLiteral("WEP"));
    // The row grows into place: shown at once, at its full height once its animation ends.
    ASSERT_NE(sheet.passwordRowAnimation(), nullptr) << "the row appears without animation";
    EXPECT_TRUE(sheet.passwordContainer()->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return sheet.passwordRowAnimation() == nullptr; }));
    EXPECT_TRUE(sheet.passwordContainer()->isVisible());
    EXPECT_EQ(sheet.passwordContainer()->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_FALSE(sheet.joinButton()->isEnabled());
    QTest::keyClicks(sheet.passwordTextField(), QStringLiteral("abcde"));
    EXPECT_TRUE(sheet.joinButton()->isEnabled());
    test::writeScreenshot(sheet.window(), QStringLiteral("setup-wifi-hidden-network-sheet"));
    QTest::keyClick(sheet.securityPopup(), Qt::Key_Down); // WPA: the key goes
    EXPECT_TRUE(sheet.passwordTextField()->text().isEmpty());
    EXPECT_EQ(sheet.passwordRowAnimation(), nullptr) << "the row stays as it is between two secured types";
    QTest::keyClicks(sheet.passwordTextField(), QStringLiteral("longer-phrase"));
    QTest::keyClick(sheet.passwordTextField(), Qt::Key_Return);
    ASSERT_EQ(calls, 1);
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->SSID(), QStringLiteral("4174746963"));
    EXPECT_EQ(network->encryptionType(), QStringLiteral("WPA_PSK_or_WPA2"));
    EXPECT_FALSE(network->isDiscoverable());
    EXPECT_EQ(password, QStringLiteral("longer-phrase"));

    sheet.beginSheetModalForWindow(&window.widget, [&](const TVKVeskWirelessNetworkPtr &n, const QString &) {
        ++calls;
        network = n;
    });
    sheet.cancelButton()->click();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(network, nullptr);
}

namespace {

struct RenameOwner : TVKRenamePrinterViewControllerPlusDelegate {
    QStringList events;
    void renamePrinterControllerWillClose(TVKRenamePrinterViewControllerPlus *c) override {
        events.append(QStringLiteral("will:") + c->printerName());
    }
    void renamePrinterControllerDidClose(TVKRenamePrinterViewControllerPlus *c) override {
        events.append(QStringLiteral("did:") + c->printerName() + (c->isRenamingEnabled() ? "+" : "-"));
    }
};

} // namespace

// The popover: the field follows the check box; a typed name is trimmed when the popover closes
// (Return in the field closes it) and the owner hears will-close and did-close.
TEST(WiFiSheets, RenamePopoverHandsOverTheTrimmedName) {
    Window window;
    RenameOwner owner;
    auto popover = std::make_unique<TVKPopover>();
    auto *controller = new TVKRenamePrinterViewControllerPlus(QStringLiteral("QZ Office"), false, popover.get());
    controller->setDelegate(&owner);
    EXPECT_EQ(popover->behavior(), TVKPopover::Behavior::SemiTransient);
    popover->showRelativeToRect(QRect(), &window.widget, Qt::BottomEdge);
    EXPECT_FALSE(controller->nameTextField()->isEnabled());
    EXPECT_EQ(controller->nameTextField()->text(), QStringLiteral("QZ Office"));
    controller->checkBox()->setFocus();
    QTest::keyClick(controller->checkBox(), Qt::Key_Space);
    ASSERT_TRUE(controller->isRenamingEnabled());
    EXPECT_TRUE(controller->nameTextField()->isEnabled());
    controller->nameTextField()->selectAll();
    QTest::keyClicks(controller->nameTextField(), QStringLiteral("  Lab  "));
    test::writeScreenshot(popover->window(), QStringLiteral("setup-wifi-rename-popover"));
    QTest::keyClick(controller->nameTextField(), Qt::Key_Return);
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(owner.events, (QStringList{QStringLiteral("will:Lab"), QStringLiteral("did:Lab+")}));
    EXPECT_EQ(controller->parentPopover(), nullptr);
}

// A name longer than 63 bytes in UTF-8 (the device's readable name, or a Bonjour name it
// reported) goes into the field cut at 63 bytes on a character boundary, and the user can edit it
// from there: Backspace and typing are taken while the text stays within the limit.
TEST(WiFiSheets, OverlongNameCanBeShortened) {
    const QString e = QString::fromUtf8("\xc3\xa9");         // 2 bytes
    const QString yen = QString::fromUtf8("\xe5\x86\x86");  // 3 bytes
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, a surrogate pair
    const QString a61(61, QLatin1Char('a'));
    const QString a62(62, QLatin1Char('a'));
    struct Case {
        QString name;
        QString field;
    };
    const Case cases[] = {
        {QString(70, QLatin1Char('a')), QString(63, QLatin1Char('a'))},
        {a62 + e + QStringLiteral("bc"), a62},  // 64 bytes with the whole character
        {a61 + e + QStringLiteral("bc"), a61 + e}, // exactly 63
        {a62 + yen, a62},
        {a61 + face, a61},
        {QString(32, e[0]), QString(31, e[0])},
        {QStringLiteral("Lab ") + face, QStringLiteral("Lab ") + face},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Window window;
        auto popover = std::make_unique<TVKPopover>();
        auto *controller = new TVKRenamePrinterViewControllerPlus(c.name, true, popover.get());
        popover->showRelativeToRect(QRect(), &window.widget, Qt::BottomEdge);
        QLineEdit *field = controller->nameTextField();
        EXPECT_EQ(field->text(), c.field);
        EXPECT_LE(field->text().toUtf8().size(), 63);
        field->setFocus();
        field->end(false);
        const QString before = field->text();
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_LT(field->text().size(), before.size()) << "Backspace refused";
        EXPECT_TRUE(before.startsWith(field->text()));
        QTest::keyClicks(field, QStringLiteral("z"));
        EXPECT_TRUE(field->text().endsWith(QLatin1Char('z'))) << "typing into the room refused";
        popover->close();
    }
}
