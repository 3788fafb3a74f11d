// The USB printer made from a device: model name from the product table, the USB strings or the
// device IDs; queue URIs; the Vesk-over-IPP-USB and queue-over-IPP-USB choices; queue matching
// (model names holding pattern characters included); the keyed archive; the product table.
#include "discovery/usb/TVKDeviceMatchingInfoProvider.h"
#include "discovery/usb/TVKIPPUSBServiceInfo.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "base/core/TVKPlatformProfile.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "tests/discovery/usb/FakeUSBDevice.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::FakeUSBDevice;

// Each call makes a fresh device, so a test can overwrite its fields without touching another
// case. A test sets only the fields it is about; expected values such as serial QZSN0001 otherwise
// rest on the fake's defaults.
std::shared_ptr<FakeUSBDevice> fakeDevice() { return std::make_shared<FakeUSBDevice>(); }

// The name, UUID and loopback URI are fixed because tests compare against their literal values.
// The order differs from the constructor's: eSCL comes first here, while the constructor takes
// scan, fax, eSCL. An empty optional means the service gave no answer, which the tests keep apart
// from false.
ITVKIPPUSBServiceInfoRef serviceInfo(std::optional<bool> escl, std::optional<bool> scan = true,
                                     std::optional<bool> fax = std::nullopt) {
    return std::make_shared<TVKIPPUSBServiceInfo>(QStringLiteral("QZ Model 400 USB"), QStringLiteral("_ipp._tcp."),
                                                  QStringLiteral("0a1b2c3d-0000-1000-8000-001122334455"), scan, fax,
                                                  escl, QStringLiteral("ipp://localhost:60000/ipp/print"));
}

class USBPrinterTest : public ::testing::Test {
protected:
    // The platform override is static and would outlive the test that set it. TearDown also runs
    // after a failed ASSERT has left the test body early, so a profile such as 10.10 cannot leak
    // into the next test.
    void TearDown() override { TVKPlatformProfile::setOverride(QString()); }
};

