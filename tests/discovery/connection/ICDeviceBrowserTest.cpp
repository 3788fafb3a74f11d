// Matching a device to its scanner: the matching steps as a table over the devices and scanners
// the tests present, the type mask per kind of device, the AirScan gate of older systems, and the
// order rules of the maker's scanner against the AirScan one, over a simulated scanner backend;
// and, through the watch, a USB device finding the one of two like scanners at its own USB
// location (looked up from the scanner's name in a device tree of the test's own).
#include "base/core/TVKPlatformProfile.h"
#include "discovery/connection/TVKICDeviceBrowser.h"
#include "discovery/connection/TVKICDeviceInfo.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/RunLoopWait.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

// Checks how a scanner browser decides that a scanner belongs to a given device. Helper functions
// build scanners and printers that differ in name, module, transport or USB location. Most tests
// then question the browser directly or call its add and remove callbacks by hand, which fixes the
// order of events. The last two start the browser and let its periodic listing of a simulated
// backend deliver the scanners. The registered module setting decides which delegate callback a
// matching scanner reaches.
const QString kServiceName = QStringLiteral("QZ Model 400 [A1B2C3]");
constexpr std::uint32_t kLocation = 0x01230000;

// The service name is used in the entry name, as the model and as the Bonjour service name, so a
// device can meet this scanner through its Bonjour identifier or its AirPrint name.
ScannerDevice networkScanner(const QString &serviceName = kServiceName) {
    ScannerDevice d;
    d.entry = {QStringLiteral("airscan:e0:") + serviceName, QStringLiteral("eSCL"), serviceName,
               QStringLiteral("ip=127.0.0.1")};
    d.module = QStringLiteral("airscan");
    d.transport = ScannerTransport::TCPIP;
    d.bonjourServiceName = serviceName;
    return d;
}

// Pass nullopt for a scanner whose USB location could not be found out. The model text differs
// from kServiceName, so the location is what the tests match on.
ScannerDevice makersUsbScanner(std::optional<std::uint32_t> location = kLocation) {
    ScannerDevice d;
    d.entry = {QStringLiteral("qz:libusb:001:004"), QStringLiteral("QZ"), QStringLiteral("Model 400"),
               QStringLiteral("multi-function peripheral")};
    d.module = QStringLiteral("qz");
    d.transport = ScannerTransport::USB;
    d.usbLocationID = location;
    return d;
}

// Transport, USB location and Bonjour name keep their defaults, which leaves the model text as the
// thing to match. Its module is neither "qz" nor "airscan".
ScannerDevice namedScanner(const QString &model, bool isScanner = true) {
    ScannerDevice d;
    d.entry = {QStringLiteral("test:0"), QStringLiteral("Noname"), model, QStringLiteral("virtual device")};
    d.module = QStringLiteral("test");
    d.isScanner = isScanner;
    return d;
}

// The identifier plays the part of the Bonjour service name when it is compared with a scanner.
std::shared_ptr<SettablePrinter> bonjourPrinter(const QString &identifier) {
    auto p = SettablePrinter::make();
    p->place = TVKPrinterLocationTypeBonjour;
    p->ident = identifier;
    p->uri = QUrl(QStringLiteral("ipp://127.0.0.1:8501/ipp/print"));
    return p;
}

// Sets just the identifier and the USB location; a case that wants a match by name adds
// airPrintName itself.
std::shared_ptr<SettableUSBPrinter> usbPrinter(std::optional<std::uint32_t> location) {
    auto p = std::make_shared<SettableUSBPrinter>();
    p->ident = QStringLiteral("QZ400A1B2C3");
    p->usbLocation = location;
    return p;
}

// Writes all three callbacks into one list, so tests can compare the order of events across kinds
// as well as their content.
struct Events : TVKICDeviceBrowserDelegate {
    QStringList log;
    void deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &, const ScannerDevice &d) override {
        log << QStringLiteral("qz ") + d.name();
    }
    void deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &, const ScannerDevice &d) override {
        log << QStringLiteral("airscan ") + d.name();
    }
    void deviceBrowserDidRemoveProperDevice(TVKICDeviceBrowser &, const ScannerDevice &d) override {
        log << QStringLiteral("removed ") + d.name();
    }
};

