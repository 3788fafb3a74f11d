// The configuration processor's own road, on a processor whose device is the simulated Vesk
// device on a loopback port of the test's own and whose preparation steps the test scripts, over
// the simulated Wi-Fi radio: the error codes with the cause of each, the engine's errors under
// their own domain, and shutdown in every state with the computer's Wi-Fi restored.
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"
#include "platform/foundation/LogSecrets.h"
#include "platform/wifi/SimulatedWifiBackend.h"
#include "tests/netconfig/processor/ProcessorTestSupport.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/TestPaths.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::ProcessorRecorder;
using test::VeskSimDevice;

const QString kBaseProductPath = QStringLiteral("/DevMgmt/ProductConfigDyn.xml");
const QString kBaseNetAppsCap = QStringLiteral("/DevMgmt/NetAppsCap.xml");
const QString kBaseIoConfigCap = QStringLiteral("/IoMgmt/IoConfigCap.xml");
const QString kBaseNetAppsDyn = QStringLiteral("/DevMgmt/NetAppsDyn.xml");

// A processor whose preparation answers as the test says and whose device is at `url`.
class ScriptedProcessor : public TVKPrinterConfigurationProcessor {
public:
    static std::shared_ptr<ScriptedProcessor> make(Environment environment, QUrl url) {
        return std::shared_ptr<ScriptedProcessor>(new ScriptedProcessor(std::move(environment), std::move(url)));
    }
    TVKCompatibilityChecker checker;
    std::optional<Error> prepareError;

    std::shared_ptr<ITVKPrinter> printer() const override { return nullptr; }
    bool canBeSkipped() const override { return false; }
    QString prentViewDescription() const override { return {}; }
    QString connectionNotesFormat() const override { return {}; }
    QString connectionErrorSolvingNotes() const override { return {}; }
    bool disableSnapjoinOnCompletion() const override { return false; }
    std::optional<QUrl> baseVeskURL() const override { return url_; }

protected:
    ScriptedProcessor(Environment environment, QUrl url)
        : TVKPrinterConfigurationProcessor(std::move(environment)), url_(std::move(url)) {}
    void prepareForConfigurationWithContinuationBlock(const CompatibilityContinuation &block) override {
        block(checker, prepareError);
    }
    void prepareForVeskConfigurationWithCompatibleNetworks(const QList<TVKWirelessNetworkPtr> &,
                                                           const ErrorContinuation &block) override {
        block(std::nullopt);
    }
    void prepareForConnectingToTargetNetworkWithContinuationBlock(const Continuation &block) override { block(); }

private:
    QUrl url_;
};

const WifiAccessPoint kInitialAP = test::accessPointNamed(QStringLiteral("Initial"), 2437, QStringLiteral("00:11:22:33:44:01"));
const WifiAccessPoint kHomeAP = test::accessPointNamed(QStringLiteral("Home"), 2412, QStringLiteral("00:11:22:33:44:02"));
const WifiAccessPoint kHome5AP = test::accessPointNamed(QStringLiteral("Home5"), 5180, QStringLiteral("00:11:22:33:44:03"));
const WifiAccessPoint kFarChannelAP =
    test::accessPointNamed(QStringLiteral("FarChannel"), 5745, QStringLiteral("00:11:22:33:44:04"));
const WifiAccessPoint kCorpAP = test::accessPointNamed(QStringLiteral("Corp"), 2437, QStringLiteral("00:11:22:33:44:05"),
                                                       {QStringLiteral("wpa-eap")});

