// The setup-mode processor on the simulated radio and network locations, with the device behind
// the setup network a simulated Vesk device of the test's own on loopback (the setting
// SetupModeVeskURL points there): DHCP or the temporary location, the codes of its own causes
// (12, 13, 9 for a setup network not joined or a device never reachable, 17), the bounded wait,
// the band check, and cancellation and shutdown that always bring the computer back.
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/netlocation/SimulatedLocationBackend.h"
#include "platform/netstate/SimulatedHostPathBackend.h"
#include "platform/wifi/SimulatedWifiBackend.h"
#include "tests/netconfig/processor/ProcessorTestSupport.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QHostAddress>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::ProcessorRecorder;
using test::VeskSimDevice;
using Processor = TVKWirelessPrinterConfigurationProcessor;

// No key management is passed, so the helper's default of wpa-psk applies and this is a protected
// network. 2412 MHz puts it in the 2.4 GHz band, which the band mismatch case below depends on.
const WifiAccessPoint kSetupModeHomeAP =
    test::accessPointNamed(QStringLiteral("Home"), 2412, QStringLiteral("00:11:22:33:55:02"));
// The empty key management list makes the helper set privacy to false: the setup network is open,
// and no password for it is arranged anywhere in the fixture.
const WifiAccessPoint kSetupModeAP =
    test::accessPointNamed(QStringLiteral("QZ-Setup-Unit"), 2437, QStringLiteral("0A:51:7E:00:00:09"), {});

