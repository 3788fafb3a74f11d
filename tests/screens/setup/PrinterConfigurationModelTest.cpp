// The Wi-Fi configuration screen's logic against a scripted processor: when network lists are
// shown (no sooner than the delay after a scan started, later ones only while the window is key),
// which network is preselected, what Join starts, the password and credentials requests, the
// configured-device search's "Cannot find device." alert with its three choices, the processor's
// message during the search, errors, what leaving the screen or quitting asks of the processor,
// and what the screen knows of the device it is given.
#include "analytics/usage/ITVKUsageTracker.h"
#include "devicekit/vesk/VKVeskError.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "netconfig/state/TVKWirelessInterface.h"
#include "platform/wifi/WifiTypes.h"
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/model/TVKPrinterConfigurationModel.h"
#include "tests/discovery/setupmode/ScriptedWifiScans.h"
#include "tests/discovery/usb/FakeUSBDevice.h"
#include "tests/screens/setup/RecordingSetupManagersCache.h"
#include "tests/screens/setup/ScriptedConfigurationPort.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pravon;
using pravon::test::ScriptedPort;
using namespace std::chrono_literals;

namespace {

struct RecordingTracker : ITVKUsageTracker {
    QStringList events;
    int dispatches = 0;
    void sendApplicationStartEvent() override {}
    void sendUsageTrackingEnableEvent() override {}
    void sendEvent(const QString &, const QString &action, const QString &label) override {
        events.append(action + QLatin1Char('|') + label);
    }
    void sendEvent(const QString &, const QString &action, const QString &label, std::int64_t value) override {
        events.append(action + QLatin1Char('|') + label + (value >= 0 ? QLatin1Char('|') + QString::number(value) : QString()));
    }
    void dispatch() override { ++dispatches; }
    void close() override {}
    bool isAppDataCollectionEnabled() const override { return true; }
    bool isDeviceDataCollectionEnabled() const override { return true; }
};

TVKWirelessNetworkPtr wifi(const QString &name, QSet<QString> modes = {TVKWirelessNetwork::SecurityWPA2Personal},
                           int band = 1) {
    return std::make_shared<const TVKWirelessNetwork>(name, QStringLiteral("00:11:22:33:44:") + name.left(2), 0.7,
                                                      std::move(modes), band, 6);
}

std::shared_ptr<const TVKWirelessNetworkSet> setOf(const QList<TVKWirelessNetworkPtr> &list) {
    return std::make_shared<const TVKWirelessNetworkSet>(list);
}

QStringList namesOf(const TVKWirelessNetworkSet::NetworkList &list) {
    QStringList names;
    for (const auto &network : list)
        names.append(network->networkName());
    return names;
}

// A screen model for a device in setup mode, shown with its window key, over a scripted port.
struct Screen {
    explicit Screen(TVKPrinterConfigurationModel::Timing timing = {}, const QString &name = {},
                    TVKCompatibilityChecker compatibility = {}) {
        printer->name = QStringLiteral("QZ Office");
        TVKPrinterConfigurationModel::Device device;
        device.printer = printer;
        device.humanReadableName = QStringLiteral("QZ Office");
        device.modelName = QStringLiteral("QZ Model 400");
        device.inSetupMode = true;
        device.setupNetworkName = QStringLiteral("QZ-Setup-400");
        device.compatibility = std::move(compatibility);
        device.supported5GHzChannels = {36, 40};
        model = std::make_unique<TVKPrinterConfigurationModel>(device, name, &tracker, timing);
        auto owned = std::make_unique<ScriptedPort>();
        port = owned.get();
        model->setProcessor(std::move(owned));
    }
    void appear(bool key = true) { model->viewDidAppear(key); }
    void deliver(const QList<TVKWirelessNetworkPtr> &list) {
        port->networks = setOf(list);
        model->processorDidChangeAvailableNetworks();
    }
    // Join on the network, then the processor asks for its password.
    void joinAndAskPassword(const TVKWirelessNetworkPtr &network) {
        model->selectNetwork(network);
        model->join();
        model->processorDidStartResolveNetworkCredentials();
        model->processorDidRequestPassword(network->VeskNetwork(), [this](const std::optional<QString> &password) {
            passwordAnswers.append(password);
        });
    }

    std::shared_ptr<test::SettablePrinter> printer = std::make_shared<test::SettablePrinter>();
    RecordingTracker tracker;
    std::unique_ptr<TVKPrinterConfigurationModel> model;
    ScriptedPort *port = nullptr;
    QList<std::optional<QString>> passwordAnswers;
};

} // namespace