// The sources are tried in a fixed order: the product table by product ID, then the USB product
// string, then the device ID models. 0x1234 has a table entry, so its string "Something Else" is
// ignored; 0x7777 has none and falls through. From the models "XYZ 100 FAX" and "XYZ 100" the
// second is taken and becomes "QZ XYZ 100".
TEST_F(USBPrinterTest, ModelNameComesFromTableUSBStringOrNonFaxDeviceIDModel) {
    struct Case {
        const char *name;
        std::uint16_t product;
        std::optional<QString> productString;
        QStringList models;
        QString expected; // null: no printer
    };
    const QList<Case> cases = {
        {"listed product wins over the USB string", 0x1234, QStringLiteral("Something Else"), {},
         QStringLiteral("QZ Model 1234 (Series+)")},
        {"unlisted: the USB product name", 0x7777, QStringLiteral("QZ Model 77"), {}, QStringLiteral("QZ Model 77")},
        {"no string: the model that is not the fax side", 0x7777, std::nullopt,
         {QStringLiteral("XYZ 100 FAX"), QStringLiteral("XYZ 100")}, QStringLiteral("QZ XYZ 100")},
        {"empty string counts as none", 0x7777, QString(), {QStringLiteral("XYZ 100")}, QStringLiteral("QZ XYZ 100")},
        {"only a fax model, any case: no printer", 0x7777, std::nullopt, {QStringLiteral("xyz 100 Fax")}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = fakeDevice();
        device->product = c.product;
        device->productString = c.productString;
        device->models = c.models;
        const auto printer = TVKUSBPrinter::printerForUSBDevice(device);
        // A null expectation means the factory itself must return null. The case ends here because
        // there is no printer to read a name from.
        if (c.expected.isNull()) {
            EXPECT_EQ(printer, nullptr);
            continue;
        }
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(printer->modelName(), c.expected);
    }
}

// The factory answers null both for a device that is not the maker's and for a null device, so
// callers can pass either and need only check the result.
TEST_F(USBPrinterTest, NotTheMakersDeviceGivesNoPrinter) {
    auto device = fakeDevice();
    device->qz = false;
    EXPECT_EQ(TVKUSBPrinter::printerForUSBDevice(device), nullptr);
    EXPECT_EQ(TVKUSBPrinter::printerForUSBDevice(nullptr), nullptr);
}

TEST_F(USBPrinterTest, IdentityAndPlainUSBQueueURI) {
    auto device = fakeDevice();
    device->location = 0x02130000;
    device->cid = QStringLiteral("QZ-CID-7");
    // The fax side is listed first on purpose: the expected description is the second entry, which
    // shows that the fax text is skipped rather than the first entry taken.
    device->descriptions = {QStringLiteral("QZ Model 400 FAX"), QStringLiteral("QZ Model 400 MFP")};
    const auto printer = TVKUSBPrinter::printerForUSBDevice(device);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->identifier(), QStringLiteral("QZ-CID-7"));
    EXPECT_EQ(printer->serialNumber(), QStringLiteral("QZSN0001"));
    EXPECT_EQ(printer->modelDescription(), QStringLiteral("QZ Model 400 MFP"));
    EXPECT_EQ(printer->locationID(), std::optional<std::uint32_t>(0x02130000));
    // What the scanner matching reads of a printer on USB.
    const ITVKPrinter *asPrinter = printer.get();
    // The cast goes sideways, from the general printer interface to the located one, so it
    // succeeds only while the concrete class implements both. Dropping the second interface would
    // still compile here and show up as a null pointer.
    const auto *located = dynamic_cast<const ITVKUSBLocatedPrinter *>(asPrinter);
    ASSERT_NE(located, nullptr);
    EXPECT_EQ(located->USBLocationID(), std::optional<std::uint32_t>(0x02130000));
    EXPECT_EQ(printer->locationDetails(), QStringLiteral("[USB]"));
    EXPECT_EQ(printer->locationType(), TVKPrinterLocationTypeUSB);
    EXPECT_TRUE(printer->isConnected());
    ASSERT_TRUE(printer->printerURI());
    // The text form keeps the percent escapes, while path() on the URI returns them decoded, so
    // "%20" here is a plain space in the path below. Code that writes a queue URI needs the
    // escaped form.
    EXPECT_EQ(printer->printerURIText(), QStringLiteral("usb://QZ/QZ%20Model%20400?serial=QZSN0001"));
    EXPECT_EQ(printer->printerURI()->path(), QStringLiteral("/QZ Model 400"));
    EXPECT_EQ(printer->printerURI()->query(), QStringLiteral("serial=QZSN0001"));
    // The serial number takes the host position in this URL. QUrl stores hosts in lower case, so
    // this comparison does not depend on the letter case of the serial.
    EXPECT_EQ(printer->baseVeskURL(), QUrl(QStringLiteral("veskusb://QZSN0001/")));
    EXPECT_EQ(printer->products(), QStringList{QStringLiteral("QZ Model 400")});
    // Without an IPP-over-USB service only the maker's driver queue has a URL, the plain USB one.
    // The other two queue types give an empty optional rather than an empty string.
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeMakersDriver),
              QStringLiteral("usb://QZ/QZ%20Model%20400?serial=QZSN0001"));
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeAirPrint), std::nullopt);
    EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeSharedQueue), std::nullopt);
    EXPECT_FALSE(printer->isAirPrintCapable());
}

TEST_F(USBPrinterTest, ManufacturerAndSerialFallBacks) {
    auto noMaker = fakeDevice();
    // Both sources of the manufacturer, the USB string and the device ID, are emptied. The queue
    // URI then falls back to "QZ" as its host instead of leaving that part blank.
    noMaker->manufacturerString = QString();
    noMaker->idManufacturer = std::nullopt;
    auto printer = TVKUSBPrinter::printerForUSBDevice(noMaker);
    ASSERT_NE(printer, nullptr);
    EXPECT_TRUE(printer->printerURIText()->startsWith(QStringLiteral("usb://QZ/")));

    // With no USB serial, the one from the device ID steps in. It also becomes the identifier,
    // whereas the identity test above sets a CID and gets that as the identifier.
    auto idSerial = fakeDevice();
    idSerial->serial = std::nullopt;
    idSerial->idSerial = QStringLiteral("IDSN9");
    printer = TVKUSBPrinter::printerForUSBDevice(idSerial);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->serialNumber(), QStringLiteral("IDSN9"));
    EXPECT_EQ(printer->identifier(), QStringLiteral("IDSN9"));

    // A missing serial does not stop the printer from being made, but both URLs are then empty,
    // since the serial is the part that tells one device from another of the same model. Callers
    // must check them before use.
    auto noSerial = fakeDevice();
    noSerial->serial = std::nullopt;
    printer = TVKUSBPrinter::printerForUSBDevice(noSerial);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->printerURI(), std::nullopt);
    EXPECT_EQ(printer->baseVeskURL(), std::nullopt);
}