// Holds one complete set of simulated parts. The radio, browser and locations exist as soon as the
// fixture does, and SetUp adds the device and the printer. The manager and processor come only
// with makeProcessor, so that a test can first script the parts they will work on. The usual order
// is startAfresh, arrange, makeProcessor, configure, then a wait.
class SetupModeTest : public ::testing::Test {
public:
    void SetUp() override {
        device = std::make_shared<VeskSimDevice>(pravon::test::veskSimDeviceDir());
        ASSERT_TRUE(device->start(QHostAddress(QHostAddress::LocalHost), 0));
        // Written only after the device has started, because port 0 leaves the choice of port to
        // the system and the base URL is not known before. The setting belongs to the whole
        // process, so TearDown removes it.
        UserDefaults::standard().setValue(Processor::VeskURLKey, device->baseURL().toString());
        radio->setNetworks({kSetupModeHomeAP, kSetupModeAP});
        radio->setJoined(kSetupModeHomeAP);
        radio->setPassword(kSetupModeHomeAP.ssid, QStringLiteral("secret12"));
        radio->setStoredPassword(kSetupModeHomeAP.ssid, QStringLiteral("secret12"));
        printer = TVKWirelessPrinter::printerWithWirelessNetwork(test::wirelessNetworkOf(kSetupModeAP));
        ASSERT_TRUE(printer);
    }
    // Takes things down from the user to the used: the processor first, then the manager and
    // browser it works through, and the device last. The delegate is cleared before the shutdown
    // so that no late call reaches the recorder. The null checks matter because startAfresh also
    // comes here before a processor has been made.
    void TearDown() override {
        if (processor) {
            processor->setDelegate(nullptr);
            processor->shutdown(false, {});
            processor.reset();
        }
        if (manager)
            manager->shutDown();
        browser->shutDown(true);
        device->stop();
        UserDefaults::standard().removeObject(Processor::VeskURLKey);
    }
    // A new radio, browser, locations and device for the next case of a table.
    void startAfresh() {
        // The framework has already run SetUp once before the test body, so even the first case
        // begins by taking a set down. Whatever a test scripted on the old radio, locations or
        // device is gone afterwards; arrange a case only after this call.
        TearDown();
        // Replaced only after TearDown, while no processor holds a pointer to it as its delegate.
        recorder = ProcessorRecorder();
        radio = std::make_shared<SimulatedWifiBackend>();
        browser = TVKWirelessNetworkBrowser::make(radio, {});
        locations = std::make_shared<SimulatedLocationBackend>();
        SetUp();
    }
    // `ipv4Method` of the user's active profile: "auto" (DHCP) or "manual".
    void makeProcessor(const QString &ipv4Method, Processor::SetupModeEnvironment setup = {}) {
        // The profile is added as the active one and remembered, since locationsRestored later
        // compares the active profile with exactly this one.
        initialProfile = locations->addSavedProfile(QStringLiteral("Home"), kSetupModeHomeAP.ssid, ipv4Method, true);
        manager = TVKWiFiConfigurationManager::make(locations, {0ms});
        bool read = false;
        // The browser has to have read the radio's state before the processor is made, so that the
        // road starts from a known network, "Home", to come back to.
        browser->updateInterfaceState([&] { read = true; });
        ASSERT_TRUE(test::spinUntil([&] { return read; }));
        TVKPrinterConfigurationProcessor::Environment environment;
        environment.networkBrowser = browser;
        environment.engineFactory = test::quickEngineFactory();
        // The verifier and the manager share one location backend: the first must judge the same
        // profiles that the second switches.
        setup.verifier = TVKWiFiConfigurationVerifier::make(locations);
        setup.manager = manager;
        setup.firstPollDelay = Seconds(0.1);
        setup.pollInterval = Seconds(0.1);
        // Only a default: a case that set its own timeout keeps it, such as 1 second to run into
        // the limit or 600 seconds to stay clear of it.
        if (!setup.reachabilityTimeout)
            setup.reachabilityTimeout = Seconds(30.0);
        processor = Processor::make(printer, std::move(environment), std::move(setup));
        processor->setDelegate(&recorder);
    }
    // Starts the road and returns at once; the outcome arrives through the recorder. Needs
    // makeProcessor first. The target network is named in the device's terms, as upper-case hex of
    // the UTF-8 name, so "Home" becomes 486F6D65.
    void configure() {
        processor->run();
        processor->startConfiguationForBonjourName({}, test::veskNetworkNamed(QStringLiteral("Home")),
                                                   QStringLiteral("secret12"));
    }
    // For conditions that change through events on the main loop, such as the recorder's calls and
    // completion handlers.
    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = 90s) {
        return test::spinUntil(condition, limit);
    }
    // For state that the locations' worker thread changes without waking the main loop (the
    // administrator prompt waiting, the profiles).
    bool pollFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = 90s) {
        return test::pollUntil(condition, limit);
    }
    // Null when no network is joined, so a comparison with "Home" fails for a computer left
    // offline as well as for one on the wrong network.
    std::optional<QString> joinedName() const {
        const auto joined = radio->currentNetwork();
        return joined ? std::optional<QString>(QString::fromUtf8(joined->ssid)) : std::nullopt;
    }
    // All three conditions are needed. The initial profile may be active again while the temporary
    // one, known by its in-memory flag, still exists, or while the manager has not yet returned to
    // Idle.
    bool locationsRestored() const {
        const auto active = locations->active();
        bool temporaryLeft = false;
        for (const auto &state : locations->profiles())
            temporaryLeft = temporaryLeft || state.inMemory;
        return active && *active == initialProfile && !temporaryLeft &&
               manager->state() == TVKWiFiConfigurationManager::Idle;
    }

    std::shared_ptr<VeskSimDevice> device;
    std::shared_ptr<SimulatedWifiBackend> radio = std::make_shared<SimulatedWifiBackend>();
    // Built from the radio, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    std::shared_ptr<TVKWirelessNetworkBrowser> browser = TVKWirelessNetworkBrowser::make(radio, {});
    std::shared_ptr<SimulatedLocationBackend> locations = std::make_shared<SimulatedLocationBackend>();
    std::shared_ptr<TVKWiFiConfigurationManager> manager;
    NetworkProfile initialProfile;
    std::shared_ptr<TVKWirelessPrinter> printer;
    std::shared_ptr<Processor> processor;
    // Declared after the processor and therefore destroyed before it, which is why TearDown has to
    // detach the delegate and release the processor first.
    ProcessorRecorder recorder;
};

// The configuration screen's texts speak of this computer.
TEST_F(SetupModeTest, TextsSpeakOfThisComputer) {
    makeProcessor(QStringLiteral("auto"));
    EXPECT_EQ(processor->prentViewDescription(),
              QStringLiteral("Click on the label under device icon and give your device a name that will be easy to "
                             "recognize, make sure this computer\u2019s current Wi-Fi network is selected, and then "
                             "click <b>Join</b>."));
    // The %@ is part of the expected text: the format is compared before anything is put in its
    // place.
    EXPECT_EQ(processor->connectionNotesFormat(),
              QStringLiteral("Note: When you click <b>Join</b>, this computer will be temporarily disconnected from "
                             "your wireless network. %@"));
}

