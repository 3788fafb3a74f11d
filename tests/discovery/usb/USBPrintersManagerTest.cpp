// The USB device and printers managers on simulated USB devices, and the IPP-over-USB services
// resolver on a simulated DNS-SD backend: printers come and go with their devices, a device with
// an IPP-over-USB interface waits for its service (with or without the eSCL twin, or its
// time-out), requests are answered once by serial number and cached.
#include "base/core/TVKPlatformProfile.h"
#include "discovery/usb/TVKUSBPrintersManager.h"
#include "platform/dnssd/DNSSDSocketAddress.h"
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/discovery/usb/FakeUSBDevice.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

// Runs the printers manager and the IPP-over-USB resolver on in-memory USB and DNS-SD backends, so
// that each test sets when devices, services and time-outs come. The first fixture covers the
// whole chain: a plugged device reaches the device manager, the printers manager asks the resolver
// for a service where the device calls for one, and a recorder collects the resulting printers.
// The second fixture calls the resolver directly and collects the completions in Answer objects.
// Tests spin the run loop until a result arrives, or for a fixed time to show that nothing more
// happens.
const QString kIPPType = QStringLiteral("_ipp._tcp.");
const QString kUScanType = QStringLiteral("_uscan._tcp.");
const QString kDomain = QStringLiteral("local.");

// Keeps the references in the order they are reported, so a test can check that a removal names
// the very object that was added and not just an equal serial number.
struct PrintersRecorder : ITVKUSBPrintersManagerDelegate {
    QList<TVKUSBPrinterRef> added, removed;
    void USBPrintersManagerDidAddPrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &p) override {
        added.append(p);
    }
    void USBPrintersManagerDidRemovePrinter(TVKUSBPrintersManager &, const TVKUSBPrinterRef &p) override {
        removed.append(p);
    }
};

// Counts completions as well as keeping the last one: a request that was never answered and one
// answered without a service both leave info null, and calls tells them apart.
struct Answer {
    int calls = 0;
    std::shared_ptr<IVKUSBDevice> device;
    ITVKIPPUSBServiceInfoRef info;
    // The block captures this, so the Answer must neither move nor go out of scope while a request
    // holding the block can still complete.
    TVKIPPUSBServicesResolver::CompletionBlock block() {
        return [this](const std::shared_ptr<IVKUSBDevice> &d, const ITVKIPPUSBServiceInfoRef &i) {
            ++calls;
            device = d;
            info = i;
        };
    }
};

DNSSDResolvedService loopbackService(const QList<QByteArray> &txt, const QString &host = QStringLiteral("localhost.")) {
    DNSSDResolvedService resolved;
    resolved.hostName = host;
    resolved.port = 60000;
    resolved.TXTRecordData = DNSSDTXTRecord::dataFromEntries(txt);
    resolved.addresses = {*DNSSDSocketAddress::fromNumericHost(QStringLiteral("127.0.0.1"), 60000)};
    return resolved;
}

// Relies on the order of settings in multifunctionBlueprint: the IPP-over-USB alternate has to be
// the second entry, or the erase would take out another interface.
SimulatedUsbDevice::Blueprint printOnlyBlueprint(const QString &serial) {
    SimulatedUsbDevice::Blueprint blueprint = test::multifunctionBlueprint(serial);
    blueprint.productID = 0x0422;
    // The printer interface without its IPP-over-USB alternate.
    blueprint.settings.erase(blueprint.settings.begin() + 1);
    return blueprint;
}

