// The reminders screen as widgets on a screen stack of the test's own, offscreen
// (the rows' pages are real web views): rows with a simulated task store, what Continue saves
// and the next screen it pushes, rows with links and no choice without a store, each page zoomed
// to the row's width (read back from the page), and a link of the page handed to the browser.
// The rows' web page views come from the web page module of this build tree, opened on first
// use; a module that cannot be opened leaves the rows without pages. Screenshots in
// test-output/screenshots/.
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "platform/tasks/SimulatedTaskStore.h"
#include "platform/tasks/SimulatedTaskStoreBackend.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/software/TVKReminderItemController.h"
#include "screens/software/TVKRemindersController.h"
#include "screens/software/TVKRemindersDocumentView.h"
#include "screens/software/TVKWebPageViewLoader.h"
#include "tests/screens/software/ProgramWebPageViews.h"
#include "screens/websetup/TVKNimboSetupViewController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/websetup/applinks/ReminderItemFixture.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/TVKPlugInLoader.h"
#include "buildpaths/WebPageModulePaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QOpenGLContext>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace pravon {
namespace {

using test::ReminderItemFixture;
using test::waitFor;

// A page of the given CSS width and height, with a link.
QByteArray page(int width, int height, const QString &colour) {
    return QStringLiteral(
               "<html><head><style>html,body{margin:0;padding:0}</style></head><body>"
               "<div style=\"width:%1px;height:%2px;background:%3;font:14px sans-serif\">"
               "<a id=\"more\" href=\"https://qz.example/more\">More about it</a></div></body></html>")
        .arg(width)
        .arg(height)
        .arg(colour)
        .toUtf8();
}

class RemindersScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        navigation->window()->resize(900, 640);
        navigation->window()->show();
    }
    void TearDown() override {
        navigation.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void useStore(bool available) {
        if (!available) {
            manager.reset();
            return;
        }
        backend = std::make_shared<SimulatedTaskStoreBackend>(store);
        manager = std::make_shared<TVKRemindersManager>(backend);
    }
    // Pushes the reminders screen with a recording next screen, lets it appear and delivers the
    // items as the loader would.
    std::shared_ptr<TVKRemindersController> show(const QList<TVKReminderItemRef> &items) {
        next = TVKNavigationChildController::make<test::RecordingScreen>("next");
        screen = TVKNavigationChildController::make<TVKRemindersController>(
            context, nullptr, TVKRemindersModel::Components{}, next);
        navigation->pushChildController(screen, false);
        EXPECT_TRUE(waitFor([&] { return screen->isVisible() && !navigation->isTransitionInProgress(); }));
        EXPECT_FALSE(screen->canContinue()) << "Continue waits for the rows";
        EXPECT_FALSE(screen->progressView()->isHidden()) << "the progress shows while loading";
        for (qsizetype i = 0; i < items.size(); ++i)
            screen->model().itemLoaded(items[i], i + 1 < items.size());
        EXPECT_TRUE(waitFor([&] { return screen->itemControllers().size() == items.size(); }));
        return screen;
    }
    bool pagesLoaded() {
        return waitFor(
            [&] {
                for (TVKReminderItemController *row : screen->itemControllers())
                    if (row->reminderItem()->presentationPath().size() && !row->isPageLoaded())
                        return false;
                return true;
            },
            test::LongWaitLimitMs);
    }
    // The zoom the page's root element has (the engine writes "2.00" back as "2").
    double pageZoom(TVKReminderItemController *row) {
        double zoom = 0.0;
        bool done = false;
        row->webView()->runScript(QStringLiteral("document.documentElement.style.zoom"),
                                  [&](const QVariant &value) {
                                      zoom = value.toString().toDouble();
                                      done = true;
                                  });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return zoom;
    }

    // A click of the user's mouse on the link at the top left of the page (page()), as the
    // engine's input widget receives it. The click gives the page the focus, which the engine
    // hands to an item of its own, built without run-time type information.
    static void clickLink(TVKReminderItemController *row) {
        QWidget *target = row->webView();
        while (target->focusProxy())
            target = target->focusProxy();
        // The row grows to the page's height in an animation: the point must be on the page.
        ASSERT_TRUE(waitFor([&] { return target->isVisible() && target->height() > 20; }));
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(12, 10));
    }

    // The window with each row's page drawn in its place: a grab of the window leaves out what
    // the web engine draws, a grab of the web view has it.
    void screenshot(const QString &name) {
        QWidget *window = navigation->window();
        QImage image = window->grab().toImage();
        QPainter painter(&image);
        const qreal scale = image.width() / qreal(window->width());
        painter.scale(scale, scale);
        for (TVKReminderItemController *row : screen->itemControllers()) {
            QWidget *web = row->webView();
            if (!web || !web->isVisible())
                continue;
            const QRect shown = web->visibleRegion().boundingRect();
            if (shown.isEmpty())
                continue;
            painter.drawPixmap(web->mapTo(window, shown.topLeft()), web->grab(shown));
        }
        painter.end();
        const QString folder = test::outputDir() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    TVKSetupSession session;
    TVKModelContext models{session, {.remindersManager = [this] { return manager; }}};
    TVKScreenContext context{models,
                             {.webPageViews = &test::programWebPageViews,
                              .openURL = [this](const QUrl &url, std::function<void(const QString &)>) {
                                  opened << url;
                              }}};
    TVKAppTerminationManager termination;
    std::unique_ptr<TVKNavigationController> navigation =
        std::make_unique<TVKNavigationController>(&termination);
    ReminderItemFixture items;
    std::shared_ptr<SimulatedTaskStore> store = std::make_shared<SimulatedTaskStore>();
    std::shared_ptr<SimulatedTaskStoreBackend> backend;
    TVKRemindersManagerRef manager;
    std::shared_ptr<test::RecordingScreen> next;
    std::shared_ptr<TVKRemindersController> screen;
    QList<QUrl> opened;
};