class BaseProcessorTest : public ::testing::Test {
public:
    void SetUp() override {
        device = std::make_shared<VeskSimDevice>(pravon::test::veskSimDeviceDir());
        ASSERT_TRUE(device->start(QHostAddress(QHostAddress::LocalHost), 0)) << device->errorString().toStdString();
        radio->setNetworks({kInitialAP, kHomeAP, kHome5AP, kFarChannelAP, kCorpAP});
        radio->setJoined(kInitialAP);
        radio->setPassword(kHomeAP.ssid, QStringLiteral("secret12"));
        radio->setPassword(kInitialAP.ssid, QStringLiteral("initial12"));
        radio->setStoredPassword(kInitialAP.ssid, QStringLiteral("initial12"));
    }
    void TearDown() override {
        if (processor) {
            processor->setDelegate(nullptr);
            processor->shutdown(false, {});
        }
        browser->shutDown(true);
        device->stop();
    }
    // The browser's view of the radio as it is now.
    void readRadio() {
        bool done = false;
        browser->updateInterfaceState([&] { done = true; });
        ASSERT_TRUE(test::spinUntil([&] { return done; }));
    }
    void makeProcessor(Seconds resolveTimeout = Seconds(30.0), std::chrono::milliseconds checkTimeout = 60s) {
        readRadio();
        TVKPrinterConfigurationProcessor::Environment environment;
        environment.networkBrowser = browser;
        environment.engineFactory = test::quickEngineFactory(checkTimeout);
        environment.resolveTimeout = resolveTimeout;
        environment.rescanInterval = Seconds(0.2);
        processor = ScriptedProcessor::make(std::move(environment), device->baseURL());
        processor->setDelegate(&recorder);
    }
    void configure(const QString &target, const std::optional<QString> &password = QStringLiteral("secret12"),
                   const QString &bonjourName = {}) {
        processor->run();
        processor->startConfiguationForBonjourName(bonjourName, test::veskNetworkNamed(target), password);
    }
    bool waitForEnd(std::chrono::milliseconds limit = 90s) {
        return test::spinUntil([&] { return recorder.ended(); }, limit);
    }
    std::optional<QString> joinedName() const {
        const auto joined = radio->currentNetwork();
        return joined ? std::optional<QString>(QString::fromUtf8(joined->ssid)) : std::nullopt;
    }

    std::shared_ptr<VeskSimDevice> device;
    std::shared_ptr<SimulatedWifiBackend> radio = std::make_shared<SimulatedWifiBackend>();
    std::shared_ptr<TVKWirelessNetworkBrowser> browser = TVKWirelessNetworkBrowser::make(radio, {});
    std::shared_ptr<ScriptedProcessor> processor;
    ProcessorRecorder recorder;
};

VeskSimDevice::Action answer(int status, int count = 20) {
    VeskSimDevice::Action action;
    action.status = status;
    action.count = count;
    return action;
}

