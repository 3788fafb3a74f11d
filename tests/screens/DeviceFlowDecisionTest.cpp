// The flow decision after the device selection as a table: the device's kind, whether its model
// is live, its AirPrint capability, whether the product-configuration probe answered, shared and
// USB-print-server queues, with and without a web-setup manager, with and without a setup
// warning; and the decision run over a probe that answers, refuses or stays silent.
#include "discovery/printer/TVKPrinterTypes.h"
#include "screens/setup/model/TVKDeviceFlowDecision.h"
#include "software/listing/TVKListingTrace.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

using namespace pravon;
using Path = TVKDeviceFlowDecision::Path;
using D = TVKFlowDestination;

namespace {

TVKDeviceFlowDecision::Facts facts(Path path, TVKPrinterLocationType type, bool live, bool airPrint) {
    TVKDeviceFlowDecision::Facts f;
    f.path = path;
    f.locationType = type;
    f.modelName = QStringLiteral("QZ Model 400");
    f.live = live;
    f.airPrintCapable = airPrint;
    f.printCapable = true;
    return f;
}

} // namespace

TEST(DeviceFlowDecision, DestinationTable) {
    const auto wifi = [](bool live, bool airPrint) {
        return facts(Path::WiFiSetupMode, TVKPrinterLocationTypeWiFiSetupMode, live, airPrint);
    };
    const auto usb = [](bool live, bool airPrint) { return facts(Path::USB, TVKPrinterLocationTypeUSB, live, airPrint); };
    const auto net = [](bool live, bool airPrint) {
        return facts(Path::Network, TVKPrinterLocationTypeBonjour, live, airPrint);
    };
    auto shared = net(true, true);
    shared.airPrintOrGenericShared = true;
    auto sharedScanner = shared;
    sharedScanner.printCapable = false;
    auto printServer = net(true, false);
    printServer.sharedOrRIOUSB = true;
    auto warned = net(false, true);
    warned.setupWarning = true;
    warned.locationType = TVKPrinterLocationTypeWSDiscovery;
    auto scannerLine = wifi(true, true);
    scannerLine.modelName = QStringLiteral("QZ skivorn 5000");
    auto scannerLineCapital = usb(true, false);
    scannerLineCapital.modelName = QStringLiteral("QZ Skivorn 5000");

    const struct {
        const char *name;
        TVKDeviceFlowDecision::Facts facts;
        bool configuration;
        bool manager; // the web-setup start gives a manager
        D expected;
        bool managerMadeCurrent;
        bool webSetupAsked;
    } cases[] = {
        {"setup mode, live, probe silent", wifi(true, false), false, true, D::WiFiConfiguration, false, false},
        {"setup mode, AirPrint, probe silent", wifi(false, true), false, true, D::WiFiConfiguration, false, false},
        {"setup mode, neither", wifi(false, false), true, true, D::Software, false, false},
        {"setup mode, scanner line", scannerLine, true, true, D::Software, false, false},
        {"USB, live, answered", usb(true, false), true, true, D::WirelessSetupProposal, false, false},
        {"USB, AirPrint, answered", usb(false, true), true, true, D::WirelessSetupProposal, false, false},
        {"USB, live, silent", usb(true, true), false, true, D::Software, false, false},
        {"USB, neither", usb(false, false), true, true, D::Software, false, false},
        {"USB, scanner line spelt with a capital", scannerLineCapital, true, true, D::WirelessSetupProposal, false, false},
        {"shared queue that prints", shared, false, true, D::ConnectScreen, false, false},
        {"shared queue that only scans", sharedScanner, false, true, D::ScanTest, false, false},
        {"network, live, manager", net(true, false), true, true, D::WebSetup, true, true},
        {"network, AirPrint, manager", net(false, true), true, true, D::WebSetup, true, true},
        {"network, live, no manager", net(true, false), true, false, D::Software, false, true},
        {"network, live, silent", net(true, true), false, true, D::Software, false, false},
        {"network, neither", net(false, false), true, true, D::Software, false, false},
        {"network behind a print server", printServer, true, true, D::Software, false, false},
        {"network with a setup warning", warned, true, true, D::EnableBonjour, false, true},
        {"network with a setup warning, no manager", warned, true, false, D::Software, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        const auto outcome = TVKDeviceFlowDecision::decide(c.facts, c.configuration, [&] {
            asked = true;
            return c.manager;
        });
        EXPECT_EQ(toString(outcome.destination), toString(c.expected));
        EXPECT_EQ(outcome.setupManagerMadeCurrent, c.managerMadeCurrent);
        EXPECT_EQ(asked, c.webSetupAsked);
        EXPECT_EQ(outcome.setupManagerStarted, c.expected == D::WebSetup || c.expected == D::EnableBonjour);
    }
}

// The trace lines of a few rows, in order; a shared queue traces nothing.
TEST(DeviceFlowDecision, TraceLines) {
    const QString p = QStringLiteral("Nimbo1 tvkselectprinterviewcontroller");
    auto wifi = facts(Path::WiFiSetupMode, TVKPrinterLocationTypeWiFiSetupMode, false, true);
    EXPECT_EQ(TVKDeviceFlowDecision::decide(wifi, false, {}).trace,
              (QStringList{p, "nimbo1 wireless aDevice.locationType 2", "nimbo1 wireless aDevice.locationType ",
                           p + " doesn't support live   ui", p + " wireless case 3"}));
    auto usb = facts(Path::USB, TVKPrinterLocationTypeUSB, true, false);
    EXPECT_EQ(TVKDeviceFlowDecision::decide(usb, false, {}).trace,
              (QStringList{"nimbo1 usb aDevice.locationType 1", p + " usb case 1"}));
    auto net = facts(Path::Network, TVKPrinterLocationTypeManual, false, true);
    EXPECT_EQ(TVKDeviceFlowDecision::decide(net, true, [] { return true; }).trace,
              (QStringList{p + " Generenal", "nimbo1 general aDevice.locationType 8", p + " general case 3",
                           p + " general case 3 a"}));
    EXPECT_EQ(TVKDeviceFlowDecision::decide(net, true, [] { return false; }).trace.last(), p + " general case b");
    auto shared = net;
    shared.airPrintOrGenericShared = true;
    EXPECT_TRUE(TVKDeviceFlowDecision::decide(shared, false, {}).trace.isEmpty());
}

namespace {

// A probe scripted per test: answers at once, after a delay, or never.
class ScriptedProbe : public ITVKProductConfigurationProbe {
public:
    enum Mode { Now, Later, Never } mode = Now;
    bool configuration = true;
    int probes = 0;
    void probe(const std::shared_ptr<ITVKPrinter> &, std::function<void(bool)> done) override {
        ++probes;
        if (mode == Now)
            done(configuration);
        else if (mode == Later)
            QTimer::singleShot(50, [done, c = configuration] { done(c); });
    }
};

// Runs the decision and waits for its report (nullopt when none came within the wait).
std::optional<TVKDeviceFlowDecision::Outcome>
runAndWait(const std::shared_ptr<ITVKPrinter> &device, ITVKProductConfigurationProbe &probe,
           const TVKDeviceFlowDecision::WebSetupStarter &starter, double limit) {
    std::optional<TVKDeviceFlowDecision::Outcome> outcome;
    TVKDeviceFlowDecision::run(device, probe, starter, Seconds(limit), nullptr,
                               [&](const TVKDeviceFlowDecision::Outcome &o) { outcome = o; });
    EXPECT_FALSE(outcome) << "reported inside run()";
    test::waitFor([&] { return outcome.has_value(); }, test::LongWaitLimitMs);
    return outcome;
}

} // namespace

// The run over a real device: a null device is no decision; a probe that answers (at once or
// later) counts, one that never answers ends the wait at the time limit and counts as none.
// Every outcome comes through the callback, after run() has returned.
TEST(DeviceFlowDecision, RunReportsTheProbesAnswerUpToItsLimit) {
    QStringList traced;
    TVKListingTrace::setSink([&](const QString &line) { traced << line; });
    ScriptedProbe probe;
    const auto none = runAndWait(nullptr, probe, {}, 60.0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->destination, D::None);
    EXPECT_EQ(probe.probes, 0);
    EXPECT_TRUE(traced.isEmpty());

    // A network device that prints over AirPrint: with a product configuration and a manager it
    // goes to web setup, without one to the software.
    auto device = test::SettablePrinter::make();
    device->airPrint = true;
    const auto starter = [](const std::shared_ptr<ITVKPrinter> &) { return true; };
    // A probe that answers gets a time limit no busy machine reaches, so that its answer always
    // comes first; the silent one a short limit the test waits out.
    const struct {
        const char *name;
        ScriptedProbe::Mode mode;
        bool configuration;
        double limit; // seconds
        D expected;
    } cases[] = {
        {"answers at once", ScriptedProbe::Now, true, 60.0, D::WebSetup},
        {"answers later", ScriptedProbe::Later, true, 60.0, D::WebSetup},
        {"refuses", ScriptedProbe::Now, false, 60.0, D::Software},
        {"stays silent", ScriptedProbe::Never, true, 2.0, D::Software},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        probe.mode = c.mode;
        probe.configuration = c.configuration;
        traced.clear();
        QElapsedTimer clock;
        clock.start();
        const auto outcome = runAndWait(device, probe, starter, c.limit);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(toString(outcome->destination), toString(c.expected));
        if (c.mode == ScriptedProbe::Never) {
            EXPECT_GE(clock.elapsed(), 1900);
        }
        EXPECT_EQ(traced, outcome->trace);
        EXPECT_FALSE(traced.isEmpty());
    }
    TVKListingTrace::setSink({});
}

namespace {

// A probe that keeps its callback until the test answers.
struct HeldProbe : ITVKProductConfigurationProbe {
    std::function<void(bool)> pending;
    void probe(const std::shared_ptr<ITVKPrinter> &, std::function<void(bool)> done) override {
        pending = std::move(done);
    }
};

} // namespace

// The decision reports once: a late answer after the time limit, or a second answer, changes
// nothing. A receiver destroyed while the decision waits ends it: no report, no web setup
// started, and a later answer of the device touches nothing (the sanitizer sees to that).
TEST(DeviceFlowDecision, ReportsOnceAndNeverToAReceiverThatIsGone) {
    auto device = test::SettablePrinter::make();
    device->airPrint = true; // the decision reaches the web-setup start after the wait
    int starts = 0;
    const auto starter = [&](const std::shared_ptr<ITVKPrinter> &) {
        ++starts;
        return true;
    };
    {
        SCOPED_TRACE("answered twice, then again after the report");
        HeldProbe probe;
        int reports = 0;
        std::optional<D> destination;
        TVKDeviceFlowDecision::run(device, probe, starter, Seconds(60.0), nullptr, [&](const auto &outcome) {
            ++reports;
            destination = outcome.destination;
        });
        ASSERT_TRUE(probe.pending);
        probe.pending(true);
        probe.pending(false);
        EXPECT_EQ(reports, 0) << "reported inside the probe's callback";
        ASSERT_TRUE(test::waitFor([&] { return reports > 0; }, test::LongWaitLimitMs));
        probe.pending(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(destination, D::WebSetup);
        EXPECT_EQ(starts, 1);
    }
    {
        SCOPED_TRACE("the limit passed, then the device answers");
        HeldProbe probe;
        int reports = 0;
        std::optional<D> destination;
        TVKDeviceFlowDecision::run(device, probe, starter, Seconds(0.2), nullptr, [&](const auto &outcome) {
            ++reports;
            destination = outcome.destination;
        });
        ASSERT_TRUE(test::waitFor([&] { return reports > 0; }, test::LongWaitLimitMs));
        EXPECT_EQ(destination, D::Software);
        probe.pending(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(reports, 1);
    }
    for (const bool answerFirst : {false, true}) {
        SCOPED_TRACE(answerFirst ? "receiver gone after the answer, before the report"
                                 : "receiver gone while waiting");
        starts = 0;
        HeldProbe probe;
        auto receiver = std::make_unique<QObject>();
        bool reported = false;
        TVKDeviceFlowDecision::run(device, probe, starter, Seconds(60.0), receiver.get(),
                                   [&](const auto &) { reported = true; });
        ASSERT_TRUE(probe.pending);
        if (answerFirst)
            probe.pending(true); // taken on a later turn of the loop, by then without a receiver
        receiver.reset();
        if (!answerFirst)
            probe.pending(true);
        // The next turns of the loop: whatever was queued has run.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(reported);
        EXPECT_EQ(starts, 0) << "a web setup was started for a receiver that is gone";
    }
}

TEST(DeviceFlowDecision, SelectionEventActionByLocationType) {
    const struct {
        std::uint64_t type;
        const char *action;
    } cases[] = {{1, "ConnectionTypeUSB"}, {2, "ConnectionTypeSnapjoin"}, {4, "ConnectionTypeBonjour"},
                 {8, "ConnectionTypeIP"},  {16, "ConnectionTypeWSD"},     {32, ""},
                 {0, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(TVKDeviceFlowDecision::connectionTypeAction(c.type), QString::fromLatin1(c.action)) << c.type;
}

// While the decision waits for the probe, the caller's event loop runs on: here a timer of the
// thread answers the probe on its third tick, and the decision reports web setup.
TEST(DeviceFlowDecision, WaitingForTheProbeKeepsTheEventLoopRunning) {
    HeldProbe probe;
    auto device = test::SettablePrinter::make();
    device->airPrint = true;
    const auto starter = [](const std::shared_ptr<ITVKPrinter> &) { return true; };
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 3 && probe.pending)
            std::exchange(probe.pending, nullptr)(true);
    });
    ticker.start(50);
    const auto outcome = runAndWait(device, probe, starter, 60.0);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(toString(outcome->destination), toString(D::WebSetup));
    EXPECT_GE(ticks, 3);
}
