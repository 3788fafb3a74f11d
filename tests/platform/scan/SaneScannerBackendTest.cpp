// The scanner library's backend against real modules: the "test" module and the AirScan module
// with a device entry for the simulated eSCL scanner. The listing names both with what their
// names tell; the AirScan module opens the simulated scanner (it reads its capabilities then).
#include "platform/scan/SaneScannerBackend.h"
#include "platform/scan/ScannerDeviceNames.h"
#include "tests/platform/scan/SaneTestConfiguration.h"
#include "tests/sim/escl/EsclSimDevice.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <thread>

namespace pravon::test {

namespace {

class SaneBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scanner.start());
        ASSERT_TRUE(configuration.install(scanner.baseURL()));
    }

    EsclSimDevice scanner;
    SaneTestConfiguration configuration;
};

// Lists on a thread of its own, as the program does.
Result<std::vector<ScannerDeviceEntry>> listOnWorker(IScannerBackend &backend) {
    std::optional<Result<std::vector<ScannerDeviceEntry>>> result;
    std::thread worker([&] { result.emplace(backend.devices()); });
    worker.join();
    return std::move(*result);
}

} // namespace

TEST_F(SaneBackendTest, ListsTheTestModuleAndTheAirScanDeviceEntry) {
    auto backend = SaneScannerBackend::make();
    const auto listed = listOnWorker(*backend);
    ASSERT_TRUE(listed.ok()) << listed.error().toString().toStdString();

    std::optional<ScannerDevice> network, virtualScanner;
    for (const ScannerDeviceEntry &entry : listed.value()) {
        const ScannerDevice device = ScannerDeviceNames::describe(entry);
        if (device.module == QStringLiteral("airscan"))
            network = device;
        else if (device.module == QStringLiteral("test"))
            virtualScanner = device;
    }
    ASSERT_TRUE(network.has_value());
    EXPECT_EQ(network->name(), QStringLiteral("airscan:e0:") + SaneTestConfiguration::AirScanEntryName);
    EXPECT_EQ(network->transport, ScannerTransport::TCPIP);
    EXPECT_EQ(network->bonjourServiceName, SaneTestConfiguration::AirScanEntryName);
    EXPECT_TRUE(network->isScanner);

    ASSERT_TRUE(virtualScanner.has_value());
    EXPECT_EQ(virtualScanner->name(), QStringLiteral("test:0"));
    EXPECT_EQ(virtualScanner->transport, ScannerTransport::Unknown);
    EXPECT_EQ(virtualScanner->displayName(), QStringLiteral("frontend-tester"));

    // A second listing of the same library answers the same scanners.
    const auto again = listOnWorker(*backend);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), listed.value());
}

TEST_F(SaneBackendTest, TheAirScanModuleOpensTheSimulatedScanner) {
    const QString scanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    ASSERT_FALSE(scanimage.isEmpty()) << "scanimage (sane-utils) is missing";
    QProcess process;
    process.start(scanimage, {QStringLiteral("-d"),
                              QStringLiteral("airscan:e0:") + SaneTestConfiguration::AirScanEntryName,
                              QStringLiteral("-A")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_GE(scanner.requestCount(QStringLiteral("ScannerCapabilities")), 1);
    // The options it lists come from the capabilities: 300 dpi and the two colour modes.
    const QByteArray options = process.readAllStandardOutput();
    EXPECT_TRUE(options.contains("300")) << options.toStdString();
    EXPECT_TRUE(options.contains("Gray")) << options.toStdString();
}

} // namespace pravon::test
