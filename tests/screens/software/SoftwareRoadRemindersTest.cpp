// The end of the software road for the test printer's model, walked by input events on a virtual
// X server with a window manager (openbox, which re-parents, places and activates windows as on a
// desktop): the software management screen lists the simulated listing service's components (an
// optional package and an extra-tier component whose reminder package holds a content bundle
// signed with this build tree's signing key, the maker's origin); Continue leads through the
// connect screen (over a simulated print server holding the printer's queue) to the reminders
// screen, whose row shows the component's page zoomed to the row's width (read back from the
// page); the window, moved by the user through the window manager before the page comes, keeps
// its place, frame, size and the keyboard as the X server has them; the reminder chosen there is saved into the real evolution-data-server on a private
// session bus and read back with its alarm; the finish screen after the reminders screen has the
// queue the connect screen found. Screenshots of each screen in test-output/screenshots/.
//
// Test seams: the listing's loader and the reminders loader reach the simulated service on
// loopback (the loader's fallback schemes; the service's own certificate trusted for HTTPS); the
// reminders loader trusts this build tree's certificate and keeps its content in a temporary
// folder; the connect screen's queue search reads a simulated print server. Everything else is
// what the program makes.
#include "platform/foundation/UserDefaults.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/software/TVKReminderItemController.h"
#include "screens/software/TVKRemindersController.h"
#include "screens/software/TVKSoftwareManagementScreenMaker.h"
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"
#include "screens/software/webpage/ITVKWebPageView.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKSoftwareLocales.h"
#include "software/reminders/TVKRemindersLoader.h"
#include "tests/controls/ControlsScreenshot.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/screens/RecordingUsageTracker.h"
#include "tests/screens/software/ProgramWebPageViews.h"
#include "tests/sim/listing/ListingSimService.h"
#include "tests/software/DownloadTestSupport.h"
#include "tests/software/reminders/ReminderContentFixtures.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/TestPaths.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/support/tasks/PrivateTaskServer.h"

#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "buildpaths/SigningKeyPaths.h"
#include "buildpaths/SigningPaths.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

namespace pravon::test {

namespace {

const QString Queue = QStringLiteral("QZ_Model_400");
const QString QueueDeviceURI = QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./");
const QString ReminderIdentifier = QStringLiteral("qz-photo-reminder");
const QString ReminderVersion = QStringLiteral("1.5");
const QString ReminderFile = QStringLiteral("qz-photo-reminder_1.5.zip");
const QString HomePage = QStringLiteral("https://qz.example/photo-prints");
// The page's colour, to find it painted.
const QColor PageColour(0xdb, 0xe9, 0xf7);

// Signs the bundle as the build tree signs its programs: a manifest of every file's SHA-256
// ("SHA256SUMS") and its detached signature by this build tree's key ("SHA256SUMS.sig").
bool signWithBuildTreeKey(const QString &bundle) {
    QStringList files;
    QDirIterator walk(bundle, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << QDir(bundle).relativeFilePath(walk.next());
    QProcess sha256sum;
    sha256sum.setWorkingDirectory(bundle);
    sha256sum.start(QStringLiteral("/usr/bin/sha256sum"), files);
    if (!sha256sum.waitForFinished(60000) || sha256sum.exitCode() != 0)
        return false;
    const QString manifest = QDir(bundle).filePath(QStringLiteral("SHA256SUMS"));
    if (!ReminderContentFixtures::writeFile(manifest, sha256sum.readAllStandardOutput()))
        return false;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"),
                   QStringLiteral("-md"), QStringLiteral("sha256"), QStringLiteral("-in"), manifest,
                   QStringLiteral("-signer"), QString::fromUtf8(pravon::buildpaths::developmentTrustAnchor()),
                   QStringLiteral("-inkey"), QString::fromUtf8(pravon::buildpaths::developmentSigningKey()), QStringLiteral("-outform"),
                   QStringLiteral("DER"), QStringLiteral("-out"), manifest + QStringLiteral(".sig")});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

// The X server and its window manager as another client sees them (a connection of its own,
// apart from Qt's): where a window and the window manager's frame around it are, which window the
// window manager has as the active one, and a move asked of the window manager as the user's
// (a drag of the title bar, a pager) is, of which Qt learns only what the window manager tells it.
class XServer {
public:
    XServer() : connection_(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(connection_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool usable() const { return root_ != XCB_NONE; }

    // The window as the X server has it: its client area on the screen, the frame the window
    // manager put around it (the client area itself without one), and whether the window manager
    // has it as its active window.
    struct WindowState {
        QRect client;
        QRect frame;
        bool active = false;
    };
    std::optional<WindowState> windowState(WId window) {
        if (!usable())
            return std::nullopt;
        const auto client = geometryOnScreen(xcb_window_t(window));
        // The frame: the window's ancestor that is a child of the root.
        xcb_window_t top = xcb_window_t(window);
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr);
            if (!tree)
                return std::nullopt;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root_ || parent == XCB_NONE)
                break;
            top = parent;
        }
        const auto frame = geometryOnScreen(top);
        if (!client || !frame)
            return std::nullopt;
        const xcb_atom_t activeAtom = atom("_NET_ACTIVE_WINDOW");
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        bool active = false;
        if (property) {
            if (xcb_get_property_value_length(property) == 4)
                active = *static_cast<const xcb_window_t *>(xcb_get_property_value(property)) == xcb_window_t(window);
            free(property);
        }
        return WindowState{*client, *frame, active};
    }