// The codes of the setup-mode road's own causes.
TEST_F(SetupModeTest, EachOwnCauseGivesItsCode) {
    struct Case {
        const char *name;
        QString ipv4Method;
        // Runs after startAfresh and before makeProcessor. It scripts the simulated parts through
        // the fixture, or overrides the environment that the processor will be made with.
        std::function<void(SetupModeTest &, Processor::SetupModeEnvironment &)> arrange;
        int code;
        // Empty when the error is expected to carry no underlying error. It also tells apart
        // causes that share a code, such as the two that give 9.
        QString underlyingDomain;
    };
    // The cases about the administrator's right use a "manual" profile, because with DHCP the road
    // does not ask for that right at all.
    const QList<Case> cases = {
        {"12: the administrator prompt dismissed", QStringLiteral("manual"),
         [](SetupModeTest &t, Processor::SetupModeEnvironment &) {
             t.locations->setAuthorization(LocationAuthorization::Dismissed);
         },
         12, TVKWiFiConfigurationManager::ErrorDomain},
        {"13: the administrator right refused", QStringLiteral("manual"),
         [](SetupModeTest &t, Processor::SetupModeEnvironment &) {
             t.locations->setAuthorization(LocationAuthorization::NotAuthorized);
         },
         13, TVKWiFiConfigurationManager::ErrorDomain},
        {"13: the temporary profile cannot be activated", QStringLiteral("manual"),
         [](SetupModeTest &t, Processor::SetupModeEnvironment &) {
             t.locations->setActivationFailure(TVKWiFiConfigurationManager::LocationName, true);
         },
         13, TVKWiFiConfigurationManager::ErrorDomain},
        {"9: the setup network cannot be joined", QStringLiteral("auto"),
         [](SetupModeTest &t, Processor::SetupModeEnvironment &) {
             // Queued under the backend's own error domain but expected under that of
             // TVKWirelessInterface: the error must be translated on its way up through the
             // browser.
             t.radio->queueJoinResult(Error(WifiBackendErrorDomain, int(WifiErrorKind::Failed)));
         },
         9, TVKWirelessInterface::ErrorDomain},
        {"9: the device never becomes reachable", QStringLiteral("auto"),
         [](SetupModeTest &, Processor::SetupModeEnvironment &setup) {
             // Answers "not reachable" at once, every time. With polls 0.1 seconds apart and a
             // limit of 1 second, the wait gives up after about ten of them.
             setup.reachabilityProbe = [](const QUrl &, std::function<void(bool)> answer) { answer(false); };
             setup.reachabilityTimeout = Seconds(1.0);
         },
         9, POSIXError::domain()},
        {"17: the device's selected band is not the network's", QStringLiteral("auto"),
         [](SetupModeTest &t, Processor::SetupModeEnvironment &) {
             QFile file((pravon::test::veskSimDeviceDir() + QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active.xml")));
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             VeskSimDevice::Action fiveGHz;
             // Works only while the device's document contains this exact text; otherwise nothing
             // is replaced and the mismatch does not arise. With it, the device claims 5 GHz while
             // "Home" is at 2412 MHz.
             fiveGHz.body = file.readAll().replace("<io:FrequencyBand>2.4GHz", "<io:FrequencyBand>5GHz");
             fiveGHz.count = 20;
             t.device->setScript(QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active"), QStringLiteral("GET"), {fiveGHz});
         },
         17, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        Processor::SetupModeEnvironment setup;
        c.arrange(*this, setup);
        makeProcessor(c.ipv4Method, std::move(setup));
        configure();
        // Waits for either ending, so that a road which wrongly finds a printer fails at the next
        // line instead of running into the time limit.
        ASSERT_TRUE(waitFor([&] { return recorder.ended(); })) << recorder.events.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(recorder.error);
        EXPECT_EQ(recorder.error->domain, TVKPrinterConfigurationProcessor::ErrorDomain());
        EXPECT_EQ(recorder.error->code, c.code) << recorder.error->toString().toStdString();
        const auto underlying = recorder.error->underlyingError();
        // A missing underlying error is compared as an empty string, which is what the band case
        // expects.
        EXPECT_EQ(underlying ? underlying->domain : QString(), c.underlyingDomain);
        EXPECT_FALSE(processor->isPollingReachability());
        // Polled because the way back may still be under way on the worker thread when the error
        // is reported.
        ASSERT_TRUE(pollFor([&] { return locationsRestored(); }, 30s));
        bool completed = false;
        // The network is checked only after the completion, since rejoining takes time. The next
        // startAfresh, or the final TearDown, shuts the same processor down again, so a second
        // shutdown must do no harm.
        processor->shutdown(true, [&] { completed = true; });
        ASSERT_TRUE(waitFor([&] { return completed; }));
        EXPECT_EQ(joinedName(), QStringLiteral("Home")) << "the computer is back on its network";
    }
}

// With DHCP the locations are never touched; without it the computer goes to the temporary
// location, and comes back from it before rejoining the target network.
TEST_F(SetupModeTest, TheTemporaryLocationOnlyWithoutDHCP) {
    for (const QString &method : {QStringLiteral("auto"), QStringLiteral("manual")}) {
        SCOPED_TRACE(method.toStdString());
        startAfresh();
        makeProcessor(method);
        QList<int> states;
        // Reports changes only, not the value at the start, which is why the list can stay empty
        // with DHCP. Declared after the list it writes to, so that it is destroyed first.
        const Observation watch = manager->stateProperty().observe(
            [&](const PropertyChange<int> &change) { states.append(change.newValue); });
        configure();
        // The search comes after the return to the target network, so both joins and the way back
        // from the temporary location are over once it is recorded.
        ASSERT_TRUE(waitFor([&] { return recorder.count(QStringLiteral("search")) > 0 || recorder.ended(); }))
            << recorder.events.join(QLatin1Char(' ')).toStdString();
        // The text after the expectation is evaluated only on failure, so the error is
        // dereferenced only when there is one.
        EXPECT_FALSE(recorder.error) << recorder.error->toString().toStdString();
        EXPECT_EQ(joinedName(), QStringLiteral("Home"));
        // The radio is new for each method, so the count starts at zero; placing the computer on
        // "Home" in SetUp does not count as a join.
        EXPECT_EQ(radio->counts().joins, 2) << "the setup network, then the target network";
        EXPECT_EQ(radio->joinLifetimes(),
                  (QList<WifiProfileLifetime>{WifiProfileLifetime::UntilDisconnected, WifiProfileLifetime::Saved}))
            << "a profile for the setup network lives only while joined; the target network's is kept";
        // Checked once, without polling: the temporary location must already be gone when the
        // search begins.
        EXPECT_TRUE(locationsRestored());
        if (method == QLatin1String("auto")) {
            EXPECT_TRUE(states.isEmpty());
            EXPECT_FALSE(locations->calls().contains(QStringLiteral("authorize")));
        } else {
            // The exact sequence is compared, so a skipped or repeated state fails too. The
            // closing 0 is the Idle that locationsRestored has just confirmed.
            EXPECT_EQ(states, (QList<int>{1, 2, 3, 0}));
        }
        EXPECT_FALSE(processor->printerUUID().isEmpty());
    }
}

TEST_F(SetupModeTest, TheBandCheck) {
    // Two access points of one network name on different bands, told apart by frequency: 2412 MHz
    // is 2.4 GHz and 5180 MHz is 5 GHz.
    const auto net24 = test::wirelessNetworkOf(test::accessPointNamed(QStringLiteral("Net"), 2412, QStringLiteral("00:00:00:00:00:01")));
    const auto net5 = test::wirelessNetworkOf(test::accessPointNamed(QStringLiteral("Net"), 5180, QStringLiteral("00:00:00:00:00:02")));
    const QStringList both{QStringLiteral("2.4GHz"), QStringLiteral("5GHz")};
    struct Case {
        const char *name;
        // Null means that the device reported no bands, in which case the check passes whatever
        // band is selected.
        std::optional<QStringList> bands;
        QString selected;
        QList<TVKWirelessNetworkPtr> networks;
        bool fails;
    };
    // One network on the selected band is enough: with 2.4GHz selected, the 5 GHz and 2.4 GHz pair
    // passes through its second member, while the 5 GHz one alone fails.
    const QList<Case> cases = {
        {"no selected band", both, QString(), {net5}, false},
        {"no bands reported", std::nullopt, QStringLiteral("2.4GHz"), {net5}, false},
        {"auto passes any network", both, QStringLiteral("auto"), {net5}, false},
        {"2.4 GHz with only 5 GHz networks", both, QStringLiteral("2.4GHz"), {net5}, true},
        {"2.4 GHz with one 2.4 GHz network", both, QStringLiteral("2.4GHz"), {net5, net24}, false},
        {"5 GHz with only 2.4 GHz networks", both, QStringLiteral("5GHz"), {net24}, true},
        {"5 GHz with a 5 GHz network", both, QStringLiteral("5GHz"), {net24, net5}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = Processor::bandCheckError(c.bands, c.selected, c.networks);
        ASSERT_EQ(error.has_value(), c.fails);
        if (!error)
            continue;
        EXPECT_EQ(error->code, 17);
        // Compares pointers, so the error must carry the very network object that was passed in,
        // not an equal copy.
        EXPECT_EQ(error->userInfo.value(TVKPrinterConfigurationProcessor::TargetNetworkKey()).value<TVKWirelessNetworkPtr>(),
                  c.networks.first());
    }
}

// Cancelling or shutting down in each state of the road brings the computer back: off the
// temporary location, onto its network; a switch still asking for the right goes straight back
// once it ends.
TEST_F(SetupModeTest, CancelAndShutdownInEveryStateRestore) {
    struct Case {
        const char *name;
        // Waits until the road is in the state to be interrupted, and returns false if it does not
        // get there.
        std::function<bool(SetupModeTest &)> reach;
        bool shutdown; // else cancelConfiguration
    };
    const auto polling = [](SetupModeTest &t) {
        return t.waitFor([&] { return t.processor->isPollingReachability(); }) &&
               t.manager->state() == TVKWiFiConfigurationManager::OnLocation;
    };
    // While the prompt is open the processor must refuse to be cancelled through canCancel, yet
    // the cases below call cancelConfiguration all the same and expect the computer to be
    // restored.
    const auto prompting = [](SetupModeTest &t) {
        return t.pollFor([&] { return t.locations->isAuthorizationWaiting(); }) && !t.processor->canCancel();
    };
    const QList<Case> cases = {
        {"cancel while the right is asked for", prompting, false},
        {"shutdown while the right is asked for", prompting, true},
        {"cancel while polling on the temporary location", polling, false},
        {"shutdown while polling on the temporary location", polling, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        // Holds every case at the prompt first; those about polling are let through further down.
        locations->holdAuthorization();
        Processor::SetupModeEnvironment setup;
        // Never reachable: the wait stays in its polls.
        setup.reachabilityProbe = [](const QUrl &, std::function<void(bool)> answer) { answer(false); };
        // Far longer than the 90 seconds a wait in this fixture may take, so the timeout cannot
        // end the polling before the interruption does.
        setup.reachabilityTimeout = Seconds(600.0);
        makeProcessor(QStringLiteral("manual"), std::move(setup));
        configure();
        // The case's name decides here: only names containing "polling" have the right granted.
        // Keep that word when renaming a case.
        if (std::string(c.name).find("polling") != std::string::npos)
            locations->releaseAuthorization();
        ASSERT_TRUE(c.reach(*this)) << recorder.events.join(QLatin1Char(' ')).toStdString();
        if (c.shutdown) {
            bool completed = false;
            // In the case at the prompt, the authorization is still held by the test at this
            // point, so the shutdown must complete without waiting for the administrator's answer.
            processor->shutdown(true, [&] { completed = true; });
            ASSERT_TRUE(waitFor([&] { return completed; }));
        } else {
            processor->cancelConfiguration();
            // Cancelling ends the configuration, not the processor, which stays running.
            EXPECT_TRUE(processor->isRunning());
        }
        EXPECT_FALSE(processor->isPollingReachability());
        // Released only if still waiting, since the interruption may already have ended the
        // prompt.
        if (locations->isAuthorizationWaiting())
            locations->releaseAuthorization();
        ASSERT_TRUE(pollFor([&] { return locationsRestored(); }, 60s));
        EXPECT_FALSE(recorder.ended()) << "nothing is reported";
        EXPECT_TRUE(processor->canCancel());
        // The joined network is checked only after a shutdown, whose completion marks the return;
        // the cancel cases check the locations alone.
        if (c.shutdown) {
            EXPECT_EQ(joinedName(), QStringLiteral("Home"));
        }
    }
}

// A processor released while the administrator's prompt is open: whether the right is then
// granted or the prompt was withdrawn, the computer ends on its initial profile.
TEST_F(SetupModeTest, ReleasedWhileTheRightIsAskedForRestores) {
    for (const bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "granted after the release" : "refused after the release");
        startAfresh();
        locations->holdAuthorization();
        // Sets the answer in advance; it is given only when the held prompt is released, after the
        // processor is gone.
        locations->setAuthorization(grant ? LocationAuthorization::Authorized : LocationAuthorization::NotAuthorized);
        makeProcessor(QStringLiteral("manual"));
        configure();
        ASSERT_TRUE(pollFor([&] { return locations->isAuthorizationWaiting(); }))
            << recorder.events.join(QLatin1Char(' ')).toStdString();
        processor->setDelegate(nullptr);
        std::weak_ptr<Processor> weak = processor;
        // No shutdown is called: releasing the processor must by itself be enough to bring the
        // computer back. The manager lives on in the fixture.
        processor.reset();
        // Also shows that the pending authorization keeps no owning reference to the processor,
        // which would otherwise outlive its release.
        ASSERT_TRUE(weak.expired()) << "the test holds the only reference";
        if (locations->isAuthorizationWaiting())
            locations->releaseAuthorization();
        ASSERT_TRUE(pollFor([&] { return locationsRestored(); }, 60s));
        // And it stays so: nothing arrives late on the temporary location.
        test::spinFor(500ms);
        EXPECT_TRUE(locationsRestored());
    }
}

// The wait for the device asks for a route of the machine's own to the device's address: the
// default route of the network the computer is on leads anywhere, and no device waits behind it.
TEST(SetupModeReachability, OnlyADirectRouteReachesTheDevice) {
    const auto paths = std::make_shared<SimulatedHostPathBackend>();
    paths->addRoute(IPAddress::fromText(u"0.0.0.0"), 0, true);          // the default route, via a router
    paths->addRoute(IPAddress::fromText(u"192.168.223.0"), 24);         // the setup network's link
    paths->addRoute(IPAddress::fromText(u"127.0.0.0"), 8);              // loopback
    paths->addRoute(IPAddress::fromText(u"10.20.0.0"), 16, true);       // a network behind a router
    paths->setName(QStringLiteral("device.setup"), {IPAddress::fromText(u"192.168.223.1")});
    paths->setName(QStringLiteral("far.example"), {IPAddress::fromText(u"10.20.1.1")});
    paths->setSilentName(QStringLiteral("silent.example"));
    const auto probe = TVKWirelessPrinterConfigurationProcessor::directRouteProbe(paths);
    // The name that never answers is given up after a limit of the test's own (the product's is
    // NameResolutionLimit); every other name answers, so the product's limit never ends those.
    const auto impatientProbe = TVKWirelessPrinterConfigurationProcessor::directRouteProbe(paths, 200ms);
    const struct {
        const char *url;
        bool up;
        // Selects the probe with the 200 ms limit, so that the unanswered name does not hold up
        // the test.
        bool silent = false;
    } cases[] = {
        {"http://192.168.223.1/", true},         {"http://127.0.0.1:8631/", true},
        {"http://192.168.1.77/", false},         {"http://10.20.1.1/", false},
        {"http://device.setup:80/", true},       {"http://far.example/", false},
        {"http://silent.example/", false, true}, {"http://unknown.example/", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // Stays empty until the probe answers, which keeps "no answer yet" apart from an answer of
        // false.
        std::optional<bool> up;
        (c.silent ? impatientProbe : probe)(QUrl(QString::fromLatin1(c.url)),
                                            [&](bool answer) { up = answer; });
        ASSERT_TRUE(test::spinUntil([&] { return up.has_value(); }, 60s));
        EXPECT_EQ(*up, c.up);
    }
}

} // namespace
} // namespace pravon