class USBPrintersManagerTest : public ::testing::Test {
protected:
    // The override is set through a static call and would outlast the fixture, so it is put back
    // on both sides of every test and no test runs under the profile of the one before.
    void SetUp() override { TVKPlatformProfile::setOverride(QString()); }
    void TearDown() override {
        // Stopping reports the remaining printers as removed, so it has to happen while the
        // recorder, which is the delegate, still exists.
        if (manager)
            manager->stopBrowsing();
        // The manager was given the recorder's address, and the recorder, declared last, is the
        // first member to be destroyed. Releasing the manager here keeps it from being left with
        // that address.
        manager.reset();
        TVKPlatformProfile::setOverride(QString());
    }
    // Not part of SetUp, because some tests publish services or arm a failure on the backends
    // first. The resolver is also kept as a member, so tests can watch the requests that the
    // manager makes on it.
    void makeManager() {
        resolver = TVKIPPUSBServicesResolver::make(dnssd);
        manager = TVKUSBPrintersManager::make(std::make_shared<TVKUSBDeviceManager>(usb), resolver);
        // Set before startBrowsing, so that printers made while browsing starts are recorded too.
        manager->setDelegate(&recorder);
    }
    // The loopback argument matters: without it the service counts as one from the network, which
    // the resolver does not resolve at all.
    void publishIPP(const QString &name, const QList<QByteArray> &txt) {
        dnssd->publish({name, kIPPType, kDomain}, loopbackService(txt), SimulatedDNSSDBackend::Where::Loopback);
    }

    std::shared_ptr<SimulatedUsbBackend> usb = SimulatedUsbBackend::make();
    std::shared_ptr<SimulatedDNSSDBackend> dnssd = SimulatedDNSSDBackend::make();
    std::shared_ptr<TVKIPPUSBServicesResolver> resolver;
    std::shared_ptr<TVKUSBPrintersManager> manager;
    PrintersRecorder recorder;
};

// One device is present before browsing starts and the other arrives afterwards, which covers both
// ways a device can be found.
TEST_F(USBPrintersManagerTest, DevicesBecomePrintersAndGoWithThem) {
    makeManager();
    const auto early = SimulatedUsbDevice::make(printOnlyBlueprint(QStringLiteral("EARLY01")));
    usb->plug(early);
    manager->startBrowsing();
    ASSERT_TRUE(spinUntil([&] { return recorder.added.size() == 1; }));
    const TVKUSBPrinterRef first = recorder.added.first();
    EXPECT_EQ(first->serialNumber(), QStringLiteral("EARLY01"));
    EXPECT_EQ(first->modelName(), QStringLiteral("QZ Model 410"));
    EXPECT_EQ(first->IPPUSBServiceInfo(), nullptr);
    EXPECT_EQ(first->locationID(), std::optional<std::uint32_t>(early->blueprint().locationID));
    EXPECT_TRUE(first->isConnected());

    const auto later = SimulatedUsbDevice::make(printOnlyBlueprint(QStringLiteral("LATER02")));
    usb->plug(later);
    ASSERT_TRUE(spinUntil([&] { return recorder.added.size() == 2; }));
    EXPECT_EQ(manager->printers().size(), 2);

    usb->unplug(early);
    ASSERT_TRUE(spinUntil([&] { return recorder.removed.size() == 1; }));
    // The recorded reference keeps the printer alive after its removal; it is the same object as
    // before and now reports that it is disconnected.
    EXPECT_EQ(recorder.removed.first(), first);
    EXPECT_FALSE(first->isConnected());
    EXPECT_EQ(manager->printers().size(), 1);

    // Stopping reports every printer that is left as removed.
    manager->stopBrowsing();
    // Checked without spinning, so the removals must be reported before stopBrowsing returns: one
    // from the unplugging and one for LATER02 make 2.
    EXPECT_EQ(recorder.removed.size(), 2);
    EXPECT_TRUE(manager->printers().isEmpty());
    EXPECT_TRUE(manager->deviceManager()->devices().isEmpty());
}

