// The connect screen over a connection manager whose queue search reads a simulated print
// server: the queue it finds judged as a table (accepted: step 1 completed, step 2 open, Continue
// on; otherwise step 1 open with the queue's driver and match class), and Continue pushing the
// next screen with the queue handed to it; with a web-setup manager, what the setup task host
// and the manager give (scan support, printing protocols, the wanted driver, the screen after
// Continue) and what the manager hears, and the queue's device URI reaching the finish screen and
// the scripted local setup-task plug-in unchanged; a print server whose queues cannot be read
// (told with Retry), a driver switch that asks to remove the device's queue found on the print
// server and fails, the program's own creation failing for want of a PPD, Cancel in the
// credentials sheet, "Update..." and step 1 by keyboard (Return, the mnemonic, the focus after
// the sheet and the alert). Screenshots in test-output/screenshots/.
#include "base/core/TVKUserManagement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConfigurationStepsContainer.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceQueueSetupStepController.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/screens/setup/NoPPDProcessors.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/screens/RecordingScreen.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "tests/support/screens/ShownInWindow.h"
#include "websetup/TVKLocalSetupTask.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/IKytoSetupSequencePlugIn.h"
#include "websetup/plugins/TVKPlugInLoader.h"
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace pravon::test {

namespace {

const QString kQueue = QStringLiteral("QZ_Model_400");

QByteArray ppdFor(unsigned origin) {
    switch (origin) {
    case 3:
        return "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*cupsFilter: "
               "\"application/vnd.cups-raster 0 " +
               TVKPPDParser::DefaultQZDriverFolder.toUtf8() + "filter/rastertoqz\"\n";
    case 2:
        return "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*cupsFilter: \"image/urf 0 -\"\n";
    default:
        return "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*cupsFilter: "
               "\"application/vnd.cups-postscript 0 -\"\n";
    }
}

// A connect screen whose connection manager searches a simulated print server holding, or not,
// the device's queue with the given driver, graded with the given match class.
struct ConnectFixture {
    std::shared_ptr<SimulatedPrintSystemBackend> system = std::make_shared<SimulatedPrintSystemBackend>();
    QueueLoadScript script;
    std::shared_ptr<SettablePrinter> device = SettablePrinter::make();
    TVKSetupSession session;
    TVKModelContext models;
    TVKScreenContext context{models, {}};

    ConnectFixture(std::optional<unsigned> origin, TVKQueueMatchResult match, QString printerURI = {},
                   QString queueDeviceURI = QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./"),
                   TVKModelContext::Parts parts = {})
        : models(session, searchingTheSimulatedServer(std::move(parts))) {
        device->place = TVKPrinterLocationTypeBonjour;
        device->airPrint = true;
        if (!printerURI.isEmpty())
            device->uri = QUrl(printerURI);
        device->matchingBlock = [match](const TVKQueueFacts &q) {
            return q.identifier() == kQueue ? match : TVKQueueMatchNone;
        };
        if (origin) {
            SimulatedPrintSystemBackend::Queue queue;
            queue.printer.identifier = kQueue;
            queue.printer.name = QStringLiteral("QZ Model 400");
            queue.printer.deviceURI = queueDeviceURI;
            queue.ppd = ppdFor(*origin);
            queue.papers = {{"iso-a4", "A4", 595.28, 841.89, 12, 12, 12, 12}};
            system->addQueue(queue);
            script.answer({kQueue});
        } else {
            script.answer({});
        }
    }

    // The parts with the connection manager of the context: one that searches the simulated
    // print server.
    TVKModelContext::Parts searchingTheSimulatedServer(TVKModelContext::Parts parts) {
        if (!parts.runInBackground)
            parts.runInBackground = [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); };
        parts.makeConnectionManager = [this](std::shared_ptr<ITVKPrinter> d, bool airPrint,
                                             std::optional<bool> scans) {
            return TVKDeviceConnectionManager::make(d, airPrint, scans, {}, [this](TVKQueueMatchingBlock block) {
                return TVKDeviceQueueSearcher::make(std::move(block), script.factory(), system);
            });
        };
        return parts;
    }

    std::shared_ptr<TVKConnectToDeviceController>
    make(TVKNavigationChildControllerPtr next = nullptr,
         std::shared_ptr<TVKNimboSetupManager> manager = nullptr) {
        return TVKNavigationChildController::make<TVKConnectToDeviceController>(context, device, std::move(manager),
                                                                                std::move(next));
    }
};

// A device that asks for the printing protocols the setup found.
struct ProtocolsPrinter : SettablePrinter {
    std::optional<QStringList> protocols;
    bool respondsTo(OptionalMember member) const override {
        return member == OptionalMember::NeedsPrintingProtocolsSupportInfo ||
               member == OptionalMember::SupportedPrintingProtocols || SettablePrinter::respondsTo(member);
    }
    bool needsPrintingProtocolsSupportInfo() const override { return true; }
    QStringList supportedPrintingProtocols() const override { return protocols.value_or(QStringList()); }
    void setSupportedPrintingProtocols(const QStringList &list) override { protocols = list; }
};

// A finished online setup for the device URIs given.
struct FinishedSession : INimboSetupSession {
    QStringList uris;
    explicit FinishedSession(QStringList deviceURIs) : uris(std::move(deviceURIs)) {}
    void resolveNextTask(Progress, Credentials, Resolved) override {}
    void cancelResolve() override {}
    void skipOnlineSetup(bool) override {}
    bool isSetupCompleted() const override { return true; }
    QList<QUrl> requestedURLsToOpen() const override { return {}; }
    QStringList deviceURIs() const override { return uris; }
    void shutDown() override {}
    void waitForShuttingDown(std::function<void()> completion) override { completion(); }
};

// Shows the screen and lets it settle: both steps' look and Continue follow the first result.
// How long the screens here look for a queue's service that nothing announces (the product
// looks for TVKPrinterQueue::kAccessibilityTimeout).
constexpr Seconds kGoneServiceLimit{1.0};

bool settles(TVKConnectToDeviceController &screen) {
    return waitFor([&] { return screen.openedStepController() != nullptr; }, LongWaitLimitMs);
}

// The screen on the screen stack over another screen, in a shown window of the program's size
// (made the active one when `activate`), as the program shows it: with Back.
void showOverAnotherScreen(TVKNavigationController &nav, const TVKNavigationChildControllerPtr &screen,
                           bool activate = true) {
    nav.window()->resize(900, 640);
    nav.window()->show();
    if (activate)
        nav.window()->activateWindow();
    nav.pushChildController(TVKNavigationChildController::make<RecordingScreen>("below"), false);
    nav.pushChildController(screen, false);
}

// What is wrong with how a step is drawn, or nothing: its header row shorter than the header's
// height, or its content area (while shown) reaching over the header row or given less height
// than its content needs at its width (a squeezed content area lies over the header row and its
// rows over one another: the description over the buttons).
std::string squeezeOf(TVKConfigurationStepController *step) {
    QWidget *frame = step->contentView();
    auto *header = frame->findChild<QWidget *>(QStringLiteral("headerRow"));
    if (!header)
        return "no header row";
    const int headerTop = header->mapTo(frame, QPoint(0, 0)).y();
    if (header->height() < int(step->headerHeight()) || headerTop != 0)
        return QStringLiteral("header row at %1 with height %2")
            .arg(headerTop)
            .arg(header->height())
            .toStdString();
    QWidget *content = step->containerView();
    if (!content->isVisible())
        return {};
    const int contentTop = content->mapTo(frame, QPoint(0, 0)).y();
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                    : content->sizeHint().height();
    if (contentTop < header->height() || content->height() < needed)
        return QStringLiteral("content at %1 with height %2 below a header of %3, needing %4 (step %5 high)")
            .arg(contentTop)
            .arg(content->height())
            .arg(header->height())
            .arg(needed)
            .arg(frame->height())
            .toStdString();
    return {};
}

// An expanded step at rest that cuts off part of its content, or nothing.
std::string cutOffOf(TVKConfigurationStepController *step) {
    QWidget *frame = step->contentView();
    QWidget *content = step->containerView();
    const int bottom = content->mapTo(frame, QPoint(0, content->height())).y();
    if (!content->isVisible() || bottom > frame->height())
        return QStringLiteral("content shown %1, ending at %2 in a step %3 high")
            .arg(content->isVisible())
            .arg(bottom)
            .arg(frame->height())
            .toStdString();
    return {};
}

// The steps container's running expansion, or null.
QAbstractAnimation *runningExpansion(TVKConnectToDeviceController &screen) {
    for (auto *animation :
         screen.stepsContainer()->findChildren<QAbstractAnimation *>(Qt::FindDirectChildrenOnly))
        if (animation->state() == QAbstractAnimation::Running)
            return animation;
    return nullptr;
}

bool stepsAtRest(TVKConnectToDeviceController &screen) {
    const auto animations = screen.stepsContainer()->findChildren<QAbstractAnimation *>();
    return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation *animation) {
        return animation->state() == QAbstractAnimation::Running;
    });
}