class ICDeviceBrowserTest : public ::testing::Test {
protected:
    // Makes "qz" the maker's module: matching scanners of that module arrive as "qz" events, those
    // of "airscan" or "test" as "airscan" events.
    void SetUp() override {
        UserDefaults::standard().registerDefaults(
            {{TVKICDeviceBrowser::QZScanModuleKey, QStringLiteral("qz")}});
    }
    // Runs after a failed assertion too, so a system version set by one test does not carry over
    // into the next.
    void TearDown() override { TVKPlatformProfile::setOverride(QString()); }
};

} // namespace

TEST_F(ICDeviceBrowserTest, MatchingStepsOverDevicesAndScanners) {
    struct Case {
        const char *label;
        // A factory instead of a finished printer, so each row builds its own device, and only
        // when its turn comes.
        std::function<std::shared_ptr<ITVKPrinter>()> device;
        ScannerDevice scanner;
        bool matches;
    };
    // Each row leaves one route to a match open, or closes them all, so a wrong result points to a
    // single matching step.
    const std::vector<Case> cases = {
        {"Bonjour device, its service name", [] { return bonjourPrinter(kServiceName); }, networkScanner(),
         true},
        {"Bonjour device, another service name, no serial numbers",
         [] { return bonjourPrinter(QStringLiteral("QZ Model 400 [FFFFFF]")); }, networkScanner(), false},
        {"Bonjour service names compare exactly", [] { return bonjourPrinter(kServiceName.toLower()); },
         networkScanner(), false},
        {"AirPrint name equals the location description in another case",
         [] {
             // The identifier "other" rules out a match by Bonjour name, which leaves the AirPrint
             // name. That comparison ignores case, unlike the Bonjour one in the row before.
             auto p = bonjourPrinter(QStringLiteral("other"));
             p->airPrintName = kServiceName.toUpper();
             return p;
         },
         networkScanner(), true},
        {"AirPrint name equals the scanner's name",
         [] {
             // With no USB location on the device, the name is the only thing that can match.
             auto p = usbPrinter(std::nullopt);
             p->airPrintName = QStringLiteral("FRONTEND-TESTER");
             return p;
         },
         namedScanner(QStringLiteral("frontend-tester")), true},
        {"an empty AirPrint name matches nothing",
         [] {
             // Both sides are empty here and would compare equal, so this row shows that an empty
             // name is refused before the comparison.
             auto p = usbPrinter(std::nullopt);
             p->airPrintName = QString();
             return p;
         },
         namedScanner(QString()), false},
        {"not a scanner, even with a matching name",
         [] {
             // The names are equal; the isScanner flag alone turns the result to false.
             auto p = usbPrinter(std::nullopt);
             p->airPrintName = QStringLiteral("Camera");
             return p;
         },
         namedScanner(QStringLiteral("Camera"), false), false},
        {"UUID and serial number of the device have nothing to meet",
         [] {
             // The device has an identifier, a UUID and a serial number but no USB location, and
             // none of these may stand in for the missing location.
             auto p = usbPrinter(std::nullopt);
             p->uuid = QStringLiteral("4509a320-00a0-008f-00b6-002507510eca");
             p->serial = QStringLiteral("QZ400A1B2C3");
             return p;
         },
         makersUsbScanner(), false},
        {"USB device at the scanner's location", [] { return usbPrinter(kLocation); }, makersUsbScanner(),
         true},
        {"USB device at another location", [] { return usbPrinter(0x01240000); }, makersUsbScanner(), false},
        {"USB scanner whose location is unknown", [] { return usbPrinter(kLocation); },
         makersUsbScanner(std::nullopt), false},
        {"USB printer with its usb:// URI, at the scanner's location",
         [] {
             // A printer URI does not by itself rule out the match by location: one with the usb
             // scheme leaves it open, while the ipp URI two rows below goes with a refusal.
             auto p = usbPrinter(kLocation);
             p->serial = QStringLiteral("A1B2C3");
             p->uri = QUrl(QStringLiteral("usb://QZ/Model%20400?serial=A1B2C3"));
             return p;
         },
         makersUsbScanner(), true},
        {"network device with a printer URI never matches a USB scanner",
         [] {
             auto p = SettablePrinter::make();
             p->place = TVKPrinterLocationTypeManual;
             p->uri = QUrl(QStringLiteral("ipp://192.0.2.7/ipp/print"));
             return p;
         },
         makersUsbScanner(), false},
        {"USB device and a network scanner", [] { return usbPrinter(kLocation); }, networkScanner(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The browser is never started. isProperICDevice answers from the device and the scanner
        // passed in, so the backend can stay empty.
        auto browser = TVKICDeviceBrowser::make(c.device(), SimulatedScannerBackend::make());
        EXPECT_EQ(browser->isProperICDevice(c.scanner), c.matches);
    }
}

// The mask is derived from the device first, then applied to scanners. A USB device that also
// offers AirPrint gets the combination of the other two masks: 65026 | 258 = 65282.
TEST_F(ICDeviceBrowserTest, TypeMaskFollowsTheKindOfDevice) {
    auto bonjour = bonjourPrinter(kServiceName);
    auto usb = usbPrinter(kLocation);
    auto usbAirPrint = usbPrinter(kLocation);
    usbAirPrint->airPrint = true;
    // Builds a fresh browser per device, because the mask belongs to the printer that the browser
    // was made for.
    const auto mask = [](std::shared_ptr<ITVKPrinter> p) {
        return TVKICDeviceBrowser::make(std::move(p), SimulatedScannerBackend::make())
            ->makeICDeviceTypeMask();
    };
    EXPECT_EQ(mask(bonjour), 65026u);
    EXPECT_EQ(mask(usbAirPrint), 65282u);
    EXPECT_EQ(mask(usb), 258u);

    // The first two masks are opposites: 65026 admits the network scanner and refuses the USB one,
    // 258 refuses the network scanner and admits the local one.
    EXPECT_TRUE(TVKICDeviceBrowser::isAdmittedByTypeMask(65026u, networkScanner()));
    EXPECT_FALSE(TVKICDeviceBrowser::isAdmittedByTypeMask(65026u, makersUsbScanner()));
    EXPECT_FALSE(TVKICDeviceBrowser::isAdmittedByTypeMask(258u, networkScanner()));
    EXPECT_TRUE(TVKICDeviceBrowser::isAdmittedByTypeMask(258u, namedScanner(QStringLiteral("x"))));
    EXPECT_TRUE(TVKICDeviceBrowser::isAdmittedByTypeMask(65282u, networkScanner()));
    // Even the widest of the three masks refuses a device that is not a scanner.
    EXPECT_FALSE(TVKICDeviceBrowser::isAdmittedByTypeMask(65282u, namedScanner(QStringLiteral("x"), false)));
}

// The device matches both scanners, one by name and one by location, so a refusal can only come
// from the system version. The limit lies between 10.8 and 10.9.
TEST_F(ICDeviceBrowserTest, OlderSystemsRefuseScannersOfOtherModules) {
    auto device = usbPrinter(kLocation);
    device->airPrintName = kServiceName;
    auto browser = TVKICDeviceBrowser::make(device, SimulatedScannerBackend::make());
    // Set after the browser was made and changed again below, which shows that the version is read
    // at each check and not kept from construction.
    TVKPlatformProfile::setOverride(QStringLiteral("10.8"));
    EXPECT_FALSE(browser->isProperICDevice(networkScanner()));
    // The maker's own module is exempt from the version limit.
    EXPECT_TRUE(browser->isProperICDevice(makersUsbScanner()));
    TVKPlatformProfile::setOverride(QStringLiteral("10.9"));
    EXPECT_TRUE(browser->isProperICDevice(networkScanner()));
}

// The rule depends on the order of arrival. An AirScan scanner that comes first is reported and
// kept, and the maker's scanner is still reported after it; once the maker's scanner is held, a
// later AirScan one is ignored.
TEST_F(ICDeviceBrowserTest, TheMakersScannerWinsOverTheAirScanOne) {
    // The device is reachable both ways: its AirPrint name finds the network scanner, its USB
    // location the maker's scanner.
    auto device = usbPrinter(kLocation);
    device->airPrintName = kServiceName;
    auto browser = TVKICDeviceBrowser::make(device, SimulatedScannerBackend::make());
    Events events;
    browser->setDelegate(&events);

    // Calling the callbacks directly keeps the order fixed, which a periodic listing would not
    // guarantee.
    browser->deviceBrowserDidAddDevice(networkScanner(), true);
    browser->deviceBrowserDidAddDevice(makersUsbScanner(), false);
    EXPECT_EQ(events.log, (QStringList{"airscan airscan:e0:" + kServiceName, "qz qz:libusb:001:004"}));
    ASSERT_TRUE(browser->QZScanner() && browser->airScanScanner());

    // Both held: further scanners are ignored; a removal is reported and changes nothing held.
    browser->deviceBrowserDidAddDevice(makersUsbScanner(), false);
    browser->deviceBrowserDidRemoveDevice(networkScanner(), false);
    browser->deviceBrowserDidRemoveDevice(networkScanner(QStringLiteral("someone else")), false);
    // Skips the two events checked above. Of the three calls only one leaves a trace: the repeated
    // add is ignored, and the removal of "someone else" concerns a scanner that does not match
    // this device.
    EXPECT_EQ(events.log.mid(2), QStringList{"removed airscan:e0:" + kServiceName});
    // The scanner stays held after its reported removal, so a held value does not prove that the
    // scanner is still present.
    EXPECT_TRUE(browser->airScanScanner().has_value());

    // Maker's scanner first: a later AirScan scanner is not reported.
    auto second = TVKICDeviceBrowser::make(device, SimulatedScannerBackend::make());
    // A second browser with its own log starts with nothing held, which the reverse order needs.
    Events secondEvents;
    second->setDelegate(&secondEvents);
    second->deviceBrowserDidAddDevice(makersUsbScanner(), true);
    second->deviceBrowserDidAddDevice(networkScanner(), false);
    EXPECT_EQ(secondEvents.log, QStringList{"qz qz:libusb:001:004"});
    EXPECT_FALSE(second->airScanScanner().has_value());

    // The info object takes its values from the scanner: the entry name serves as device UUID and
    // the module name as module path.
    const auto info = TVKICDeviceInfo::infoWithICDevice(second->QZScanner());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deviceUUID(), QStringLiteral("qz:libusb:001:004"));
    EXPECT_EQ(info->deviceModulePath(), QStringLiteral("qz"));
    EXPECT_TRUE(info->deviceIcon().isNull());
    // Without a scanner there is no info object, so callers must check the result before using it.
    EXPECT_FALSE(TVKICDeviceInfo::infoWithICDevice(std::nullopt));
}

TEST_F(ICDeviceBrowserTest, StartedBrowserFindsTheScannerThroughTheWatch) {
    auto backend = SimulatedScannerBackend::make();
    // Only the USB scanner passes a plain USB device's local mask; the network one, whose name
    // would match too, is not even looked at.
    backend->setDevices({{"airscan:e0:" + kServiceName, "eSCL", kServiceName, ""}});
    auto device = usbPrinter(kLocation);
    device->airPrintName = kServiceName;
    // The device tree path does not exist, so no USB location can be looked up and the match has
    // to come from the AirPrint name. The short interval keeps the waits below brief.
    auto browser = TVKICDeviceBrowser::make(device, backend, UsbPortPaths(QStringLiteral("/nonexistent")),
                                            Seconds(0.02));
    Events events;
    browser->setDelegate(&events);
    browser->start();
    // The inner device browser exists between start and stop; the check after stop expects it to
    // be gone.
    ASSERT_TRUE(browser->deviceBrowser());
    // Added after the start, so it can only be noticed by a later listing. Its module is not "qz",
    // hence the "airscan" event although the scanner is local.
    backend->addDevice({"test:0", "Noname", kServiceName, "virtual device"});
    ASSERT_TRUE(spinUntil([&] { return !events.log.isEmpty(); }));
    EXPECT_EQ(events.log, QStringList{"airscan test:0"});
    // An empty listing makes the watch report the scanner as removed.
    backend->setDevices({});
    ASSERT_TRUE(spinUntil([&] { return events.log.size() == 2; }));
    EXPECT_EQ(events.log.last(), QStringLiteral("removed test:0"));
    browser->stop();
    EXPECT_FALSE(browser->deviceBrowser());
    // Listing has to happen off the main thread, so a slow backend cannot block it.
    EXPECT_FALSE(backend->listedOnMainThread());
}

// Two scanners of the maker's module with the same names, at two USB locations: each USB device
// finds the one at its own location, read from the device tree through the scanner's bus and
// address ("libusb:BBB:DDD").
TEST_F(ICDeviceBrowserTest, AUsbDeviceFindsTheScannerAtItsOwnUsbLocation) {
    // Must outlive the browsers below, since the folder is deleted when this object goes out of
    // scope.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    // Writes the two number files that link a port folder to a bus and address. A failed ASSERT in
    // here leaves only the lambda, not the test.
    const auto addFolder = [&](const QString &name, const QByteArray &bus, const QByteArray &address) {
        QDir(tree.path()).mkdir(name);
        for (const auto &[file, value] : {std::pair{QStringLiteral("busnum"), bus}, std::pair{QStringLiteral("devnum"), address}}) {
            QFile f(tree.filePath(name + QLatin1Char('/') + file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(value + '\n');
        }
    };
    // The location holds the bus in its top byte and then one hex digit per port: "1-2.3" gives
    // 01, 2, 3 and zeros, so 0x01230000; "1-5" gives 0x01500000.
    addFolder(QStringLiteral("1-2.3"), "1", "4"); // location 0x01230000
    addFolder(QStringLiteral("1-5"), "1", "7");   // location 0x01500000
    // Apart from the address in the entry name the two are identical. The scanner at address 7 is
    // listed first, so taking the first entry would fail the first case.
    const std::vector<ScannerDeviceEntry> scanners = {
        {QStringLiteral("qz:libusb:001:007"), QStringLiteral("QZ"), QStringLiteral("Model 400"),
         QStringLiteral("multi-function peripheral")},
        {QStringLiteral("qz:libusb:001:004"), QStringLiteral("QZ"), QStringLiteral("Model 400"),
         QStringLiteral("multi-function peripheral")},
    };
    struct Case {
        std::uint32_t location;
        QStringList found;
    };
    for (const Case &c : {Case{0x01230000, {"qz qz:libusb:001:004"}}, Case{0x01500000, {"qz qz:libusb:001:007"}}}) {
        SCOPED_TRACE(c.location);
        auto backend = SimulatedScannerBackend::make();
        backend->setDevices(scanners);
        auto browser = TVKICDeviceBrowser::make(usbPrinter(c.location), backend, UsbPortPaths(tree.path()),
                                                Seconds(0.02));
        Events events;
        browser->setDelegate(&events);
        browser->start();
        ASSERT_TRUE(spinUntil([&] { return !events.log.isEmpty(); }));
        // Remembers how many listings had run at the first event. Waiting for two more gives a
        // wrong second match time to appear before the log is compared.
        const int listings = backend->listingCount();
        ASSERT_TRUE(pollUntil([&] { return backend->listingCount() >= listings + 2; }));
        // The condition never holds, so this runs for the full 50 ms and lets late reports reach
        // the delegate.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(events.log, c.found);
        browser->stop();
        // The events object is declared after the browser and so destroyed before it; clearing the
        // delegate keeps the browser from holding a dangling pointer.
        browser->setDelegate(nullptr);
    }
}

} // namespace pravon::test
