// The setup screens as widgets on a screen stack of the test's own: the welcome screen (layout in
// a small and a large window, mnemonics, links, the consents sheet, Continue), the
// prepare-printer screen, the device selection (tiles, Find and the filter, the search menu,
// Continue to a step not built yet, Back) and the enable-Bonjour screen's two views. Each writes
// its screenshot to test-output/screenshots/.
#include "controls/TVKCollectionObjectWrapperRepresentation.h"
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewController.h"
#include "controls/TVKMenuView.h"
#include "controls/TVKProgressIndicator.h"
#include "discovery/setupmode/TVKUnconfiguredPrinter.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindowSheets.h"
#include "screens/setup/TVKEnableBonjourViewController.h"
#include "screens/setup/TVKPreparePrinterControllerPlus.h"
#include "screens/setup/TVKPrinterCollectionViewItem.h"
#include "screens/setup/TVKPrinterDiscoveryProgressRepresentation.h"
#include "screens/setup/TVKPrinterTileObject.h"
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"
#include "screens/setup/TVKSmartSetupViewControllerPlus.h"
#include "screens/setup/TVKUserSettingsViewController.h"
#include "screens/setup/model/TVKPrinterTileModel.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/support/SettablePrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace pravon;
using namespace pravon::test;

namespace {

std::shared_ptr<TVKSmartSetupViewControllerPlus> pushWelcome(ScreenFixture &f) {
    auto welcome = TVKNavigationChildController::make<TVKSmartSetupViewControllerPlus>(f.context);
    f.nav.pushChildController(welcome, false);
    f.settle();
    return welcome;
}

TVKAlert *visibleAlert(QWidget *window) {
    for (auto *alert : window->findChildren<TVKAlert *>())
        if (alert->isVisible())
            return alert;
    return nullptr;
}

} // namespace

// The welcome screen's content stays centred in a small and in a large window, with the
// agreements below it; both sizes are photographed.
TEST(WelcomeScreen, ContentStaysCentredInSmallAndLargeWindows) {
    ScreenFixture f;
    auto welcome = pushWelcome(f);
    for (const QSize size : {QSize(900, 640), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        f.nav.window()->resize(size);
        QCoreApplication::processEvents();
        QWidget *view = welcome->view();
        ASSERT_TRUE(waitFor([&] { return view->width() > size.width() / 2; }));
        auto *title = view->findChild<QLabel *>(QStringLiteral("titleLabel"));
        auto *box = welcome->agreementsAcceptedButton();
        ASSERT_NE(title, nullptr);
        const QRect titleRect(title->mapTo(view, QPoint(0, 0)), title->size());
        // The title's text is centred across the view, and the content sits in its middle third
        // rather than at its top.
        EXPECT_NEAR(titleRect.center().x(), view->width() / 2, 4);
        EXPECT_GT(titleRect.top(), view->height() / 6);
        EXPECT_LT(titleRect.bottom(), view->height() * 2 / 3);
        EXPECT_GT(box->mapTo(view, QPoint(0, 0)).y(), titleRect.bottom());
        EXPECT_TRUE(box->isVisible());
        f.shot(size.width() > 1000 ? QStringLiteral("welcome-large") : QStringLiteral("welcome"));
    }
}

// The consents start from the user's region in the program's environment: a German region
// with English messages starts them off, an English region with German messages on.
TEST(WelcomeScreen, ConsentsFollowTheRegionNotTheMessageLanguage) {
    struct Row {
        const char *lang;
        const char *language;
        bool consents;
    };
    const char *names[] = {"LC_ALL", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LANG", "LANGUAGE"};
    QHash<QByteArray, std::optional<QByteArray>> saved;
    for (const char *name : names)
        saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    for (const Row &row : {Row{"de_DE.UTF-8", "en", false}, Row{"en_GB.UTF-8", "de_DE:de", true}}) {
        SCOPED_TRACE(row.lang);
        for (const char *name : names)
            qunsetenv(name);
        qputenv("LANG", row.lang);
        qputenv("LANGUAGE", row.language);
        ScreenFixture f;
        f.session.setAppUsageTrackingEnabled(!row.consents);
        f.session.setDeviceUsageTrackingEnabled(!row.consents);
        pushWelcome(f);
        EXPECT_EQ(f.session.isAppUsageTrackingEnabled(), row.consents);
        EXPECT_EQ(f.session.isDeviceUsageTrackingEnabled(), row.consents);
    }
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

// Alt+I ticks the agreements (Continue follows) and Alt+C continues to the prepare-printer screen.
TEST(WelcomeScreen, MnemonicsTickTheAgreementsAndContinue) {
    ScreenFixture f;
    auto welcome = pushWelcome(f);
    f.nav.window()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return f.nav.window()->isActiveWindow(); }));
    EXPECT_FALSE(welcome->setUpNewPrinterButton()->isEnabled());
    QTest::keyClick(f.nav.window(), Qt::Key_I, Qt::AltModifier);
    // A mnemonic clicks its button after a short press animation.
    ASSERT_TRUE(waitFor([&] { return f.session.isLicenseAccepted(); }));
    EXPECT_TRUE(welcome->agreementsAcceptedButton()->isChecked());
    EXPECT_TRUE(welcome->setUpNewPrinterButton()->isEnabled());
    QTest::keyClick(f.nav.window(), Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<TVKPreparePrinterControllerPlus *>(f.nav.topController().get()); }));
    f.settle();
    // Back: the same welcome screen, with the agreements still accepted.
    f.nav.popChildControllerAimated(false);
    f.settle();
    EXPECT_EQ(f.nav.topController(), welcome);
    EXPECT_TRUE(welcome->agreementsAcceptedButton()->isChecked());
}