// Two choices are tested side by side because they depend on different interface facts. For a
// printing device both need a platform that prefers IPP over USB and a definite yes for eSCL. Vesk
// over IPP-USB also needs named Vesk interfaces that are not dedicated ones; the queue instead
// needs print interfaces that are not separate. So dedicated Vesk interfaces give false and true,
// separate print interfaces true and false. A scanner-only device follows another rule: eSCL may
// be unknown, and 10.11 is enough while 10.10 is not.
TEST_F(USBPrinterTest, IPPOverUSBChoicesFollowInterfacesESCLAndPlatform) {
    struct Case {
        const char *name;
        QString profile;
        bool print, nonAirPrintVesk, separatePrint, emptyVeskIS;
        // Unknown and false give the same outcome for a printing device, yet both are listed,
        // because treating an unanswered query as yes would move queues to a service that may not
        // scan.
        std::optional<bool> escl;
        bool veskOverIPPUSB, queueOverIPPUSB;
    };
    const QList<Case> cases = {
        {"shared interfaces with eSCL", {}, true, false, false, false, true, true, true},
        {"eSCL unknown", {}, true, false, false, false, std::nullopt, false, false},
        {"eSCL answered no", {}, true, false, false, false, false, false, false},
        {"dedicated Vesk interfaces", {}, true, true, false, false, true, false, true},
        {"separate print interfaces", {}, true, false, true, false, true, true, false},
        {"no Vesk interfaces named", {}, true, false, false, true, true, false, true},
        {"platform that does not prefer IPP over USB", QStringLiteral("10.11"), true, false, false, false, true, false,
         false},
        {"scanner only, Vesk over IPP-USB supported", QStringLiteral("10.11"), false, true, true, false, std::nullopt,
         true, false},
        {"scanner only, Vesk over IPP-USB unsupported", QStringLiteral("10.10"), false, true, true, false, std::nullopt,
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The profile is set before the printer is made, so it holds both while the factory runs
        // and while the choices are read below.
        TVKPlatformProfile::setOverride(c.profile);
        auto device = fakeDevice();
        device->print = c.print;
        device->nonAirPrintVesk = c.nonAirPrintVesk;
        device->separatePrint = c.separatePrint;
        if (c.emptyVeskIS)
            device->veskIS = std::nullopt;
        const auto printer = TVKUSBPrinter::printerForUSBDevice(device, serviceInfo(c.escl));
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(printer->alternateVeskURI().has_value(), c.veskOverIPPUSB);
        if (c.veskOverIPPUSB) {
            // The URI's host is the Bonjour name of the service: the escaped service name "QZ
            // Model 400 USB", its type "_ipp._tcp." and the "local." domain.
            EXPECT_EQ(printer->alternateVeskURI(), QStringLiteral("ippusb://QZ%20Model%20400%20USB._ipp._tcp.local."));
        }
        EXPECT_EQ(printer->preferIPPUSBQueueURL(), c.queueOverIPPUSB);
        // The IPP-over-USB daemon's loopback service, which the print server's IPP backend reaches.
        const QString ippusb = QStringLiteral("ipp://localhost:60000/ipp/print");
        // Only the maker's driver queue follows the preference and falls back to the plain USB
        // URI. The two AirPrint types below use the loopback URI in every case, even on a platform
        // that does not prefer IPP over USB.
        EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeMakersDriver),
                  c.queueOverIPPUSB ? ippusb : QStringLiteral("usb://QZ/QZ%20Model%20400?serial=QZSN0001"));
        EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeAirPrint), ippusb);
        EXPECT_EQ(printer->printSystemURLForQueueType(TVKQueueTypeAirPrintFax), ippusb);
    }
}