TEST_F(USBPrintersManagerTest, IPPOverUSBDeviceGetsItsServiceWithESCLTwin) {
    publishIPP(QStringLiteral("QZ Model 400 USB"),
               {"usb_SER=QZSN0001", "UUID=0A1B2C3D-0000-1000-8000-001122334455", "Scan=T", "Fax=F"});
    // The twin has the same name and domain and differs in its type. That it resolves is what
    // makes the eSCL value true below.
    dnssd->publish({QStringLiteral("QZ Model 400 USB"), kUScanType, kDomain}, loopbackService({"rs=eSCL"}),
                   SimulatedDNSSDBackend::Where::Loopback);
    makeManager();
    usb->plug(SimulatedUsbDevice::make(test::multifunctionBlueprint(QStringLiteral("QZSN0001"))));
    manager->startBrowsing();
    ASSERT_TRUE(spinUntil([&] { return recorder.added.size() == 1; }));
    const TVKUSBPrinterRef printer = recorder.added.first();
    ASSERT_NE(printer->IPPUSBServiceInfo(), nullptr);
    EXPECT_EQ(printer->IPPUSBServiceInfo()->serviceName(), QStringLiteral("QZ Model 400 USB"));
    // Scan=T together with the answering twin gives true, and Fax=F gives a definite false rather
    // than no value.
    EXPECT_EQ(printer->IPPUSBServiceInfo()->isESCLSupported(), std::optional<bool>(true));
    EXPECT_EQ(printer->IPPUSBServiceInfo()->isAirFaxCapable(), std::optional<bool>(false));
    // The UUID from the TXT record is reported in lower case: 0A1B2C3D becomes 0a1b2c3d.
    EXPECT_EQ(printer->deviceUUIDString(), QStringLiteral("0a1b2c3d-0000-1000-8000-001122334455"));
    EXPECT_TRUE(printer->isAirPrintCapable());
    // The daemon's loopback service (port 60000, no "rp" key: its usual resource path).
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeAirPrint), QStringLiteral("ipp://localhost:60000/ipp/print"));
    // The resolver ends browsing by itself once its only request is answered with a service; the
    // manager is still browsing for devices at this point.
    EXPECT_FALSE(resolver->isBrowsing());
}

// With no serial number there is nothing to compare with a service's usb_SER key, so no request
// stays pending. The printer is made without a service and therefore has no printer URI.
TEST_F(USBPrintersManagerTest, IPPOverUSBDeviceWithoutSerialIsMadeAtOnce) {
    makeManager();
    usb->plug(SimulatedUsbDevice::make(test::multifunctionBlueprint(QString(), "MFG:QZ;MDL:QZ Model 400;CLS:PRINTER;")));
    manager->startBrowsing();
    ASSERT_TRUE(spinUntil([&] { return recorder.added.size() == 1; }));
    EXPECT_EQ(recorder.added.first()->IPPUSBServiceInfo(), nullptr);
    EXPECT_EQ(recorder.added.first()->printerURI(), std::nullopt);
    EXPECT_EQ(resolver->pendingRequestCount(), 0);
}

TEST_F(USBPrintersManagerTest, UnpluggedWhileResolvingMakesNoPrinter) {
    makeManager();
    const auto device = SimulatedUsbDevice::make(test::multifunctionBlueprint(QStringLiteral("QZSN0001")));
    usb->plug(device);
    manager->startBrowsing();
    // Makes sure the unplugging falls between the manager's request and its answer; unplugged
    // earlier, the device might never have reached the resolver.
    ASSERT_TRUE(spinUntil([&] { return resolver->pendingRequestCount() == 1; }));
    usb->unplug(device);
    ASSERT_TRUE(spinUntil([&] { return manager->deviceManager()->devices().isEmpty(); }));
    // Removing the device has to withdraw its request too, or the service published below would
    // complete it and make a printer for a device that is gone.
    EXPECT_EQ(resolver->pendingRequestCount(), 0);
    EXPECT_FALSE(resolver->isBrowsing());
    // A service showing up now answers nobody.
    publishIPP(QStringLiteral("late"), {"usb_SER=QZSN0001"});
    test::spinFor(300ms);
    EXPECT_TRUE(recorder.added.isEmpty());
    // A printer that was never added must not be reported as removed either.
    EXPECT_TRUE(recorder.removed.isEmpty());
}