    // Asks the window manager to move the window's frame to `framePlace` as the user does
    // (_NET_MOVERESIZE_WINDOW, its source the user's pager, the place the frame's top left
    // corner). False when the request did not reach the X server.
    bool moveAsTheUser(WId window, const QPoint &framePlace) {
        if (!usable())
            return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window);
        event.type = atom("_NET_MOVERESIZE_WINDOW");
        constexpr uint32_t HasX = 1u << 8, HasY = 1u << 9, FromTheUser = 2u << 12;
        event.data.data32[0] = XCB_GRAVITY_NORTH_WEST | HasX | HasY | FromTheUser;
        event.data.data32[1] = uint32_t(framePlace.x());
        event.data.data32[2] = uint32_t(framePlace.y());
        xcb_generic_error_t *error = xcb_request_check(
            connection_,
            xcb_send_event_checked(connection_, 0, root_,
                                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                   reinterpret_cast<const char *>(&event)));
        free(error);
        return event.type != XCB_NONE && !error;
    }

private:
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_NONE;
        free(reply);
        return found;
    }
    std::optional<QRect> geometryOnScreen(xcb_window_t window) {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (!geometry)
            return std::nullopt;
        const QSize size(geometry->width, geometry->height);
        free(geometry);
        xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        if (!place)
            return std::nullopt;
        const QPoint topLeft(place->dst_x, place->dst_y);
        free(place);
        return QRect(topLeft, size);
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = XCB_NONE;
};