TEST_F(USBPrinterTest, CapabilitiesFromDeviceAndService) {
    auto device = fakeDevice();
    // Scanning is switched off on the device, so a scan-capable printer can only result from the
    // service's answer.
    device->scan = false;
    auto printer = TVKUSBPrinter::printerForUSBDevice(device, serviceInfo(true, true, true));
    ASSERT_NE(printer, nullptr);
    EXPECT_TRUE(printer->isScanCapable());
    EXPECT_TRUE(printer->isAirPrintCapable());
    EXPECT_TRUE(printer->isAirScanCapable());
    EXPECT_TRUE(printer->isAirFaxCapable());
    EXPECT_EQ(printer->deviceUUIDString(), QStringLiteral("0a1b2c3d-0000-1000-8000-001122334455"));
    EXPECT_EQ(printer->airPrintServiceName(), QStringLiteral("QZ Model 400 USB"));

    // Now neither the device nor the service reports scanning, so the capability is gone. The fax
    // answer is left empty and counts as no.
    printer = TVKUSBPrinter::printerForUSBDevice(device, serviceInfo(true, false, std::nullopt));
    EXPECT_FALSE(printer->isScanCapable());
    EXPECT_FALSE(printer->isAirFaxCapable());
    // No service: no AirPrint however the device describes itself.
    printer = TVKUSBPrinter::printerForUSBDevice(device);
    EXPECT_FALSE(printer->isAirPrintCapable());
    EXPECT_FALSE(printer->isAirFaxCapable());
}