// Lays out what the last change of heights asks for.
void layOut() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// Watches every picture the steps paint of themselves and keeps the first squeeze it sees.
struct PaintWatch : QObject {
    std::vector<TVKConfigurationStepController *> steps;
    std::string firstSqueeze;
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        for (auto *step : steps)
            if (step->contentView()->isAncestorOf(static_cast<QWidget *>(watched)) ||
                step->contentView() == watched) {
                ++paints;
                const std::string squeeze = squeezeOf(step);
                if (firstSqueeze.empty() && !squeeze.empty())
                    firstSqueeze = step->stepTextLabel()->text().toStdString() + ": " + squeeze;
            }
        return false;
    }
};
} // namespace

TEST(ConnectToDeviceScreen, JudgesTheQueueItFinds) {
    struct Case {
        const char *name;
        std::optional<unsigned> origin;
        TVKQueueMatchResult match;
        bool warned;
        bool accepted;
    };
    const Case cases[] = {
        {"the maker's driver", 3u, TVKQueueMatchThisDevice, false, true},
        {"the maker's driver, needing an update, its service gone", 3u, TVKQueueMatchThisDeviceRedo, false,
         false},
        {"the AirPrint driver, not wanted", 2u, TVKQueueMatchThisDevice, false, false},
        {"a generic driver", 1u, TVKQueueMatchThisDevice, false, false},
        {"the AirPrint driver, kept before for this device", 2u, TVKQueueMatchThisDevice, true, true},
        {"a likely queue with the maker's driver", 3u, TVKQueueMatchSameModel, false, true},
        {"no queue", std::nullopt, TVKQueueMatchNone, false, false},
    };
    // The queue's service, which the screen looks for over DNS-SD when the queue needs an update:
    // a name of this process's own, announced by nothing, since other tests announce devices of
    // this model on the same daemon at the same time.
    const QString goneService = QStringLiteral("dnssd://QZ%20Model%20400%20Gone%20") +
                                QString::number(QCoreApplication::applicationPid()) +
                                QStringLiteral("._ipp._tcp.local./");
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uri = QStringLiteral("ipp://judged-%1.local/ipp/print").arg(++round);
        ConnectFixture fixture(c.origin, c.match, uri, goneService);
        auto screen = fixture.make();
        if (c.warned) {
            // The user kept the current driver on an earlier connect screen for this device.
            screen->deviceQueueSetupStepControllerDidRequestUseCurrentDriver(screen->queueSetupController());
            screen.reset();
            screen = fixture.make();
        }
        // The gone service is given up after a time of the test's own.
        screen->setQueueAccessibilityTimeout(kGoneServiceLimit);
        QWidget *view = screen->view();
        view->resize(720, 560);
        view->show();
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->queueSetupController()->progressState(), 1u);
        EXPECT_FALSE(screen->canContinue());
        screen->viewDidAppear(false);
        ASSERT_TRUE(settles(*screen));
        auto *step1 = screen->queueSetupController();
        auto *step2 = screen->testPageController();
        if (c.accepted) {
            EXPECT_EQ(step1->progressState(), 2u);
            EXPECT_EQ(screen->openedStepController(), step2);
            EXPECT_TRUE(screen->canContinue());
            EXPECT_EQ(step2->printer(), kQueue);
            EXPECT_EQ(screen->stepsContainer()->displayedStepIndex(), 1u);
        } else {
            EXPECT_EQ(step1->progressState(), 0u);
            EXPECT_EQ(screen->openedStepController(), step1);
            EXPECT_FALSE(screen->canContinue());
            EXPECT_EQ(step1->driverOrigin(), c.origin.value_or(0));
            EXPECT_EQ(step1->queueMatchResult(), c.origin ? qint64(c.match) : 0);
            EXPECT_EQ(screen->stepsContainer()->displayedStepIndex(), 0u);
        }
        screen->viewWillDisappear(false);
        screen->viewDidDisappear(false);
        EXPECT_FALSE(screen->model().connectionManager()->isRunning());
    }
}

