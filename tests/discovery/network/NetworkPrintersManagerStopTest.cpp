// The network printers manager's browsing stops without freezing the window: on a DNS-SD
// backend whose browses take long to end (0.6 s each), stopping the browsing (the device
// selection screen continuing, the prepare-printer screen going) and releasing the manager
// leave the main loop turning; the stopped run still ends; a run started again right after a
// stop browses only once the stopped one has let its browses go, and finds the device again.
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/network/TVKNetworkPrintersManager.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dnssd/DNSSDBackend.h"
#include "platform/dnssd/DNSSDSocketAddress.h"
#include "platform/dnssd/DNSSDTXTRecord.h"
#include "tests/discovery/network/PrintersRecorder.h"
#include "tests/discovery/network/QuietImageLoader.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/SlowEndingDNSSDBackend.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds MaximumStall{250};
// A device is reported once its group has settled (10 s) and the next tick has come.
constexpr std::chrono::milliseconds FindLimit{60s};

// The shared DNS-SD backend of the process, for the life of one case.
struct SharedBackend {
    SharedBackend() { DNSSDBackend::setShared(backend); }
    ~SharedBackend() { DNSSDBackend::setShared(nullptr); }
    SharedBackend(const SharedBackend &) = delete;
    SharedBackend &operator=(const SharedBackend &) = delete;
    std::shared_ptr<test::SlowEndingDNSSDBackend> backend = test::SlowEndingDNSSDBackend::make();
};

// One of the maker's devices with an LPD service only: it resolves without an IPP query.
void publishDevice(SimulatedDNSSDBackend &dnssd) {
    DNSSDResolvedService resolved;
    resolved.hostName = QStringLiteral("qz-model-400.local.");
    resolved.port = 515;
    resolved.TXTRecordData = DNSSDTXTRecord::dataFromEntries(
        {"ty=QZ Model 400", "rp=queue1", "UUID=6D4FF0CE-7156-11F5-9D3B-000000000401"});
    resolved.addresses = {*DNSSDSocketAddress::fromNumericHost(QStringLiteral("127.0.0.1"), 515)};
    dnssd.publish(
        {QStringLiteral("QZ Model 400 [STOP]"), QStringLiteral("_printer._tcp."), QStringLiteral("local.")},
        resolved);
}

TEST(NetworkPrintersManager, StoppingTheBrowsingNeverStallsTheMainLoop) {
    TVKBonjourServices::registerClasses();
    enum class Stop { StopAndStartAgain, Release };
    const struct {
        const char *name;
        Stop stop;
    } cases[] = {
        {"the browsing stopped and started again", Stop::StopAndStartAgain},
        {"the manager released while it browses", Stop::Release},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SharedBackend shared;
        test::SlowEndingDNSSDBackend &dnssd = *shared.backend;
        publishDevice(dnssd.simulated());
        const auto loader = test::quietImageLoader();
        test::PrintersRecorder recorder;
        auto manager = TVKNetworkPrintersManager::make();
        manager->setImageLoader(loader);
        manager->setDelegate(&recorder);
        manager->startBrowsing({});
        ASSERT_TRUE(test::pollUntil([&] { return manager->discoveredPrintersData().size() == 1; }, FindLimit))
            << "the published device was never found";
        const int browsesPerRun = dnssd.made.load();
        ASSERT_GT(browsesPerRun, 0);

        test::MainLoopStallMeter meter;
        switch (c.stop) {
        case Stop::StopAndStartAgain:
            manager->stopBrowsing();
            EXPECT_FALSE(manager->isBrowsing());
            EXPECT_TRUE(manager->discoveredPrintersData().isEmpty()) << "a stopped run's printers kept";
            recorder.added.clear();
            manager->startBrowsing({});
            EXPECT_TRUE(manager->isBrowsing());
            break;
        case Stop::Release:
            manager.reset();
            break;
        }
        EXPECT_TRUE(test::pollUntil([&] { return dnssd.ended.load() >= browsesPerRun; }, 30s))
            << "the stopped run never ended";
        if (c.stop == Stop::StopAndStartAgain) {
            EXPECT_TRUE(
                test::pollUntil([&] { return manager->discoveredPrintersData().size() == 1; }, FindLimit))
                << "the run started again never found the device";
            EXPECT_EQ(recorder.added.size(), 1u) << "the device reported once by the new run";
            EXPECT_EQ(dnssd.made.load(), 2 * browsesPerRun);
        } else {
            test::spinFor(100ms);
            EXPECT_TRUE(recorder.added.size() == 1) << "a released manager reported";
        }
        EXPECT_LT(meter.longestStall(), MaximumStall) << "stopping the network browsing froze the main loop";
        EXPECT_EQ(dnssd.mostAlive.load(), browsesPerRun) << "two runs browsed at once";

        manager.reset();
        ASSERT_TRUE(test::pollUntil([&] { return dnssd.alive.load() == 0; }, 30s))
            << "a run outlived the test";
        for (const auto &printer : recorder.added)
            printer->cancelLoadPrinterImage();
        loader->operationQueue()->waitUntilAllOperationsAreFinished();
    }
}

} // namespace
} // namespace pravon