TEST_F(USBPrinterTest, QueueMatching) {
    struct Case {
        const char *name;
        // With no table entry the USB product string becomes the model name, which lets each case
        // choose its own name, pattern characters included.
        QString model;                 // the device's USB product name (no table entry)
        bool preferIPPUSB;
        bool fax;
        QString uri;
        std::optional<QString> queueModel;
        // The redo result means that the queue belongs to this device but uses the plain USB URI
        // although IPP over USB is preferred. A queue with the same URI gives the plain match when
        // that preference is off.
        TVKQueueMatchResult expected;
    };
    // The same UUID as in serviceInfo(). One case sends it in upper case, so the comparison has to
    // ignore letter case.
    const QString uuid = QStringLiteral("0a1b2c3d-0000-1000-8000-001122334455");
    const QString m = QStringLiteral("QZ Model 77");
    // The strongest identification in the URI decides alone. A usb URI with serial OTHER gives no
    // match even though the queue model agrees; only without a serial is the model compared,
    // ignoring case and by containment, so "qz model 77 series" matches "QZ Model 77". The ippusb
    // cases work alike: a UUID that is present decides, otherwise the model is looked for in the
    // unescaped Bonjour host. A loopback URI must agree in port and path to mean this device;
    // another port can still match by model, while an ipp URI on a remote host never does here.
    const QList<Case> cases = {
        {"usb, same serial", m, false, false, QStringLiteral("usb://QZ/QZ%20Model%2077?serial=QZSN0001"), {},
         TVKQueueMatchThisDevice},
        {"usb, same serial, other case", m, false, false, QStringLiteral("usb://QZ/x?SERIAL=qzsn0001"), {},
         TVKQueueMatchThisDevice},
        {"usb, same serial, IPP-over-USB queue preferred", m, true, false,
         QStringLiteral("usb://QZ/QZ%20Model%2077?serial=QZSN0001"), {}, TVKQueueMatchThisDeviceRedo},
        {"usb, other serial although the model agrees", m, false, false,
         QStringLiteral("usb://QZ/QZ%20Model%2077?serial=OTHER"), m, TVKQueueMatchNone},
        {"usb, a serial that only begins with ours", m, false, false, QStringLiteral("usb://QZ/m?serial=QZSN00012"),
         m, TVKQueueMatchNone},
        {"usb, serial followed by more query", m, false, false, QStringLiteral("usb://QZ/m?serial=QZSN0001&interface=1"),
         {}, TVKQueueMatchThisDevice},
        {"usb without serial, queue model contains ours", m, false, false, QStringLiteral("usb://QZ/m"),
         QStringLiteral("qz model 77 series"), TVKQueueMatchSameModel},
        {"usb without serial, other model", m, false, false, QStringLiteral("usb://QZ/m"), QStringLiteral("QZ Model 78"),
         TVKQueueMatchNone},
        {"usb without serial, no queue model", m, false, false, QStringLiteral("usb://QZ/m"), {}, TVKQueueMatchNone},
        {"fax queue", m, false, true, QStringLiteral("usb://QZ/m?serial=QZSN0001"), {}, TVKQueueMatchNone},
        {"no scheme", m, false, false, QStringLiteral("QZSN0001"), m, TVKQueueMatchNone},
        {"ipp queue of the same model", m, false, false, QStringLiteral("ipp://10.0.0.5/ipp/print"), m,
         TVKQueueMatchNone},
        // Queues on the IPP-over-USB daemon's loopback services, as the system makes them too.
        {"loopback ipp queue of the device's own service", m, false, false,
         QStringLiteral("ipp://localhost:60000/ipp/print"), {}, TVKQueueMatchThisDevice},
        {"the same service by loopback address", m, false, false, QStringLiteral("ipp://127.0.0.1:60000/ipp/print"),
         {}, TVKQueueMatchThisDevice},
        {"the same service over IPv6 loopback", m, false, false, QStringLiteral("ipp://[::1]:60000/ipp/print"), {},
         TVKQueueMatchThisDevice},
        {"another loopback service, a queue of the model", m, false, false,
         QStringLiteral("ipp://localhost:60001/ipp/print"), QStringLiteral("QZ Model 77 Series"),
         TVKQueueMatchSameModel},
        {"another loopback service of another model", m, false, false,
         QStringLiteral("ipp://localhost:60001/ipp/print"), QStringLiteral("QZ Model 78"), TVKQueueMatchNone},
        {"another path on the device's port", m, false, false, QStringLiteral("ipp://localhost:60000/ipp/faxout"), {},
         TVKQueueMatchNone},
        {"ippusb, same UUID", m, false, false, QStringLiteral("ippusb://x._ipp._tcp.local./?uuid=") + uuid.toUpper(), {},
         TVKQueueMatchThisDevice},
        {"ippusb, other UUID", m, false, false, QStringLiteral("ippusb://x._ipp._tcp.local./?uuid=ffff"), m,
         TVKQueueMatchNone},
        {"ippusb without UUID, Bonjour host of the model", m, false, false,
         QStringLiteral("ippusb://QZ%20Model%2077%20Printer._ipp._tcp.local./"), {}, TVKQueueMatchSameModel},
        // Pattern characters in the model name stand for themselves.
        {"parentheses and plus match literally", QStringLiteral("QZ Model 9 (Series+)"), false, false,
         QStringLiteral("usb://QZ/m"), {}, TVKQueueMatchNone},
        {"parentheses and plus in a Bonjour host", QStringLiteral("QZ Model 9 (Series+)"), false, false,
         QStringLiteral("ippusb://QZ%20Model%209%20(Series+)._ipp._tcp.local./"), {}, TVKQueueMatchSameModel},
        {"plus is no repetition", QStringLiteral("QZ Model 9 (Series+)"), false, false,
         QStringLiteral("ippusb://QZ%20Model%209%20Seriesss._ipp._tcp.local./"), {}, TVKQueueMatchNone},
        {"dot is no wildcard", QStringLiteral("QZ M.400"), false, false,
         QStringLiteral("ippusb://QZ%20Mx400._ipp._tcp.local./"), {}, TVKQueueMatchNone},
        {"dot in a Bonjour host", QStringLiteral("QZ M.400"), false, false,
         QStringLiteral("ippusb://QZ%20M.400._ipp._tcp.local./"), {}, TVKQueueMatchSameModel},
        {"an open bracket leaves the pattern valid", QStringLiteral("QZ [Lab"), false, false,
         QStringLiteral("ippusb://QZ%20%5BLab%20printer._ipp._tcp.local./"), {}, TVKQueueMatchSameModel},
        {"an open bracket, queue model match", QStringLiteral("QZ [Lab"), false, false, QStringLiteral("usb://QZ/m"),
         QStringLiteral("QZ [Lab 2"), TVKQueueMatchSameModel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = fakeDevice();
        device->product = 0x7777;
        device->productString = c.model;
        // The preference needs both the platform and a yes for eSCL. The cases without it take
        // away both, through profile 10.11 and an empty eSCL answer.
        TVKPlatformProfile::setOverride(c.preferIPPUSB ? QString() : QStringLiteral("10.11"));
        // The service is passed in every case, preferred or not, because the loopback and UUID
        // cases can only match against its URI and UUID.
        const auto printer = TVKUSBPrinter::printerForUSBDevice(device, serviceInfo(c.preferIPPUSB ? std::optional<bool>(true)
                                                                                                  : std::nullopt));
        ASSERT_NE(printer, nullptr);
        // Checks the set-up before the result: if the preference did not come out as the case
        // asks, a wrong match result below would point at the wrong cause.
        ASSERT_EQ(printer->preferIPPUSBQueueURL(), c.preferIPPUSB);
        EXPECT_EQ(printer->queueMatchResult(c.fax, c.uri, c.queueModel), c.expected) << qPrintable(c.uri);
    }
}

// A device that cannot print has no queues to match, so the matcher is an empty callable instead
// of one that answers no match. Callers must test it before calling.
TEST_F(USBPrinterTest, NoQueueMatchingForAScannerOnlyDevice) {
    auto device = fakeDevice();
    device->print = false;
    const auto printer = TVKUSBPrinter::printerForUSBDevice(device);
    ASSERT_NE(printer, nullptr);
    EXPECT_FALSE(printer->queueMatchingBlock());
    // The counter-check with an unchanged device proves that the matcher is empty because printing
    // is off, not for every printer.
    EXPECT_TRUE(TVKUSBPrinter::printerForUSBDevice(fakeDevice())->queueMatchingBlock());
}

TEST_F(USBPrinterTest, ProductsNameTheMakerOnce) {
    // Normalised model names begin with the maker's short name, which is then not repeated.
    struct Case {
        QString model, manufacturer;
        QStringList expected;
    };
    // The product name is the normalised model name alone. "QZ Model 77" stays as it is although
    // the manufacturer reads "Quazel", and "Other 5" gains the short name once, becoming "QZ Other
    // 5", whether or not a manufacturer is given.
    const QList<Case> cases = {
        {QStringLiteral("QZ Model 77"), QStringLiteral("Quazel"), {QStringLiteral("QZ Model 77")}},
        {QStringLiteral("Other 5"), QStringLiteral("Other"), {QStringLiteral("QZ Other 5")}},
        {QStringLiteral("Other 5"), QString(), {QStringLiteral("QZ Other 5")}},
    };
    for (const Case &c : cases) {
        auto device = fakeDevice();
        device->product = 0x7777;
        device->productString = c.model;
        device->manufacturerString = c.manufacturer;
        // The device ID's manufacturer is cleared too, otherwise it could stand in for the null
        // manufacturer string of the last case.
        device->idManufacturer = std::nullopt;
        const auto printer = TVKUSBPrinter::printerForUSBDevice(device);
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(printer->products(), c.expected) << qPrintable(c.model);
    }
}

TEST_F(USBPrinterTest, ArchiveKeepsIdentityAndURLsButNoDevice) {
    // The classes are registered before anything is archived or decoded, since an archive refers
    // to objects by class name and decoding has to find the class for that name.
    TVKUSBPrinter::registerCodingClasses();
    auto device = fakeDevice();
    const auto printer = TVKUSBPrinter::printerForUSBDevice(device, serviceInfo(true));
    ASSERT_NE(printer, nullptr);
    // The original must prefer the IPP-over-USB queue here. Without that, the plain USB URI
    // expected of the restored printer at the end would prove nothing about the preference being
    // left out.
    ASSERT_TRUE(printer->preferIPPUSBQueueURL());
    const auto data = KeyedArchiver::archivedData(std::static_pointer_cast<ICoding>(printer));
    ASSERT_TRUE(data.ok());
    // The service info is a nested object of its own class, so both class names have to be on the
    // list of classes the unarchiver accepts.
    auto decoded = KeyedUnarchiver::unarchivedObject(data.value(), {TVKUSBPrinter::ClassName, TVKIPPUSBServiceInfo::ClassName});
    ASSERT_TRUE(decoded.ok());
    auto restored = codingObjectCast<TVKUSBPrinter>(decoded.value());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->modelName(), printer->modelName());
    EXPECT_EQ(restored->serialNumber(), printer->serialNumber());
    EXPECT_EQ(restored->printerURI(), printer->printerURI());
    // The alternate URI survives as a stored value. It could not be worked out again after
    // decoding, because the eSCL answer it depends on is not restored, as checked below.
    EXPECT_EQ(restored->alternateVeskURI(), printer->alternateVeskURI());
    EXPECT_EQ(restored->deviceUUIDString(), printer->deviceUUIDString());
    ASSERT_NE(restored->IPPUSBServiceInfo(), nullptr);
    // The eSCL answer was true when archived and comes back as unknown, while the scan answer is
    // kept. Code that holds a restored printer must not read the empty value as a no.
    EXPECT_EQ(restored->IPPUSBServiceInfo()->isESCLSupported(), std::nullopt);
    EXPECT_EQ(restored->IPPUSBServiceInfo()->isScanCapable(), std::optional<bool>(true));
    ASSERT_EQ(restored->VeskIS().size(), 1);
    // 0xFF is the vendor-specific interface class of the USB standard. The interface descriptions
    // are restored as data, so they can be read with no device attached.
    EXPECT_EQ(restored->VeskIS().first()->interfaceClass(), 0xFF);
    EXPECT_EQ(restored->VeskIS().first()->interfaceProtocol(), 0x02);
    // Printing capability comes from the archive too, as there is no device left to ask.
    EXPECT_TRUE(restored->isPrintCapable());
    EXPECT_EQ(restored->device(), nullptr);
    EXPECT_FALSE(restored->isConnected());
    // Even the very device it was made from does not match, because a restored printer holds no
    // device to compare with. A live printer has to be made from the device again.
    EXPECT_FALSE(restored->isMatchingDevice(device.get()));
    EXPECT_EQ(restored->locationID(), std::nullopt);
    // Not archived: the queue keeps the plain USB URI.
    EXPECT_EQ(restored->printSystemURLForQueueType(TVKQueueTypeMakersDriver),
              QStringLiteral("usb://QZ/QZ%20Model%20400?serial=QZSN0001"));
    // The loopback service is kept, for the IPP-over-USB queue.
    EXPECT_EQ(restored->printSystemURLForQueueType(TVKQueueTypeAirPrint), QStringLiteral("ipp://localhost:60000/ipp/print"));
}