TEST(ConnectToDeviceScreen, KeepingTheDriverOpensTheTestPageAndTheQueueGoesToTheFinishScreen) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice, QStringLiteral("ipp://kept.local/ipp/print"));
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        fixture.context, fixture.device, true);
    auto screen = fixture.make(finish);
    QWidget *view = screen->view();
    view->resize(720, 560);
    view->show();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    ASSERT_TRUE(settles(*screen));
    auto *step1 = screen->queueSetupController();
    ASSERT_EQ(screen->openedStepController(), step1);
    // The queue found is handed down at once, by its identifier.
    EXPECT_EQ(finish->model().printerURL(), QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./"));
    EXPECT_EQ(finish->model().printerQueueName(), kQueue);
    ASSERT_TRUE(
        waitFor([&] { return step1->isContentVisible() && step1->useCurrentDriverButton()->isVisible(); },
                LongWaitLimitMs));
    writeScreenshot(view, QStringLiteral("setup-connect-queue-step"));
    // The keep button is reachable by keyboard.
    EXPECT_TRUE(step1->useCurrentDriverButton()->focusPolicy() & Qt::TabFocus);
    step1->useCurrentDriverButton()->click();
    EXPECT_EQ(step1->progressState(), 2u);
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }, LongWaitLimitMs));
    EXPECT_EQ(screen->openedStepController(), screen->testPageController());
    ASSERT_TRUE(waitFor([&] { return screen->testPageController()->isContentVisible(); }, LongWaitLimitMs));
    // The queue's papers, read from the print server off the main thread, reach the test page.
    ASSERT_TRUE(waitFor([&] { return screen->testPageController()->preferredPaper() != nullptr; }, LongWaitLimitMs));
    EXPECT_EQ(screen->testPageController()->preferredPaper()->identifier(), QStringLiteral("iso-a4"));
    writeScreenshot(view, QStringLiteral("setup-connect"));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
}

// "Use the Current Driver" by keyboard on the screen stack: Space turns step 1's buttons off and
// the test page step opens after a moment; meanwhile the focus stays on the screen, so that Space
// does not go back, and once the step has opened it is on one of the step's controls.
TEST(ConnectToDeviceScreen, KeepingTheDriverByKeyboardLeavesTheFocusOffBack) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice, QStringLiteral("ipp://kept-by-keys.local/ipp/print"));
    auto screen = fixture.make();
    TVKAppTerminationManager termination;
    TVKNavigationController nav(&termination);
    showOverAnotherScreen(nav, screen);
    auto *step1 = screen->queueSetupController();
    QPushButton *keep = step1->useCurrentDriverButton();
    ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && keep->isVisible() && keep->isEnabled(); },
                        LongWaitLimitMs));
    QWidget *window = nav.window();
    for (int presses = 0; presses < 30 && window->focusWidget() != keep; ++presses)
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), keep) << "Tab never reaches Use the Current Driver";
    QTest::keyClick(keep, Qt::Key_Space);
    EXPECT_FALSE(keep->isEnabled());
    ASSERT_NE(window->focusWidget(), nullptr);
    EXPECT_NE(window->focusWidget(), nav.defaultBackButton()) << "after Space on Use the Current Driver";
    QTest::keyClick(window->focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(nav.topController() == screen) << "Space while the test page step opened went back";
    QWidget *testPage = screen->testPageController()->contentView();
    ASSERT_TRUE(waitFor([&] { return screen->testPageController()->isContentVisible(); }, LongWaitLimitMs));
    EXPECT_TRUE(waitFor(
        [&] {
            QWidget *focus = window->focusWidget();
            return focus && focus->isVisible() && focus->isEnabled() && testPage->isAncestorOf(focus);
        },
        LongWaitLimitMs))
        << "the focus is on "
        << (window->focusWidget() ? window->focusWidget()->objectName().toStdString()
                                  : std::string("nothing"))
        << ", not on a control of the test page step";
    EXPECT_NE(window->focusWidget(), nav.defaultBackButton());
    // The ring lies around it once the step has slid into place.
    QWidget *focus = window->focusWidget();
    auto *ring = window->findChild<QWidget *>(QStringLiteral("focusRing"));
    const auto ringAroundFocus = [&] {
        return focus && ring && ring->isVisible() &&
               ring->geometry().contains(QRect(focus->mapTo(window, QPoint(0, 0)), focus->size()));
    };
    EXPECT_TRUE(waitFor(
        [&] {
            if (!ringAroundFocus())
                return false;
            QTest::qWait(300); // still there once the slide is over
            return ringAroundFocus();
        },
        LongWaitLimitMs))
        << "no ring around the focused control";
    layOut();
    writeScreenshot(window, QStringLiteral("setup-connect-focus-after-keeping-the-driver"));
}

// The queue found goes into the setup session, where every finish screen finds it: one made
// ahead and reached only through screens between (the software road's reminders screen), and one
// made later for the same device. Another device clears it.
TEST(ConnectToDeviceScreen, TheQueueReachesEveryFinishScreenThroughTheSession) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice, QStringLiteral("ipp://kept.local/ipp/print"));
    fixture.session.setSelectedDevice(fixture.device);
    const QString deviceURI = QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./");
    auto madeAhead = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        fixture.context, fixture.device, true);
    auto screen = fixture.make(TVKNavigationChildController::make<RecordingScreen>("between"));
    screen->view()->resize(720, 560);
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    ASSERT_TRUE(settles(*screen));
    ASSERT_TRUE(fixture.session.madeQueue().has_value());
    EXPECT_EQ(*fixture.session.madeQueue(), (TVKSetupQueue{deviceURI, kQueue}));
    EXPECT_EQ(madeAhead->model().printerQueueName(), kQueue);
    EXPECT_EQ(madeAhead->model().printerURL(), deviceURI);
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);

    auto madeLater = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        fixture.context, fixture.device, true);
    EXPECT_EQ(madeLater->model().printerQueueName(), kQueue);
    EXPECT_EQ(madeLater->model().printerURL(), deviceURI);

    fixture.session.setSelectedDevice(SettablePrinter::make());
    auto forAnother = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        fixture.context, fixture.session.selectedDevice(), true);
    EXPECT_TRUE(forAnother->model().printerQueueName().isEmpty());
    EXPECT_TRUE(forAnother->model().printerURL().isEmpty());
}