// A list that arrives right after a scan started waits for the delay; a second list arriving
// meanwhile is shown through the same pending application, once, with the newest networks. The
// delay is long enough that no stall of a busy machine between the scan's start and the lists
// lets it pass first.
// What the screen knows of the device it is given: a device in Wi-Fi setup mode brings its setup
// network, the fit of a network it might join (its own answer) and its 5 GHz channels; a USB
// device brings its names only; without a device, nothing.
TEST(PrinterConfigurationModel, WhatTheScreenKnowsOfItsDevice) {
    const auto setupMode =
        TVKWirelessPrinter::printerWithWirelessNetwork(test::scannedNetwork("QZ-Setup-Model 400"));
    ASSERT_NE(setupMode, nullptr);
    auto device = TVKPrinterConfigurationModel::deviceFor(setupMode);
    EXPECT_EQ(device.printer, setupMode);
    EXPECT_TRUE(device.inSetupMode);
    EXPECT_EQ(device.humanReadableName, setupMode->humanReadableName());
    EXPECT_EQ(device.setupNetworkName, QStringLiteral("QZ-Setup-Model 400"));
    ASSERT_TRUE(device.compatibility);
    for (const int frequency : {2437, 5180}) {
        const auto network = test::scannedNetwork("HomeNet", frequency);
        EXPECT_EQ(device.compatibility(network), setupMode->compatibilityForNetwork(network)) << frequency;
    }

    const auto usb = std::make_shared<TVKUSBPrinter>(std::make_shared<test::FakeUSBDevice>());
    device = TVKPrinterConfigurationModel::deviceFor(usb);
    EXPECT_EQ(device.printer, usb);
    EXPECT_FALSE(device.inSetupMode);
    EXPECT_EQ(device.humanReadableName, usb->humanReadableName());
    EXPECT_EQ(device.modelName, usb->modelName());
    EXPECT_TRUE(device.setupNetworkName.isEmpty());
    EXPECT_FALSE(device.compatibility);

    device = TVKPrinterConfigurationModel::deviceFor(nullptr);
    EXPECT_EQ(device.printer, nullptr);
    EXPECT_FALSE(device.inSetupMode);
    EXPECT_TRUE(device.humanReadableName.isEmpty());
}

TEST(PrinterConfigurationModel, ListsWaitForTheDelayAfterAScanAndShowTheNewest) {
    Screen screen({.listDelay = 5000ms});
    screen.appear();
    screen.deliver({wifi(QStringLiteral("First"))});
    ASSERT_TRUE(screen.model->networksInitialized());
    screen.model->networksPopoverOpened();
    QSignalSpy shown(screen.model.get(), &TVKPrinterConfigurationModel::popoverNetworksChanged);
    QSignalSpy reloading(screen.model.get(), &TVKPrinterConfigurationModel::popoverReloadingChanged);

    QElapsedTimer sinceScan;
    sinceScan.start();
    screen.model->processorDidStartNetworksUpdate();
    screen.deliver({wifi(QStringLiteral("Second"))});
    screen.deliver({wifi(QStringLiteral("Third"))});
    EXPECT_EQ(namesOf(screen.model->availableNetworks()), QStringList{QStringLiteral("First")});
    ASSERT_TRUE(test::waitFor([&] { return shown.count() > 0; }));
    EXPECT_GE(sinceScan.elapsed(), 5000);
    EXPECT_EQ(namesOf(screen.model->availableNetworks()), QStringList{QStringLiteral("Third")});
    ASSERT_GE(reloading.count(), 2);
    EXPECT_TRUE(reloading.first().first().toBool());
    EXPECT_FALSE(reloading.last().first().toBool());
    // Nothing more comes of the dropped request.
    QTest::qWait(200);
    EXPECT_EQ(shown.count(), 1);
}

// The first list is applied even while the window is not key; later ones only while it is.
TEST(PrinterConfigurationModel, LaterListsWaitForTheKeyWindow) {
    Screen screen;
    screen.appear(false);
    screen.deliver({wifi(QStringLiteral("First"))});
    EXPECT_EQ(namesOf(screen.model->availableNetworks()), QStringList{QStringLiteral("First")});
    screen.deliver({wifi(QStringLiteral("Second"))});
    EXPECT_EQ(namesOf(screen.model->availableNetworks()), QStringList{QStringLiteral("First")});
    screen.model->setWindowKey(true);
    EXPECT_EQ(namesOf(screen.model->availableNetworks()), QStringList{QStringLiteral("First")})
        << "becoming key applies nothing by itself";
    screen.deliver({wifi(QStringLiteral("Third"))});
    EXPECT_EQ(namesOf(screen.model->availableNetworks()), QStringList{QStringLiteral("Third")});
}

