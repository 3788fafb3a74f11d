// Network printers end to end with a device that answers WS-Discovery, in the namespace of
// wsd-net: wsd-sim (the maker's device on 10.77.0.2, answering probes) and ippeveprinter (its
// IPP service on 10.77.0.2:631, which the WS-Discovery service resolves). The device becomes a
// network printer through the manager's own browsing operation, with its WS-Discovery service
// as proper service; Bonjour services of the same device (published with the device's UUID on
// the isolated network's avahi-daemon) join that printer and take over as proper service until
// they are withdrawn; when the device's link goes down the printer goes away at once.
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/network/TVKNetworkPrintersManager.h"
#include "platform/dispatch/OperationQueue.h"
#include "tests/discovery/network/PrintersRecorder.h"
#include "tests/discovery/network/QuietImageLoader.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/support/RunLoopWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// What wsd-net's wsd-sim answers with.
const QString SimUUID = QStringLiteral("1e6b2b24-5a0c-4c57-9a9b-0123456789ab");
const QString SimAddress = QStringLiteral("10.77.0.2");
const QString SimModel = QStringLiteral("QZ Model 400");

using Recorder = pravon::test::PrintersRecorder;

QStringList serviceTypes(const TVKNetworkPrinter &printer) {
    QStringList types;
    for (const auto &s : printer.servicesGroup()->servicesList())
        types.append(s->type());
    types.sort();
    return types;
}

class NetworkPrintersWSD : public ::testing::Test {
protected:
    void SetUp() override {
        if (qgetenv("WSD_NET_STAGE") != "inside")
            GTEST_SKIP() << "runs inside tests/discovery/wsd/wsd-net with wsd-sim and ippeveprinter";
        TVKBonjourServices::registerClasses();
        loader = test::quietImageLoader();
        manager = TVKNetworkPrintersManager::make();
        manager->setImageLoader(loader);
        manager->setUseExtendedBrowseProtocols(true);
        manager->setDelegate(&recorder);
    }
    void TearDown() override {
        if (!manager)
            return;
        manager->stopBrowsing();
        manager->setDelegate(nullptr);
        for (const auto &p : recorder.added)
            p->cancelLoadPrinterImage();
        loader->operationQueue()->waitUntilAllOperationsAreFinished();
        // The stopped run ends on its own thread, soon after.
        EXPECT_TRUE(pollUntil([&] { return manager->browserQueue()->operationCount() == 0; }, 30s));
    }
    std::shared_ptr<TVKImageLoader> loader;
    std::shared_ptr<TVKNetworkPrintersManager> manager;
    Recorder recorder;
};