// A print server that turns the queue list away (as a stopped or locked-down one does): step 1
// leaves its spinner for the failure text and an enabled Retry, Continue stays off; once the
// server answers, Retry finds the device's queue and the test page step opens.
TEST(ConnectToDeviceScreen, AnUnreadablePrintServerIsToldWithRetry) {
    ConnectFixture fixture(3u, TVKQueueMatchThisDevice, QStringLiteral("ipp://unreadable.local/ipp/print"));
    fixture.script.fail(Error(QStringLiteral("IPPHTTPErrorDomain"), 403));
    auto screen = fixture.make();
    QWidget window;
    test::showInWindow(window, *screen);
    auto *step1 = screen->queueSetupController();
    ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && step1->addDeviceButton()->isVisible(); },
                        LongWaitLimitMs));
    EXPECT_EQ(step1->progressState(), 0u);
    EXPECT_EQ(step1->addDeviceButton()->text(), QStringLiteral("&Retry"));
    EXPECT_TRUE(step1->addDeviceButton()->isEnabled());
    EXPECT_FALSE(step1->switchToQZDriverButton()->isVisible());
    EXPECT_TRUE(step1->addDeviceLabel()->text().contains(QStringLiteral("does not allow its print queues")));
    EXPECT_EQ(step1->addDeviceLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(screen->canContinue());
    layOut();
    writeScreenshot(&window, QStringLiteral("setup-connect-print-server-unreadable"));

    EXPECT_FALSE(step1->waitingTextLabel()->isVisible());

    fixture.script.answer({kQueue});
    step1->addDeviceButton()->click();
    EXPECT_EQ(step1->progressState(), 1u);
    // While it looks again, step 1 says what for beside its spinner.
    EXPECT_TRUE(step1->waitingTextLabel()->isVisible());
    EXPECT_EQ(step1->waitingTextLabel()->text(), TVKConnectToDeviceModel::searchingText());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    writeScreenshot(&window, QStringLiteral("setup-connect-looking-again"));
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }, LongWaitLimitMs));
    EXPECT_EQ(screen->openedStepController(), screen->testPageController());
    EXPECT_EQ(step1->progressState(), 2u);
    EXPECT_FALSE(step1->waitingTextLabel()->isVisible());
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    screen->view()->setParent(nullptr);
}

// "Switch to the QZ Driver" asks for the maker's driver with the device's AirPrint queue to be
// removed first, as the queue choice found it on the print server; here the program cannot make
// queues, so the creation fails: the buttons come back with the alert, its button gives the focus
// back to Switch, and keeping the driver then leads on to the test page.
TEST(ConnectToDeviceScreen, SwitchingTheDriverGivesTheButtonsBackAndLeadsOn) {
    QList<std::pair<TVKQueueType, QStringList>> asked;
    TVKModelContext::Parts parts;
    parts.makeQueueProcessor = [&asked](std::shared_ptr<ITVKPrinter>, TVKQueueType type,
                                        std::shared_ptr<TVKICDeviceInfo>, QStringList remove) {
        asked.append({type, remove});
        return std::shared_ptr<TVKDeviceQueueProcessor>();
    };
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice, QStringLiteral("ipp://switched.local/ipp/print"), {},
                           std::move(parts));
    auto screen = fixture.make();
    QWidget window;
    test::showInWindow(window, *screen);
    auto *step1 = screen->queueSetupController();
    ASSERT_TRUE(waitFor(
        [&] {
            return step1->switchToQZDriverButton()->isVisible() &&
                   step1->switchToQZDriverButton()->isEnabled();
        },
        LongWaitLimitMs));
    step1->switchToQZDriverButton()->click();
    EXPECT_FALSE(step1->switchToQZDriverButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return screen->problemsWithConnectionAlert() != nullptr; }, LongWaitLimitMs));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().first, TVKQueueTypeMakersDriver);
    EXPECT_EQ(asked.front().second, QStringList{kQueue});
    EXPECT_TRUE(step1->switchToQZDriverButton()->isEnabled());
    screen->problemsWithConnectionAlert()->buttons().front()->click();
    ASSERT_TRUE(waitFor([&] { return screen->problemsWithConnectionAlert() == nullptr; }, LongWaitLimitMs));
    EXPECT_EQ(window.focusWidget(), step1->switchToQZDriverButton());
    EXPECT_TRUE(step1->switchToQZDriverButton()->isVisible());
    step1->useCurrentDriverButton()->click();
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }, LongWaitLimitMs));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    screen->view()->setParent(nullptr);
}

namespace {

// The current user is no administrator while it lives: every queue creation asks for credentials
// up front.
struct NoAdministrator {
    NoAdministrator() {
        UserDefaults::standard().setValue(TVKUserManagement::AdministratorGroupKey,
                                          QStringLiteral("no-such-group-pravon"));
    }
    ~NoAdministrator() { UserDefaults::standard().removeObject(TVKUserManagement::AdministratorGroupKey); }
};

} // namespace

