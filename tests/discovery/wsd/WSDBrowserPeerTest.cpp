// The WS-Discovery browser against real responders in the namespace of wsd-net: wsd-sim (the
// maker's device, answering every probe), wsdd (a foreign host, whose answers must not become
// devices) and ippeveprinter (the device's IPP service on 10.77.0.2:631). Cycles are shortened.
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "discovery/wsd/TVKWSDiscoveryBrowser.h"
#include "discovery/wsd/TVKWSDiscoveryService.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(browser->start());
    ASSERT_TRUE(pollUntil([&] { return !recorder.found.isEmpty(); }, 5s));
    // Several cycles of answers over IPv4 and IPv6, from the device and from wsdd.
    spinFor(2s);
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
    ASSERT_TRUE(pollUntil([&] { return recorder.resolved > 0; }, 25s));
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
    // Until it has joined the groups.
    QByteArray said;
    while (!said.contains("answering probes") && once.waitForReadyRead(5000))
        said += once.readAllStandardError();
    ASSERT_TRUE(said.contains("answering probes")) << said.constData();
    const auto started = RunLoop::Clock::now();
    ASSERT_TRUE(browser->start());
    const QString onceUUID = QStringLiteral("00000000-0000-0000-0000-0000000000aa");
    ASSERT_TRUE(pollUntil([&] { return recorder.foundUUIDs().contains(onceUUID); }, 3s));
    ASSERT_TRUE(pollUntil([&] { return !recorder.removed.isEmpty(); }, 5s));
    const double removedAfter = std::chrono::duration<double>(RunLoop::Clock::now() - started).count();
    EXPECT_EQ(recorder.removed.first()->deviceUUIDString(), onceUUID);
    EXPECT_GE(removedAfter, 1.4); // the third cycle, 3 x 0.5 s after the start
    EXPECT_LT(removedAfter, 4.0);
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
    ASSERT_TRUE(pollUntil([&] { return !recorder.found.isEmpty(); }, 3s));
    admit = false;
    ASSERT_TRUE(pollUntil([&] { return !recorder.removed.isEmpty(); }, 3s));
    EXPECT_TRUE(browser->discoveredServices().isEmpty());
}

TEST_F(WSDBrowserPeer, ResponsesAfterStopAreDropped) {
    ASSERT_TRUE(browser->start());
    ASSERT_TRUE(pollUntil([&] { return !recorder.found.isEmpty(); }, 5s));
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
    ASSERT_TRUE(pollUntil([&] { return !recorder.found.isEmpty(); }, 5s));
    ASSERT_EQ(QProcess::execute("ip", {"link", "set", "dev0", "down"}), 0);
    const bool lost = pollUntil([&] { return !recorder.lost.isEmpty(); }, 5s);
    QProcess::execute("ip", {"link", "set", "dev0", "up"});
    ASSERT_TRUE(lost);
    EXPECT_EQ(recorder.lost.first()->deviceUUIDString(), SimUUID);
    EXPECT_TRUE(browser->discoveredServices().isEmpty());
    EXPECT_TRUE(recorder.removed.isEmpty());
}
