// The Bonjour browser against avahi-daemon in the isolated network: devices of several kinds
// published by avahi-publish children (ended by their own process ids), and the ippeveprinter
// fixture for real IPP and IPPS services with their own TXT records.
#include "discovery/bonjour/TVKBonjourServiceBrowser.h"
#include "discovery/bonjour/TVKIPPPrintService.h"
#include "discovery/bonjour/TVKNetServiceOriginChecker.h"
#include "discovery/ipp/TVKIPPClient.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "platform/dnssd/AvahiDNSSDBackend.h"
#include "tests/discovery/bonjour/BonjourTestSupport.h"
#include "tests/discovery/bonjour/RecordingBrowserDelegate.h"
#include "tests/discovery/support/ServiceResolveRecorder.h"
#include "tests/support/AvahiPublisher.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

QString suffix() {
    return QString::number(QCoreApplication::applicationPid());
}

} // namespace

TEST(BonjourAvahiTest, DevicesOfSeveralKinds) {
    TVKBonjourServices::registerClasses();
    const QString mfp = "QZ Model 400 [" + suffix() + "]";
    const QString scanner = "QZ Skivorn 300 (" + suffix() + ")";
    const QString fax = "QZ Model 400 Fax " + suffix();
    // Ports where nobody listens: the IPP query of the MFP fails fast and leaves it unresolved.
    AvahiPublisher mfpIPP(mfp, "_ipp._tcp", 9631,
                          {"txtvers=1", "ty=QZ Model 400", "product=(QZ Model 400)", "rp=ipp/print",
                           "note=Room 1", "pdl=application/pdf,image/urf", "adminurl=http://printer.local/",
                           "Color=T", "Duplex=T", "URF=CP1,RS300",
                           "UUID=6D4FF0CE-7156-11F5-9D3B-00A0B8C2A7C9", "Scan=T", "Fax=T", "rfo=ipp/faxout",
                           "priority=10", "usb_MFG=QZ", "usb_MDL=Model 400"});
    AvahiPublisher mfpScan(mfp, "_uscan._tcp", 9632,
                           {"ty=QZ Model 400", "UUID=6D4FF0CE-7156-11F5-9D3B-00A0B8C2A7C9"});
    AvahiPublisher scannerOnly(scanner, "_uscan._tcp", 9633,
                               {"ty=QZ Skivorn 300", "mfg=QZ", "mdl=Skivorn 300"});
    AvahiPublisher faxSide(fax, "_riousbprint._tcp", 9634, {"ty=QZ Model 400 Fax"});
    AvahiPublisher otherMaker("Laser " + suffix(), "_pdl-datastream._tcp", 9635,
                              {"ty=Other Laser", "usb_MFG=Other"});
    for (AvahiPublisher *p : {&mfpIPP, &mfpScan, &scannerOnly, &faxSide, &otherMaker})
        ASSERT_TRUE(p->waitEstablished());

    auto backend = std::make_shared<AvahiDNSSDBackend>();
    RecordingBonjourDelegate delegate;
    auto browser = TVKBonjourServiceBrowser::make(backend);
    browser->setDelegate(&delegate);
    browser->scheduleInRunLoop(RunLoop::current());
    // Only this test's services (the ippeveprinter fixture may be announced too).
    browser->setNetServiceMatchingFilter(
        [](const TVKBonjourService &s) { return s.name().contains(suffix()); });
    browser->start();

    const QString mfpIPPId = mfp + "._ipp._tcp.local.";
    const QString mfpScanId = mfp + "._uscan._tcp.local.";
    const QString scannerId = scanner + "._uscan._tcp.local.";
    const QString laserId = "Laser " + suffix() + "._pdl-datastream._tcp.local.";
    ASSERT_TRUE(spinUntil([&] { return delegate.found.size() >= 4; }, 60s))
        << delegate.events.join(",").toStdString();
    spinFor(300ms);
    EXPECT_EQ(delegate.found.size(), 4u) << delegate.events.join(",").toStdString();
    EXPECT_FALSE(delegate.found.count(fax + "._riousbprint._tcp.local."));

    const auto ipp = std::dynamic_pointer_cast<TVKIPPPrintService>(delegate.found.at(mfpIPPId));
    ASSERT_TRUE(ipp);
    EXPECT_EQ(ipp->priority(), 10u);
    EXPECT_EQ(ipp->makeAndModelName(), "QZ Model 400");
    EXPECT_TRUE(ipp->isQZDeviceService());
    EXPECT_TRUE(ipp->conformsToAirPrint());
    EXPECT_TRUE(ipp->isScanCapable());
    EXPECT_TRUE(ipp->isAirFaxCapable());
    EXPECT_EQ(ipp->deviceUUIDString(), "6d4ff0ce-7156-11f5-9d3b-00a0b8c2a7c9");
    EXPECT_EQ(ipp->netService()->port(), 9631);
    EXPECT_TRUE(ipp->hostIPAddresses().contains("127.0.0.1"));
    EXPECT_EQ(ipp->netService()->preferredHostIPAddress(), "127.0.0.1");
    EXPECT_TRUE(TVKNetServiceOriginChecker::serviceBelongsToLocalhost(*ipp, *backend));
    const std::optional<QString> uri = ipp->printSystemURIText();
    ASSERT_TRUE(uri);
    EXPECT_EQ(*uri, "dnssd://" + QString::fromUtf8(QUrl::toPercentEncoding(mfpIPPId, "!$&'()*+,;=:")) +
                        "/?uuid=6d4ff0ce-7156-11f5-9d3b-00a0b8c2a7c9");
    EXPECT_TRUE(ipp->belongsToSameDeviceWithService(delegate.found.at(mfpScanId).get()));

    const auto scan = delegate.found.at(scannerId);
    EXPECT_FALSE(scan->isPrintCapable());
    EXPECT_TRUE(scan->isScanCapable());
    EXPECT_EQ(scan->makeAndModelName(), "QZ Skivorn 300");
    EXPECT_EQ(scan->priority(), 50u);
    EXPECT_FALSE(delegate.found.at(laserId)->isQZDeviceService());

    // The IPP query on resolve: nobody answers on the MFP's port, so no IPP data.
    ServiceResolveRecorder resolve;
    ipp->setDelegate(&resolve);
    ipp->startResolving();
    EXPECT_TRUE(ipp->IPPClient());
    ipp->startResolving(); // a second start while the query runs starts nothing
    ASSERT_TRUE(spinUntil([&] { return resolve.calls > 0; }, 60s));
    spinFor(100ms);
    EXPECT_EQ(resolve.calls, 1);
    EXPECT_FALSE(resolve.data);
    EXPECT_FALSE(ipp->isResolved());
    EXPECT_FALSE(ipp->IPPClient());

    // Withdrawing a device's service reports its removal with the object reported for it;
    // the fax side, never reported, is removed with no object.
    scannerOnly.end();
    faxSide.end();
    ASSERT_TRUE(spinUntil([&] { return delegate.has("-" + scannerId) && delegate.has("-nil"); }, 60s))
        << delegate.events.join(",").toStdString();
    EXPECT_FALSE(browser->printServices().contains(scannerId));
    browser->stop();
    browser->setDelegate(nullptr);
}