TEST_F(RemindersScreenTest, ChosenRemindersAreSavedAndTheNextScreenFollows) {
    useStore(true);
    const TVKReminderItemRef editor =
        items.item(QStringLiteral("Editor"),
                   {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Photo Editor")},
                    {TVKReminderItem::AppDescriptionKey,
                     QStringLiteral("Touch up the photos you scan, crop them and print them borderless.")},
                    {TVKReminderItem::AppHomePageKey, QStringLiteral("https://qz.example/editor")}},
                   page(373, 120, QStringLiteral("#dbe9f7")));
    const TVKReminderItemRef mobile =
        items.item(QStringLiteral("Mobile"),
                   {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Mobile Print")},
                    {TVKReminderItem::AppDescriptionKey, QStringLiteral("Print from your phone.")},
                    {TVKReminderItem::ReminderTitleKey, QStringLiteral("Try QZ Mobile Print")}},
                   page(746, 80, QStringLiteral("#f7ecdb")));
    show({editor, mobile});
    ASSERT_TRUE(pagesLoaded());
    ASSERT_TRUE(waitFor([&] { return screen->progressView()->isHidden(); }));
    EXPECT_TRUE(screen->canContinue());
    EXPECT_EQ(navigation->defaultContinueButton()->isEnabled(), true);

    TVKReminderItemController *first = screen->itemControllers().at(0);
    TVKReminderItemController *second = screen->itemControllers().at(1);
    EXPECT_EQ(first->reminderTimePopup()->count(), 4);
    EXPECT_EQ(first->reminderTimePopup()->itemText(0), QStringLiteral("No reminders"));
    EXPECT_TRUE(first->linkField()->isHidden()) << "with a store the choice, not the link";
    // A screen reader tells the list, each row's page and its time choice apart.
    EXPECT_EQ(screen->view()->findChild<QScrollArea *>(QStringLiteral("collectionView"))->accessibleName(),
              QStringLiteral("Recommended software"));
    EXPECT_EQ(first->webView()->accessibleName(), QStringLiteral("QZ Photo Editor"));
    EXPECT_EQ(first->reminderTimePopup()->accessibleName(), QStringLiteral("Reminder time for QZ Photo Editor"));
    EXPECT_FALSE(first->hasGrayBackground());
    EXPECT_TRUE(second->hasGrayBackground());
    EXPECT_DOUBLE_EQ(pageZoom(first), 2.0) << "two rows: 746 points";
    EXPECT_DOUBLE_EQ(pageZoom(second), 1.0);
    EXPECT_TRUE(waitFor([&] { return first->view()->height() == int(first->contentHeight()); }));
    EXPECT_GT(first->contentHeight(), 84.0 + 2 * 120.0 - 1);

    first->reminderTimePopup()->setCurrentIndex(2); // 1 hour
    second->reminderTimePopup()->setCurrentIndex(0);
    EXPECT_EQ(first->reminderTimeout(), 2);
    EXPECT_EQ(second->reminderTimeout(), 4);
    // The page is painted, zoomed: its colour fills most of the web view.
    EXPECT_TRUE(waitFor([&] {
        return test::countPixelsNear(first->webView()->grab().toImage(), QColor(0xdb, 0xe9, 0xf7), 8) >
               746 * 200;
    }));
    screenshot(QStringLiteral("reminders-screen"));

    navigation->onNextStepRequested();
    ASSERT_TRUE(waitFor(
        [&] { return navigation->topController() == next && !navigation->isTransitionInProgress(); }));
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_EQ(store->committedTasks().first().title, QStringLiteral("QZ Photo Editor"));
    EXPECT_EQ(store->committedTasks().first().notes, QStringLiteral("https://qz.example/editor"));

    // Back: the rows come again, with the choices made.
    navigation->onPreviousStepRequested();
    ASSERT_TRUE(waitFor([&] { return navigation->topController() == screen && screen->isVisible(); }));
    ASSERT_TRUE(screen->itemControllers().isEmpty()) << "the rows went when the screen was left";
    screen->model().itemLoaded(editor, true);
    screen->model().itemLoaded(mobile, false);
    ASSERT_TRUE(waitFor([&] { return screen->itemControllers().size() == 2; }));
    EXPECT_EQ(screen->itemControllers().at(0)->reminderTimeout(), 2);
    EXPECT_EQ(screen->itemControllers().at(1)->reminderTimeout(), 4);
}