// The links open their pages through the opener by keyboard; a page no browser takes is reported.
TEST(WelcomeScreen, LinksOpenByKeyboardAndAFailureIsReported) {
    ScreenFixture f;
    auto welcome = pushWelcome(f);
    QList<QUrl> opened;
    bool succeed = true;
    f.openURL = [&](const QUrl &url, std::function<void(const QString &)> failed) {
        opened << url;
        if (!succeed)
            failed(QStringLiteral("no web browser"));
    };
    f.nav.window()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return f.nav.window()->isActiveWindow(); }));
    // Tab goes from the check box to the licence link; space opens it.
    welcome->agreementsAcceptedButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), welcome->endUserLicenseLinkButton());
    QTest::keyClick(welcome->endUserLicenseLinkButton(), Qt::Key_Space);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://www.qz.com/go/sweula")));
    EXPECT_EQ(visibleAlert(f.nav.window()), nullptr);
    succeed = false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), welcome->privacyStatementLinkButton());
    QTest::keyClick(welcome->privacyStatementLinkButton(), Qt::Key_Space);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), QUrl(QStringLiteral("http://www.qz.com/go/privacy")));
    ASSERT_TRUE(waitFor([&] { return visibleAlert(f.nav.window()) != nullptr; }));
    EXPECT_TRUE(visibleAlert(f.nav.window())->informativeText().contains(QStringLiteral("/go/privacy")));
}