// The device's setup networks never appear in the list.
TEST(PrinterConfigurationModel, SetupNetworksAreLeftOut) {
    Screen screen;
    screen.appear();
    screen.deliver({wifi(QStringLiteral("Home")), wifi(QStringLiteral("QZ-Setup-400")), wifi(QStringLiteral("QZ-Print-9")),
                    wifi(QStringLiteral("DIRECT-ab-QZ")), wifi(QStringLiteral("Attic"))});
    EXPECT_EQ(namesOf(screen.model->availableNetworks()), (QStringList{QStringLiteral("Attic"), QStringLiteral("Home")}));
}

// The computer's network is preselected on the first list only, when it is not enterprise, fits
// the device (compatibility 0 or 1), and is not the device's own setup network.
TEST(PrinterConfigurationModel, ComputersNetworkIsPreselectedWhenItSuits) {
    const auto compatibility = [](const TVKWirelessNetworkPtr &network) {
        return network->networkName() == QLatin1String("FiveOnly") ? int(TVKWirelessNetworkCompatibilityBandUnsupported)
                                                                   : int(TVKWirelessNetworkCompatibilityFits);
    };
    const struct {
        const char *name;
        std::optional<QString> initial;
        QString expected; // empty: none
    } cases[] = {
        {"joined network", QStringLiteral("Home"), QStringLiteral("Home")},
        {"enterprise", QStringLiteral("Corp"), QString()},
        {"unsuitable band", QStringLiteral("FiveOnly"), QString()},
        {"device's setup network", QStringLiteral("QZ-Setup-400"), QString()},
        {"not visible", QStringLiteral("Elsewhere"), QString()},
        {"not joined", std::nullopt, QString()},
    };
    for (const auto &c : cases) {
        Screen screen({}, {}, compatibility);
        screen.port->initialName = c.initial;
        screen.appear();
        EXPECT_EQ(screen.model->networkSelectionButtonTitle(), QStringLiteral("Loading...")) << c.name;
        screen.deliver({wifi(QStringLiteral("Home")), wifi(QStringLiteral("FiveOnly")),
                        wifi(QStringLiteral("Corp"), {TVKWirelessNetwork::SecurityWPA2Enterprise})});
        const auto selected = screen.model->selectedNetwork();
        EXPECT_EQ(selected ? selected->networkName() : QString(), c.expected) << c.name;
        EXPECT_EQ(screen.model->isJoinButtonEnabled(), !c.expected.isEmpty()) << c.name;
        EXPECT_EQ(screen.model->networkSelectionButtonTitle(),
                  c.expected.isEmpty() ? QStringLiteral("Select the network") : c.expected)
            << c.name;
    }
    // Not on a later list.
    Screen screen;
    screen.appear();
    screen.deliver({wifi(QStringLiteral("Attic"))});
    screen.port->initialName = QStringLiteral("Home");
    screen.deliver({wifi(QStringLiteral("Home"))});
    EXPECT_EQ(screen.model->selectedNetwork(), nullptr);
}