TEST_F(USBPrintersManagerTest, FailedSearchStartLeavesNoDevices) {
    // Has to be armed before startBrowsing. The device manager still counts as browsing after the
    // failure, so isBrowsing does not tell whether the monitor started.
    usb->failNextMonitor(UsbStatus::NoDevice);
    makeManager();
    manager->startBrowsing();
    test::spinFor(300ms);
    EXPECT_TRUE(manager->deviceManager()->isBrowsing());
    EXPECT_TRUE(manager->deviceManager()->devices().isEmpty());
}

// The resolver alone, on devices whose interfaces the test sets.
class IPPUSBResolverTest : public ::testing::Test {
protected:
    void SetUp() override { TVKPlatformProfile::setOverride(QString()); }
    void TearDown() override {
        resolver.reset();
        TVKPlatformProfile::setOverride(QString());
    }
    // sharedInterfaces moves both flags together: true clears nonAirPrintVesk and separatePrint,
    // false sets them, and with both set the resolver leaves the twin alone.
    std::shared_ptr<test::FakeUSBDevice> device(const QString &serial, bool sharedInterfaces = true) {
        auto d = std::make_shared<test::FakeUSBDevice>();
        d->serial = serial;
        d->nonAirPrintVesk = !sharedInterfaces;
        d->separatePrint = !sharedInterfaces;
        return d;
    }
    void publish(const QString &name, const QString &type, const QList<QByteArray> &txt,
                 const QString &host = QStringLiteral("localhost.")) {
        dnssd->publish({name, type, kDomain}, loopbackService(txt, host), SimulatedDNSSDBackend::Where::Loopback);
    }
    std::shared_ptr<SimulatedDNSSDBackend> dnssd = SimulatedDNSSDBackend::make();
    std::shared_ptr<TVKIPPUSBServicesResolver> resolver = TVKIPPUSBServicesResolver::make(dnssd);
};

// Shows when the eSCL value is true, false or absent. A definite value needs the Scan key, shared
// interfaces and a profile that prefers IPP over USB; then a resolved twin gives true, and a
// failing or unpublished one false.
TEST_F(IPPUSBResolverTest, ESCLValueFollowsTwinAndInterfaces) {
    struct Case {
        const char *name;
        QString profile;
        bool sharedInterfaces;
        bool scanKey;
        std::optional<SimulatedDNSSDBackend::ResolveBehaviour> twin; // none: not published
        std::optional<bool> expected;
    };
    using RB = SimulatedDNSSDBackend::ResolveBehaviour;
    // The last three rows publish a twin that would answer and still expect no value, so they show
    // that it was not consulted rather than that it was missing.
    const QList<Case> cases = {
        {"twin answers", {}, true, true, RB::Answer, true},
        {"twin fails", {}, true, true, RB::Fail, false},
        {"no twin published", {}, true, true, std::nullopt, false},
        {"no Scan key: no twin resolve", {}, true, false, RB::Answer, std::nullopt},
        {"dedicated Vesk and print interfaces: no twin resolve", {}, false, true, RB::Answer, std::nullopt},
        {"platform that does not prefer IPP over USB", QStringLiteral("10.11"), true, true, RB::Answer, std::nullopt},
    };
    // All rows share one resolver and its cache, so each needs its own serial number; a repeated
    // one would be answered with an earlier row's result. The first row gets SN1 and Device 1, as
    // the serial line raises the index before the name uses it.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVKPlatformProfile::setOverride(c.profile);
        const QString serial = QStringLiteral("SN%1").arg(++index);
        const QString name = QStringLiteral("Device %1").arg(index);
        QList<QByteArray> txt{"usb_SER=" + serial.toUtf8(), "UUID=abc"};
        if (c.scanKey)
            txt.append("Scan=T");
        publish(name, kIPPType, txt);
        if (c.twin) {
            publish(name, kUScanType, {});
            // Set before the request is made, so that it is in force when the resolver turns to
            // the twin.
            dnssd->setResolveBehaviour({name, kUScanType, kDomain}, *c.twin);
        }
        Answer answer;
        // The long time-out keeps expiry out of the result: a request that expires while the twin
        // is resolving is answered without an eSCL value, which would look like the last three
        // rows.
        resolver->sheculeResolveUSBDevice(device(serial, c.sharedInterfaces), 60.0, answer.block());
        ASSERT_TRUE(spinUntil([&] { return answer.calls > 0; }));
        ASSERT_NE(answer.info, nullptr);
        EXPECT_EQ(answer.info->serviceName(), name);
        EXPECT_EQ(answer.info->isESCLSupported(), c.expected);
        // Leaves time for a second completion to show itself, for instance one for the service
        // followed by one for the twin.
        test::spinFor(50ms);
        EXPECT_EQ(answer.calls, 1);
        EXPECT_FALSE(resolver->isBrowsing());
    }
}