// The consents sheet shows the session's consents once, applies each click at once and keeps
// what the user left when opened again.
TEST(WelcomeScreen, ConsentsSheetAppliesClicksAndKeepsItsBoxes) {
    ScreenFixture f;
    auto welcome = pushWelcome(f);
    EXPECT_TRUE(f.session.isDeviceUsageTrackingEnabled());
    QAbstractButton *settings = welcome->userSettingsLinkButton();
    settings->click();
    TVKUserSettingsViewController *sheet = welcome->userSettingsViewController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->window()->isVisible(); }));
    EXPECT_TRUE(sheet->usageButton()->isChecked());
    EXPECT_TRUE(sheet->GAButton()->isChecked());
    writeScreenshot(sheet->window(), QStringLiteral("welcome-consents-sheet"));
    QTest::mouseClick(sheet->usageButton(), Qt::LeftButton);
    EXPECT_FALSE(f.session.isDeviceUsageTrackingEnabled());
    EXPECT_TRUE(f.session.isAppUsageTrackingEnabled());
    sheet->window()->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(waitFor([&] { return !sheet->window()->isVisible(); }));
    EXPECT_FALSE(f.session.isDeviceUsageTrackingEnabled());
    // The session changes behind the sheet's back; the kept sheet shows what the user left.
    f.session.setAppUsageTrackingEnabled(false);
    settings->click();
    ASSERT_TRUE(waitFor([&] { return sheet->window()->isVisible(); }));
    EXPECT_FALSE(sheet->usageButton()->isChecked());
    EXPECT_TRUE(sheet->GAButton()->isChecked());
}