// What Join starts: a network without a known security model opens the hidden-network sheet with
// its name; an enterprise network shows the unsupported-encryption alert and starts nothing; the
// new name goes only with renaming on and a changed name.
TEST(PrinterConfigurationModel, JoinStartsTheConfigurationOrAsksFirst) {
    Screen screen({}, QStringLiteral("QZ Office"));
    screen.appear();
    const auto open = wifi(QStringLiteral("Cafe"), {});
    const auto corp = wifi(QStringLiteral("Corp"), {TVKWirelessNetwork::SecurityWPA2Enterprise});
    const auto home = wifi(QStringLiteral("Home"));
    screen.deliver({open, corp, home});
    QSignalSpy hidden(screen.model.get(), &TVKPrinterConfigurationModel::hiddenNetworkSheetRequested);
    QSignalSpy alerts(screen.model.get(), &TVKPrinterConfigurationModel::alertRequested);

    screen.model->selectNetwork(open);
    screen.model->join();
    ASSERT_EQ(hidden.count(), 1);
    EXPECT_EQ(hidden.first().at(1).toString(), QStringLiteral("Cafe"));
    EXPECT_EQ(hidden.first().at(0).value<QByteArrayList>().size(), 3);
    EXPECT_EQ(hidden.first().at(2).toByteArray(), QByteArray("Cafe"));
    EXPECT_FALSE(screen.model->isJoinEnabled());
    screen.model->join();
    EXPECT_EQ(hidden.count(), 1) << "one hidden-network sheet at a time";
    screen.model->hiddenNetworkSheetEnded(nullptr, QString());
    EXPECT_TRUE(screen.model->isJoinEnabled());
    EXPECT_TRUE(screen.port->starts.isEmpty());

    screen.model->selectNetwork(corp);
    screen.model->join();
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.first().at(1).value<TVKAlertContent>().messageText,
              QStringLiteral("Cannot connect to the network \"Corp\""));
    EXPECT_TRUE(screen.port->starts.isEmpty());
    screen.model->alertEnded(TVKPrinterConfigurationModel::AlertSlot::Error, 1000);

    const struct {
        bool renaming;
        QString typed;
        QString sent;
    } names[] = {
        {false, QStringLiteral("Lab"), QString()},
        {true, QStringLiteral("QZ Office"), QString()},
        {true, QStringLiteral("Lab"), QStringLiteral("Lab")},
    };
    for (const auto &n : names) {
        screen.port->starts.clear();
        screen.model->renamePopoverClosed(n.renaming, n.typed);
        screen.model->selectNetwork(home);
        screen.model->join();
        ASSERT_EQ(screen.port->starts.size(), 1);
        EXPECT_EQ(screen.port->starts.first().name, n.sent) << n.typed.toStdString();
        EXPECT_EQ(screen.port->starts.first().network->networkName(), QStringLiteral("Home"));
        EXPECT_FALSE(screen.port->starts.first().password.has_value());
        EXPECT_EQ(screen.model->progressText(), QStringLiteral("Preparing for setup..."));
        EXPECT_FALSE(screen.model->isJoinButtonEnabled());
        screen.model->processorDidReportError(TVKPrinterConfigurationProcessor::errorWithCode(5));
        screen.model->alertEnded(TVKPrinterConfigurationModel::AlertSlot::Error, 1000);
        EXPECT_TRUE(screen.model->isJoinButtonEnabled()) << "idle again after the error alert";
    }
    EXPECT_TRUE(screen.tracker.events.contains(QStringLiteral("PrinterNameDidChange|QZ Model 400")));
}

// The hidden network's password reaches the processor; the typed pass phrase is the one sent.
TEST(PrinterConfigurationModel, HiddenNetworkJoinsWithItsPassword) {
    Screen screen;
    screen.appear();
    screen.deliver({wifi(QStringLiteral("Home"))});
    screen.model->selectJoiningHiddenNetwork();
    EXPECT_EQ(screen.model->networkSelectionButtonTitle(), QStringLiteral("Join Other Network..."));
    screen.model->join();
    auto network = std::make_shared<TVKVeskWirelessNetwork>(QStringLiteral("486964"), QString(), -1.0,
                                                            QStringLiteral("WPA2"), QStringLiteral("infrastructure"), false);
    screen.model->hiddenNetworkSheetEnded(network, QStringLiteral("secret-pass"));
    ASSERT_EQ(screen.port->starts.size(), 1);
    EXPECT_EQ(screen.port->starts.first().password, QStringLiteral("secret-pass"));
    EXPECT_EQ(screen.model->networkSelectionButtonTitle(), QStringLiteral("Hid"));
}