QString describe(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
QString describe(const std::optional<XServer::WindowState> &state) {
    if (!state)
        return QStringLiteral("unknown to the X server");
    return QStringLiteral("client %1, frame %2, %3")
        .arg(describe(state->client), describe(state->frame),
             state->active ? QStringLiteral("active") : QStringLiteral("not active"));
}

// The test printer, whose queue on the print server is the one named Queue.
std::shared_ptr<SettablePrinter> testPrinter() {
    auto printer = SettablePrinter::make();
    printer->name = QStringLiteral("QZ Office");
    printer->place = TVKPrinterLocationTypeBonjour;
    printer->airPrint = true;
    printer->uri = QUrl(QStringLiteral("ipp://qz-office.local/ipp/print"));
    printer->matchingBlock = [](const TVKQueueFacts &q) {
        return q.identifier() == Queue ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
    };
    return printer;
}

// A simulated print server that holds the printer's queue, with the maker's driver, and the
// connection managers that search it (the context's, for the connect screen).
struct SimulatedPrintServer {
    std::shared_ptr<SimulatedPrintSystemBackend> system = std::make_shared<SimulatedPrintSystemBackend>();
    QueueLoadScript script;

    SimulatedPrintServer() {
        SimulatedPrintSystemBackend::Queue queue;
        queue.printer.identifier = Queue;
        queue.printer.name = QStringLiteral("QZ Model 400");
        queue.printer.deviceURI = QueueDeviceURI;
        queue.ppd = "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*cupsFilter: "
                    "\"application/vnd.cups-raster 0 " +
                    TVKPPDParser::DefaultQZDriverFolder.toUtf8() + "filter/rastertoqz\"\n";
        queue.papers = {{"iso-a4", "A4", 595.28, 841.89, 12, 12, 12, 12}};
        system->addQueue(queue);
        script.answer({Queue});
    }

    std::shared_ptr<TVKDeviceConnectionManager> connectionManager(std::shared_ptr<ITVKPrinter> device,
                                                                  bool airPrint, std::optional<bool> scans) {
        return TVKDeviceConnectionManager::make(device, airPrint, scans, {}, [this](TVKQueueMatchingBlock block) {
            return TVKDeviceQueueSearcher::make(std::move(block), script.factory(), system);
        });
    }
};

class SoftwareRoadReminders : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        taskServer = new PrivateTaskServer;
        QString error;
        startError = taskServer->start(&error) ? QString() : error;
    }
    static void TearDownTestSuite() {
        delete taskServer;
        taskServer = nullptr;
    }

    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        ASSERT_TRUE(startError.isEmpty()) << startError.toStdString();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        navigation->window()->resize(900, 640);
        navigation->window()->show();
    }
    void TearDown() override {
        navigation.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The reminder package: a zip holding "QZPhotoPrints.bundle", signed by the build tree's key,
    // with its texts, icon and a page of 383 by 150 CSS pixels.
    QByteArray reminderPackage() {
        const QString stage = dir.filePath(QStringLiteral("stage"));
        const QString bundle = stage + QStringLiteral("/QZPhotoPrints.bundle");
        const QByteArray page =
            QStringLiteral("<html><head><style>html,body{margin:0;padding:0}</style></head><body>"
                           "<div style=\"width:383px;height:150px;background:%1;font:14px sans-serif\">"
                           "Print your photos borderless, straight from the camera roll.</div></body></html>")
                .arg(PageColour.name())
                .toUtf8();
        EXPECT_TRUE(ReminderContentFixtures::makeBundle(
            bundle, ReminderIdentifier, ReminderVersion,
            QJsonObject{{QStringLiteral("AppName"), QStringLiteral("QZ Photo Prints")},
                        {QStringLiteral("AppDescription"),
                         QStringLiteral("Lay out, touch up and print your photos on any QZ printer.")},
                        {QStringLiteral("AppHomePage"), HomePage},
                        {QStringLiteral("AppIcon"), QStringLiteral("icon.png")},
                        {QStringLiteral("ReminderTitle"), QStringLiteral("Try QZ Photo Prints")}},
            {{QStringLiteral("resources/index.html"), page},
             {QStringLiteral("resources/icon.png"), ReminderContentFixtures::pngImage(64, 0xff3a7bd5)}}));
        EXPECT_TRUE(signWithBuildTreeKey(bundle));
        const QString zip = dir.filePath(ReminderFile);
        EXPECT_TRUE(ReminderContentFixtures::zipFolder(stage, zip));
        QFile file(zip);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // The window with the reminders rows' pages drawn in their places: a grab of the window leaves
    // out what the web engine draws, a grab of the web view has it.
    void remindersScreenshot(TVKRemindersController &screen, const QString &name) {
        QWidget *window = navigation->window();
        QImage image = window->grab().toImage();
        QPainter painter(&image);
        const qreal scale = image.width() / qreal(window->width());
        painter.scale(scale, scale);
        for (TVKReminderItemController *row : screen.itemControllers()) {
            QWidget *web = row->webView();
            if (!web || !web->isVisible())
                continue;
            const QRect shown = web->visibleRegion().boundingRect();
            if (!shown.isEmpty())
                painter.drawPixmap(web->mapTo(window, shown.topLeft()), web->grab(shown));
        }
        painter.end();
        const QString folder = outputDir() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    void settle() {
        EXPECT_TRUE(waitFor([&] { return !navigation->isTransitionInProgress(); }, LongWaitLimitMs));
    }
    void pressContinue() {
        QPushButton *button = navigation->defaultContinueButton();
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }

    static inline PrivateTaskServer *taskServer = nullptr;
    static inline QString startError;

    QTemporaryDir dir;
    ListingSimService sim;
    std::unique_ptr<TVKSoftwareDownloadCache> downloads = std::make_unique<TVKSoftwareDownloadCache>(
        [path = dir.filePath(QStringLiteral("downloads"))] {
            QDir().mkpath(path);
            return Result<QString>(path);
        },
        QStringLiteral("reminders"));
    RecordingUsageTracker tracker;
    SimulatedPrintServer printServer;
    TVKSetupSession session;
    TVKModelContext models{
        session, [this] {
            TVKModelContext::Parts parts;
            parts.runInBackground = [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); };
            parts.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; };
            // The user's task store, as the program finds it (the private task server's).
            parts.remindersManager = [] { return TVKRemindersManager::defaultManager(); };
            parts.whenRemindersManagerKnown = [](std::function<void()> ready) {
                TVKRemindersManager::whenDefaultManagerKnown(std::move(ready));
            };
            parts.makeConnectionManager = [this](std::shared_ptr<ITVKPrinter> device, bool airPrint,
                                                 std::optional<bool> scans) {
                return printServer.connectionManager(std::move(device), airPrint, scans);
            };
            // As the program's own, with this build tree's certificate as the
            // trust anchor and its origin as the maker's.
            parts.makeRemindersLoader =
                [this](QList<std::shared_ptr<const ITVKSoftwareComponent>> components) {
                    TVKRemindersLoader::Configuration c;
                    c.signingOrigin = QStringLiteral(PRAVON_SIGNING_ORIGIN);
                    c.trust = TVKSignatureTrust({QString::fromUtf8(pravon::buildpaths::developmentTrustAnchor())});
                    c.baseFolderPath = dir.filePath(QStringLiteral("caches/Reminders_us_en"));
                    c.downloadCache = downloads.get();
                    c.taskFactory = trustingTaskFactory(sim.certificateFile());
                    return std::make_shared<TVKRemindersLoader>(std::move(components), std::move(c));
                };
            return parts;
        }()};
    TVKScreenContext context{models, {.webPageViews = &programWebPageViews}};
    TVKAppTerminationManager termination;
    std::unique_ptr<TVKNavigationController> navigation =
        std::make_unique<TVKNavigationController>(&termination);
};

} // namespace