// The program's own queue creation for a device whose driver cannot be found: the credentials
// sheet asks first (its Cancel ends the creation with the buttons back and nothing said), then the
// creation fails for want of a PPD and says "Cannot configure the device software.", with the
// buttons back.
TEST(ConnectToDeviceScreen, ACreationWithoutAUsablePPDSaysTheSoftwareCannotBeConfigured) {
    NoAdministrator user;
    ASSERT_FALSE(TVKUserManagement::isCurrentUserAdministrator());
    ConnectFixture fixture(std::nullopt, TVKQueueMatchNone, QStringLiteral("ipp://no-ppd.local/ipp/print"),
                           {}, processorsWithoutPPDs());
    auto screen = fixture.make();
    QWidget window;
    test::showInWindow(window, *screen);
    auto *step1 = screen->queueSetupController();
    ASSERT_TRUE(waitFor(
        [&] {
            return step1->isContentVisible() && step1->addDeviceButton()->isVisible() &&
                   step1->addDeviceButton()->isEnabled();
        },
        LongWaitLimitMs));

    // Cancel in the credentials sheet.
    step1->addDeviceButton()->click();
    ASSERT_NE(screen->userCredentialsController(), nullptr);
    EXPECT_NE(screen->model().queueProcessor(), nullptr);
    EXPECT_FALSE(step1->addDeviceButton()->isEnabled());
    screen->userCredentialsController()->cancelButton()->click();
    EXPECT_EQ(screen->userCredentialsController(), nullptr);
    EXPECT_EQ(screen->model().queueProcessor(), nullptr);
    ASSERT_TRUE(waitFor([&] { return step1->addDeviceButton()->isEnabled(); }, LongWaitLimitMs));
    EXPECT_EQ(screen->problemsWithConnectionAlert(), nullptr);
    EXPECT_EQ(screen->QZSoftwareInstalledImproperAlert(), nullptr);
    EXPECT_TRUE(screen->model().connectionManager()->queueSearcher()->isTracking());

    // Again, with credentials: no PPD for the device.
    step1->addDeviceButton()->click();
    ASSERT_NE(screen->userCredentialsController(), nullptr);
    screen->userCredentialsController()->loginTextField()->setText(QStringLiteral("someone"));
    screen->userCredentialsController()->passwordTextField()->setText(QStringLiteral("secret"));
    screen->userCredentialsController()->OKButton()->click();
    ASSERT_TRUE(
        waitFor([&] { return screen->QZSoftwareInstalledImproperAlert() != nullptr; }, LongWaitLimitMs));
    EXPECT_EQ(screen->QZSoftwareInstalledImproperAlert()->text(),
              QStringLiteral("Cannot configure the device software."));
    EXPECT_EQ(screen->problemsWithConnectionAlert(), nullptr);
    EXPECT_EQ(screen->model().queueProcessor(), nullptr);
    EXPECT_TRUE(step1->addDeviceButton()->isEnabled());
    EXPECT_FALSE(screen->canContinue());
    layOut();
    writeScreenshot(&window, QStringLiteral("setup-connect-no-usable-ppd"));
    screen->QZSoftwareInstalledImproperAlert()->buttons().front()->click();
    EXPECT_TRUE(
        waitFor([&] { return screen->QZSoftwareInstalledImproperAlert() == nullptr; }, LongWaitLimitMs));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    screen->view()->setParent(nullptr);
}

// Step 1 by keyboard on the screen stack: the focus is on "Add Device..." or Tab reaches it, the
// focus ring shown from the first key; Return presses it, and after the credentials sheet closes
// (Cancel) the focus is back on it, not on Back; its mnemonic (Alt+A) opens the sheet again; after OK, while the creation runs with the
// buttons off, the step holds the focus, so Space does not go back; the failure's alert closes
// with the focus on "Add Device..." again.
TEST(ConnectToDeviceScreen, StepOneByKeyboardKeepsTheFocusOnItsButtons) {
    NoAdministrator user;
    ConnectFixture fixture(std::nullopt, TVKQueueMatchNone, QStringLiteral("ipp://keyboard.local/ipp/print"), {},
                           processorsWithoutPPDs());
    auto screen = fixture.make();
    TVKAppTerminationManager termination;
    TVKNavigationController nav(&termination);
    showOverAnotherScreen(nav, screen);
    auto *step1 = screen->queueSetupController();
    QPushButton *add = step1->addDeviceButton();
    ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && add->isVisible() && add->isEnabled(); },
                        LongWaitLimitMs));
    EXPECT_EQ(add->text(), QStringLiteral("&Add Device..."));
    const auto focusRingAround = [&](QWidget *control) {
        auto *ring = nav.window()->findChild<QWidget *>(QStringLiteral("focusRing"));
        return ring && ring->isVisible() &&
               ring->geometry().contains(QRect(control->mapTo(nav.window(), QPoint(0, 0)), control->size()));
    };
    int presses = 0;
    for (; presses < 30 && nav.window()->focusWidget() != add; ++presses)
        QTest::keyClick(nav.window()->focusWidget() ? nav.window()->focusWidget() : nav.window(), Qt::Key_Tab);
    ASSERT_EQ(nav.window()->focusWidget(), add) << "Tab never reaches Add Device";
    // The step's first control may have the focus from the start; the ring then shows from the
    // user's first key, whichever it is.
    if (presses == 0)
        QTest::keyClick(add, Qt::Key_Shift);
    EXPECT_TRUE(focusRingAround(add));
    layOut();
    writeScreenshot(nav.window(), QStringLiteral("setup-connect-add-device-focused"));

    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return screen->userCredentialsController() != nullptr; }, LongWaitLimitMs))
        << "Return does not press Add Device";
    screen->userCredentialsController()->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return add->isEnabled(); }, LongWaitLimitMs));
    EXPECT_EQ(nav.window()->focusWidget(), add);
    EXPECT_NE(nav.window()->focusWidget(), nav.defaultBackButton());

    QTest::keyClick(nav.window()->focusWidget(), Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return screen->userCredentialsController() != nullptr; }, LongWaitLimitMs))
        << "Alt+A does not press Add Device";
    screen->userCredentialsController()->loginTextField()->setText(QStringLiteral("someone"));
    screen->userCredentialsController()->passwordTextField()->setText(QStringLiteral("secret"));
    screen->userCredentialsController()->OKButton()->click();
    EXPECT_NE(nav.window()->focusWidget(), nav.defaultBackButton());
    if (QWidget *focus = nav.window()->focusWidget(); focus && screen->model().queueProcessor())
        QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_EQ(nav.topController(), screen) << "Space after the sheet went back";
    ASSERT_TRUE(
        waitFor([&] { return screen->QZSoftwareInstalledImproperAlert() != nullptr; }, LongWaitLimitMs));
    screen->QZSoftwareInstalledImproperAlert()->buttons().front()->click();
    ASSERT_TRUE(
        waitFor([&] { return screen->QZSoftwareInstalledImproperAlert() == nullptr; }, LongWaitLimitMs));
    EXPECT_EQ(nav.window()->focusWidget(), add);
    // The window manager gives the window back its activation as the alert goes.
    nav.window()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return nav.window()->isActiveWindow(); }, LongWaitLimitMs));
    EXPECT_TRUE(focusRingAround(add));
    EXPECT_EQ(nav.topController(), screen);
    layOut();
    writeScreenshot(nav.window(), QStringLiteral("setup-connect-focus-after-alert"));
}

