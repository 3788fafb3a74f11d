// The WS-Discovery browser against real responders in the namespace of wsd-net: wsd-sim (the
// maker's device, answering every probe), wsdd (a foreign host, whose answers must not become
// devices) and ippeveprinter (the device's IPP service on 10.77.0.2:631). Cycles are shortened.
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "discovery/wsd/TVKWSDiscoveryBrowser.h"
#include "discovery/wsd/TVKWSDiscoveryService.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <chrono>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

const QString SimUUID = QStringLiteral("1e6b2b24-5a0c-4c57-9a9b-0123456789ab");

struct Recorder : TVKWSDiscoveryBrowserDelegate, TVKServiceDelegate {
    QList<std::shared_ptr<TVKWSDiscoveryService>> found, removed, lost;
    int resolved = 0;
    std::shared_ptr<TVKIPPDeviceData> data;
    void browserDidFindPrintService(TVKWSDiscoveryBrowser &,
                                    const std::shared_ptr<TVKWSDiscoveryService> &s) override {
        found.append(s);
    }
    void browserDidRemovePrintService(TVKWSDiscoveryBrowser &,
                                      const std::shared_ptr<TVKWSDiscoveryService> &s) override {
        removed.append(s);
    }
    void browserDidLostConnectionWithService(TVKWSDiscoveryBrowser &,
                                             const std::shared_ptr<TVKWSDiscoveryService> &s) override {
        lost.append(s);
    }
    void serviceDidResolveIPPData(TVKService &, const std::shared_ptr<TVKIPPDeviceData> &d) override {
        ++resolved;
        data = d;
    }
    QStringList foundUUIDs() const {
        QStringList uuids;
        for (const auto &s : found)
            uuids.append(s->deviceUUIDString());
        return uuids;
    }
};

class WSDBrowserPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (qgetenv("WSD_NET_STAGE") != "inside" || qEnvironmentVariableIsEmpty("WSD_SIM"))
            GTEST_SKIP() << "runs inside tests/discovery/wsd/wsd-net with wsd-sim";
        browser = TVKWSDiscoveryBrowser::make();
        browser->setDelegate(&recorder);
        browser->setUpdateServicesInterval(0.5);
    }
    void TearDown() override {
        if (browser)
            browser->stop();
    }
    std::shared_ptr<TVKWSDiscoveryBrowser> browser;
    Recorder recorder;
};

} // namespace

TEST_F(WSDBrowserPeer, FindsTheMakersDeviceOnceAndResolvesItsIPPData) {
    // A cycle only counts the answers that come within it, and a device is dropped after two
    // cycles without one: cycles of a second and a half leave a loaded machine room to answer.
    browser->setUpdateServicesInterval(1.5);
    ASSERT_TRUE(browser->start());
    ASSERT_TRUE(pollUntil([&] { return !recorder.found.isEmpty(); }, 30s));
    // Several cycles of answers over IPv4 and IPv6, from the device and from wsdd.
    spinFor(5s);
    EXPECT_EQ(recorder.foundUUIDs(), QStringList{SimUUID});
    EXPECT_TRUE(recorder.removed.isEmpty());
    ASSERT_EQ(browser->discoveredServices().size(), 1);
    const auto service = recorder.found.first();
    EXPECT_EQ(service->makeAndModelName(), QStringLiteral("QZ Model 400"));
    EXPECT_EQ(service->hostIPv4Addresses(), QSet<QString>{QStringLiteral("10.77.0.2")});
    EXPECT_EQ(service->identifier(), QStringLiteral("QZ Model 400 [QZ-SIM-400]._wsd."));
    ASSERT_FALSE(service->interfaceInfoList().isEmpty());
    EXPECT_EQ(service->interfaceInfoList().first().interfaceName(), QStringLiteral("en0"));
    EXPECT_EQ(service->mostProperAddressForInterfaceInfo(service->interfaceInfoList()),
              QStringLiteral("10.77.0.2"));

    service->setDelegate(&recorder);
    service->startResolving();
    ASSERT_TRUE(pollUntil([&] { return recorder.resolved > 0; }, 60s));
    ASSERT_TRUE(recorder.data);
    EXPECT_EQ(recorder.data->modelName().value_or(QString()), QStringLiteral("QZ Model 400"));
    service->updateWithIPPData(recorder.data);
    EXPECT_TRUE(service->isResolved());
    EXPECT_EQ(service->printSystemURL()->toString(), QStringLiteral("ipp://10.77.0.2/ipp/print"));
    service->setDelegate(nullptr);
}