TEST(PreparePrinterScreen, ShowsItsTasksAndLeadsToTheDeviceSelection) {
    ScreenFixture f;
    f.session.setLicenseAccepted(true);
    auto prepare = TVKNavigationChildController::make<TVKPreparePrinterControllerPlus>(f.context);
    f.nav.pushChildController(prepare, false);
    const QImage image = f.shot(QStringLiteral("prepare-printer"));
    EXPECT_FALSE(image.isNull());
    const QString texts = [&] {
        QString all;
        for (auto *label : prepare->view()->findChildren<QLabel *>())
            all += label->text() + QLatin1Char('\n');
        return all;
    }();
    // The screen fits a small screen: the window can be as low as a 768-pixel screen leaves room for.
    f.nav.window()->resize(1024, 600);
    f.settle();
    QCoreApplication::processEvents();
    EXPECT_LE(f.nav.window()->minimumSizeHint().height(), 600);
    EXPECT_LE(f.nav.window()->minimumSize().height(), 600);
    EXPECT_LE(f.nav.window()->height(), 600);
    EXPECT_LE(f.nav.window()->width(), 1024);
    f.shot(QStringLiteral("prepare-printer-small-window"));
    for (QLabel *label : prepare->view()->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        // Every text is shown whole, inside the window.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        const QRect onWindow(label->mapTo(f.nav.window(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(f.nav.window()->rect().contains(onWindow)) << label->text().toStdString();
    }
    for (const char *text : {"Prepare printer for setup", "Make sure the printer is plugged into a power source",
                             "Make sure the printer is turned ON", "remove any Ethernet or USB cables",
                             "consult the information provided with your printer"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
    f.nav.defaultContinueButton()->click();
    ASSERT_TRUE(
        waitFor([&] { return dynamic_cast<TVKSelectPrinterViewControllerPlus *>(f.nav.topController().get()); }));
}

namespace {

std::shared_ptr<test::SettablePrinter> device(const char *name, const char *location, const char *id) {
    auto p = test::SettablePrinter::make();
    p->name = QString::fromLatin1(name);
    p->location = QString::fromLatin1(location);
    p->ident = QString::fromLatin1(id);
    p->order = TVKRepresentationOrder::Network;
    return p;
}

struct SelectionFixture : ScreenFixture {
    std::shared_ptr<TVKSelectPrinterViewControllerPlus> select;
    QList<std::shared_ptr<test::SettablePrinter>> devices{device("Office Laser", "Second floor", "a"),
                                                          device("Home Inkjet", "Study", "b"),
                                                          device("Photo Studio", "", "c")};
    SelectionFixture() {
        select = TVKNavigationChildController::make<TVKSelectPrinterViewControllerPlus>(context, nullptr);
        nav.pushChildController(select, false);
        settle();
        for (const auto &d : devices)
            emit select->model().deviceFound(d);
        EXPECT_TRUE(waitFor([&] { return select->shownDevices().size() == devices.size(); }, LongWaitLimitMs));
    }
};

} // namespace

// Found devices become tiles in name order; the first is not chosen by itself after the first
// fill came empty, the user's choice is the session's device, and Find with typing filters the
// tiles and offers the menu.
TEST(SelectPrinterScreen, TilesFilterAndSearchMenu) {
    SelectionFixture f;
    QStringList names;
    for (const auto &d : f.select->shownDevices())
        names << d->humanReadableName();
    EXPECT_EQ(names, (QStringList{"Home Inkjet", "Office Laser", "Photo Studio"}));
    EXPECT_FALSE(f.select->canContinue());
    f.select->collectionViewController()->setSelectionIndex(1);
    EXPECT_TRUE(f.select->canContinue());
    ASSERT_NE(f.session.selectedDevice(), nullptr);
    EXPECT_EQ(f.session.selectedDevice()->humanReadableName(), QStringLiteral("Office Laser"));
    f.shot(QStringLiteral("select-printer"));

    // Find opens the search bar with the focus in its field.
    f.nav.performFindPanelAction(nullptr);
    ASSERT_TRUE(f.select->searchBar()->isVisible());
    EXPECT_FALSE(f.select->searchField()->isEnabled()) << "the field waits for the fade";
    ASSERT_TRUE(waitFor([&] { return f.select->searchField()->hasFocus(); }));
    QTest::keyClicks(f.select->searchField(), QStringLiteral("FLOOR"));
    ASSERT_TRUE(waitFor([&] { return f.select->shownDevices().size() == 1; }));
    EXPECT_EQ(f.select->shownDevices().first()->humanReadableName(), QStringLiteral("Office Laser"));
    ASSERT_TRUE(f.select->isSearchMenuOpen());
    EXPECT_EQ(f.select->menuView()->viewItems()->size(), 2); // a word that may be a host name
    f.select->searchField()->clear();
    QTest::keyClicks(f.select->searchField(), QStringLiteral("10.0.0.7"));
    ASSERT_TRUE(f.select->isSearchMenuOpen());
    EXPECT_EQ(f.select->menuView()->viewItems()->size(), 2);
    f.shot(QStringLiteral("select-printer-search"));
    // Done: the filter goes (once the bar has faded out), every tile is back.
    f.select->hideSearch();
    EXPECT_TRUE(f.select->isSearchBarAnimating());
    f.select->showSearch(); // nothing while it fades
    ASSERT_TRUE(waitFor([&] { return !f.select->searchBar()->isVisible(); }));
    EXPECT_FALSE(f.select->isSearchBarAnimating());
    EXPECT_FALSE(f.select->isSearchMenuOpen());
    ASSERT_TRUE(waitFor([&] { return f.select->shownDevices().size() == 3; }));
}

// Tiles that all fit stand spread across the row: each keeps the right-hand spacing the tile's
// rule gives for its place, so that the selection boxes stand evenly spaced and as far from the
// row's left edge as from its right. A fourth tile does not fit: every tile is TileWidth wide,
// without spacing, and the row scrolls.
TEST(SelectPrinterScreen, TilesThatFitStandSpreadAcrossTheRow) {
    SelectionFixture f;
    f.settle();
    TVKCollectionView *row = f.select->collectionViewController()->collectionView();
    ASSERT_NE(row, nullptr);
    const int width = row->viewport()->width();
    constexpr int slot = TVKCollectionView::TileWidth;
    ASSERT_GE(width, 3 * slot + 30) << "the window leaves no room to spread three tiles";
    const auto boxOf = [&](quint64 index) {
        auto *tile = dynamic_cast<TVKPrinterCollectionViewItem *>(row->itemAtIndex(index));
        EXPECT_NE(tile, nullptr);
        QCoreApplication::processEvents();
        return tile ? QRect(tile->selectionBox()->mapTo(row->viewport(), QPoint(0, 0)),
                            tile->selectionBox()->size())
                    : QRect();
    };
    QList<QRect> boxes;
    for (quint64 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto *tile = dynamic_cast<TVKPrinterCollectionViewItem *>(row->itemAtIndex(i));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->view()->width(), width / 3);
        EXPECT_EQ(tile->rightSpacing(),
                  int(std::lround(TVKPrinterTileModel::rightSpacing(width, slot, 3, qsizetype(i)))));
        boxes << boxOf(i);
    }
    EXPECT_GT(boxes.at(1).left() - boxes.at(0).right(), 1) << "the boxes touch";
    EXPECT_NEAR(boxes.at(1).left() - boxes.at(0).right(), boxes.at(2).left() - boxes.at(1).right(), 2);
    // The shares are whole pixels: the last tile may end a pixel or two short of the row's edge.
    EXPECT_NEAR(boxes.at(0).left(), width - 1 - boxes.at(2).right(), 4);
    f.shot(QStringLiteral("select-printer-spread"));

    auto fourth = test::SettablePrinter::make();
    fourth->name = QStringLiteral("Warehouse Label Printer");
    emit f.select->model().deviceFound(fourth);
    ASSERT_TRUE(waitFor([&] { return f.select->shownDevices().size() == 4; }, LongWaitLimitMs));
    f.settle();
    ASSERT_LT(width, 4 * slot);
    EXPECT_EQ(row->tileWidth(), slot);
    for (quint64 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto *tile = dynamic_cast<TVKPrinterCollectionViewItem *>(row->itemAtIndex(i));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->rightSpacing(), 0);
        EXPECT_EQ(tile->view()->width(), slot);
    }
}

