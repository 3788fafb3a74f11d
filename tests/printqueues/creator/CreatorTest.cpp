// The device queue creator without a print server: the queue names and their clash check on the
// names the print server really uses, the print-server URI, the scanner-only device URI, when
// scanner data are needed, and the waits for the device's scanner (simulated scanners, short
// waits).
#include "discovery/connection/TVKICDeviceInfo.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "printqueues/fetchers/TVKAirPrintPPDsFetcher.h"
#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "tests/printqueues/creator/CreatorDevice.h"
#include "tests/printqueues/creator/QueueWorkRecorders.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

namespace {

using pravon::ScannerDevice;
using pravon::ScannerTransport;
using pravon::TVKDeviceQueueCreator;
using pravon::TVKQueueType;
using pravon::test::CreatorRecorder;
using pravon::test::creatorDevice;
using pravon::test::SettablePrinter;

// The scanning tests hand this text to the creator through scanningCreator(), so its PPD is known
// before any scanner turns up. A scanner that is taken shows as its upper-cased name added to the
// text; when none is taken, the PPD must still equal this constant exactly.
const QString creatorTestPPD = QStringLiteral("*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Printer 200\"\n");

// The name matters most here: the tests find it again as the scanner info's deviceUUID() and, in
// upper case, in the PPD. The module says whose scanner it is, "qz" for the maker's or "airscan"
// for AirScan, while the model equals the one creatorDevice() has.
ScannerDevice creatorTestScanner(const QString &name, const QString &module) {
    ScannerDevice device;
    device.entry.name = name;
    device.entry.model = QStringLiteral("QZ Printer 200");
    device.module = module;
    device.transport = ScannerTransport::TCPIP;
    return device;
}

// A creator of a scanning network device with its PPD in hand, whose scanner browser lists no
// scanner by itself (the test reports scanners to the creator).
std::shared_ptr<TVKDeviceQueueCreator> scanningCreator(TVKQueueType type, CreatorRecorder &recorder,
                                                       int *browsersMade = nullptr) {
    auto device = creatorDevice();
    // Without this needsScannerData() would answer false, and the creator would report at once
    // instead of waiting for a scanner.
    device->scans = true;
    auto creator = std::make_shared<TVKDeviceQueueCreator>(device, nullptr, type);
    creator->setPPDContent(creatorTestPPD);
    // The factory runs when the creator wants a browser, not here. It keeps the caller's counter
    // as a plain pointer, so the counter has to outlive the creator.
    creator->setICDeviceBrowserFactory([browsersMade](const std::shared_ptr<pravon::ITVKPrinter> &d) {
        // Tests that don't count browsers pass no counter.
        if (browsersMade)
            ++*browsersMade;
        return pravon::TVKICDeviceBrowser::make(d, pravon::SimulatedScannerBackend::make());
    });
    // The creator gets the recorder's address, so each test declares its recorder before the
    // creator and thereby destroys it afterwards.
    creator->setDelegate(&recorder);
    return creator;
}

} // namespace