TEST(BonjourAvahiTest, IppeveprinterServicesResolveTheirIPPData) {
    TVKBonjourServices::registerClasses();
    const QString name = qEnvironmentVariable("IPPEVE_NAME", "QZ Test Printer");
    auto backend = std::make_shared<AvahiDNSSDBackend>();
    RecordingBonjourDelegate delegate;
    auto browser = TVKBonjourServiceBrowser::make(backend);
    browser->setDelegate(&delegate);
    browser->setNetServiceMatchingFilter([name](const TVKBonjourService &s) { return s.name() == name; });
    browser->start();
    const QString ippId = name + "._ipp._tcp.local.", ippsId = name + "._ipps._tcp.local.";
    ASSERT_TRUE(spinUntil([&] { return delegate.found.count(ippId) && delegate.found.count(ippsId); }, 60s))
        << delegate.events.join(",").toStdString();

    for (const QString &id : {ippId, ippsId}) {
        SCOPED_TRACE(id.toStdString());
        const auto service = std::dynamic_pointer_cast<TVKIPPPrintService>(delegate.found.at(id));
        ASSERT_TRUE(service);
        EXPECT_EQ(service->humanReadableName(), "QZ Model 400");
        EXPECT_TRUE(service->isQZDeviceService());
        // Its TXT record has no "product": not AirPrint by the TXT test.
        EXPECT_FALSE(service->conformsToAirPrint());
        ServiceResolveRecorder resolve;
        service->setDelegate(&resolve);
        // Resolving asks the device over IPP (the _ipps service over TLS), which took longer than
        // the query's limit on a loaded machine: this case, not about the limit, gives the query
        // a minute, and waits past it.
        EXPECT_EQ(service->IPPQueryTimeoutInterval(), TVKIPPPrintService::IPPQueryTimeout);
        service->setIPPQueryTimeoutInterval(60s);
        service->startResolving();
        ASSERT_TRUE(service->IPPClient());
        EXPECT_EQ(service->IPPClient()->timeoutInterval(), 60s);
        ASSERT_TRUE(spinUntil([&] { return resolve.calls > 0; }, 120s));
        ASSERT_TRUE(resolve.data);
        EXPECT_TRUE(service->isResolved());
        EXPECT_EQ(service->printerMakeAndModel(), "QZ Model 400");
        EXPECT_EQ(resolve.data->modelName(), QString("QZ Model 400"));
        // Resolved services answer at once from then on.
        service->startResolving();
        EXPECT_EQ(resolve.calls, 2);
        service->setDelegate(nullptr);
    }
    browser->stop();
    browser->setDelegate(nullptr);
}