// The driver choice by keyboard: Return on "Switch to the QZ Driver" brings the credentials sheet;
// when it closes (Cancel, and again after OK, once the failed creation's alert is answered) the
// focus is back on Switch, a button that takes keys, never on Back or nowhere.
TEST(ConnectToDeviceScreen, TheDriverChoiceKeepsTheFocusAcrossTheCredentialsSheet) {
    NoAdministrator user;
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice, QStringLiteral("ipp://choice-keys.local/ipp/print"), {},
                           processorsWithoutPPDs());
    auto screen = fixture.make();
    TVKAppTerminationManager termination;
    TVKNavigationController nav(&termination);
    showOverAnotherScreen(nav, screen);
    auto *step1 = screen->queueSetupController();
    QPushButton *switchButton = step1->switchToQZDriverButton();
    ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && switchButton->isVisible() && switchButton->isEnabled(); },
                        LongWaitLimitMs));
    switchButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(switchButton, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return screen->userCredentialsController() != nullptr; }, LongWaitLimitMs))
        << "Return does not press Switch";
    screen->userCredentialsController()->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return switchButton->isVisible() && switchButton->isEnabled(); }, LongWaitLimitMs));
    ASSERT_TRUE(waitFor([&] { return nav.window()->focusWidget() == switchButton; }, LongWaitLimitMs))
        << "the focus is on " << (nav.window()->focusWidget() ? nav.window()->focusWidget()->objectName().toStdString()
                                                              : std::string("nothing"));

    QTest::keyClick(switchButton, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return screen->userCredentialsController() != nullptr; }, LongWaitLimitMs));
    screen->userCredentialsController()->loginTextField()->setText(QStringLiteral("someone"));
    screen->userCredentialsController()->passwordTextField()->setText(QStringLiteral("secret"));
    screen->userCredentialsController()->OKButton()->click();
    EXPECT_NE(nav.window()->focusWidget(), nav.defaultBackButton());
    ASSERT_TRUE(
        waitFor([&] { return screen->QZSoftwareInstalledImproperAlert() != nullptr; }, LongWaitLimitMs));
    screen->QZSoftwareInstalledImproperAlert()->buttons().front()->click();
    ASSERT_TRUE(waitFor([&] { return nav.window()->focusWidget() == switchButton && switchButton->isEnabled(); },
                        LongWaitLimitMs));
    EXPECT_EQ(nav.topController(), screen);
}

// A queue of the device that needs an update and whose service is gone: step 1 offers
// "Update...", which chooses that queue from the print server's list and starts a creation that
// makes it again (the credentials sheet asks first) for the user.
TEST(ConnectToDeviceScreen, UpdateStartsTheQueuesCreation) {
    NoAdministrator user;
    const QString goneService = QStringLiteral("dnssd://QZ%20Model%20400%20Update%20") +
                                QString::number(QCoreApplication::applicationPid()) +
                                QStringLiteral("._ipp._tcp.local./");
    ConnectFixture fixture(3u, TVKQueueMatchThisDeviceRedo, QStringLiteral("ipp://update.local/ipp/print"),
                           goneService, processorsWithoutPPDs());
    auto screen = fixture.make();
    screen->setQueueAccessibilityTimeout(kGoneServiceLimit);
    QWidget *view = screen->view();
    view->resize(720, 560);
    view->show();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    auto *step1 = screen->queueSetupController();
    ASSERT_TRUE(waitFor(
        [&] {
            return step1->isContentVisible() && step1->addDeviceButton()->isVisible() &&
                   step1->addDeviceButton()->isEnabled();
        },
        LongWaitLimitMs));
    EXPECT_EQ(step1->addDeviceButton()->text(), QStringLiteral("&Update..."));
    EXPECT_FALSE(screen->canContinue());
    step1->addDeviceButton()->click();
    EXPECT_TRUE(screen->userRequestedNewQueueCreation());
    // The queue to make again is chosen from the print server's list first.
    ASSERT_TRUE(waitFor([&] { return screen->model().queueProcessor() != nullptr; }, LongWaitLimitMs));
    EXPECT_EQ(screen->model().queueProcessor()->queueType(), TVKQueueTypeAirPrint);
    EXPECT_EQ(screen->model().queueProcessor()->queuesForRemoving(), QStringList{kQueue});
    ASSERT_NE(screen->userCredentialsController(), nullptr);
    screen->userCredentialsController()->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return step1->addDeviceButton()->isEnabled(); }, LongWaitLimitMs));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
}

TEST(ConnectToDeviceScreen, AFailedCreationGivesTheButtonsBackWithTheConnectionAlert) {
    // A program that cannot make queues fails every creation.
    ConnectFixture fixture(std::nullopt, TVKQueueMatchNone, QStringLiteral("ipp://failing.local/ipp/print"));
    auto screen = fixture.make();
    QWidget window;
    test::showInWindow(window, *screen);
    ASSERT_TRUE(settles(*screen));
    auto *step1 = screen->queueSetupController();
    ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && step1->addDeviceButton()->isVisible(); },
                        LongWaitLimitMs));
    EXPECT_TRUE(step1->addDeviceButton()->focusPolicy() & Qt::TabFocus);
    step1->addDeviceButton()->click();
    EXPECT_TRUE(screen->userRequestedNewQueueCreation());
    EXPECT_EQ(screen->model().queueProcessor(), nullptr);
    ASSERT_NE(screen->problemsWithConnectionAlert(), nullptr);
    EXPECT_EQ(screen->problemsWithConnectionAlert()->text(),
              QStringLiteral("Unable to communicate with the device."));
    EXPECT_EQ(screen->QZSoftwareInstalledImproperAlert(), nullptr);
    EXPECT_TRUE(step1->addDeviceButton()->isEnabled());
    // The queue search goes on.
    EXPECT_TRUE(screen->model().connectionManager()->queueSearcher()->isTracking());
    // The alert's button dismisses it.
    screen->problemsWithConnectionAlert()->buttons().front()->click();
    EXPECT_TRUE(waitFor([&] { return screen->problemsWithConnectionAlert() == nullptr; }, LongWaitLimitMs));
    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    // The view goes with the screen (deleted later, from the event loop), not with this window.
    screen->view()->setParent(nullptr);
}