// Each of the processor's own codes, from the cause that gives it.
TEST_F(BaseProcessorTest, EachErrorCodeComesFromItsCause) {
    using Checker = TVKUSBPrinterConfigurationProcessor;
    struct Case {
        const char *name;
        QString target;
        std::function<void(BaseProcessorTest &)> arrange;
        int code;
        bool carriesTarget;
        QString bonjourName;
        bool poweredOff = false; // Wi-Fi off when the processor starts
    };
    const QList<Case> cases = {
        {"5: no network of that name in range", QStringLiteral("Nowhere"), {}, 5, false},
        {"19: Wi-Fi off and cannot be switched on",
         QStringLiteral("Home"),
         [](BaseProcessorTest &t) {
             t.radio->queuePowerResult(Error(WifiBackendErrorDomain, int(WifiErrorKind::NotPermitted)));
         },
         19,
         false,
         {},
         true},
        {"11: the target network cannot be rejoined", QStringLiteral("Home"),
         [](BaseProcessorTest &t) { t.radio->queueJoinResult(Error(WifiBackendErrorDomain, int(WifiErrorKind::Failed))); },
         11, false},
        {"14: an enterprise network", QStringLiteral("Corp"), {}, 14, true},
        {"15: a 5 GHz network for a device of 2.4 GHz only", QStringLiteral("Home5"),
         [](BaseProcessorTest &t) { t.processor->checker = Checker::compatibilityChecker(QStringList{"2.4GHz"}, {}, {}); },
         15, true},
        {"16: a 5 GHz channel the device lacks", QStringLiteral("FarChannel"),
         [](BaseProcessorTest &t) {
             t.processor->checker = Checker::compatibilityChecker(QStringList{"2.4GHz", "5GHz"}, QList<int>{36, 40}, {});
         },
         16, true},
        {"17: the network's band switched off in the device", QStringLiteral("Home5"),
         [](BaseProcessorTest &t) {
             t.processor->checker =
                 Checker::compatibilityChecker(QStringList{"2.4GHz", "5GHz"}, {}, QStringLiteral("2.4GHz"));
         },
         17, true},
        {"3: the product configuration cannot be read", QStringLiteral("Home"),
         [](BaseProcessorTest &t) { t.device->setScript(kBaseProductPath, QStringLiteral("GET"), {answer(500)}); }, 3,
         false},
        {"8: a rename asked of a device without a Bonjour name resource", QStringLiteral("Home"),
         [](BaseProcessorTest &t) {
             t.device->setScript(kBaseNetAppsCap, QStringLiteral("GET"), {answer(404)});
             t.device->setScript(kBaseIoConfigCap, QStringLiteral("GET"), {answer(404)});
         },
         8, false, QStringLiteral("Office printer")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        recorder = ProcessorRecorder();
        radio = std::make_shared<SimulatedWifiBackend>();
        browser = TVKWirelessNetworkBrowser::make(radio, {});
        SetUp();
        if (c.poweredOff) {
            radio->setJoined(std::nullopt);
            radio->setPowered(false);
        }
        // The resolve's time-out is short only where the case waits for it to end the resolve
        // (no network of the name in range, or only ones the device cannot join); elsewhere the
        // network in range must be found first, however slowly the machine runs. A scan's answer
        // is judged before the time-out is, so a short one still sees the incompatible network.
        using P = TVKPrinterConfigurationProcessor;
        const bool waitsOutTheResolve = c.code == P::NoNetworkFound || c.code == P::BandUnsupported ||
                                        c.code == P::ChannelUnsupported || c.code == P::BandSwitchedOff;
        makeProcessor(Seconds(waitsOutTheResolve ? 0.3 : 30.0));
        if (c.arrange)
            c.arrange(*this);
        configure(c.target, QStringLiteral("secret12"), c.bonjourName);
        ASSERT_TRUE(waitForEnd());
        ASSERT_TRUE(recorder.error) << recorder.events.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(recorder.error->domain, TVKPrinterConfigurationProcessor::ErrorDomain());
        EXPECT_EQ(recorder.error->code, c.code) << recorder.error->toString().toStdString();
        EXPECT_EQ(recorder.error->userInfo.contains(TVKPrinterConfigurationProcessor::TargetNetworkKey()), c.carriesTarget);
        if (c.carriesTarget) {
            const auto network =
                recorder.error->userInfo.value(TVKPrinterConfigurationProcessor::TargetNetworkKey()).value<TVKWirelessNetworkPtr>();
            ASSERT_TRUE(network);
            EXPECT_EQ(network->name(), c.target);
        }
        EXPECT_FALSE(processor->isRunning());
        EXPECT_FALSE(processor->isConfigurationInProgress());
        EXPECT_EQ(processor->configurationError(), recorder.error);
    }
}

// The engine's codes 8 (the rename write failed) and 7 (the device never joined) reach the
// screen under the engine's domain, so they cannot be read as the processor's 8 ("cannot be
// renamed") or any other of its codes.
TEST_F(BaseProcessorTest, EngineErrorsComeUnderTheEngineDomain) {
    makeProcessor(Seconds(30.0), 1500ms);
    device->setScript(kBaseNetAppsDyn, QStringLiteral("PUT"), {answer(500)});
    configure(QStringLiteral("Home"), QStringLiteral("secret12"), QStringLiteral("Office printer"));
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain, TVKPrinterConfigurationProcessor::EngineErrorDomain());
    EXPECT_EQ(recorder.error->code, TVKVeskEngineError::RenameFailed);
    EXPECT_TRUE(recorder.error->underlyingError());

    TearDown();
    recorder = ProcessorRecorder();
    radio = std::make_shared<SimulatedWifiBackend>();
    browser = TVKWirelessNetworkBrowser::make(radio, {});
    SetUp();
    makeProcessor(Seconds(30.0), 1500ms);
    VeskSimDevice::Join never;
    never.mode = QStringLiteral("never");
    device->setJoin(never);
    configure(QStringLiteral("Home"));
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain, TVKPrinterConfigurationProcessor::EngineErrorDomain());
    EXPECT_EQ(recorder.error->code, TVKVeskEngineError::NetworkNotJoined);
    EXPECT_EQ(recorder.events.count(QStringLiteral("returning")), 0);
}

// The road up to the search for the configured device: the steps in order, the password found
// stored, the association written with it, and the computer on the target network.
TEST_F(BaseProcessorTest, TheRoadReachesTheSearchOnTheTargetNetwork) {
    radio->setStoredPassword(kHomeAP.ssid, QStringLiteral("secret12"));
    makeProcessor();
    configure(QStringLiteral("Home"), std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.count(QStringLiteral("search")) > 0 || recorder.ended(); }, 90s));
    EXPECT_FALSE(recorder.error) << recorder.error->toString().toStdString();
    EXPECT_EQ(recorder.events.filter(QRegularExpression(QStringLiteral("^(?!networks)"))),
              (QStringList{"credentials", "password", "connecting", "setup", "returning", "search"}));
    EXPECT_EQ(joinedName(), QStringLiteral("Home"));
    EXPECT_FALSE(processor->printerUUID().isEmpty());
    EXPECT_TRUE(processor->printerSearcher());
    EXPECT_FALSE(processor->VeskEngine()) << "the association's engine is dropped";
    EXPECT_TRUE(device->document(QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active.xml"))
                    .contains(QByteArray("secret12").toHex().toUpper()))
        << "the pass phrase written with the association";
}