// The keyboard alone: the keyboard is on the row's time list once the row shows (Tab reaches it
// too), its menu opens with Space, Down and Return choose, and Return presses Continue. Saving
// disables the row, so the focus moves on into the row's page, where the web engine hands it to an
// item of its own, one built without run-time type information: the control kit's
// application-wide hooks (the focus recorder, the accessibility factory) must not call anything
// on it. The choice is saved and the next screen follows.
TEST_F(RemindersScreenTest, KeyboardChoosesTheTimeAndReturnContinuesPastThePage) {
    useStore(true);
    show({items.item(QStringLiteral("Editor"),
                     {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Photo Editor")},
                      {TVKReminderItem::AppHomePageKey, QStringLiteral("https://qz.example/editor")}},
                     page(373, 120, QStringLiteral("#dbe9f7")))});
    ASSERT_TRUE(pagesLoaded());
    ASSERT_TRUE(waitFor([&] { return screen->progressView()->isHidden() && screen->canContinue(); }));
    QWidget *window = navigation->window();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    QComboBox *when = screen->itemControllers().at(0)->reminderTimePopup();
    // The keyboard starts on the row's time list, the screen's question, not on the toolbar.
    EXPECT_TRUE(when->hasFocus()) << "the focus is on "
                                  << (QApplication::focusWidget()
                                          ? QApplication::focusWidget()->objectName().toStdString()
                                          : std::string("nothing"));
    for (int i = 0; i < 30 && !when->hasFocus(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Tab);
    }
    ASSERT_TRUE(when->hasFocus()) << "Tab does not reach the time list";
    ASSERT_EQ(when->currentIndex(), 0);
    QTest::keyClick(when, Qt::Key_Space);
    auto *list = qobject_cast<TVKQZStylePopUpButton *>(when);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->isCustomMenuVisible(); })) << "Space does not open the list";
    // The menu opens with nothing highlighted: the first Down highlights the first item.
    QTest::keyClick(when, Qt::Key_Down);
    QTest::keyClick(when, Qt::Key_Down);
    QTest::keyClick(when, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return when->currentIndex() == 1; })) << when->currentText().toStdString();
    // The list's menu is a window that takes no focus; the test's platform made it the active
    // one all the same, so the main window is given the keyboard back as a window manager would.
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow() && when->hasFocus(); }));
    QTest::keyClick(when, Qt::Key_Return);
    ASSERT_TRUE(waitFor(
        [&] { return navigation->topController() == next && !navigation->isTransitionInProgress(); }));
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_EQ(store->committedTasks().first().title, QStringLiteral("QZ Photo Editor"));
}