TEST_F(WSDBrowserPeer, ADeviceThatStopsAnsweringIsRemovedAfterTwoSilentCycles) {
    QProcess once;
    once.setReadChannel(QProcess::StandardError);
    once.start(qEnvironmentVariable("WSD_SIM"),
               {"--interface", "dev0", "--ipv4", "10.77.0.2", "--uuid",
                "urn:uuid:00000000-0000-0000-0000-0000000000aa", "--answers", "1"});
    ASSERT_TRUE(once.waitForStarted());
    // Until it has joined the groups: it answers only the first probe it gets.
    QByteArray said;
    QDeadlineTimer ready(30000);
    while (!said.contains("answering probes") && !ready.hasExpired() && once.state() == QProcess::Running) {
        once.waitForReadyRead(1000);
        said += once.readAllStandardError();
    }
    ASSERT_TRUE(said.contains("answering probes")) << said.constData();
    // The cycles are run by hand (the timer's cycle is far off), so that the count of cycles is
    // exact however slowly the machine runs.
    browser->setUpdateServicesInterval(3600);
    ASSERT_TRUE(browser->start());
    const QString onceUUID = QStringLiteral("00000000-0000-0000-0000-0000000000aa");
    ASSERT_TRUE(pollUntil([&] { return recorder.foundUUIDs().contains(onceUUID); }, 30s));
    for (int cycle = 1; cycle <= 2; ++cycle) {
        browser->handleUpdateServicesTimeout();
        EXPECT_TRUE(recorder.removed.isEmpty()) << "removed at silent cycle " << cycle;
        EXPECT_TRUE(browser->discoveredServices().contains(onceUUID)) << cycle;
        // The other device answers each cycle's probe and stays.
        EXPECT_TRUE(pollUntil([&] { return browser->discoveredServices().value(SimUUID).counter == 2; }, 30s))
            << cycle;
    }
    browser->handleUpdateServicesTimeout();
    ASSERT_EQ(recorder.removed.size(), 1) << "the third cycle removes the device that missed two";
    EXPECT_EQ(recorder.removed.first()->deviceUUIDString(), onceUUID);
    EXPECT_FALSE(browser->discoveredServices().contains(onceUUID));
    EXPECT_TRUE(browser->discoveredServices().contains(SimUUID));
    once.terminate();
    once.waitForFinished();
}

TEST_F(WSDBrowserPeer, FilterDecidesAtEveryCycle) {
    bool admit = false;
    browser->setServicesMatchingFilter([&](const TVKWSDiscoveryService &) { return admit; });
    ASSERT_TRUE(browser->start());
    spinFor(1200ms);
    EXPECT_TRUE(recorder.found.isEmpty());
    admit = true;
    ASSERT_TRUE(pollUntil([&] { return !recorder.found.isEmpty(); }, 30s));
    admit = false;
    ASSERT_TRUE(pollUntil([&] { return !recorder.removed.isEmpty(); }, 30s));
    EXPECT_TRUE(browser->discoveredServices().isEmpty());
}

TEST_F(WSDBrowserPeer, ResponsesAfterStopAreDropped) {
    ASSERT_TRUE(browser->start());
    ASSERT_TRUE(pollUntil([&] { return !recorder.found.isEmpty(); }, 30s));
    browser->stop();
    EXPECT_FALSE(browser->isActive());
    EXPECT_TRUE(browser->discoveredServices().isEmpty());
    const int found = recorder.found.size();
    spinFor(1s);
    EXPECT_EQ(recorder.found.size(), found);
    EXPECT_TRUE(recorder.removed.isEmpty());
}

// Last: takes the device's link down and up again.
TEST_F(WSDBrowserPeer, LosingTheLinkRemovesTheDeviceAtOnce) {
    browser->setUpdateServicesInterval(30);
    ASSERT_TRUE(browser->start());
    ASSERT_TRUE(pollUntil([&] { return !recorder.found.isEmpty(); }, 30s));
    ASSERT_EQ(QProcess::execute("ip", {"link", "set", "dev0", "down"}), 0);
    const bool lost = pollUntil([&] { return !recorder.lost.isEmpty(); }, 30s);
    // Read before the link comes back: the device may then answer again at once.
    const bool emptiedWhenLost = browser->discoveredServices().isEmpty();
    QProcess::execute("ip", {"link", "set", "dev0", "up"});
    ASSERT_TRUE(lost);
    EXPECT_EQ(recorder.lost.first()->deviceUUIDString(), SimUUID);
    EXPECT_TRUE(emptiedWhenLost);
    EXPECT_TRUE(recorder.removed.isEmpty());
}