TEST_F(SoftwareRoadReminders, AnExtraTierComponentBecomesAReminderReadBackWithItsAlarm) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "on the virtual X server";
    // The service lists, for the test printer's model, an optional package and the reminder
    // candidate, whose package is the signed zip.
    ListingSimService::Component scanDriver{QStringLiteral("qz-scan-driver"),
                                            QStringLiteral("1.4.2"),
                                            QStringLiteral("qz-scan-driver_1.4.2_amd64.deb"),
                                            QStringLiteral("OSXPackageMakerPackage"),
                                            QStringLiteral("ESSENTIAL-OPTIONAL"),
                                            QStringLiteral("QZ Scan Driver")};
    ListingSimService::Component reminder{ReminderIdentifier,
                                          ReminderVersion,
                                          ReminderFile,
                                          QStringLiteral("OSXReminderPackage"),
                                          QStringLiteral("EXTRA-TIER-1"),
                                          QStringLiteral("QZ Photo Prints")};
    sim.script(QStringLiteral("en"), QStringLiteral("us"), QStringLiteral("QZ Model 400"),
               ListingSimService::Answer::listing(QList<ListingSimService::Component>{scanDriver, reminder}));
    sim.addFile(scanDriver.file, 4096);
    sim.addFile(ReminderFile, reminderPackage());
    qunsetenv(TVKDorskComponentsInfoLoader::ServiceURLEnvironmentVariable.toLatin1().constData());
    UserDefaults::standard().setValue(TVKDorskComponentsInfoLoader::ServiceURLKey, sim.baseURL().toString());

    auto printer = testPrinter();

    // The software management screen: the package unticked by keyboard, so Continue installs
    // nothing and goes on to the connect screen.
    TVKSoftwareManagementViewControllerPlus::Options options;
    options.makeLoader = [](const QString &model, const QStringList &, const std::shared_ptr<ITVKPrinter> &) {
        auto loader = TVKDorskComponentsInfoLoader::make(model, QStringList{QStringLiteral("HTTP")});
        loader->setLocales(TVKSoftwareLocales(
            QVariantMap{{QStringLiteral("SupportedLocales"),
                         QVariantMap{{QStringLiteral("en"), QVariantList{QStringLiteral("us")}}}}}));
        loader->setOperationPreparation([](TVKDorskComponentsLoadingOperation &operation) {
            operation.setPackageDatabaseFolder(fixture(QStringLiteral("software/fixtures/dpkg")));
        });
        return loader;
    };
    navigation->pushChildController(TVKNavigationChildController::make<RecordingScreen>("below"), false);
    auto software = TVKNavigationChildController::make<TVKSoftwareManagementViewControllerPlus>(
        context, printer, options);
    navigation->pushChildController(software, false);
    ASSERT_TRUE(waitFor([&] { return software->state() == TVKSoftwareManagementModel::SelectionShown; },
                        LongWaitLimitMs));
    QListView *list = software->container()->findChild<QListView *>(QStringLiteral("tableView"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1) << "the reminder candidate is not a package to install";
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("QZ Scan Driver"));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(list->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(software->continueActionTitle(), QStringLiteral("Continue"));
    ASSERT_TRUE(waitFor([&] { return navigation->defaultContinueButton()->isEnabled(); }, LongWaitLimitMs));
    settle();
    writeScreenshot(navigation->window(), QStringLiteral("software-road-management"));
    pressContinue();

    // The connect screen finds the queue, completes its first step and lets Continue on.
    ASSERT_TRUE(waitFor([&] { return navigation->topController() != software; }, LongWaitLimitMs));
    auto connect = std::dynamic_pointer_cast<TVKConnectToDeviceController>(navigation->topController());
    ASSERT_NE(connect, nullptr);
    auto reminders = std::dynamic_pointer_cast<TVKRemindersController>(connect->nextController());
    ASSERT_NE(reminders, nullptr);
    auto finish =
        std::dynamic_pointer_cast<TVKFinishConfigurationViewController>(reminders->nextController());
    ASSERT_NE(finish, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return connect->canContinue() && navigation->defaultContinueButton()->isEnabled(); },
                LongWaitLimitMs));
    EXPECT_EQ(connect->openedStepController(), connect->testPageController());
    ASSERT_TRUE(waitFor([&] { return connect->testPageController()->isContentVisible(); }, LongWaitLimitMs));
    settle();
    writeScreenshot(navigation->window(), QStringLiteral("software-road-connect"));
    // The window as the user has it when the reminders page comes: moved by the user away from
    // where the window manager put it (through the window manager, as a drag does: Qt hears of
    // it only as a report, so it has no place of its own to ask for when it makes a window), and
    // active. The page's web view draws through OpenGL, for which Qt makes the window's native
    // window anew the first time such a view enters it; the window manager then takes it for a
    // new window, which it places as it likes.
    QWidget *window = navigation->window();
    XServer x;
    ASSERT_TRUE(x.usable()) << "no connection to the X server";
    ScopedProgramLogger log;
    const QPoint moved(41, 80);
    ASSERT_TRUE(x.moveAsTheUser(window->winId(), moved));
    window->activateWindow();
    std::optional<XServer::WindowState> shownBefore;
    ASSERT_TRUE(waitFor(
        [&] {
            shownBefore = x.windowState(window->winId());
            return shownBefore && shownBefore->frame.topLeft() == moved && shownBefore->active &&
                   window->pos() == moved && window->isActiveWindow();
        },
        LongWaitLimitMs))
        << "the window manager did not move and activate the window: it is " << describe(shownBefore).toStdString()
        << ", to Qt at " << window->pos().x() << "," << window->pos().y();
    ASSERT_NE(shownBefore->frame, shownBefore->client) << "no window manager's frame around the window";
    const WId nativeWindow = window->winId();
    pressContinue();

    // The reminders screen: the component's row, its content loaded from the signed package, its
    // page shown and zoomed for the one row (766 points over 383 CSS pixels).
    ASSERT_TRUE(waitFor([&] { return navigation->topController() == reminders; }, LongWaitLimitMs));
    ASSERT_TRUE(waitFor([&] { return reminders->itemControllers().size() == 1 && reminders->canContinue(); },
                        LongWaitLimitMs));
    TVKReminderItemController *row = reminders->itemControllers().first();
    EXPECT_EQ(row->reminderItem()->applicationName(), QStringLiteral("QZ Photo Prints"))
        << "the name from the signed content, not the listing's title alone";
    EXPECT_EQ(row->reminderItem()->reminderTitle(), QStringLiteral("Try QZ Photo Prints"));
    EXPECT_FALSE(row->reminderItem()->presentationPath().isEmpty()) << "the content bundle was installed";
    ASSERT_TRUE(waitFor([&] { return row->isPageLoaded(); }, LongWaitLimitMs));
    ASSERT_NE(row->webView(), nullptr);
    EXPECT_FALSE(row->webView()->isHidden());
    EXPECT_DOUBLE_EQ(row->pageZoom(), 2.0);
    double zoom = 0.0;
    bool read = false;
    row->webView()->runScript(QStringLiteral("document.documentElement.style.zoom"),
                              [&](const QVariant &value) {
                                  zoom = value.toString().toDouble();
                                  read = true;
                              });
    ASSERT_TRUE(waitFor([&] { return read; }, LongWaitLimitMs));
    EXPECT_DOUBLE_EQ(zoom, 2.0) << "the zoom as the page has it";
    EXPECT_TRUE(
        waitFor([&] { return countPixelsNear(row->webView()->grab().toImage(), PageColour, 8) > 700 * 250; },
                LongWaitLimitMs))
        << "the page is painted, zoomed, in the row";
    ASSERT_TRUE(waitFor([&] { return reminders->progressView()->isHidden(); }, LongWaitLimitMs));
    // The window kept its place, its size and the keyboard (a keyboard user goes on with the
    // next key) through the page's coming, as the X server has them; the log says what came back.
    std::optional<XServer::WindowState> shownAfter;
    EXPECT_TRUE(waitFor(
        [&] {
            shownAfter = x.windowState(window->winId());
            return shownAfter && shownAfter->client == shownBefore->client && shownAfter->frame == shownBefore->frame &&
                   shownAfter->active && window->isActiveWindow();
        },
        LongWaitLimitMs))
        << "the window is " << describe(shownAfter).toStdString() << " (was " << describe(shownBefore).toStdString()
        << "); its native window " << (window->winId() == nativeWindow ? "is" : "is not") << " the one it had";
    EXPECT_NE(window->winId(), nativeWindow) << "the page's view no longer makes the native window anew: the "
                                                "place through a new window is not tested here";
    if (window->winId() != nativeWindow) {
        const QString restored = QStringLiteral("restored to %1, active").arg(describe(shownBefore->client));
        EXPECT_TRUE(waitFor([&] { return log->count(unsigned(LogLevel::Info), restored) == 1; }, LongWaitLimitMs))
            << "no log line \"" << restored.toStdString() << "\"";
        EXPECT_EQ(log->count(unsigned(LogLevel::Warning), QStringLiteral("not restored")), 0);
        // Once the window has said so, it stays there.
        const auto settled = x.windowState(window->winId());
        EXPECT_TRUE(settled && settled->client == shownBefore->client && settled->frame == shownBefore->frame &&
                    settled->active)
            << "after the log line the window is " << describe(settled).toStdString();
    }

    // "30 minutes", chosen by keyboard; Continue saves it and leads to the finish screen.
    QComboBox *time = row->reminderTimePopup();
    ASSERT_TRUE(time->isVisible() && time->isEnabled());
    EXPECT_TRUE(time->focusPolicy() & Qt::TabFocus);
    time->setFocus();
    // The down arrow opens the list, the next ones move to its second row, Return chooses it.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
        QTest::keyClick(time, key);
    ASSERT_EQ(time->currentText(), QStringLiteral("30 minutes"));
    EXPECT_EQ(row->reminderTimeout(), 1);
    settle();
    remindersScreenshot(*reminders, QStringLiteral("software-road-reminders"));
    const QMap<QString, QString> before = taskServer->storedToDos();
    const QDateTime saving = QDateTime::currentDateTimeUtc();
    pressContinue();
    ASSERT_TRUE(waitFor([&] { return navigation->topController() == finish; }, 120000))
        << "the save completes and the finish screen follows";
    const QDateTime saved = QDateTime::currentDateTimeUtc();
    settle();
    writeScreenshot(navigation->window(), QStringLiteral("software-road-finish"));

    // The queue the connect screen found reached the finish screen through the reminders screen.
    EXPECT_EQ(finish->model().printerURL(), QueueDeviceURI);
    EXPECT_EQ(finish->model().printerQueueName(), Queue);

    // Read back from the data server: one new to-do of ours with the reminder's texts and one
    // absolute alarm 30 minutes after the save.
    const QMap<QString, QString> after = taskServer->storedToDos();
    ASSERT_EQ(after.size(), before.size() + 1);
    QString todo;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            todo = it.value();
    EXPECT_TRUE(todo.contains(QStringLiteral("SUMMARY:Try QZ Photo Prints"))) << todo.toStdString();
    EXPECT_TRUE(todo.contains(QStringLiteral("DESCRIPTION:") + HomePage)) << "the home page as the notes";
    EXPECT_TRUE(todo.contains(QStringLiteral("X-PRAVON-REMINDER:TRUE")));
    EXPECT_EQ(todo.count(QStringLiteral("BEGIN:VALARM")), 1);
    const QDateTime alarm = PrivateTaskServer::alarmOf(todo);
    ASSERT_TRUE(alarm.isValid()) << todo.toStdString();
    EXPECT_GE(alarm.toSecsSinceEpoch(), saving.addSecs(1800).toSecsSinceEpoch() - 1);
    EXPECT_LE(alarm.toSecsSinceEpoch(), saved.addSecs(1800).toSecsSinceEpoch() + 1);
}