// The store refuses the save: the alert says so, the screen stays with its rows and Continue,
// and a second Continue that is saved leads on.
TEST_F(RemindersScreenTest, ARefusedSaveIsToldInAnAlertAndTheScreenStays) {
    useStore(true);
    const TVKReminderItemRef mobile =
        items.item(QStringLiteral("Mobile"),
                   {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Mobile Print")},
                    {TVKReminderItem::ReminderTitleKey, QStringLiteral("Try QZ Mobile Print")}},
                   page(746, 80, QStringLiteral("#f7ecdb")));
    show({mobile});
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }));
    screen->itemControllers().at(0)->reminderTimePopup()->setCurrentIndex(1);
    store->failNextCommit(Error(QStringLiteral("test.Store"), 1));
    navigation->onNextStepRequested();
    ASSERT_TRUE(waitFor([&] { return screen->saveFailureAlert() && screen->saveFailureAlert()->isVisible(); }));
    EXPECT_EQ(screen->saveFailureAlert()->text(), QStringLiteral("Cannot set the reminders."));
    EXPECT_EQ(navigation->topController(), screen) << "the screen stays";
    EXPECT_TRUE(store->committedTasks().isEmpty());
    EXPECT_TRUE(screen->canContinue());
    EXPECT_TRUE(screen->itemControllers().at(0)->reminderTimePopup()->isEnabled());
    test::writeScreenshot(screen->saveFailureAlert(), QStringLiteral("reminders-screen-save-refused-alert"));
    QTest::keyClick(screen->saveFailureAlert(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !screen->saveFailureAlert(); }));

    navigation->onNextStepRequested();
    ASSERT_TRUE(waitFor(
        [&] { return navigation->topController() == next && !navigation->isTransitionInProgress(); }));
    EXPECT_EQ(store->committedTasks().size(), 1);
}

TEST_F(RemindersScreenTest, WithoutAStoreRowsLinkToTheirPagesAndContinueSavesNothing) {
    useStore(false);
    const TVKReminderItemRef editor =
        items.item(QStringLiteral("Editor"),
                   {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Photo Editor")},
                    {TVKReminderItem::AppHomePageKey, QStringLiteral("https://qz.example/editor")},
                    {TVKReminderItem::AppLinkDescriptionKey, QStringLiteral("Get QZ Photo Editor")}});
    const TVKReminderItemRef plain =
        items.homePageItem(QStringLiteral("Plain"), QStringLiteral("https://qz.example/plain"));
    const TVKReminderItemRef bare = items.itemWithoutContent(QStringLiteral("Bare"));
    show({editor, plain, bare});
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }));
    const auto rows = screen->itemControllers();
    EXPECT_EQ(screen->screenTitle(), QStringLiteral("Other Software"));
    EXPECT_TRUE(rows[0]->reminderTimePopup()->isHidden());
    EXPECT_FALSE(rows[0]->linkField()->isHidden());
    EXPECT_TRUE(rows[0]->linkField()->text().contains(QStringLiteral("Get QZ Photo Editor")));
    EXPECT_TRUE(rows[1]->linkField()->text().contains(QStringLiteral("Home Page")));
    EXPECT_TRUE(rows[2]->linkField()->isHidden()) << "no link, no field";
    emit rows[0]->linkField()->linkActivated(QStringLiteral("ignored"));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://qz.example/editor")}));
    ASSERT_TRUE(waitFor([&] { return screen->progressView()->isHidden(); }));
    screenshot(QStringLiteral("reminders-screen-links"));

    navigation->onNextStepRequested();
    ASSERT_TRUE(waitFor([&] { return navigation->topController() == next; }));
    EXPECT_EQ(store->commitCount(), 0);
}

