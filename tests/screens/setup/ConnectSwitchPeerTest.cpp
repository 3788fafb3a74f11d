// "Switch to the QZ Driver" and "Update..." on the connect screen never hold the window: against a
// private print server of this test alone holding 200 queues (the device's one among them; its
// model folder holds the maker's driver for the device), and against a print server that accepts
// and never answers, the main loop never goes 250 ms without turning from the click to the end,
// and each case ends with its outcome: the device's old queue removed and its new one made (the
// maker's driver for Switch, the driverless one from the test printer for Update) with every
// queue of other devices still there, or, for the stalled server, the message that the print
// queues cannot be read.
#include "ipp/IPPServerSettings.h"
#include "navigation/TVKAlert.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKDeviceQueueSetupStepController.h"
#include "screens/setup/TVKUserCredentialsSheetController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/printqueues/StalledServer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/screens/ShownInWindow.h"

#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

constexpr int kPeerWaitMs = 180000;
constexpr std::chrono::milliseconds kLongestStall{250};
constexpr int kQueues = 200;
constexpr Seconds kStalledChoiceLimit{5.0};
constexpr Seconds kAnsweringChoiceLimit{120.0};
const QString kTarget = QStringLiteral("QZ_Switch_Target");
const QString kOtherPrefix = QStringLiteral("Other_Device_");
// The product that the print server's model folder has the maker's driver for.
const QString kModel = QStringLiteral("QZ Model 500");

// The queues of the print server.
QStringList serverQueues() {
    QStringList names;
    for (const QString &line : runCupsCommand(QStringLiteral("lpstat"), {QStringLiteral("-v")}).split('\n'))
        if (line.startsWith(QStringLiteral("device for ")))
            names << line.mid(11, line.indexOf(QStringLiteral(": "), 11) - 11);
    return names;
}

// What lpadmin said beside its notice that PPD files are deprecated (nothing: the queue is made).
QString addQueue(const QString &name, const QString &deviceURI) {
    QStringList said = runCupsCommand(QStringLiteral("lpadmin"),
                                      {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                       deviceURI, QStringLiteral("-P"),
                                       fixture(QStringLiteral("printqueues/fixtures/shared.ppd"))})
                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    said.removeIf([](const QString &line) { return line.contains(QStringLiteral("are deprecated")); });
    return said.join(QLatin1Char('\n'));
}

// The device URI of each queue of the print server.
QMap<QString, QString> serverDeviceURIs() {
    QMap<QString, QString> uris;
    for (const QString &line : runCupsCommand(QStringLiteral("lpstat"), {QStringLiteral("-v")}).split('\n'))
        if (line.startsWith(QStringLiteral("device for "))) {
            const qsizetype colon = line.indexOf(QStringLiteral(": "), 11);
            uris.insert(line.mid(11, colon - 11), line.mid(colon + 2).trimmed());
        }
    return uris;
}

// The server holds the device's queue (generic driver) and 199 queues of other devices, and no
// other (a queue an earlier case made goes).
void fillServer() {
    QStringList present = serverQueues();
    for (const QString &name : present)
        if (name != kTarget && !name.startsWith(kOtherPrefix)) {
            ASSERT_EQ(runCupsCommand(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}).toStdString(), "");
        }
    present = serverQueues();
    for (int i = 1; i < kQueues; ++i) {
        const QString name = kOtherPrefix + QString::number(i);
        if (!present.contains(name)) {
            ASSERT_EQ(addQueue(name, QStringLiteral("ipp://127.0.0.1:9/other-%1").arg(i)).toStdString(), "")
                << name.toStdString();
        }
    }
    if (!present.contains(kTarget)) {
        ASSERT_EQ(addQueue(kTarget, QStringLiteral("ipp://127.0.0.1:9/switch-target")).toStdString(), "");
    }
    ASSERT_EQ(serverQueues().size(), kQueues);
}

struct Case {
    const char *name;
    TVKQueueMatchResult targetMatch; // what the device's block says of its queue
    bool stalled;                    // the print server stops answering before the click
};

} // namespace