namespace {

// A device in setup mode whose name and serial number wrap to two lines above its state.
class SetupModeDevice : public TVKUnconfiguredPrinter {
public:
    QString identifier() const override { return QStringLiteral("setup-mode-700"); }
    QString humanReadableName() const override { return QStringLiteral("QZ Model 700"); }
    QString displayIdentifier() const override { return QStringLiteral("CN4711"); }
    QString locationDetails() const override { return QStringLiteral("[Ready to Connect]"); }
};

} // namespace

// A setup-mode device's tile, chosen, keeps its picture above its three lines of text: nothing
// of the tile overlaps, the whole text fits its label and the box fits its tile.
TEST(SelectPrinterScreen, SetupModeTileKeepsItsPictureAboveItsName) {
    SelectionFixture f;
    emit f.select->model().deviceFound(std::make_shared<SetupModeDevice>());
    ASSERT_TRUE(waitFor([&] { return f.select->shownDevices().size() == f.devices.size() + 1; }, LongWaitLimitMs));
    qsizetype index = -1;
    for (qsizetype i = 0; i < f.select->shownDevices().size(); ++i)
        if (f.select->shownDevices().at(i)->identifier() == QStringLiteral("setup-mode-700"))
            index = i;
    ASSERT_GE(index, 0);
    f.select->collectionViewController()->setSelectionIndex(quint64(index));
    f.settle();
    QCoreApplication::processEvents();
    bool found = false;
    for (auto *box : f.nav.window()->findChildren<QWidget *>(QStringLiteral("selectionBox"))) {
        if (!box->isVisible())
            continue;
        auto *picture = box->findChild<QLabel *>(QStringLiteral("imageView"));
        auto *name = box->findChild<QLabel *>(QStringLiteral("textLabel"));
        ASSERT_TRUE(picture && name);
        const std::string text = name->text().toStdString();
        found = found || name->text().contains(QStringLiteral("CN4711"));
        EXPECT_LE(picture->geometry().bottom(), name->geometry().top()) << text;
        EXPECT_GE(name->height(), name->heightForWidth(name->width())) << text;
        EXPECT_TRUE(box->rect().contains(name->geometry())) << text;
        EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry())) << text;
    }
    EXPECT_TRUE(found);
    f.shot(QStringLiteral("select-printer-setup-mode-tile"));
}