TEST_F(RemindersScreenTest, OnePageIsZoomedForTheWholeWidthAndItsLinksGoToTheBrowser) {
    useStore(true);
    show({items.item(QStringLiteral("Single"), {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Single")}},
                     page(383, 60, QStringLiteral("#e3f2e1")))});
    ASSERT_TRUE(pagesLoaded());
    TVKReminderItemController *row = screen->itemControllers().at(0);
    EXPECT_EQ(row->pageZoom(), 2.0);
    EXPECT_DOUBLE_EQ(pageZoom(row), 2.0) << "one row: 766 points";
    EXPECT_FALSE(row->webView()->isHidden()) << "shown once loaded";
    EXPECT_FALSE(row->webView()->acceptDrops());

    // The user clicks the page's link: it goes to the browser and the page stays where it is
    // (the refusal happens as the link is handed over).
    const QUrl pageURL = row->webView()->url();
    // Clicked once the zoomed page is painted at its full size (the engine has taken the row's
    // final size by then).
    ASSERT_TRUE(waitFor([&] {
        return test::countPixelsNear(row->webView()->grab().toImage(), QColor(0xe3, 0xf2, 0xe1), 8) > 766 * 100;
    }));
    clickLink(row);
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://qz.example/more")});
    EXPECT_EQ(row->webView()->url(), pageURL) << "the page stays where it is";

    // A page that moves itself elsewhere (another local file here) is kept where it is. The
    // user's next click shows when the move has been dealt with; should the move reach the view
    // just after a click, it takes that click's turn (and the browser refuses a file), so the
    // user clicks again.
    bool moved = false;
    row->webView()->runScript(QStringLiteral("window.location.href = 'file:///etc/hostname'; 0"),
                              [&](const QVariant &) { moved = true; });
    ASSERT_TRUE(waitFor([&] { return moved; }));
    ASSERT_TRUE(waitFor(
        [&] {
            if (opened.size() >= 2)
                return true;
            clickLink(row);
            return waitFor([&] { return opened.size() >= 2; }, 5000);
        },
        test::LongWaitLimitMs));
    EXPECT_EQ(row->webView()->url(), pageURL);
    for (const QUrl &url : opened)
        EXPECT_EQ(url, QUrl("https://qz.example/more")) << "only the clicked web link goes to the browser";
}

// An online setup session whose setup is completed, or not yet.
struct SetupSession : INimboSetupSession {
    bool completed = false;
    explicit SetupSession(bool isCompleted) : completed(isCompleted) {}
    void resolveNextTask(Progress, Credentials, Resolved) override {}
    void cancelResolve() override {}
    void skipOnlineSetup(bool) override {}
    bool isSetupCompleted() const override { return completed; }
    QList<QUrl> requestedURLsToOpen() const override { return {}; }
    QStringList deviceURIs() const override { return {QStringLiteral("ipp://qz-office.local/ipp/print")}; }
    void shutDown() override {}
    void waitForShuttingDown(std::function<void()> completion) override { completion(); }
};

// Made without a next screen, Continue leads where the web-setup manager's end of its local stage
// does: the finish screen (with the queue the manager was told of) once the online setup is
// completed, else a web-setup screen of the same manager for the next online task; without a
// manager, nowhere.
TEST(RemindersScreenWithoutNextScreen, LeadsToTheManagersCompletionScreen) {
    TVKSetupSession session;
    TVKModelContext models{session, TVKModelContext::Parts{}};
    TVKScreenContext context{models, TVKScreenContext::Parts{}};
    const struct {
        const char *name;
        bool withManager;
        bool setupCompleted;
        const char *expected;
    } cases[] = {
        {"no manager", false, false, "none"},
        {"the online setup completed", true, true, "finish"},
        {"an online task still to come", true, false, "web setup"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<TVKNimboSetupManager> manager;
        if (c.withManager) {
            manager = std::make_shared<TVKNimboSetupManager>(
                test::SettablePrinter::make(), std::make_unique<SetupSession>(c.setupCompleted), nullptr,
                QStringList{}, TVKWebSetupEnvironment{});
            manager->updatePrinterURL(QStringLiteral("ipp://127.0.0.1/printers/QZ_Office"),
                                      QStringLiteral("QZ_Office"));
        }
        auto screen = TVKNavigationChildController::make<TVKRemindersController>(
            context, manager, TVKRemindersModel::Components{}, nullptr);
        const TVKNavigationChildControllerPtr next = screen->nextControllerToDisplay();
        QString kind = QStringLiteral("none");
        if (auto *finish = dynamic_cast<TVKFinishConfigurationViewController *>(next.get())) {
            kind = QStringLiteral("finish");
            EXPECT_EQ(finish->model().printerQueueName(), QStringLiteral("QZ_Office"));
            EXPECT_EQ(finish->model().printerURL(), QStringLiteral("ipp://127.0.0.1/printers/QZ_Office"));
        } else if (auto *web = dynamic_cast<TVKNimboSetupViewController *>(next.get())) {
            kind = QStringLiteral("web setup");
            EXPECT_EQ(web->setupManager(), manager);
        } else if (next) {
            kind = QStringLiteral("?");
        }
        EXPECT_EQ(kind, QString::fromLatin1(c.expected));
    }
}

// The OpenGL context that the web engine's views share is not made at start (the program sets no
// Qt::AA_ShareOpenGLContexts, nor does this test's main): opening the web page module makes it,
// as the application object would have at start, before any view exists (the pages of the other
// tests here are drawn with it).
TEST(WebPageViewLoader, OpeningTheModuleMakesTheSharedOpenGLContext) {
    const QOpenGLContext *before = QOpenGLContext::globalShareContext();
    const Result<ITVKWebPageViewMaker *> loaded = TVKWebPageViewLoader::load(QString::fromUtf8(pravon::buildpaths::buildTreeWebPageModule()));
    ASSERT_TRUE(loaded.ok()) << loaded.error().localizedDescription().toStdString();
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    // Made once: a context that exists is kept.
    if (before) {
        EXPECT_EQ(QOpenGLContext::globalShareContext(), before);
    }
    const QOpenGLContext *made = QOpenGLContext::globalShareContext();
    TVKWebPageViewLoader::shareOpenGLContexts();
    EXPECT_EQ(QOpenGLContext::globalShareContext(), made);
}

// The web page module cannot be opened (missing, in a folder others may write, not a module):
// the row is made without a page, as a row without one, the log says why, and nothing else
// changes. The real loader is used on each path.
TEST(ReminderRowWithoutWebPageModule, ShowsNoPageAndLogsWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString module = QString::fromUtf8(pravon::buildpaths::buildTreeWebPageModule());
    ASSERT_TRUE(QFileInfo(module).isFile());
    // A copy of the real module in a folder everyone may write: refused before it is loaded.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QFile::copy(module, shared + QStringLiteral("/pravon-webpage.so")));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    // A file that is no module, where only its owner may write.
    const QString own = dir.filePath(QStringLiteral("own"));
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    QFile notAModule(own + QStringLiteral("/pravon-webpage.so"));
    ASSERT_TRUE(notAModule.open(QIODevice::WriteOnly));
    notAModule.write("not a library\n");
    notAModule.close();
    ASSERT_TRUE(notAModule.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));

    const struct {
        const char *name;
        QString path;
        QString reason;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("none/pravon-webpage.so")), QStringLiteral("is missing")},
        {"others may write its folder", shared + QStringLiteral("/pravon-webpage.so"),
         QStringLiteral("may be written by others")},
        {"not a module", own + QStringLiteral("/pravon-webpage.so"), QStringLiteral("pravon-webpage.so")},
    };
    ReminderItemFixture items;
    const TVKReminderItemRef bare = items.itemWithoutContent(QStringLiteral("Bare"));
    TVKReminderItemController withoutPage(bare, QUrl(), 2, true, {});
    withoutPage.view();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedProgramLogger log;
        const TVKReminderItemRef item =
            items.item(QStringLiteral("Editor"), {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Photo Editor")}},
                       page(373, 120, QStringLiteral("#dbe9f7")));
        ASSERT_FALSE(item->presentationPath().isEmpty());
        int loads = 0;
        TVKReminderItemController row(item, QUrl(), 2, true, [&] {
            ++loads;
            const Result<ITVKWebPageViewMaker *> loaded = TVKWebPageViewLoader::load(c.path);
            EXPECT_FALSE(loaded.ok());
            if (!loaded.ok()) {
                EXPECT_TRUE(loaded.error().localizedDescription().contains(c.reason))
                    << loaded.error().localizedDescription().toStdString();
            }
            return loaded;
        });
        QWidget *view = row.view();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(row.webView(), nullptr);
        EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("pageContainer"))->findChildren<QWidget *>().isEmpty())
            << "nothing in the page's place";
        EXPECT_FALSE(row.isPageLoaded());
        EXPECT_EQ(row.contentHeight(), withoutPage.contentHeight()) << "as a row without a page";
        EXPECT_EQ(row.reminderTimePopup()->count(), 4) << "the rest of the row is there";
        EXPECT_EQ(log->count(unsigned(LogLevel::Warning), QStringLiteral("The page of QZ Photo Editor is not shown")),
                  1);
        EXPECT_EQ(log->count(unsigned(LogLevel::Warning), c.reason), 1) << [&] {
            QString all;
            for (const auto &[level, line] : log->lines())
                all += QString::number(level) + QLatin1Char(' ') + line + QLatin1Char('\n');
            return all.toStdString();
        }();
    }
}