// The password sheet: Join hands the password on and marks it typed; Cancel hands on nothing,
// makes Join possible again and takes "Preparing for setup..." away. A second request closes the first sheet
// and gives its request up.
TEST(PrinterConfigurationModel, PasswordSheetAnswersTheProcessor) {
    Screen screen;
    screen.appear();
    const auto home = wifi(QStringLiteral("Home"));
    screen.deliver({home});
    QSignalSpy sheets(screen.model.get(), &TVKPrinterConfigurationModel::passwordSheetRequested);
    QSignalSpy closes(screen.model.get(), &TVKPrinterConfigurationModel::passwordSheetCloseRequested);

    screen.joinAndAskPassword(home);
    ASSERT_EQ(sheets.count(), 1);
    EXPECT_EQ(sheets.first().at(0).toString(), QStringLiteral("Home"));
    EXPECT_EQ(screen.model->progressState(), TVKPrinterConfigurationModel::ProgressState::NotStarted);
    EXPECT_EQ(screen.model->progressText(), QStringLiteral("Preparing for setup..."));
    screen.model->passwordSheetEnded(std::nullopt);
    ASSERT_EQ(screen.passwordAnswers.size(), 1);
    EXPECT_FALSE(screen.passwordAnswers.first().has_value());
    EXPECT_TRUE(screen.model->isJoinButtonEnabled());
    EXPECT_FALSE(screen.model->isJoining());
    EXPECT_TRUE(screen.model->progressText().isEmpty()) << "nothing is prepared after Cancel";

    screen.passwordAnswers.clear();
    screen.joinAndAskPassword(home);
    screen.model->processorDidRequestPassword(home->VeskNetwork(), [&](const std::optional<QString> &password) {
        screen.passwordAnswers.append(password.value_or(QStringLiteral("<none>")) + QStringLiteral("#2"));
    });
    EXPECT_EQ(closes.count(), 1);
    ASSERT_EQ(screen.passwordAnswers.size(), 1) << "the first request is given up";
    EXPECT_FALSE(screen.passwordAnswers.first().has_value());
    screen.model->passwordSheetEnded(QStringLiteral("12345678"));
    ASSERT_EQ(screen.passwordAnswers.size(), 2);
    EXPECT_EQ(screen.passwordAnswers.last(), QStringLiteral("12345678#2"));
    EXPECT_TRUE(screen.model->networkCredentialsEntered());
    screen.model->processorDidFinishResolveNetworkCredentials();
    EXPECT_EQ(screen.model->progressState(), TVKPrinterConfigurationModel::ProgressState::InProgress);

    // After a typed password, the setup network's failure reads as a wrong password.
    QSignalSpy alerts(screen.model.get(), &TVKPrinterConfigurationModel::alertRequested);
    screen.model->processorDidReportError(TVKPrinterConfigurationProcessor::errorWithCode(9));
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.first().at(1).value<TVKAlertContent>().messageText,
              QStringLiteral("Cannot connect to the selected network."));
}

// The device's credentials: one challenge at a time; entering completes it, cancelling cancels it
// and the configuration.
TEST(PrinterConfigurationModel, CredentialsChallengeIsAnsweredOnce) {
    Screen screen;
    screen.appear();
    QSignalSpy sheets(screen.model.get(), &TVKPrinterConfigurationModel::credentialsSheetRequested);
    auto first = std::make_shared<VKURLAuthenticationChallenge>(QStringLiteral("admin"), QString());
    auto second = std::make_shared<VKURLAuthenticationChallenge>(QStringLiteral("admin"), QString());
    screen.model->processorDidRequestAuthentication(first);
    screen.model->processorDidRequestAuthentication(second);
    EXPECT_EQ(sheets.count(), 1);
    screen.model->credentialsEntered(QStringLiteral("admin"), QStringLiteral("pw"));
    EXPECT_EQ(first->userName(), QStringLiteral("admin"));
    EXPECT_FALSE(second->isCancelled());

    auto third = std::make_shared<VKURLAuthenticationChallenge>(QStringLiteral("admin"), QString());
    screen.model->processorDidRequestAuthentication(third);
    EXPECT_EQ(sheets.count(), 2);
    screen.model->credentialsCancelled();
    EXPECT_TRUE(third->isCancelled());
    EXPECT_EQ(screen.port->cancels, 1);
    EXPECT_TRUE(screen.model->isJoinEnabled());
}