// Continue on a device whose next step is not built yet says so and stays; Back clears the
// session's device.
TEST(SelectPrinterScreen, ContinueToAStepNotBuiltYetSaysSoAndBackClearsTheChoice) {
    SelectionFixture f;
    f.select->collectionViewController()->setSelectionIndex(0);
    ASSERT_TRUE(f.nav.defaultContinueButton()->isEnabled());
    f.nav.defaultContinueButton()->click();
    ASSERT_TRUE(waitFor([&] { return f.select->unavailableStepAlert() && f.select->unavailableStepAlert()->isVisible(); }));
    EXPECT_TRUE(f.select->unavailableStepAlert()->informativeText().contains(QStringLiteral("software")));
    EXPECT_EQ(f.nav.topController(), f.select);
    writeScreenshot(f.nav.window(), QStringLiteral("select-printer-unavailable-step"));
    f.select->unavailableStepAlert()->orderedButtons().first()->click();
    // The info button asks for the troubleshooting window.
    f.select->view()->findChild<QToolButton *>(QStringLiteral("searchInfoButton"))->click();
    EXPECT_EQ(f.windowServices.infoWindows, QStringList{QStringLiteral("Connect|Select a Printer - Troubleshoot")});
    EXPECT_TRUE(f.select->handleBackButtonPressed(nullptr) == false);
    EXPECT_EQ(f.session.selectedDevice(), nullptr);
    // The window goes with the screen.
    EXPECT_TRUE(f.windowServices.closedInfoWindows.isEmpty());
    f.select->viewWillDisappear(false);
    EXPECT_EQ(f.windowServices.closedInfoWindows,
              QStringList{QStringLiteral("Select a Printer - Troubleshoot")});
}

namespace {

class WarnedPrinter : public test::SettablePrinter {
public:
    bool respondsToSetupWarningInfo() const override { return true; }
    std::optional<QMap<QString, QString>> setupWarningInfo() const override {
        return QMap<QString, QString>{{TVKSetupWarningTitleKey, QStringLiteral("Bonjour is switched off on the device")},
                                      {TVKSetupWarningDescriptionKey,
                                       QStringLiteral("Switch Bonjour on in the device's network settings.")}};
    }
    std::optional<QSet<QString>> hostIPAddresses() const override { return QSet<QString>{QStringLiteral("10.9.9.9")}; }
};

} // namespace

// The device's own warning while Bonjour does not show it; the found view with the choice once
// it does; Continue follows the choice.
TEST(EnableBonjourScreen, WarningThenFoundViewWithTheChoice) {
    ScreenFixture f;
    auto selected = std::make_shared<WarnedPrinter>();
    selected->place = TVKPrinterLocationTypeWSDiscovery;
    selected->name = QStringLiteral("Office Laser");
    auto screen = TVKNavigationChildController::make<TVKEnableBonjourViewController>(
        f.context, QList<std::shared_ptr<ITVKPrinter>>{selected}, selected);
    f.nav.pushChildController(screen, false);
    f.settle();
    EXPECT_EQ(screen->containterView()->currentWidget(), screen->bonjourDeviceNotFoundView());
    EXPECT_TRUE(screen->canContinue()); // it prints: it may go on with its current connection
    EXPECT_TRUE(screen->view()->findChild<QLabel *>(QStringLiteral("notFoundTitleLabel"))->text().contains("switched off"));
    f.shot(QStringLiteral("enable-bonjour-waiting"));
    auto bonjour = test::SettablePrinter::make();
    screen->model().setFoundBonjourDevice(bonjour);
    EXPECT_EQ(screen->containterView()->currentWidget(), screen->bonjourDeviceFoundView());
    EXPECT_TRUE(screen->useBonjourButton()->isChecked());
    EXPECT_EQ(screen->model().continuationDevice(), bonjour);
    screen->useCurrentButton()->click();
    EXPECT_EQ(screen->model().continuationDevice(), selected);
    f.shot(QStringLiteral("enable-bonjour-found"));
    screen->model().setFoundBonjourDevice(nullptr);
    EXPECT_EQ(screen->containterView()->currentWidget(), screen->bonjourDeviceNotFoundView());
}