TEST_F(USBPrinterTest, LoopbackURIsOfTheIPPOverUSBService) {
    struct Case {
        const char *name;
        int port;
        QString resourcePath;
        QString expected;
    };
    // A URI is built only for ports 1 to 65535, so -1, 0 and 70000 give none. The path gets
    // exactly one leading slash, and its special characters are escaped: "a b?c#d" becomes
    // "/a%20b%3Fc%23d", which keeps "?" and "#" from starting a query or fragment.
    const Case cases[] = {
        {"the daemon's usual service", 60000, QStringLiteral("ipp/print"), QStringLiteral("ipp://localhost:60000/ipp/print")},
        {"a leading slash is not doubled", 60001, QStringLiteral("/ipp/print"), QStringLiteral("ipp://localhost:60001/ipp/print")},
        {"path characters of the TXT text are escaped, not read as query or fragment", 60002,
         QStringLiteral("a b?c#d"), QStringLiteral("ipp://localhost:60002/a%20b%3Fc%23d")},
        {"no port: no URI", -1, QStringLiteral("ipp/print"), QString()},
        {"port 0: no URI", 0, QStringLiteral("ipp/print"), QString()},
        {"a port beyond 65535: no URI", 70000, QStringLiteral("ipp/print"), QString()},
    };
    // QString compares a null and an empty string as equal, so the cases without a URI accept
    // either one.
    for (const Case &c : cases)
        EXPECT_EQ(TVKIPPUSBServiceInfo::loopbackURIFor(c.port, c.resourcePath), c.expected) << c.name;

    // An archive is outside input: a stored URI that is not a loopback IPP URI is dropped.
    TVKIPPUSBServiceInfo::registerCodingClasses();
    // Each rejected entry breaks one or more parts of the rule: a remote host, a user name, a
    // query, or a scheme other than ipp. The first entry is the control that has to survive
    // unchanged.
    for (const auto &[stored, kept] :
         {std::pair{QStringLiteral("ipp://localhost:60000/ipp/print"), QStringLiteral("ipp://localhost:60000/ipp/print")},
          std::pair{QStringLiteral("ipp://printer.example:631/ipp/print"), QString()},
          std::pair{QStringLiteral("ipp://user@localhost:60000/ipp/print"), QString()},
          std::pair{QStringLiteral("ipp://localhost:60000/ipp/print?x=1"), QString()},
          std::pair{QStringLiteral("socket://localhost:9100"), QString()}}) {
        // The URI is handed straight to the constructor, which stands in for an archive with such
        // content. The check is made on the decoded object, so what counts is what comes out of
        // the round trip.
        const auto info = std::make_shared<TVKIPPUSBServiceInfo>(QStringLiteral("S"), QStringLiteral("_ipp._tcp."),
                                                                 QStringLiteral("u"), std::nullopt, std::nullopt,
                                                                 std::nullopt, stored);
        const auto data = KeyedArchiver::archivedData(std::static_pointer_cast<ICoding>(info));
        ASSERT_TRUE(data.ok());
        auto decoded = KeyedUnarchiver::unarchivedObject(data.value(), {TVKIPPUSBServiceInfo::ClassName});
        ASSERT_TRUE(decoded.ok());
        const auto restored = codingObjectCast<TVKIPPUSBServiceInfo>(decoded.value());
        // A bad URI costs only the URI: the service info itself must still decode.
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->loopbackURI(), kept) << qPrintable(stored);
    }
}

