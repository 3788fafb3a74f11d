// The session device's bands over a scripted scanner: while the main thread does not take them,
// the scanner's reads stop once the session's limit of waiting bands is reached, and the scan
// then goes on to deliver every row in order; a cancel ends a scan that waits for the main
// thread.
#include "platform/scan/ScannerSessionDevice.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pravon::test {

namespace {

// A frame of 40 bands of 4 rows (a row as long as a quarter of a band).
constexpr int kRowBytes = ScannerSessionDevice::kBandBytes / 4;
constexpr int kBands = 40;
const ScanFrameParameters kLongFrame{ScanFrameFormat::Gray, true, kRowBytes, kRowBytes, kBands * 4, 8};

struct BandLog : IScannerSessionDeviceDelegate {
    bool ready = false;
    std::vector<ScanBand> bands;
    std::optional<std::optional<Error>> completed;
    void deviceDidBecomeReady(ScannerSessionDevice &) override { ready = true; }
    void scannerDeviceDidScanToBandData(ScannerSessionDevice &, const ScanBand &band) override {
        bands.push_back(band);
    }
    void scannerDeviceDidCompleteScan(ScannerSessionDevice &, const std::optional<Error> &error) override {
        completed = error;
    }
};

// Waits without running the main thread's loop (the bands stay queued for it) until the driver
// has read `bytes`; false when it did not within a generous limit.
bool waitUntilRead(const SimulatedScannerSessionDriver &driver, qint64 bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (driver.bytesRead() < bytes) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct Session {
    std::shared_ptr<SimulatedScannerSessionDriver> driver;
    std::shared_ptr<ScannerSessionDevice> device;
    BandLog log;

    explicit Session(const QString &name) {
        SimulatedScannerSessionDriver::Script script;
        script.frames = {kLongFrame};
        script.rowValue = [](int, int row) { return std::uint8_t(row); };
        driver = SimulatedScannerSessionDriver::make(script);
        ScannerDevice scanner;
        scanner.entry.name = name;
        scanner.module = QStringLiteral("sim");
        device = ScannerSessionDevice::make(scanner, driver);
        device->setDelegate(&log);
        device->requestOpenSession();
    }
    ~Session() { device->setDelegate(nullptr); }
};

} // namespace

TEST(ScannerSessionDevice, AScannerFasterThanTheMainThreadWaitsForItsBandsToBeTaken) {
    Session session(QStringLiteral("sim:bands-wait"));
    ASSERT_TRUE(spinUntil([&] { return session.log.ready; }));
    session.device->requestScan();
    const qint64 inFlight =
        qint64(ScannerSessionDevice::kMaximumBandsInFlight) * ScannerSessionDevice::kBandBytes;
    ASSERT_TRUE(waitUntilRead(*session.driver, inFlight));
    // The worker has all the bands the main thread may hold waiting, and the one it fills: it
    // reads no further however long the main thread does not take them.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(session.driver->bytesRead(), inFlight + ScannerSessionDevice::kBandBytes);

    ASSERT_TRUE(spinUntil([&] { return session.log.completed.has_value(); }));
    EXPECT_EQ(*session.log.completed, std::nullopt);
    ASSERT_EQ(session.log.bands.size(), std::size_t(kBands));
    for (int i = 0; i < kBands; ++i) {
        const ScanBand &band = session.log.bands[std::size_t(i)];
        ASSERT_EQ(band.startRow, i * 4) << i;
        ASSERT_EQ(band.numRows, 4) << i;
        ASSERT_EQ(band.data.size(), 4 * kRowBytes) << i;
        // Each band's own rows, though the scanner's buffers are filled again in turn.
        EXPECT_EQ(std::uint8_t(band.data.front()), std::uint8_t(i * 4)) << i;
        EXPECT_EQ(std::uint8_t(band.data.back()), std::uint8_t(i * 4 + 3)) << i;
    }
}

TEST(ScannerSessionDevice, ACancelEndsAScanThatWaitsForTheMainThread) {
    Session session(QStringLiteral("sim:bands-cancel"));
    ASSERT_TRUE(spinUntil([&] { return session.log.ready; }));
    session.device->requestScan();
    const qint64 inFlight =
        qint64(ScannerSessionDevice::kMaximumBandsInFlight) * ScannerSessionDevice::kBandBytes;
    ASSERT_TRUE(waitUntilRead(*session.driver, inFlight));
    session.device->cancelScan();
    ASSERT_TRUE(spinUntil([&] { return session.log.completed.has_value(); }));
    ASSERT_TRUE(session.log.completed->has_value());
    EXPECT_EQ((*session.log.completed)->code, ScannerStatus::Cancelled);
    EXPECT_LT(session.driver->bytesRead(), qint64(kBands) * 4 * kRowBytes);
    EXPECT_LE(session.log.bands.size(), std::size_t(ScannerSessionDevice::kMaximumBandsInFlight + 1));
}

} // namespace pravon::test