// queueNamesFor() is static and takes the existing names as an argument, so no print server is
// asked. A taken name gets the first free number from 2 on: with QZ_Printer_200 and
// QZ_Printer_200_2 present the result is QZ_Printer_200_3, and the readable name carries the same
// number, "QZ Printer 200 3".
TEST(QueueCreatorNames, ClashesAreCheckedOnTheNamesThePrintServerUses) {
    const struct {
        const char *why;
        QString base;
        // The fax suffix comes before the number, so a second fax queue is QZ_Printer_200_Fax_2.
        // An existing print queue of the same base name does not count as a clash for it.
        bool fax;
        // These are names in the form the print server lists them, already sanitised, which is why
        // "A#B" has to be compared as "A_B".
        QStringList existing;
        // Spaces are replaced here but "#" and "%" stay: the clash with "A_B" yields "A#B_2", not
        // "A_B_2". Those characters are replaced later, in the print-server URI.
        QString unique;
        QString humanReadable;
    } cases[] = {
        {"free", "QZ Printer 200", false, {"Other"}, "QZ_Printer_200", "QZ Printer 200"},
        {"two taken", "QZ Printer 200", false, {"QZ_Printer_200", "QZ_Printer_200_2"}, "QZ_Printer_200_3",
         "QZ Printer 200 3"},
        {"fax, free", "QZ Printer 200", true, {"QZ_Printer_200"}, "QZ_Printer_200_Fax", "QZ Printer 200 Fax"},
        {"fax, taken", "QZ Printer 200", true, {"QZ_Printer_200_Fax"}, "QZ_Printer_200_Fax_2", "QZ Printer 200 Fax 2"},
        // The print server keeps "A#B" as "A_B": that queue is taken.
        {"sanitised clash", "A#B", false, {"A_B"}, "A#B_2", "A#B 2"},
        {"sanitised percent clash", "A%B", false, {"A_B", "A_B_2"}, "A%B_3", "A%B 3"},
        // The print server's names ignore letter case.
        {"case clash", "Office Printer", false, {"office_printer"}, "Office_Printer_2", "Office Printer 2"},
        {"prefix is no clash", "Office Printer", false, {"Office_Printer_Fax", "Office_Printer_20"}, "Office_Printer",
         "Office Printer"},
    };
    for (const auto &c : cases) {
        const TVKDeviceQueueCreator::QueueNames names = TVKDeviceQueueCreator::queueNamesFor(c.base, c.fax, c.existing);
        EXPECT_EQ(names.unique, c.unique) << c.why;
        EXPECT_EQ(names.humanReadable, c.humanReadable) << c.why;
    }
}