TEST_F(IPPUSBResolverTest, TwoDevicesWithOneSerialAreBothAnsweredAndTheCacheAnswersAtOnce) {
    Answer first, second;
    auto a = device(QStringLiteral("SAME"));
    auto b = device(QStringLiteral("SAME"));
    // Both requests are made before anything is published, so a single service has to answer two
    // pending requests.
    resolver->sheculeResolveUSBDevice(a, 60.0, first.block());
    resolver->sheculeResolveUSBDevice(b, 60.0, second.block());
    EXPECT_EQ(resolver->pendingRequestCount(), 2);
    publish(QStringLiteral("Shared"), kIPPType, {"usb_SER=SAME", "Scan=T"});
    publish(QStringLiteral("Shared"), kUScanType, {});
    ASSERT_TRUE(spinUntil([&] { return first.calls == 1 && second.calls == 1; }));
    // Each completion gets the device of its own request, while the service information is the
    // same for both.
    EXPECT_EQ(first.device, a);
    EXPECT_EQ(second.device, b);
    EXPECT_EQ(first.info, second.info);

    // The device plugged in again: answered synchronously from the cache, eSCL value included.
    Answer again;
    resolver->sheculeResolveUSBDevice(a, 60.0, again.block());
    // There is no spinning before this check: the block runs inside the call, so a caller must be
    // ready for its completion before sheculeResolveUSBDevice returns.
    EXPECT_EQ(again.calls, 1);
    ASSERT_NE(again.info, nullptr);
    EXPECT_EQ(again.info->isESCLSupported(), std::optional<bool>(true));
    EXPECT_FALSE(resolver->isBrowsing());
}

TEST_F(IPPUSBResolverTest, TimeOuts) {
    // No service at all: (device, nothing) after the time-out, and browsing goes on.
    Answer none;
    auto lonely = device(QStringLiteral("NOSUCH"));
    resolver->sheculeResolveUSBDevice(lonely, 0.3, none.block());
    ASSERT_TRUE(spinUntil([&] { return none.calls > 0; }));
    EXPECT_EQ(none.device, lonely);
    EXPECT_EQ(none.info, nullptr);
    // The expired request is gone although browsing continues, so an empty request list does not
    // imply that the resolver has stopped.
    EXPECT_EQ(resolver->pendingRequestCount(), 0);
    EXPECT_TRUE(resolver->isBrowsing());

    // A time-out while the twin is still resolving answers with the service and no eSCL value;
    // the twin's failure (its own 5-second limit) still refreshes the cache.
    publish(QStringLiteral("Slow"), kIPPType, {"usb_SER=SLOW", "Scan=T"});
    publish(QStringLiteral("Slow"), kUScanType, {});
    // Keeps the twin's resolve open, so that the request's 2 seconds run out before the resolver's
    // 5-second limit. With a request time-out beyond that limit, the answer would carry false
    // instead of no value.
    dnssd->setResolveBehaviour({QStringLiteral("Slow"), kUScanType, kDomain}, SimulatedDNSSDBackend::ResolveBehaviour::Never);
    Answer slow;
    resolver->sheculeResolveUSBDevice(device(QStringLiteral("SLOW")), 2.0, slow.block());
    ASSERT_TRUE(spinUntil([&] { return slow.calls > 0; }));
    ASSERT_NE(slow.info, nullptr);
    EXPECT_EQ(slow.info->serviceName(), QStringLiteral("Slow"));
    EXPECT_EQ(slow.info->isESCLSupported(), std::nullopt);
    // The entry is read as soon as it appears, so it must enter the cache with its eSCL value
    // already settled, well after the request itself was answered.
    ASSERT_TRUE(spinUntil([&] { return resolver->resolvedServices().contains(QStringLiteral("SLOW")); }, 60s));
    EXPECT_EQ(resolver->resolvedServices().value(QStringLiteral("SLOW"))->isESCLSupported(), std::optional<bool>(false));
    test::spinFor(100ms);
    // The refresh of the cache must not complete the expired request a second time.
    EXPECT_EQ(slow.calls, 1);
}