// The configured-device search: after the timeout "Cannot find device."; Wait searches again for
// the whole timeout, Cancel goes back to device selection after the short delay, Reconfigure
// returns to idle. The WEP password cache goes with Cancel and Reconfigure.
TEST(PrinterConfigurationModel, CannotFindDeviceOffersWaitCancelAndReconfigure) {
    for (const qint64 button : {qint64(1000), qint64(1001), qint64(1002)}) {
        Screen screen({.listDelay = 1000ms, .searchTimeout = 300ms, .cancelDelay = 100ms});
        screen.appear();
        screen.deliver({wifi(QStringLiteral("Home"))});
        screen.model->selectNetwork(screen.model->availableNetworks().first());
        screen.model->join();
        QSignalSpy alerts(screen.model.get(), &TVKPrinterConfigurationModel::alertRequested);
        QSignalSpy pops(screen.model.get(), &TVKPrinterConfigurationModel::popRequested);
        QElapsedTimer sinceSearch;
        sinceSearch.start();
        screen.model->processorDidStartConfiguredPrinterSearch();
        EXPECT_EQ(screen.model->progressText(), QStringLiteral("Verifying the device settings..."));
        ASSERT_TRUE(test::waitFor([&] { return alerts.count() == 1; }));
        EXPECT_GE(sinceSearch.elapsed(), 300);
        EXPECT_EQ(alerts.first().at(1).value<TVKAlertContent>().messageText, QStringLiteral("Cannot find device."));
        EXPECT_EQ(screen.model->errorAlertKind(), TVKPrinterConfigurationModel::ErrorAlertKind::CannotFindDevice);

        screen.model->alertEnded(TVKPrinterConfigurationModel::AlertSlot::Error, button);
        EXPECT_EQ(screen.model->errorAlertKind(), TVKPrinterConfigurationModel::ErrorAlertKind::None);
        if (button == 1000) {
            EXPECT_TRUE(screen.model->isSearchTimerRunning());
            EXPECT_EQ(screen.port->WEPCacheRemovals, 0);
            ASSERT_TRUE(test::waitFor([&] { return alerts.count() == 2; })) << "the search timed out again";
        } else if (button == 1001) {
            EXPECT_EQ(screen.port->WEPCacheRemovals, 1);
            ASSERT_TRUE(test::waitFor([&] { return pops.count() == 1; }));
            EXPECT_EQ(screen.port->cancels, 0);
        } else {
            EXPECT_EQ(screen.port->WEPCacheRemovals, 1);
            EXPECT_EQ(screen.port->cancels, 1);
            EXPECT_TRUE(screen.model->isJoinButtonEnabled());
            EXPECT_EQ(screen.model->progressState(), TVKPrinterConfigurationModel::ProgressState::NotStarted);
            EXPECT_EQ(pops.count(), 0);
        }
    }
}

// A processor message during the search stops the search timer; dismissing it starts a full new
// timeout and tells the processor. An error alert keeps further messages away.
TEST(PrinterConfigurationModel, MessageDuringTheSearchRestartsTheTimeout) {
    Screen screen({.listDelay = 1000ms, .searchTimeout = 400ms});
    screen.appear();
    screen.model->processorDidStartConfiguredPrinterSearch();
    int completions = 0;
    screen.model->processorDidRequestToDisplayMessage(QStringLiteral("Unplug the device"), QStringLiteral("Now."),
                                                      [&] { ++completions; });
    EXPECT_TRUE(screen.model->isMessageAlertShown());
    EXPECT_FALSE(screen.model->isSearchTimerRunning());
    QSignalSpy closes(screen.model.get(), &TVKPrinterConfigurationModel::alertCloseRequested);
    screen.model->processorDidRequestToHideMessage();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(screen.model->isSearchTimerRunning());

    screen.model->processorDidReportError(TVKPrinterConfigurationProcessor::errorWithCode(13));
    screen.model->processorDidRequestToDisplayMessage(QStringLiteral("Unplug"), QString(), [&] { ++completions; });
    EXPECT_FALSE(screen.model->isMessageAlertShown()) << "ignored while an error alert is shown";
}

// Errors: none while the screen is not shown; the device's refusal cancels silently; one alert at
// a time; a failed rename drops the new name.
TEST(PrinterConfigurationModel, ErrorsReachTheUserOnlyOnTheVisibleScreen) {
    Screen screen;
    QSignalSpy alerts(screen.model.get(), &TVKPrinterConfigurationModel::alertRequested);
    screen.model->processorDidReportError(TVKPrinterConfigurationProcessor::errorWithCode(5));
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_FALSE(screen.tracker.events.contains(QStringLiteral("ConfigurationError|QZ Model 400|5")));

    screen.appear();
    screen.model->processorDidReportError(
        TVKPrinterConfigurationProcessor::errorWithCode(9, VKVeskError::make(11)));
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(screen.port->cancels, 1);

    screen.model->renamePopoverClosed(true, QStringLiteral("Lab"));
    EXPECT_EQ(screen.model->printerBonjourName(), QStringLiteral("Lab"));
    screen.model->processorDidReportError(Error(TVKPrinterConfigurationProcessor::EngineErrorDomain(), 8));
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(screen.model->printerBonjourName(), QStringLiteral("QZ Office"));
    EXPECT_FALSE(screen.model->printerRenameRequested());
    screen.model->processorDidReportError(TVKPrinterConfigurationProcessor::errorWithCode(5));
    EXPECT_EQ(alerts.count(), 1) << "counted, not shown, while an error alert is up";
    EXPECT_EQ(screen.tracker.events.count(QStringLiteral("ConfigurationError|QZ Model 400|5")), 1);
}