// Each unsafe character becomes one underscore and neighbours are not merged, so "50%_Fax" ends as
// "50__Fax" with two. The long row puts a letter between the characters, so a failure shows which
// one was not replaced; it includes the typographic apostrophe U+2019.
TEST(QueueCreatorNames, ThePrintServerURICarriesNoUnsafeCharacter) {
    const struct {
        QString unique;
        QString uri;
    } cases[] = {
        {"QZ_Printer_200", "ipp://localhost:631/printers/QZ_Printer_200"},
        {"A#B", "ipp://localhost:631/printers/A_B"},
        {"50%_Fax", "ipp://localhost:631/printers/50__Fax"},
        {QString::fromUtf8("a,b\u2019c/d;e?f:g@h&i=j+k$l[m]n{o}p|q\\r^s'u<v>w\"x#y%z"),
         "ipp://localhost:631/printers/a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r_s_u_v_w_x_y_z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVKDeviceQueueCreator::printServerURIForQueueName(c.unique).toString(), c.uri)
            << c.unique.toStdString();
}

TEST(QueueCreatorNames, EachKindOfDeviceTakesItsOwnBaseName) {
    // With a typed address the location gives the name, not the device's name field. Even the fax
    // type adds no "_Fax" here.
    auto typed = creatorDevice();
    typed->place = pravon::TVKPrinterLocationTypeManual;
    typed->location = "192.168.1.20";
    TVKDeviceQueueCreator typedCreator(typed, nullptr, pravon::TVKQueueTypeAirPrintFax);
    // A typed address makes the same queue again: no suffix of any kind.
    EXPECT_EQ(typedCreator.uniqueQueueName(), "192_168_1_20");
    // The readable name keeps the dots that the unique name turned into underscores.
    EXPECT_EQ(typedCreator.humaneReadableQueueName(), "192.168.1.20");

    // A typed device whose location was left unset has nothing to build a name from.
    auto unnamed = creatorDevice();
    unnamed->place = pravon::TVKPrinterLocationTypeManual;
    TVKDeviceQueueCreator unnamedCreator(unnamed, nullptr, pravon::TVKQueueTypeAirPrint);
    EXPECT_TRUE(unnamedCreator.humaneReadableQueueName().isEmpty());
    // A null QString also counts as empty, so the check above alone would not tell the two apart.
    EXPECT_FALSE(unnamedCreator.humaneReadableQueueName().isNull()); // a session takes an empty text

    // A shared queue is named after the identifier, whose brackets survive in the unique name. The
    // same device asked for a driverless queue goes by its plain name instead.
    auto shared = creatorDevice();
    TVKDeviceQueueCreator sharedCreator(shared, nullptr, pravon::TVKQueueTypeSharedQueue);
    EXPECT_EQ(sharedCreator.uniqueQueueName(), "QZ_Printer_200_[A1B2C3]");
    TVKDeviceQueueCreator printCreator(shared, nullptr, pravon::TVKQueueTypeAirPrint);
    EXPECT_EQ(printCreator.humaneReadableQueueName(), "QZ Printer 200");
}

// The scanner's name becomes the part after the scheme, with its colons percent-encoded:
// "qz:net:Office" gives qz%3Anet%3AOffice. Place and AirPrint support vary between the rows to
// show that they do not change the URI.
TEST(QueueCreatorScanner, TheScannerOnlyDeviceURINamesTheScanner) {
    ScannerDevice scanner = creatorTestScanner("qz:net:Office", "qz");
    const auto info = std::make_shared<pravon::TVKICDeviceInfo>(scanner);
    const struct {
        const char *why;
        bool prints;
        pravon::TVKPrinterLocationType place;
        bool airPrint;
        bool withScanner;
        // No value is expected when the device prints or when no scanner is known.
        std::optional<QString> uri;
    } cases[] = {
        {"network scanner", false, pravon::TVKPrinterLocationTypeBonjour, false, true, "pravon-scanner://qz%3Anet%3AOffice"},
        // A printer's scheme would make the print server wait for a printer with every job.
        {"USB scanner", false, pravon::TVKPrinterLocationTypeUSB, false, true, "pravon-scanner://qz%3Anet%3AOffice"},
        {"USB AirPrint scanner", false, pravon::TVKPrinterLocationTypeUSB, true, true, "pravon-scanner://qz%3Anet%3AOffice"},
        {"device that prints", true, pravon::TVKPrinterLocationTypeBonjour, false, true, std::nullopt},
        {"no scanner", false, pravon::TVKPrinterLocationTypeBonjour, false, false, std::nullopt},
    };
    for (const auto &c : cases) {
        auto device = creatorDevice();
        device->prints = c.prints;
        device->place = c.place;
        device->airPrint = c.airPrint;
        TVKDeviceQueueCreator creator(device, c.withScanner ? info : nullptr, pravon::TVKQueueTypeScannerOnly);
        EXPECT_EQ(creator.scannerDeviceURL(), c.uri) << c.why;
    }
}

// In these rows a scanner is needed when three things hold together: the device scans or scanning
// is forced, the queue is a maker's or driverless print queue, and the place is Bonjour or USB.
// The rows that expect false break one condition each.
TEST(QueueCreatorScanner, OnlyPrintQueuesOfBrowsableDevicesWaitForAScanner) {
    const struct {
        const char *why;
        bool scans;
        // Without a value the device's own scans field decides; true overrides a device that says
        // it does not scan.
        std::optional<bool> scanIsSupported;
        pravon::TVKPrinterLocationType place;
        TVKQueueType type;
        bool needed;
    } cases[] = {
        {"maker's driver", true, std::nullopt, pravon::TVKPrinterLocationTypeBonjour, pravon::TVKQueueTypeMakersDriver, true},
        {"driverless", true, std::nullopt, pravon::TVKPrinterLocationTypeUSB, pravon::TVKQueueTypeAirPrint, true},
        {"scanning forced", false, true, pravon::TVKPrinterLocationTypeBonjour, pravon::TVKQueueTypeAirPrint, true},
        {"no scanner", false, std::nullopt, pravon::TVKPrinterLocationTypeBonjour, pravon::TVKQueueTypeAirPrint, false},
        {"fax queue", true, std::nullopt, pravon::TVKPrinterLocationTypeBonjour, pravon::TVKQueueTypeAirPrintFax, false},
        {"shared queue", true, std::nullopt, pravon::TVKPrinterLocationTypeBonjour, pravon::TVKQueueTypeSharedQueue, false},
        {"WS-Discovery only", true, std::nullopt, pravon::TVKPrinterLocationTypeWSDiscovery, pravon::TVKQueueTypeAirPrint, false},
        {"typed address", true, std::nullopt, pravon::TVKPrinterLocationTypeManual, pravon::TVKQueueTypeMakersDriver, false},
    };
    for (const auto &c : cases) {
        auto device = creatorDevice();
        device->scans = c.scans;
        device->place = c.place;
        // The creator is not started: needsScannerData() answers from the device, the type and the
        // override alone.
        TVKDeviceQueueCreator creator(device, nullptr, c.type);
        creator.setScanIsSupported(c.scanIsSupported);
        EXPECT_EQ(creator.needsScannerData(), c.needed) << c.why;
    }
}

TEST(QueueCreatorScanner, TheMakersDriverTakesAnAirScanScannerOnlyWhenTheMakersOneStaysAway) {
    // Alone, the AirScan scanner is taken after its wait.
    CreatorRecorder alone;
    auto creator = scanningCreator(pravon::TVKQueueTypeMakersDriver, alone);
    // The first wait is for a scanner of any kind, the second is the extra time given to the
    // maker's scanner once an AirScan one is known. With 600 seconds for the first, only the 200
    // ms wait can end this case.
    creator->setScannerWaits(std::chrono::seconds(600), std::chrono::milliseconds(200));
    creator->startObtainRequiredInformationForQueueCreation();
    ASSERT_TRUE(creator->ICDeviceBrowser());
    EXPECT_EQ(alone.informed, 0);
    const ScannerDevice airScan = creatorTestScanner("airscan:e0:QZ Printer 200", "airscan");
    // The test plays the browser's part and calls the creator's callback itself. The creator must
    // keep this scanner in reserve and not answer yet.
    creator->deviceBrowserDidResolveProperAirScanDevice(*creator->ICDeviceBrowser(), airScan);
    EXPECT_EQ(alone.informed, 0);
    // The wait ends only while the run loop turns, so the test spins it rather than sleeping.
    ASSERT_TRUE(pravon::test::spinUntil([&] { return alone.informed > 0; }));
    EXPECT_EQ(alone.informationError, std::nullopt);
    ASSERT_TRUE(creator->scannerInfo());
    // The scanner's name serves as its identifier, which tells which of the two scanners was
    // taken.
    EXPECT_EQ(creator->scannerInfo()->deviceUUID(), airScan.name());
    EXPECT_TRUE(creator->PPDContent()->contains(airScan.name().toUpper()));

    // The maker's scanner that comes within the wait wins, and the answer comes once.
    CreatorRecorder both;
    auto second = scanningCreator(pravon::TVKQueueTypeMakersDriver, both);
    second->setScannerWaits(std::chrono::seconds(600), std::chrono::milliseconds(300));
    second->startObtainRequiredInformationForQueueCreation();
    second->deviceBrowserDidResolveProperAirScanDevice(*second->ICDeviceBrowser(), airScan);
    const ScannerDevice makers = creatorTestScanner("qz:net:QZ Printer 200", "qz");
    // The loop has not turned since the AirScan report, so its 300 ms wait is still pending. The
    // maker's scanner ends it within this call, which is why the answer is counted straight after.
    second->deviceBrowserDidResolveProperQZDevice(*second->ICDeviceBrowser(), makers);
    EXPECT_EQ(both.informed, 1);
    EXPECT_EQ(second->scannerInfo()->deviceUUID(), makers.name());
    EXPECT_FALSE(second->ICDeviceBrowser()); // resolving stopped
    // Twice the AirScan wait: a timer left running would have fired by then and raised the count
    // to 2.
    pravon::test::spinFor(std::chrono::milliseconds(600));
    EXPECT_EQ(both.informed, 1);
    EXPECT_TRUE(second->PPDContent()->contains(makers.name().toUpper()));
    // The AirScan scanner held in reserve must leave no trace in the PPD.
    EXPECT_FALSE(second->PPDContent()->contains(airScan.name().toUpper()));
}

TEST(QueueCreatorScanner, ADriverlessQueueTakesAnAirScanScannerAtOnceAndAnswersOnce) {
    CreatorRecorder recorder;
    auto creator = scanningCreator(pravon::TVKQueueTypeAirPrint, recorder);
    // Both waits are short so that they run out inside the 800 ms spin below; with long ones a
    // second answer could go unnoticed.
    creator->setScannerWaits(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    creator->startObtainRequiredInformationForQueueCreation();
    const ScannerDevice airScan = creatorTestScanner("airscan:e0:QZ Printer 200", "airscan");
    creator->deviceBrowserDidResolveProperAirScanDevice(*creator->ICDeviceBrowser(), airScan);
    // The answer comes inside the callback, without a turn of the loop, unlike with the maker's
    // driver.
    EXPECT_EQ(recorder.informed, 1);
    EXPECT_EQ(recorder.informationError, std::nullopt);
    // The wait that was running runs out later: no second answer.
    pravon::test::spinFor(std::chrono::milliseconds(800));
    EXPECT_EQ(recorder.informed, 1);
    EXPECT_TRUE(creator->PPDContent()->contains(airScan.name().toUpper()));
}

TEST(QueueCreatorScanner, WithoutAScannerInTimeTheQueueGetsNoScannerKeywords) {
    CreatorRecorder recorder;
    auto creator = scanningCreator(pravon::TVKQueueTypeAirPrint, recorder);
    creator->setScannerWaits(std::chrono::milliseconds(200), std::chrono::milliseconds(200));
    creator->startObtainRequiredInformationForQueueCreation();
    // The states are bit sums: 14 is 2 + 4 + 8, and 8 stands for resolving the scanner. value(0)
    // yields 0 for an empty list, so a missing report fails the check instead of crashing.
    EXPECT_EQ(recorder.states.value(0), 14); // preparing, obtaining the PPD, resolving the scanner
    EXPECT_EQ(recorder.informed, 0);
    ASSERT_TRUE(pravon::test::spinUntil([&] { return recorder.informed > 0; }));
    // Running out of time is no error: the queue can still be made, just without scanner data.
    EXPECT_EQ(recorder.informationError, std::nullopt);
    EXPECT_TRUE(creator->ICDeviceDiscoveringTimeoutDidExpire());
    EXPECT_FALSE(creator->scannerInfo());
    EXPECT_EQ(*creator->PPDContent(), creatorTestPPD);
    // After the answer no work is left, so the last reported state has no bit set.
    EXPECT_EQ(recorder.states.last(), 0);
}

TEST(QueueCreatorScanner, DevicesThatCannotBeMatchedToAScannerNeverWaitForOne) {
    for (const auto place : {pravon::TVKPrinterLocationTypeWSDiscovery, pravon::TVKPrinterLocationTypeManual}) {
        CreatorRecorder recorder;
        int browsers = 0;
        auto creator = scanningCreator(pravon::TVKQueueTypeMakersDriver, recorder, &browsers);
        // The place is changed after the creator was made but before it starts, so the creator has
        // to read it from the device at the start. The cast holds because scanningCreator() builds
        // on creatorDevice().
        std::static_pointer_cast<SettablePrinter>(creator->device())->place = place;
        creator->startObtainRequiredInformationForQueueCreation();
        // The answer comes within the start call, since there is nothing to wait for.
        EXPECT_EQ(recorder.informed, 1) << place;
        EXPECT_EQ(recorder.informationError, std::nullopt);
        EXPECT_EQ(browsers, 0);
        // 6 is 2 + 4: the bit 8 for resolving the scanner, present in the 14 of a waiting creator,
        // is missing.
        EXPECT_EQ(recorder.states.value(0), 6);
    }
}

TEST(QueueCreatorPPD, TheDriverlessModelNameKeepsADNSSDDeviceURIAsItIs) {
    // A DNS-SD URI names a service instance where a URL has its host; it reaches the print
    // server's driverless model unchanged.
    const QString dnssd = "dnssd://QZ%20Printer%20200._ipps._tcp.local/?uuid=ea1e4cfe-27f4-3f12-7bce-00ed90df852d";
    // The URI goes in as text and must come out with its %20 intact, only prefixed with the scheme
    // of the driverless model.
    EXPECT_EQ(pravon::TVKAirPrintPPDsFetcher(dnssd).driverlessModelName(), "driverless:" + dnssd);
    // The second argument asks for the fax model, which changes the prefix and nothing else.
    EXPECT_EQ(pravon::TVKAirPrintPPDsFetcher(dnssd, true).driverlessModelName(), "driverless-fax:" + dnssd);
    EXPECT_EQ(pravon::TVKAirPrintPPDsFetcher(QUrl("ipp://127.0.0.1:8501/ipp/print")).driverlessModelName(),
              "driverless:ipp://127.0.0.1:8501/ipp/print");
    // Text that is no usable URI gives an empty model name: a null string, a service name with raw
    // spaces, and words without a scheme.
    for (const QString &bad : {QString(), QString("dnssd://QZ Printer._ipp._tcp.local/"), QString("not a uri")})
        EXPECT_TRUE(pravon::TVKAirPrintPPDsFetcher(bad).driverlessModelName().isEmpty()) << bad.toStdString();
}