// With the device's web-setup manager: the task host's attributes are read over the session's
// device URIs (the first one that has a value counts), the maker's software missing makes the
// AirPrint driver the wanted one, so the AirPrint queue is accepted; the manager learns the
// queue, the end of the software step and of the local stage, and names the screen after
// Continue (the finish screen of its finished setup).
TEST(ConnectToDeviceScreen, TheWebSetupManagerGivesTheScreenWhatTheSetupFound) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice);
    auto device = std::make_shared<ProtocolsPrinter>();
    device->place = fixture.device->place;
    device->airPrint = true;
    device->uri = QUrl(QStringLiteral("ipp://managed.local/ipp/print"));
    device->matchingBlock = fixture.device->matchingBlock;
    fixture.device = device;
    const QStringList uris{QStringLiteral("ipp://managed.local/ipp/print"),
                           QStringLiteral("usb://QZ/Model%20400")};
    auto host = TVKNimboSetupManager::makeTaskHost(TVKWebSetupEnvironment{});
    host->setDeviceAttribute(QVariant(true), TVKNimboSetupManager::SupportsScanningAttribute, uris[1]);
    host->setDeviceAttribute(
        QStringList{QStringLiteral("KytoPrintingProtocolIPP"), QStringLiteral("KytoPrintingProtocolLPD")},
        TVKConnectToDeviceController::PrintingProtocolsAttribute, uris[1]);
    auto manager = std::make_shared<TVKNimboSetupManager>(device, std::make_unique<FinishedSession>(uris),
                                                          host, uris, TVKWebSetupEnvironment{});
    manager->setQZSoftwareInstalled(false);
    manager->setLocalSetupCompleted(true);

    auto screen = fixture.make(nullptr, manager);
    EXPECT_EQ(screen->NimboSetupManager(), manager);
    EXPECT_EQ(screen->scanIsSupported(), std::optional<bool>(true));
    EXPECT_EQ(device->protocols, (QStringList{QStringLiteral("KytoPrintingProtocolIPP"),
                                              QStringLiteral("KytoPrintingProtocolLPD")}));
    EXPECT_TRUE(screen->model().connectionManager()->useAirPrint());
    EXPECT_EQ(screen->determineQueueTypeForCurrentDevice(), TVKQueueType(1));

    TVKAppTerminationManager termination;
    TVKNavigationController nav(&termination);
    showOverAnotherScreen(nav, screen, false);
    EXPECT_FALSE(manager->localSetupCompleted()) << "the local stage runs again";
    ASSERT_TRUE(settles(*screen));
    EXPECT_EQ(screen->openedStepController(), screen->testPageController()) << "the AirPrint queue is wanted";
    ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }, LongWaitLimitMs));
    EXPECT_EQ(manager->updatedPrinterURL(),
              std::optional<QString>(QStringLiteral("dnssd://QZ%20Model%20400._ipp._tcp.local./")));
    EXPECT_EQ(manager->printerQueueName(), kQueue);

    nav.defaultContinueButton()->click();
    ASSERT_TRUE(waitFor([&] { return nav.topController() != screen; }, LongWaitLimitMs));
    auto *finish = dynamic_cast<TVKFinishConfigurationViewController *>(nav.topController().get());
    ASSERT_NE(finish, nullptr) << "the manager's finish screen";
    EXPECT_EQ(finish->model().printerQueueName(), kQueue);
    EXPECT_TRUE(manager->localSetupCompleted());
}

// The queue's device URI, whatever its form, goes from the queue found through the web-setup
// manager to the finish screen after Continue and to the local setup task (the plug-in validates
// for it) as the very text the print server gave: DNS-SD service instance names hold spaces and
// any UTF-8, percent-encoded in a host that no URL host can hold.
TEST(ConnectToDeviceScreen, TheQueuesDeviceURIReachesTheFinishScreenAndTheLocalTaskUnchanged) {
    struct Row {
        const char *name;
        QString deviceURI;
    };
    const Row rows[] = {
        {"IPP", QStringLiteral("ipp://host:631/ipp/print")},
        {"DNS-SD, spaces in the instance name", QStringLiteral("dnssd://QZ%20Office._ipp._tcp.local./")},
        {"DNS-SD, UTF-8 in the instance name",
         QStringLiteral(
             "dnssd://B%C3%BCro%20%E2%80%94%20QZ%20%E6%89%93%E5%8D%B0._ipps._tcp.local./?uuid=4f1c")},
        {"USB with a serial number", QStringLiteral("usb://QZ/Model%20400?serial=X")},
        {"IPPS to an IPv6 literal", QStringLiteral("ipps://[2001:db8::5]:631/ipp/print")},
        {"IPPS to a link-local IPv6 literal with its zone",
         QStringLiteral("ipps://[fe80::21b:63ff:fe84:1a2b%25en0]:631/ipp/print")},
    };
    int round = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
        world.script({"end"});
        const QString printerURI = QStringLiteral("ipp://handed-%1.local/ipp/print").arg(++round);
        ConnectFixture fixture(2u, TVKQueueMatchThisDevice, printerURI, row.deviceURI);
        const QStringList uris{printerURI};
        auto manager = std::make_shared<TVKNimboSetupManager>(
            fixture.device, std::make_unique<FinishedSession>(uris),
            TVKNimboSetupManager::makeTaskHost(world.environment()), uris, world.environment());
        // Without the maker's software the AirPrint queue is the wanted one.
        manager->setQZSoftwareInstalled(false);
        auto screen = fixture.make(nullptr, manager);

        TVKAppTerminationManager termination;
        TVKNavigationController nav(&termination);
        nav.window()->resize(900, 640);
        nav.window()->show();
        nav.pushChildController(screen, false);
        ASSERT_TRUE(settles(*screen));
        ASSERT_TRUE(waitFor([&] { return screen->canContinue(); }, LongWaitLimitMs));
        EXPECT_EQ(manager->updatedPrinterURL(), std::optional<QString>(row.deviceURI));

        nav.defaultContinueButton()->click();
        ASSERT_TRUE(waitFor([&] { return nav.topController() != screen; }, LongWaitLimitMs));
        auto *finish = dynamic_cast<TVKFinishConfigurationViewController *>(nav.topController().get());
        ASSERT_NE(finish, nullptr) << "the manager's finish screen";
        EXPECT_EQ(finish->model().printerURL(), row.deviceURI);
        EXPECT_EQ(finish->model().printerQueueName(), kQueue);

        // Once the software is in, the local setup task is for the queue's URI, and the plug-in
        // hears that very URI.
        manager->setQZSoftwareInstalled(true);
        const std::shared_ptr<TVKLocalSetupTask> task = manager->localSetupTask();
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->deviceURIs(), QStringList{row.deviceURI});
        bool resolved = false;
        task->startResolveTask({}, [&] { resolved = true; });
        ASSERT_TRUE(waitFor([&] { return resolved; }, LongWaitLimitMs));
        EXPECT_EQ(world.localTask().journal().value(0), QStringLiteral("validate:") + row.deviceURI + ":41");
    }
}

// Without a manager nothing is read: the scan support stays unknown and the maker's driver is
// the wanted one.
TEST(ConnectToDeviceScreen, WithoutAManagerTheSetupReportsNothing) {
    ConnectFixture fixture(2u, TVKQueueMatchThisDevice);
    auto screen = fixture.make();
    EXPECT_EQ(screen->NimboSetupManager(), nullptr);
    EXPECT_EQ(screen->scanIsSupported(), std::nullopt);
    EXPECT_FALSE(screen->model().connectionManager()->useAirPrint());
}