TEST_F(USBPrinterTest, MatchingInfoTable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file that is not there yields an empty table rather than an error, so lookups simply find
    // nothing and model names come from the device.
    EXPECT_TRUE(TVKDeviceMatchingInfoProvider::deviceMatchingInfoFromFile(dir.filePath("missing.json")).isEmpty());
    const TVKDeviceMatchingInfoProvider empty;
    EXPECT_TRUE(empty.USBDevices().isEmpty());
    EXPECT_TRUE(empty.deviceExtendedInfo().isEmpty());
    // The array is cut off and therefore not valid JSON. It has to end up as an empty table, just
    // like the missing file.
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[1, 2");
    // Closing flushes QFile's buffer; until then the text might not be on disk when the provider
    // opens the file by name.
    bad.close();
    EXPECT_TRUE(TVKDeviceMatchingInfoProvider::deviceMatchingInfoFromFile(bad.fileName()).isEmpty());
    // The shared provider is read-only here and holds the real table. Devices are keyed by the
    // product ID written as text, "0x0421", so a lookup must format the number in just that way.
    const auto &shared = TVKDeviceMatchingInfoProvider::sharedProvider();
    EXPECT_EQ(shared.USBDevices().value("0x0421").toMap().value("Product Identification").toString(),
              QStringLiteral("QZ Model 400"));
    // The extended information is keyed by model name, not by product ID, so it can only be looked
    // up once the name is known.
    EXPECT_TRUE(shared.deviceExtendedInfo().value("QZ Model 410").toMap().value("SuppressWirelessOverUSB").toBool());
}

} // namespace
} // namespace pravon