// The module's path: the one installed with the program, else the build tree's for a program
// inside that tree only.
TEST(WebPageViewLoader, FindsTheModuleInstalledWithTheProgramOrInItsBuildTree) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/bin")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/usr/lib/pravon")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/tree/app")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/elsewhere/bin")));
    QFile installedModule(root + QStringLiteral("/usr/lib/pravon/pravon-webpage.so"));
    ASSERT_TRUE(installedModule.open(QIODevice::WriteOnly));
    installedModule.close();
    const QString relative = QStringLiteral("../lib/pravon/pravon-webpage.so");
    const QString built = root + QStringLiteral("/tree/webpage/pravon-webpage.so");
    const QString tree = root + QStringLiteral("/tree");
    const struct {
        const char *name;
        QString programFolder;
        QString expected;
    } cases[] = {
        {"installed", root + QStringLiteral("/usr/bin"), root + QStringLiteral("/usr/lib/pravon/pravon-webpage.so")},
        {"in its build tree", root + QStringLiteral("/tree/app"), built},
        {"outside the build tree, not installed", root + QStringLiteral("/elsewhere/bin"),
         root + QStringLiteral("/elsewhere/lib/pravon/pravon-webpage.so")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVKWebPageViewLoader::modulePath(c.programFolder, relative, built, tree), c.expected);
    }
}

} // namespace
} // namespace pravon