TEST(ConnectToDeviceScreen, TheTitleShrinksToFitButNotBelowItsSmallestSize) {
    ConnectFixture fixture(std::nullopt, TVKQueueMatchNone);
    for (const int width : {720, 420, 120}) {
        SCOPED_TRACE(width);
        auto screen = fixture.make();
        QWidget *view = screen->view();
        const int natural = screen->screenTitleLabel()->font().pointSize();
        view->resize(width, 560);
        screen->viewWillAppear(false);
        const QFont font = screen->screenTitleLabel()->font();
        const int needed = QFontMetrics(font).horizontalAdvance(screen->screenTitle());
        EXPECT_GE(font.pointSize(), TVKConnectToDeviceController::kSmallestTitlePointSize);
        if (font.pointSize() > TVKConnectToDeviceController::kSmallestTitlePointSize) {
            EXPECT_LE(needed, width - TVKConnectToDeviceController::kTitleMargin);
        }
        if (width == 720) {
            EXPECT_EQ(font.pointSize(), natural);
        } else {
            EXPECT_LT(font.pointSize(), natural);
        }
        if (width == 120) {
            EXPECT_EQ(font.pointSize(), TVKConnectToDeviceController::kSmallestTitlePointSize);
        }
        screen->viewWillDisappear(false);
    }
}

// The steps as they open and close: on the screen's arrival, at chosen moments of an expansion
// of step 1 and of the switch from step 1 to step 2 (each expansion held there), and at rest,
// a step's content area lies below its header row with all the height its content needs, and an
// open step at rest shows its whole content, also when the content grows while it is open.
TEST(ConnectToDeviceScreen, AStepsContentNeverLiesOverItsHeader) {
    struct Case {
        const char *name;
        std::optional<unsigned> origin;
        int width;
    };
    const Case cases[] = {
        {"no queue: step 1 offers to add the device", std::nullopt, 720},
        {"the AirPrint driver on a narrow screen: step 1 explains it at length", 2u, 460},
    };
    const double moments[] = {0.05, 0.3, 0.6, 0.9};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        ConnectFixture fixture(c.origin, TVKQueueMatchThisDevice,
                               QStringLiteral("ipp://layout-%1.local/ipp/print").arg(round));
        auto screen = fixture.make();
        auto *step1 = screen->queueSetupController();
        auto *step2 = screen->testPageController();
        // The screen inside a window of its own, so that it takes the width it is given.
        QWidget window;
        window.resize(c.width, 640);
        QWidget *view = screen->view();
        view->setParent(&window);
        view->setGeometry(0, 0, c.width, 640);
        PaintWatch watch;
        watch.steps = {step1, step2};
        qApp->installEventFilter(&watch);
        window.show();
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
        ASSERT_TRUE(
            waitFor([&] { return step1->isContentVisible() && stepsAtRest(*screen); }, LongWaitLimitMs));
        layOut();
        EXPECT_EQ(watch.firstSqueeze, std::string()) << "painted while opening on arrival";
        EXPECT_GT(watch.paints, 0);
        EXPECT_EQ(squeezeOf(step1), std::string());
        EXPECT_EQ(cutOffOf(step1), std::string());
        writeScreenshot(view, QStringLiteral("setup-connect-step-opened-%1").arg(round));

        // Step 1 opened again, animated, held at moments of its growth.
        TVKConfigurationStepsContainer *steps = screen->stepsContainer();
        steps->expandContentOfStep(nullptr, false);
        steps->expandContentOfStep(step1, true);
        QAbstractAnimation *growth = runningExpansion(*screen);
        ASSERT_NE(growth, nullptr);
        growth->pause();
        for (const double moment : moments) {
            SCOPED_TRACE(moment);
            growth->setCurrentTime(int(moment * growth->totalDuration()));
            layOut();
            EXPECT_EQ(squeezeOf(step1), std::string());
            EXPECT_EQ(squeezeOf(step2), std::string());
            EXPECT_LT(step1->contentView()->height(), int(step1->entireContentHeight()));
            if (moment == 0.3)
                writeScreenshot(view, QStringLiteral("setup-connect-step-opening-%1").arg(round));
        }
        growth->setCurrentTime(growth->totalDuration());
        ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && stepsAtRest(*screen); }));
        layOut();
        EXPECT_EQ(cutOffOf(step1), std::string());

        // Step 1 closing while step 2 opens, held the same way.
        steps->expandContentOfStep(step2, true);
        QAbstractAnimation *exchange = runningExpansion(*screen);
        ASSERT_NE(exchange, nullptr);
        exchange->pause();
        for (const double moment : moments) {
            SCOPED_TRACE(moment);
            exchange->setCurrentTime(int(moment * exchange->totalDuration()));
            layOut();
            EXPECT_EQ(squeezeOf(step1), std::string());
            EXPECT_EQ(squeezeOf(step2), std::string());
            if (moment == 0.6)
                writeScreenshot(view, QStringLiteral("setup-connect-steps-switching-%1").arg(round));
        }
        exchange->setCurrentTime(exchange->totalDuration());
        ASSERT_TRUE(waitFor([&] { return step2->isContentVisible() && stepsAtRest(*screen); }));
        layOut();
        EXPECT_EQ(squeezeOf(step1), std::string());
        EXPECT_FALSE(step1->containerView()->isVisible());
        EXPECT_EQ(step1->contentView()->height(), int(step1->headerHeight()));
        EXPECT_EQ(cutOffOf(step2), std::string());

        // Back to step 1, whose text grows while it is open: the step grows with it.
        steps->expandContentOfStep(step1, false);
        step1->addDeviceLabel()->setText(
            QStringLiteral("A longer explanation of the queue than the step was made for. ").repeated(12));
        EXPECT_TRUE(waitFor([&] { return cutOffOf(step1).empty() && squeezeOf(step1).empty(); }))
            << cutOffOf(step1) << squeezeOf(step1);
        EXPECT_GT(step1->contentView()->height(), int(step1->stepHeight()));
        writeScreenshot(view, QStringLiteral("setup-connect-step-grown-%1").arg(round));

        qApp->removeEventFilter(&watch);
        screen->viewWillDisappear(false);
        screen->viewDidDisappear(false);
        view->hide();
        view->setParent(nullptr);
    }
}

} // namespace pravon::test