// Every key the device row sorts by names a value of the tile object (a misspelt key would read
// nothing and leave the row unsorted without a word).
TEST(SelectPrinterScreen, EverySortKeyOfTheDeviceRowResolvesOnTheTileObject) {
    auto device = test::SettablePrinter::make();
    device->name = QStringLiteral("QZ Office");
    auto tile = std::make_shared<TVKPrinterTileObject>(device);
    const auto wrapper = std::make_shared<TVKCollectionObjectWrapperRepresentation>(tile);
    const QList<TVKSortDescriptor> keys = TVKSelectPrinterViewControllerPlus::deviceSortDescriptors();
    ASSERT_FALSE(keys.isEmpty());
    for (const TVKSortDescriptor &descriptor : keys) {
        SCOPED_TRACE(descriptor.key.toStdString());
        if (descriptor.key == QLatin1String("hash"))
            continue; // the wrapper's own
        EXPECT_TRUE(wrapper->valueForKey(descriptor.key).isValid()) << "no such value on the tile object";
    }
    EXPECT_EQ(wrapper->valueForKey(QStringLiteral("humanReadableName")).toString(),
              QStringLiteral("QZ Office"));
}

namespace {

// The program's files moved away once `moved` is set.
struct MovableHost : ITVKNavigationHost {
    bool moved = false;
    bool isApplicationMoved() const override { return moved; }
    QString applicationDisplayName() const override { return QStringLiteral("Pravon"); }
    void terminate() override {}
};

} // namespace

// The program moved or deleted while the selection is shown: Find, a device found and the info
// window each meet the application-moved alert instead, and the screen stops (tiles gone, search
// disabled).
TEST(SelectPrinterScreen, AMovedProgramStopsTheSelection) {
    SelectionFixture f;
    MovableHost host;
    f.nav.setHost(&host);
    host.moved = true;
    f.nav.performFindPanelAction(nullptr);
    EXPECT_FALSE(f.select->searchBar()->isVisible());
    ASSERT_NE(f.nav.applicationDidMoveAlert(), nullptr);
    EXPECT_TRUE(waitFor([&] { return f.select->shownDevices().isEmpty(); }));
    EXPECT_FALSE(f.select->searchButton()->isEnabled());
    emit f.select->model().deviceFound(device("Late Laser", "Hall", "d"));
    QTest::qWait(50);
    EXPECT_TRUE(f.select->shownDevices().isEmpty()) << "a device found after the move became a tile";
    f.nav.setHost(nullptr);
}

// The spinner tile: made once, on first request; its wheel and its place follow its
// representation until it is shut down; it is never selected.
TEST(SelectPrinterScreen, TheSpinnerTileFollowsItsRepresentationUntilShutDown) {
    SelectionFixture f;
    TVKDiscoveringProgressViewItem *spinner = f.select->progressViewItem();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(f.select->progressViewItem(), spinner);
    EXPECT_FALSE(spinner->canSelectItem());
    EXPECT_FALSE(spinner->isWheelTurning());
    EXPECT_FALSE(spinner->centerContentHorizontally());

    TVKPrinterDiscoveryProgressRepresentation representation;
    EXPECT_GT(representation.representationOrder(), std::int64_t(1) << 62) << "after every device";
    spinner->follow(&representation);
    representation.setWheelTurning(true);
    EXPECT_TRUE(spinner->isWheelTurning());
    EXPECT_EQ(spinner->progressIndicator()->state(), 1u);
    spinner->view()->resize(600, 120);
    representation.setCenterContentHorizontally(true);
    representation.setTitle(QStringLiteral("Looking for devices")); // announces the change
    EXPECT_TRUE(spinner->centerContentHorizontally());
    EXPECT_EQ(spinner->view()->layout()->contentsMargins().left(),
              (600 - spinner->progressIndicator()->width()) / 2);

    spinner->shutDown();
    representation.setWheelTurning(false);
    EXPECT_TRUE(spinner->isWheelTurning()) << "a shut-down tile followed its representation";
}
