// The IPP-over-USB services resolver on the isolated network's avahi-daemon: services published
// with avahi-publish the way the IPP-over-USB daemon announces a device on loopback ("_ipp._tcp"
// with the serial number in "usb_SER", its eSCL side as "_uscan._tcp" of the same name). A USB
// printer's IPP-over-USB queue is made on the private print server and a job through it reaches
// the device (the test printer standing in for the daemon's loopback service).
#include "base/core/TVKPlatformProfile.h"
#include "discovery/usb/TVKUSBPrintersManager.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/discovery/usb/FakeUSBDevice.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

// Publishes real services through Avahi and checks that a USB device is paired with the service
// whose "usb_SER" text equals its serial number. The first test asks the resolver directly; the
// other two plug a simulated device into a printers manager and look at the printer it reports,
// the last one also printing through a queue made from that printer's URL. In each test the
// services are established before anything looks for them, and the results arrive through
// callbacks while the test keeps the run loop going.
struct AvahiAnswer {
    int calls = 0;
    ITVKIPPUSBServiceInfoRef info;
    // The block captures this object's address, so the answer must stay in place until the
    // resolver has made its call.
    TVKIPPUSBServicesResolver::CompletionBlock block() {
        return [this](const std::shared_ptr<IVKUSBDevice> &, const ITVKIPPUSBServiceInfoRef &i) {
            ++calls;
            info = i;
        };
    }
};

// Only the serial number is set and everything else keeps the fake's defaults, so the serial
// number is what tells the devices of a test apart.
std::shared_ptr<test::FakeUSBDevice> deviceWithSerial(const QString &serial) {
    auto device = std::make_shared<test::FakeUSBDevice>();
    device->serial = serial;
    return device;
}

TEST(IPPUSBAvahiTest, FindsTheServiceWithAndWithoutItsESCLTwin) {
    TVKPlatformProfile::setOverride(QString());
    test::AvahiPublisher withTwin(QStringLiteral("QZ IPP-USB Twin Test"), QStringLiteral("_ipp._tcp"), 60101,
                                  {QStringLiteral("usb_SER=AVAHITWIN1"), QStringLiteral("UUID=1B2C3D4E-0000-1000-8000-00AA00BB00CC"),
                                   QStringLiteral("Scan=T"), QStringLiteral("Fax=T")});
    // The twin has the same name and port as the IPP service but no serial number, so it can be
    // tied to the device only through that IPP service.
    test::AvahiPublisher twin(QStringLiteral("QZ IPP-USB Twin Test"), QStringLiteral("_uscan._tcp"), 60101,
                              {QStringLiteral("rs=eSCL")});
    // This service also says "Scan=T" but has no _uscan twin. Its eSCL answer is expected to be
    // false, which shows that the twin decides and not the Scan entry.
    test::AvahiPublisher alone(QStringLiteral("QZ IPP-USB Alone Test"), QStringLiteral("_ipp._tcp"), 60102,
                               {QStringLiteral("usb_SER=AVAHIALONE2"), QStringLiteral("Scan=T")});
    ASSERT_TRUE(withTwin.waitEstablished());
    ASSERT_TRUE(twin.waitEstablished());
    ASSERT_TRUE(alone.waitEstablished());

    const auto resolver = TVKIPPUSBServicesResolver::make();
    AvahiAnswer first, second, missing;
    // Three requests are open on one resolver at the same time, so each completion must receive
    // the result for its own device. The unpublished serial number gets a limit of 3 instead of 60
    // to keep the test short, and the overall wait of 90 s lies above the longest limit.
    resolver->sheculeResolveUSBDevice(deviceWithSerial(QStringLiteral("AVAHITWIN1")), 60.0, first.block());
    resolver->sheculeResolveUSBDevice(deviceWithSerial(QStringLiteral("AVAHIALONE2")), 60.0, second.block());
    resolver->sheculeResolveUSBDevice(deviceWithSerial(QStringLiteral("NOTPUBLISHED3")), 3.0, missing.block());
    ASSERT_TRUE(test::spinUntil([&] { return first.calls && second.calls && missing.calls; }, 90s));

    ASSERT_NE(first.info, nullptr);
    EXPECT_EQ(first.info->serviceName(), QStringLiteral("QZ IPP-USB Twin Test"));
    EXPECT_EQ(first.info->serviceType(), QStringLiteral("_ipp._tcp."));
    // Published with capital letters and expected in lower case.
    EXPECT_EQ(first.info->deviceUUIDString(), QStringLiteral("1b2c3d4e-0000-1000-8000-00aa00bb00cc"));
    EXPECT_EQ(first.info->isScanCapable(), std::optional<bool>(true));
    EXPECT_EQ(first.info->isAirFaxCapable(), std::optional<bool>(true));
    EXPECT_EQ(first.info->isESCLSupported(), std::optional<bool>(true));

    ASSERT_NE(second.info, nullptr);
    EXPECT_EQ(second.info->serviceName(), QStringLiteral("QZ IPP-USB Alone Test"));
    EXPECT_EQ(second.info->isESCLSupported(), std::optional<bool>(false));

    // A device without a service still gets its completion call, with null as the information, so
    // a caller does not wait forever.
    EXPECT_EQ(missing.info, nullptr);
    // Leaves time for a repeated completion to arrive; the sum must still be one call for each of
    // the three requests.
    test::spinFor(100ms);
    EXPECT_EQ(first.calls + second.calls + missing.calls, 3);
}