// The computer's Wi-Fi cannot be switched on: the alert tells that cause (not the device's
// connection notes), and the screen stays usable: the chooser opens on no network, where "Join
// Other Network..." can still be chosen, rather than staying at "Loading...".
TEST(PrinterConfigurationModel, WiFiThatCannotBeSwitchedOnIsToldAndLeavesTheScreenUsable) {
    Screen screen;
    screen.appear();
    EXPECT_FALSE(screen.model->isNetworkSelectionEnabled());
    EXPECT_EQ(screen.model->networkSelectionButtonTitle(), QStringLiteral("Loading..."));
    QSignalSpy alerts(screen.model.get(), &TVKPrinterConfigurationModel::alertRequested);
    screen.model->processorDidReportError(TVKPrinterConfigurationProcessor::errorWithCode(
        TVKPrinterConfigurationProcessor::WiFiNotSwitchedOn,
        TVKWirelessInterface::errorWithBackendError(
            Error(WifiBackendErrorDomain, int(WifiErrorKind::Failed)))));
    ASSERT_EQ(alerts.count(), 1);
    const auto alert = alerts.first().at(1).value<TVKAlertContent>();
    EXPECT_EQ(alert.messageText, QStringLiteral("Cannot configure the printer."));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("This computer's Wi-Fi is off and could not be switched on. Switch "
                             "Wi-Fi on in the system settings, and then try again."));
    EXPECT_TRUE(screen.model->isNetworkSelectionEnabled());
    EXPECT_EQ(screen.model->networkSelectionButtonTitle(), QStringLiteral("Select the network"));
    screen.model->selectJoiningHiddenNetwork();
    EXPECT_TRUE(screen.model->isJoinButtonEnabled());
}

// Success: the indicator completes, Continue goes on with the found device, alerts shown are
// closed without starting what their buttons would, and leaving keeps the computer on the
// user's network; leaving before success restores it.
TEST(PrinterConfigurationModel, SuccessEnablesContinueAndLeavingShutsTheProcessorDown) {
    Screen screen({.listDelay = 1000ms, .searchTimeout = 200ms});
    screen.appear();
    EXPECT_FALSE(screen.model->canContinue());
    screen.model->processorDidStartConfiguredPrinterSearch();
    QSignalSpy alerts(screen.model.get(), &TVKPrinterConfigurationModel::alertRequested);
    ASSERT_TRUE(test::waitFor([&] { return alerts.count() == 1; }));
    auto found = std::make_shared<test::SettablePrinter>();
    screen.model->processorDidFindConfiguredPrinter(found);
    EXPECT_EQ(screen.model->errorAlertKind(), TVKPrinterConfigurationModel::ErrorAlertKind::None);
    EXPECT_EQ(screen.port->cancels, 0) << "closing the alert does not reconfigure";
    EXPECT_EQ(screen.model->progressState(), TVKPrinterConfigurationModel::ProgressState::Completed);
    EXPECT_EQ(screen.model->progressText(), QStringLiteral("Your device is now connected."));
    EXPECT_FALSE(screen.model->isJoinButtonEnabled());
    EXPECT_TRUE(screen.model->canContinue());
    EXPECT_EQ(screen.model->deviceToContinueWith(), found);
    EXPECT_FALSE(screen.model->isSearchTimerRunning());
    screen.model->viewWillDisappear();
    EXPECT_EQ(screen.port->shutdowns, QList<bool>{false});
    EXPECT_FALSE(screen.port->attached);

    Screen early;
    early.appear();
    EXPECT_EQ(early.model->deviceToContinueWith(), nullptr);
    early.model->viewWillDisappear();
    EXPECT_EQ(early.port->shutdowns, QList<bool>{true});
    early.appear();
    EXPECT_TRUE(early.port->attached) << "shown again, the screen hears the processor again";
    EXPECT_EQ(early.port->runs, 2);
}

