// The scanner browser against the scanner library's real modules: the "test" module stands in
// for the maker's module (the setting names it) and the AirScan module lists a device entry for
// the simulated eSCL scanner. A Bonjour device finds its AirScan scanner by service name; a USB
// device's type mask admits the local scanner and never the network one. (The test module names
// its scanners without a USB bus and address, so the matching by USB location is tested over a
// simulated backend, in ICDeviceBrowserTest.)
#include "discovery/connection/TVKICDeviceBrowser.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scan/SaneScannerBackend.h"
#include "tests/support/SettablePrinter.h"
#include "tests/platform/scan/SaneTestConfiguration.h"
#include "tests/sim/escl/EsclSimDevice.h"
#include "tests/support/RunLoopWait.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

struct SaneBrowserEvents : TVKICDeviceBrowserDelegate {
    QStringList log;
    void deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &, const ScannerDevice &d) override {
        log << QStringLiteral("qz ") + d.name();
    }
    void deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &, const ScannerDevice &d) override {
        log << QStringLiteral("airscan ") + d.name();
    }
};

class ICDeviceBrowserSaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scanner.start());
        ASSERT_TRUE(configuration.install(scanner.baseURL()));
        UserDefaults::standard().registerDefaults(
            {{TVKICDeviceBrowser::QZScanModuleKey, QStringLiteral("test")}});
    }

    // Runs the browser until it reported something and a few more listings passed.
    QStringList browse(std::shared_ptr<ITVKPrinter> device) {
        auto browser = TVKICDeviceBrowser::make(std::move(device), backend, UsbPortPaths(), Seconds(0.05));
        SaneBrowserEvents events;
        browser->setDelegate(&events);
        browser->start();
        EXPECT_TRUE(spinUntil([&] { return !events.log.isEmpty(); }, std::chrono::seconds(60)));
        spinUntil([] { return false; }, std::chrono::milliseconds(300));
        browser->stop();
        browser->setDelegate(nullptr);
        return events.log;
    }

    EsclSimDevice scanner;
    SaneTestConfiguration configuration;
    std::shared_ptr<SaneScannerBackend> backend = SaneScannerBackend::make();
};

} // namespace

TEST_F(ICDeviceBrowserSaneTest, ABonjourDeviceFindsItsAirScanScanner) {
    auto device = SettablePrinter::make();
    device->place = TVKPrinterLocationTypeBonjour;
    device->ident = SaneTestConfiguration::AirScanEntryName;
    device->uri = QUrl(QStringLiteral("ipp://127.0.0.1:8501/ipp/print"));
    EXPECT_EQ(browse(device),
              QStringList{QStringLiteral("airscan airscan:e0:") + SaneTestConfiguration::AirScanEntryName});
}

TEST_F(ICDeviceBrowserSaneTest, AUsbDeviceLooksOnlyAtLocalScanners) {
    auto device = SettablePrinter::make();
    device->place = TVKPrinterLocationTypeUSB;
    // Both scanners match by this name; the plain USB device's mask admits only the local one.
    // What is shown here is the mask, not the USB location (see the header).
    device->airPrintName = QStringLiteral("Frontend-Tester");
    EXPECT_EQ(browse(device), QStringList{QStringLiteral("qz test:0")});
}

} // namespace pravon::test