TEST_F(NetworkPrintersWSD, TheDeviceBecomesAPrinterThatItsBonjourServicesJoinAndLeave) {
    manager->startBrowsing({});
    ASSERT_TRUE(manager->isBrowsing());

    // Seen only through WS-Discovery: reported once its group has settled (IPP data resolved
    // from the device, no Bonjour IPP service to wait for).
    ASSERT_TRUE(pollUntil([&] { return !recorder.withUUID(SimUUID).empty(); }, 60s));
    const auto printer = recorder.withUUID(SimUUID).front();
    ASSERT_TRUE(printer->properService());
    EXPECT_EQ(printer->properService()->type(), "_wsd.");
    EXPECT_EQ(serviceTypes(*printer), QStringList{"_wsd."});
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeWSDiscovery);
    EXPECT_TRUE(printer->needsPrintingProtocolsSupportInfo());
    EXPECT_EQ(printer->identifier(), SimModel);
    EXPECT_EQ(printer->humanReadableName(), SimModel);
    EXPECT_EQ(printer->modelName(), SimModel);
    EXPECT_EQ(printer->locationDetails(), SimAddress);
    EXPECT_TRUE(printer->isPrintCapable());
    EXPECT_FALSE(printer->isScanCapable());
    EXPECT_TRUE(printer->setupWarningInfo().has_value());
    EXPECT_TRUE(printer->hostIPAddresses().value_or(QSet<QString>{}).contains(SimAddress));
    // The path comes from the device's IPP data, resolved against its address.
    EXPECT_EQ(printer->printerURI(), QUrl("ipp://10.77.0.2/ipp/print"));

    // The queue URL takes the scheme of the first printing protocol the device supports; an
    // AirPrint queue is IPP whatever the protocols.
    struct Case {
        QStringList protocols;
        QString makersDriver;
    };
    const Case cases[] = {
        {{}, "ipp://10.77.0.2/ipp/print"},
        {{TVKPrintingProtocol::IPP, TVKPrintingProtocol::LPD}, "ipp://10.77.0.2/ipp/print"},
        {{TVKPrintingProtocol::LPD, TVKPrintingProtocol::Socket}, "socket://10.77.0.2"},
        {{TVKPrintingProtocol::LPD}, "lpd://10.77.0.2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocols.join(',').toStdString());
        printer->setSupportedPrintingProtocols(c.protocols);
        EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeMakersDriver).value_or(""), c.makersDriver);
        EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeAirPrint).value_or(""), "ipp://10.77.0.2/ipp/print");
    }
    printer->setSupportedPrintingProtocols({});

    // The device's Bonjour service appears later (the same UUID, an address of its own): it
    // joins the printer and, at priority 50 against 500, becomes its proper service.
    const QString name = SimModel + " [" + QString::number(QCoreApplication::applicationPid()) + "]";
    auto bonjour = std::make_unique<AvahiPublisher>(
        name, "_ipp._tcp", 9671,
        QStringList{"ty=QZ Model 400", "rp=ipp/print", "UUID=" + SimUUID.toUpper(), "usb_MFG=QZ", "usb_MDL=Model 400"});
    ASSERT_TRUE(bonjour->waitEstablished());
    ASSERT_TRUE(pollUntil([&] { return printer->servicesGroup()->servicesList().size() == 2; }, 60s))
        << serviceTypes(*printer).join(',').toStdString();
    EXPECT_EQ(serviceTypes(*printer), (QStringList{"_ipp._tcp.", "_wsd."}));
    EXPECT_EQ(printer->properService()->type(), "_ipp._tcp.");
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeBonjour);
    EXPECT_FALSE(printer->needsPrintingProtocolsSupportInfo());
    EXPECT_EQ(printer->identifier(), name);
    EXPECT_EQ(printer->humanReadableName(), SimModel);
    EXPECT_EQ(printer->locationDetails(), "[" + QString::number(QCoreApplication::applicationPid()) + "]");
    EXPECT_FALSE(printer->setupWarningInfo().has_value());
    for (const TVKQueueType type : {TVKQueueTypeMakersDriver, TVKQueueTypeAirPrint}) {
        const QString url = printer->printSystemURLForQueueType(type).value_or("");
        EXPECT_TRUE(url.startsWith("dnssd://")) << url.toStdString();
        EXPECT_TRUE(url.endsWith("?uuid=" + SimUUID)) << url.toStdString();
    }
    // One printer for the device: the later group joined it, nobody was told of another.
    EXPECT_EQ(recorder.withUUID(SimUUID).size(), 1U);
    EXPECT_FALSE(recorder.wasRemoved(printer));

    // Withdrawn after its grace time: the printer keeps its WS-Discovery service, which is
    // proper again.
    bonjour->end();
    ASSERT_TRUE(pollUntil([&] { return printer->servicesGroup()->servicesList().size() == 1; }, 60s));
    EXPECT_EQ(printer->properService()->type(), "_wsd.");
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeWSDiscovery);
    EXPECT_EQ(printer->locationDetails(), SimAddress);
    EXPECT_FALSE(recorder.wasRemoved(printer));
    EXPECT_TRUE(manager->discoveredPrintersData().contains(printer));

    // The device's link goes down: its last service lost the connection, and the printer goes
    // at once, without a grace time.
    ASSERT_EQ(QProcess::execute("ip", {"link", "set", "dev0", "down"}), 0);
    const bool gone = pollUntil([&] { return recorder.wasRemoved(printer); }, 30s);
    QProcess::execute("ip", {"link", "set", "dev0", "up"});
    ASSERT_TRUE(gone);
    EXPECT_FALSE(manager->discoveredPrintersData().contains(printer));
}

} // namespace