// The pass phrase the device is configured with is a secret of the log in every form it travels
// in, whether the computer had it stored or the caller handed it over with the start.
void expectASecretOfTheLog(const QString &passPhrase) {
    const QByteArray bytes = passPhrase.toUtf8();
    for (const QString &form : {passPhrase, QString::fromLatin1(bytes.toHex().toUpper()),
                                QString::fromLatin1(QUrl::toPercentEncoding(passPhrase))})
        EXPECT_EQ(LogSecrets::redacted(QStringLiteral("line ") + form), QStringLiteral("line <secret>"))
            << form.toStdString();
}

TEST_F(BaseProcessorTest, AStoredPassPhraseIsASecretOfTheLog) {
    const QString passPhrase = QStringLiteral("stored harbour/31");
    radio->setPassword(kHomeAP.ssid, passPhrase);
    radio->setStoredPassword(kHomeAP.ssid, passPhrase);
    makeProcessor();
    configure(QStringLiteral("Home"), std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.count(QStringLiteral("connecting")) > 0 || recorder.ended(); }, 90s));
    EXPECT_FALSE(recorder.error) << recorder.error->toString().toStdString();
    expectASecretOfTheLog(passPhrase);
}

TEST_F(BaseProcessorTest, APassPhraseHandedOverIsASecretOfTheLog) {
    const QString passPhrase = QStringLiteral("handed harbour/32");
    radio->setPassword(kHomeAP.ssid, passPhrase);
    makeProcessor();
    configure(QStringLiteral("Home"), passPhrase);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.count(QStringLiteral("connecting")) > 0 || recorder.ended(); }, 90s));
    EXPECT_FALSE(recorder.error) << recorder.error->toString().toStdString();
    expectASecretOfTheLog(passPhrase);
}