struct AddedPrinters : ITVKUSBPrintersManagerDelegate {
    // Holds references, so a reported printer can still be examined after the manager has stopped
    // browsing.
    QList<TVKUSBPrinterRef> added;
    void USBPrintersManagerDidAddPrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &p) override { added.append(p); }
    void USBPrintersManagerDidRemovePrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &) override {}
};

TEST(IPPUSBAvahiTest, APluggedDeviceBecomesAPrinterWithItsLoopbackService) {
    TVKPlatformProfile::setOverride(QString());
    test::AvahiPublisher service(QStringLiteral("QZ Model 400 USB Avahi Test"), QStringLiteral("_ipp._tcp"), 60103,
                                 {QStringLiteral("usb_SER=AVAHIUSB9"), QStringLiteral("UUID=2C3D4E5F-0000-1000-8000-00AA00BB00DD")});
    ASSERT_TRUE(service.waitEstablished());
    const auto usb = SimulatedUsbBackend::make();
    // The device is plugged in before browsing starts, so the manager has to find one that is
    // already present. Its serial number equals the published "usb_SER" value.
    usb->plug(SimulatedUsbDevice::make(test::multifunctionBlueprint(QStringLiteral("AVAHIUSB9"))));
    const auto manager = TVKUSBPrintersManager::make(std::make_shared<TVKUSBDeviceManager>(usb));
    AddedPrinters delegate;
    manager->setDelegate(&delegate);
    manager->startBrowsing();
    ASSERT_TRUE(test::spinUntil([&] { return !delegate.added.isEmpty(); }, 60s));
    const TVKUSBPrinterRef printer = delegate.added.first();
    // There is no further wait after the printer appeared: it is expected to be reported with its
    // service information already in place.
    ASSERT_NE(printer->IPPUSBServiceInfo(), nullptr);
    EXPECT_EQ(printer->airPrintServiceName(), QStringLiteral("QZ Model 400 USB Avahi Test"));
    // The two queue types take different routes to one device. AirPrint uses the loopback service
    // with its published port 60103, while the maker's driver uses a usb URL built from
    // manufacturer, model and serial number, with the spaces of the model encoded as %20.
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeAirPrint), QStringLiteral("ipp://localhost:60103/ipp/print"));
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeMakersDriver),
              QStringLiteral("usb://QZ/QZ%20Model%20400?serial=AVAHIUSB9"));
    manager->setDelegate(nullptr);
    manager->stopBrowsing();
}