TEST_F(IPPUSBResolverTest, ServicesThatAreNotTheDaemonsAreIgnored) {
    // A network printer's IPP service with a serial key, a service on loopback that resolves to a
    // network host, and a loopback one without a serial.
    DNSSDResolvedService network = loopbackService({"usb_SER=NET1"}, QStringLiteral("printer.local."));
    network.addresses = {*DNSSDSocketAddress::fromNumericHost(QStringLiteral("192.0.2.7"), 631)};
    dnssd->publish({QStringLiteral("Network"), kIPPType, kDomain}, network);
    // The copy keeps the network host name and address and differs in its serial and in being
    // announced on loopback. It is therefore resolved, and then dropped for where it leads.
    DNSSDResolvedService elsewhere = network;
    elsewhere.TXTRecordData = DNSSDTXTRecord::dataFromEntries({"usb_SER=NET2"});
    dnssd->publish({QStringLiteral("Elsewhere"), kIPPType, kDomain}, elsewhere, SimulatedDNSSDBackend::Where::Loopback);
    publish(QStringLiteral("No serial"), kIPPType, {"UUID=x"});
    Answer answer, other;
    // Neither serial may be matched, so both requests can end only by their one-second time-out.
    resolver->sheculeResolveUSBDevice(device(QStringLiteral("NET1")), 1.0, answer.block());
    resolver->sheculeResolveUSBDevice(device(QStringLiteral("NET2")), 1.0, other.block());
    ASSERT_TRUE(spinUntil([&] { return answer.calls > 0 && other.calls > 0; }));
    EXPECT_EQ(answer.info, nullptr);
    EXPECT_EQ(other.info, nullptr);
    EXPECT_TRUE(resolver->resolvedServices().isEmpty());
    // The network's service is never even resolved: only the services announced on loopback are.
    QStringList resolved;
    for (const DNSSDServiceKey &key : dnssd->resolvedKeys())
        resolved << key.name;
    // Sorted because the order in which the resolver takes up the services is not part of what is
    // tested.
    resolved.sort();
    EXPECT_EQ(resolved, (QStringList{"Elsewhere", "No serial"}));
}

TEST_F(IPPUSBResolverTest, CancelledRequestsAreNeverAnswered) {
    Answer one, two;
    auto a = device(QStringLiteral("C1"));
    resolver->sheculeResolveUSBDevice(a, 0.2, one.block());
    resolver->sheculeResolveUSBDevice(device(QStringLiteral("C2")), 0.2, two.block());
    resolver->cancelResolvingUSBDevice(a);
    // Cancelling one request leaves the other pending, and browsing goes on for it.
    EXPECT_EQ(resolver->pendingRequestCount(), 1);
    EXPECT_TRUE(resolver->isBrowsing());
    resolver->cancelAll();
    EXPECT_FALSE(resolver->isBrowsing());
    // Three times the 0.2-second time-outs, so a timer that survived the cancelling would have
    // fired by now.
    test::spinFor(600ms);
    EXPECT_EQ(one.calls, 0);
    EXPECT_EQ(two.calls, 0);
    // No serial number: answered at once without a service.
    Answer none;
    resolver->sheculeResolveUSBDevice(device(QString()), 60.0, none.block());
    // Answered within the call, and after cancelAll, which therefore does not put the resolver out
    // of use.
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.info, nullptr);
}

} // namespace
} // namespace pravon