// Quitting during a configuration waits for the processor's shutdown.
TEST(PrinterConfigurationModel, QuitWaitsForTheShutdownDuringAConfiguration) {
    Screen screen;
    screen.appear();
    EXPECT_EQ(screen.model->terminationShouldTerminate([] {}), 0);
    screen.deliver({wifi(QStringLiteral("Home"))});
    screen.model->selectNetwork(screen.model->availableNetworks().first());
    screen.model->join();
    bool ready = false;
    EXPECT_EQ(screen.model->terminationShouldTerminate([&] { ready = true; }), 1);
    ASSERT_EQ(screen.port->shutdowns, QList<bool>{true});
    EXPECT_FALSE(ready);
    screen.port->shutdownCompletion();
    EXPECT_TRUE(ready);
}

// The model makes its device's processor through the context: the setup-mode processor for a
// device in Wi-Fi setup mode, the USB processor for one on USB, none for any other device.
TEST(PrinterConfigurationModel, MakesTheDevicesProcessorThroughTheContext) {
    const auto setupMode =
        TVKWirelessPrinter::printerWithWirelessNetwork(test::scannedNetwork("QZ-Setup-Model 400"));
    ASSERT_NE(setupMode, nullptr);
    const auto usb = std::make_shared<TVKUSBPrinter>(std::make_shared<test::FakeUSBDevice>());
    const auto network = std::make_shared<test::SettablePrinter>();
    const struct {
        const char *name;
        std::shared_ptr<ITVKPrinter> printer;
        int wireless, usb;
    } cases[] = {
        {"device in setup mode", setupMode, 1, 0},
        {"device on USB", usb, 0, 1},
        {"network printer", network, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::shared_ptr<ITVKPrinter>> askedWireless, askedUSB;
        TVKSetupSession session;
        TVKModelContext::Parts parts;
        parts.makeWirelessConfigurationProcessor = [&](std::shared_ptr<TVKWirelessPrinter> printer) {
            askedWireless << printer;
            return std::shared_ptr<TVKWirelessPrinterConfigurationProcessor>();
        };
        parts.makeUSBConfigurationProcessor = [&](std::shared_ptr<TVKUSBPrinter> printer) {
            askedUSB << printer;
            return std::shared_ptr<TVKUSBPrinterConfigurationProcessor>();
        };
        TVKModelContext context(session, std::move(parts));
        TVKPrinterConfigurationModel model(context, c.printer, QString(), {});
        EXPECT_EQ(askedWireless.size(), c.wireless);
        EXPECT_EQ(askedUSB.size(), c.usb);
        for (const auto &asked : askedWireless + askedUSB)
            EXPECT_EQ(asked, c.printer);
        EXPECT_EQ(model.processor(), nullptr) << "the makers made no processor";
    }
}

// Continue's web setup: the managers cache starts a manager for the device, which becomes the
// setup session's and the model's; a second Continue shuts the first manager down; giving the
// manager up (no web-setup screen took it, or the screen leaves the stack) shuts it down and the
// session no longer holds it. A cache that refuses starts nothing.
TEST(PrinterConfigurationModel, ContinueStartsTheWebSetupAndGivingItUpShutsItDown) {
    auto record = std::make_shared<test::CacheRecord>();
    TVKSetupSession session;
    TVKModelContext::Parts parts;
    parts.makeSetupManagersCache = [record]() -> std::unique_ptr<ITVKNimboSetupManagersCache> {
        return std::make_unique<test::RecordingSetupManagersCache>(record);
    };
    TVKModelContext context(session, std::move(parts));
    const auto device = std::make_shared<test::SettablePrinter>();
    TVKPrinterConfigurationModel model(context, device, QString(), {},
                                       [](TVKPrinterConfigurationModel *) { return std::make_unique<ScriptedPort>(); });

    const std::shared_ptr<TVKNimboSetupManager> first = model.startWebSetup(device);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(record->startedFor, (QList<std::shared_ptr<ITVKPrinter>>{device}));
    EXPECT_EQ(session.setupManager(), first);
    EXPECT_EQ(model.setupManager(), first);

    const std::shared_ptr<TVKNimboSetupManager> second = model.startWebSetup(device);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(record->shutDown, (QList<std::shared_ptr<TVKNimboSetupManager>>{first}));
    EXPECT_EQ(session.setupManager(), second);

    model.abandonWebSetup();
    EXPECT_EQ(record->shutDown, (QList<std::shared_ptr<TVKNimboSetupManager>>{first, second}));
    EXPECT_EQ(session.setupManager(), nullptr);
    EXPECT_EQ(model.setupManager(), nullptr);

    record->refuse = true;
    EXPECT_EQ(model.startWebSetup(device), nullptr);
    EXPECT_EQ(session.setupManager(), nullptr);
    EXPECT_EQ(record->shutDown.size(), 2);
}