// The queue the connect screen finds reaches the finish screen at the end of the screens Continue
// built, whether the reminders screen stands between them or not.
TEST_F(SoftwareRoadReminders, TheQueueFoundReachesTheFinishScreenBuiltAhead) {
    const struct {
        const char *name;
        bool throughReminders;
    } cases[] = {{"the finish screen next", false}, {"the reminders screen between", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto printer = testPrinter();
        session.setMadeQueue(std::nullopt); // the earlier case's
        TVKSoftwareManagementScreenMaker maker;
        TVKNavigationChildControllerPtr finish = maker.makeFinish(context, printer, true, false);
        TVKNavigationChildControllerPtr next =
            c.throughReminders ? maker.makeReminders(context, nullptr, {}, finish) : finish;
        TVKNavigationChildControllerPtr screen = maker.makeConnect(context, printer, nullptr, next);
        auto *connect = dynamic_cast<TVKConnectToDeviceController *>(screen.get());
        ASSERT_NE(connect, nullptr);
        navigation->pushChildController(screen, false);
        ASSERT_TRUE(waitFor([&] { return connect->canContinue(); }, LongWaitLimitMs))
            << "the queue is accepted";
        auto *finishScreen = dynamic_cast<TVKFinishConfigurationViewController *>(finish.get());
        ASSERT_NE(finishScreen, nullptr);
        EXPECT_EQ(finishScreen->model().printerURL(), QueueDeviceURI);
        EXPECT_EQ(finishScreen->model().printerQueueName(), Queue);
        settle();
    }
}

} // namespace pravon::test