// Shutdown from every state: the completion comes, nothing is reported afterwards, and the
// computer's Wi-Fi is back as it was (the network it had joined, no network, or powered off).
TEST_F(BaseProcessorTest, ShutdownInEveryStateRestoresTheWiFi) {
    enum class Start { OnInitial, OnNoNetwork, PoweredOff };
    struct Case {
        const char *name;
        Start start;
        // Drives the processor into the state; false when it could not.
        std::function<bool(BaseProcessorTest &)> reach;
        // Short only where the case waits for it to end the resolve.
        double resolveTimeout = 120.0;
    };
    const auto searching = [](BaseProcessorTest &t) {
        t.configure(QStringLiteral("Home"));
        return test::spinUntil([&] { return t.recorder.count(QStringLiteral("search")) > 0 || t.recorder.ended(); }, 90s) &&
               !t.recorder.ended();
    };
    const QList<Case> cases = {
        {"made, never run", Start::OnInitial, [](BaseProcessorTest &) { return true; }},
        {"running, no configuration", Start::OnInitial,
         [](BaseProcessorTest &t) {
             t.processor->run();
             return true;
         }},
        {"resolving a network not in range", Start::OnInitial,
         [](BaseProcessorTest &t) {
             t.configure(QStringLiteral("Nowhere"));
             return test::pollUntil([&] { return t.radio->counts().namedScans >= 2; });
         }},
        {"waiting for the user's password", Start::OnInitial,
         [](BaseProcessorTest &t) {
             t.recorder.holdPasswordRequest = true;
             t.configure(QStringLiteral("Home"), std::nullopt);
             return test::spinUntil([&] { return bool(t.recorder.heldPasswordHandler); });
         }},
        {"device setup under way", Start::OnInitial,
         [](BaseProcessorTest &t) {
             VeskSimDevice::Action stall;
             stall.stall = true;
             t.device->setScript(kBaseProductPath, QStringLiteral("GET"), {stall});
             t.configure(QStringLiteral("Home"));
             return test::spinUntil([&] { return t.recorder.count(QStringLiteral("setup")) > 0; });
         }},
        {"searching on the target network", Start::OnInitial, searching},
        {"searching, started on no network", Start::OnNoNetwork, searching},
        {"searching, started powered off", Start::PoweredOff, searching},
        {"failed after powering Wi-Fi on", Start::PoweredOff,
         [](BaseProcessorTest &t) {
             t.configure(QStringLiteral("Nowhere"));
             return test::spinUntil([&] { return t.recorder.ended(); }, 90s) && t.recorder.error;
         },
         0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        recorder = ProcessorRecorder();
        radio = std::make_shared<SimulatedWifiBackend>();
        browser = TVKWirelessNetworkBrowser::make(radio, {});
        SetUp();
        if (c.start == Start::OnNoNetwork)
            radio->setJoined(std::nullopt);
        if (c.start == Start::PoweredOff) {
            radio->setJoined(std::nullopt);
            radio->setPowered(false);
        }
        makeProcessor(Seconds(c.resolveTimeout));
        ASSERT_TRUE(c.reach(*this)) << recorder.events.join(QLatin1Char(' ')).toStdString();
        const QStringList before = recorder.events;
        bool completed = false;
        processor->shutdown(true, [&] { completed = true; });
        ASSERT_TRUE(test::spinUntil([&] { return completed; }, 60s));
        EXPECT_FALSE(processor->isRunning());
        EXPECT_FALSE(processor->isConfigurationInProgress());
        EXPECT_TRUE(processor->canCancel());
        EXPECT_FALSE(processor->VeskEngine());
        EXPECT_FALSE(processor->printerSearcher());
        EXPECT_EQ(browser->delegate(), nullptr);
        switch (c.start) {
        case Start::OnInitial:
            EXPECT_EQ(joinedName(), QStringLiteral("Initial"));
            break;
        case Start::OnNoNetwork:
            EXPECT_EQ(joinedName(), std::nullopt);
            EXPECT_TRUE(radio->powerState().valueOr(false));
            break;
        case Start::PoweredOff:
            EXPECT_FALSE(radio->powerState().valueOr(true));
            break;
        }
        // A late answer of the user changes nothing.
        if (recorder.heldPasswordHandler)
            recorder.heldPasswordHandler(QStringLiteral("secret12"));
        test::spinUntil([] { return false; }, 500ms);
        EXPECT_EQ(recorder.events, before) << "reported after the shutdown";
    }
}

// Only a shutdown after a failure or while running restores; after success the computer stays
// on the target network. (Success itself is the USB and setup-mode scenarios'.) A password
// request answered with nothing ends the configuration silently and the processor stays running.
TEST_F(BaseProcessorTest, GivingUpThePasswordEndsSilently) {
    makeProcessor();
    recorder.password = std::nullopt;
    configure(QStringLiteral("Home"), std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.count(QStringLiteral("password?")) > 0; }));
    test::spinUntil([] { return false; }, 300ms);
    EXPECT_FALSE(recorder.ended());
    EXPECT_TRUE(processor->isRunning());
    EXPECT_FALSE(processor->isConfigurationInProgress());
    EXPECT_EQ(recorder.count(QStringLiteral("connecting")), 0);
    EXPECT_EQ(joinedName(), QStringLiteral("Initial"));
}

// The user's answer counts once, and a second start before the device network was reached
// replaces the first road instead of running beside it.
TEST_F(BaseProcessorTest, OneRoadAndOneAnswerAtATime) {
    makeProcessor();
    recorder.holdPasswordRequest = true;
    configure(QStringLiteral("Home"), std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return bool(recorder.heldPasswordHandler); }));
    const auto firstHandler = recorder.heldPasswordHandler;
    recorder.heldPasswordHandler = nullptr;
    processor->startConfiguationForBonjourName({}, test::veskNetworkNamed(QStringLiteral("Home")), std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return bool(recorder.heldPasswordHandler); }));
    firstHandler(QStringLiteral("secret12"));
    test::spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(recorder.count(QStringLiteral("connecting")), 0) << "the replaced road's answer does nothing";
    recorder.heldPasswordHandler(QStringLiteral("secret12"));
    recorder.heldPasswordHandler(QStringLiteral("secret12"));
    ASSERT_TRUE(test::spinUntil([&] { return recorder.count(QStringLiteral("search")) > 0 || recorder.ended(); }, 90s));
    EXPECT_FALSE(recorder.error);
    EXPECT_EQ(recorder.count(QStringLiteral("password")), 1);
    EXPECT_EQ(recorder.count(QStringLiteral("connecting")), 1);
    EXPECT_EQ(recorder.count(QStringLiteral("setup")), 1);
}

} // namespace
} // namespace pravon