// The queue of an IPP-over-USB device must be one the print server accepts and can print
// through: its own IPP backend reaching the daemon's loopback service.
TEST(IPPUSBAvahiTest, AQueueForAPluggedDeviceIsAcceptedByThePrintServerAndPrints) {
    TVKPlatformProfile::setOverride(QString());
    // Gives 0 when the variable is unset or not a number, which the assertion below turns into a
    // clear failure before anything is published.
    const int port = qEnvironmentVariableIntValue("IPPEVE_PORT");
    const QString server = QStringLiteral("127.0.0.1:") + qEnvironmentVariable("CUPSD_PORT");
    ASSERT_GT(port, 0);
    // Published with the port of the running test printer, so a job sent to the resolved URL
    // reaches a real IPP server.
    test::AvahiPublisher service(QStringLiteral("QZ Model 400 USB Queue Test"), QStringLiteral("_ipp._tcp"), port,
                                 {QStringLiteral("usb_SER=AVAHIQUEUE7"), QStringLiteral("UUID=3D4E5F60-0000-1000-8000-00AA00BB00EE"),
                                  QStringLiteral("rp=ipp/print")});
    ASSERT_TRUE(service.waitEstablished());
    const auto usb = SimulatedUsbBackend::make();
    usb->plug(SimulatedUsbDevice::make(test::multifunctionBlueprint(QStringLiteral("AVAHIQUEUE7"))));
    const auto manager = TVKUSBPrintersManager::make(std::make_shared<TVKUSBDeviceManager>(usb));
    AddedPrinters delegate;
    manager->setDelegate(&delegate);
    manager->startBrowsing();
    ASSERT_TRUE(test::spinUntil([&] { return !delegate.added.isEmpty() && delegate.added.first()->IPPUSBServiceInfo(); }, 60s));
    // The URL is copied out before browsing stops, and the rest of the test needs neither the
    // manager nor its printer.
    const std::optional<QString> uri = delegate.added.first()->printSystemURLForQueueType(TVKQueueTypeAirPrint);
    manager->setDelegate(nullptr);
    manager->stopBrowsing();
    ASSERT_TRUE(uri);
    EXPECT_EQ(*uri, QStringLiteral("ipp://localhost:%1/ipp/print").arg(port));

    // The process ID keeps the queue names of parallel or repeated runs apart.
    const QString queue = QStringLiteral("pravon_ippusb_queue_%1").arg(QCoreApplication::applicationPid());
    QString made;
    const bool described = test::makeDriverlessQueue(queue, *uri, server, &made);
    // Set up before the first assertion that follows the queue's creation, so the queue is removed
    // even when the test returns early.
    const auto removeQueue = qScopeGuard([&] { test::removeCupsQueueWhenIdle(queue, server); });
    const QString listed = test::runCupsCommand(QStringLiteral("lpstat"), {QStringLiteral("-v"), queue}, server);
    // Success of the command is not enough: the print server must also list the queue with exactly
    // the device URI it was given.
    ASSERT_TRUE(described && listed.contains(*uri)) << made.toStdString() << "\nlpstat: " << listed.toStdString()
                                     << test::peerReport(QStringLiteral("cupsd"));

    // A job through the queue reaches the device behind the loopback service. The page is a PDF,
    // as Pravon's test page is and as the device takes it: a plain-text page depends on the print
    // server's text filter, which a queue described while the machine was loaded may lack (the
    // text then went raw and the device refused it).
    const QString page = QStringLiteral("/usr/share/cups/data/default-testpage.pdf");
    ASSERT_TRUE(QFileInfo(page).isFile()) << "no " << page.toStdString() << " (cups-filters)";
    // The title is later searched for in the names of the spooled files, so it has to be unique to
    // this run.
    const QString title = QStringLiteral("ippusb-queue-%1").arg(QCoreApplication::applicationPid());
    const QString submitted = test::runCupsCommand(
        QStringLiteral("lp"), {QStringLiteral("-d"), queue, QStringLiteral("-t"), title, page}, server);
    const QDir spool(qEnvironmentVariable("PRAVON_PEERS_DIR") + QStringLiteral("/ippeveprinter-%1/spool").arg(port));
    const bool arrived = test::pollUntil(
        [&] {
            // Each poll lists the directory again. With process ID 1234 the pattern is
            // "*-ippusb-queue-1234*". An empty file does not count, because the file can exist
            // before the document's data has been written to it.
            for (const QFileInfo &document : spool.entryInfoList({QStringLiteral("*-") + title + QStringLiteral("*")}, QDir::Files))
                if (document.size() > 0)
                    return true;
            return false;
        },
        120s);
    // The queue's state is queried only when the check fails, since the message is not evaluated
    // otherwise.
    EXPECT_TRUE(arrived) << "lp: " << submitted.toStdString()
                         << "\nqueue: " << test::runCupsCommand(QStringLiteral("lpstat"), {QStringLiteral("-l"), QStringLiteral("-p"), queue}, server).toStdString();
}

} // namespace
} // namespace pravon