TEST(ConnectSwitchPeer, SwitchAndUpdateNeverHoldTheWindow) {
    // The test printer answers the print server's driverless model for Update's new queue.
    const QString deviceURL = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(qEnvironmentVariable("IPPEVE_PORT"));
    const Case cases[] = {
        {"switch, 200 queues", TVKQueueMatchThisDevice, false},
        {"update, 200 queues", TVKQueueMatchThisDeviceRedo, false},
        {"switch, stalled server", TVKQueueMatchThisDevice, true},
        {"update, stalled server", TVKQueueMatchThisDeviceRedo, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(fillServer());
        auto device = SettablePrinter::make();
        device->uri = QUrl(QStringLiteral("ipp://switch-%1.local/ipp/print").arg(int(c.targetMatch)));
        device->model = kModel;
        device->anyQueueURL = deviceURL;
        const TVKQueueMatchResult match = c.targetMatch;
        // The old queue as the case says; the new one (at the device's address) is the device's.
        device->matchingBlock = [match, deviceURL](const TVKQueueFacts &queue) {
            if (queue.identifier() == kTarget)
                return match;
            return queue.deviceURI() == deviceURL ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
        };
        TVKSetupSession session;
        // Queue processors as the program makes them.
        TVKModelContext::Parts parts;
        parts.runInBackground = [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); };
        parts.makeQueueProcessor = [](std::shared_ptr<ITVKPrinter> d, TVKQueueType type,
                                      std::shared_ptr<TVKICDeviceInfo> scanner, QStringList remove) {
            return std::make_shared<TVKDeviceQueueProcessor>(std::move(d), type, std::move(scanner), std::move(remove));
        };
        parts.makeConnectionManager = [](std::shared_ptr<ITVKPrinter> d, bool airPrint, std::optional<bool> scans) {
            return TVKDeviceConnectionManager::make(std::move(d), airPrint, scans);
        };
        TVKModelContext models(session, std::move(parts));
        TVKScreenContext context(models, {});
        auto screen = TVKNavigationChildController::make<TVKConnectToDeviceController>(context, device, nullptr);
        screen->setQueueAccessibilityTimeout(Seconds(1.0));
        // The choice's limit ends the stalled server's cases soon; a server that answers is given
        // time to list its 200 queues however loaded the machine (the program's limit is a
        // user's, not a test's).
        screen->setQueueChoiceTimeLimit(c.stalled ? kStalledChoiceLimit : kAnsweringChoiceLimit);
        QWidget window;
        test::showInWindow(window, *screen);
        auto *step1 = screen->queueSetupController();
        QPushButton *button = c.targetMatch == TVKQueueMatchThisDeviceRedo ? step1->addDeviceButton()
                                                                            : step1->switchToQZDriverButton();
        ASSERT_TRUE(waitFor([&] { return step1->isContentVisible() && button->isVisible() && button->isEnabled(); },
                            kPeerWaitMs));

        std::optional<StalledServer> stalled;
        if (c.stalled) {
            stalled.emplace();
            IPPServerSettings::setLocalServer(QStringLiteral("127.0.0.1:%1").arg(stalled->port()));
        }
        MainLoopStallMeter meter;
        button->click();
        // The model is busy from the click (the queue choice, then the creation) to the end.
        EXPECT_TRUE(screen->model().isCreatingQueue());
        const auto ended = [&] {
            if (auto *sheet = screen->userCredentialsController()) {
                sheet->loginTextField()->setText(QStringLiteral("someone"));
                sheet->passwordTextField()->setText(QStringLiteral("secret"));
                sheet->OKButton()->click();
            }
            return !screen->model().isCreatingQueue();
        };
        ASSERT_TRUE(waitFor(ended, kPeerWaitMs));
        EXPECT_LE(meter.longestStall().count(), kLongestStall.count());
        if (c.stalled) {
            ASSERT_NE(screen->printServerAlert(), nullptr);
            EXPECT_EQ(screen->printServerAlert()->text(),
                      QStringLiteral("Unable to read the print queues of this computer."));
            EXPECT_TRUE(screen->printServerAlert()->informativeText().contains(QStringLiteral("does not answer")))
                << screen->printServerAlert()->informativeText().toStdString();
            EXPECT_TRUE(button->isEnabled());
            writeScreenshot(&window, QStringLiteral("setup-connect-switch-stalled-server"));
        } else {
            EXPECT_EQ(screen->printServerAlert(), nullptr);
            EXPECT_EQ(screen->QZSoftwareInstalledImproperAlert(), nullptr);
            EXPECT_EQ(screen->problemsWithConnectionAlert(), nullptr);
            EXPECT_EQ(screen->model().creationAlertText().message.toStdString(), "");
            // The device's old queue is gone and its new one is there, for the device, with the
            // driver asked for.
            const QMap<QString, QString> uris = serverDeviceURIs();
            EXPECT_FALSE(uris.contains(kTarget));
            QStringList made;
            for (const QString &name : uris.keys())
                if (name != kTarget && !name.startsWith(kOtherPrefix))
                    made << name;
            ASSERT_EQ(made.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(uris.value(made.front()).toStdString(), deviceURL.toStdString());
            const QString options = runCupsCommand(QStringLiteral("lpoptions"), {QStringLiteral("-p"), made.front()});
            if (c.targetMatch == TVKQueueMatchThisDevice) {
                EXPECT_TRUE(options.contains(QStringLiteral("printer-make-and-model='QZ Model 500, QZ driver")))
                    << options.toStdString();
            } else {
                EXPECT_FALSE(options.contains(QStringLiteral("QZ driver"))) << options.toStdString();
            }
            EXPECT_EQ(uris.size(), kQueues);
            // The screen finds the new queue: it goes on with the maker's driver, and offers to
            // keep a driverless one. (The choice before the switch showed the same buttons: the
            // wait is for the new queue taken up.)
            const QString madeQueue = made.front();
            EXPECT_TRUE(waitFor(
                [&] {
                    const auto target = screen->model().targetQueue();
                    return target && target->identifier() == madeQueue &&
                           (screen->canContinue() || (step1->useCurrentDriverButton()->isVisible() &&
                                                      step1->useCurrentDriverButton()->isEnabled()));
                },
                kPeerWaitMs));
            EXPECT_EQ(screen->canContinue(), c.targetMatch == TVKQueueMatchThisDevice);
            ASSERT_NE(screen->model().targetQueue(), nullptr);
            EXPECT_EQ(screen->model().targetQueue()->identifier().toStdString(), made.front().toStdString());
            writeScreenshot(&window, QStringLiteral("setup-connect-switch-made-queue-%1").arg(int(c.targetMatch)));
        }
        screen->viewWillDisappear(false);
        screen->viewDidDisappear(false);
        screen->view()->setParent(nullptr);
        IPPServerSettings::setLocalServer(QString());
        // Every other device's queue is still there.
        const QStringList left = serverQueues();
        for (int i = 1; i < kQueues; ++i)
            EXPECT_TRUE(left.contains(kOtherPrefix + QString::number(i))) << i;
    }
}

} // namespace pravon::test
