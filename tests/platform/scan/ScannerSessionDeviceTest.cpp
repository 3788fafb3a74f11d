// The session device's bands over a scripted scanner: while the main thread does not take them,
// the scanner's reads stop once the session's limit of waiting bands is reached, and the scan
// then goes on to deliver every row in order; buffers filled again carry each band's own rows; a
// cancel ends a scan that waits for the main thread; a scanner that the device watcher no longer
// lists ends the sessions on it.
#include "platform/scan/ScannerSessionDevice.h"
#include "platform/scan/ScannerDeviceWatcher.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "tests/support/RunLoopWait.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace pravon::test {

namespace {

// A frame of 40 bands of 4 rows (a row as long as a quarter of a band).
constexpr int kRowBytes = ScannerSessionDevice::kBandBytes / 4;
constexpr int kBands = 40;
const ScanFrameParameters kLongFrame{ScanFrameFormat::Gray, true, kRowBytes, kRowBytes, kBands * 4, 8};

struct BandLog : IScannerSessionDeviceDelegate {
    bool ready = false;
    int removals = 0;
    QStringList *order = nullptr; // "session" when told of the removal
    void didRemoveDevice(ScannerSessionDevice &) override {
        ++removals;
        if (order)
            *order << QStringLiteral("session");
    }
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

// A main thread that lets go of each band once it has read it: the worker fills its buffers
// again, yet every band carries its own rows, whether the main thread keeps up or now and then
// pauses long enough for the waiting bands to reach the session's limit.
TEST(ScannerSessionDevice, BuffersFilledAgainCarryEachBandsOwnRows) {
    struct Case {
        const char *name;
        int pauseEvery; // bands; 0: no pause
    };
    const Case cases[] = {{"a main thread that keeps up", 0}, {"a main thread that pauses", 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct Reader : BandLog {
            int pauseEvery = 0;
            int received = 0;
            QStringList wrong;
            std::set<const char *> buffers;
            void scannerDeviceDidScanToBandData(ScannerSessionDevice &, const ScanBand &band) override {
                buffers.insert(band.data.constData());
                if (band.startRow != received * 4 || band.numRows != 4 || band.data.size() != 4 * kRowBytes)
                    wrong << QStringLiteral("band %1: rows %2+%3").arg(received).arg(band.startRow).arg(band.numRows);
                for (int row = 0; row < band.numRows && band.data.size() >= (row + 1) * kRowBytes; ++row) {
                    const char *bytes = band.data.constData() + qsizetype(row) * kRowBytes;
                    const auto value = char(std::uint8_t(band.startRow + row));
                    if (std::any_of(bytes, bytes + kRowBytes, [value](char b) { return b != value; }))
                        wrong << QStringLiteral("band %1: row %2").arg(received).arg(band.startRow + row);
                }
                ++received;
                if (pauseEvery > 0 && received % pauseEvery == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        } reader;
        reader.pauseEvery = c.pauseEvery;
        Session session(QStringLiteral("sim:bands-reused-") + QString::number(c.pauseEvery));
        session.device->setDelegate(&reader);
        ASSERT_TRUE(spinUntil([&] { return reader.ready; }));
        session.device->requestScan();
        ASSERT_TRUE(spinUntil([&] { return reader.completed.has_value(); }));
        EXPECT_EQ(*reader.completed, std::nullopt);
        EXPECT_EQ(reader.received, kBands);
        EXPECT_TRUE(reader.wrong.isEmpty()) << reader.wrong.join(QStringLiteral(", ")).toStdString();
        // The bands came in a few buffers, never more than the session lets wait and the one filled.
        EXPECT_LE(reader.buffers.size(), std::size_t(ScannerSessionDevice::kMaximumBandsInFlight + 1));
        session.device->setDelegate(nullptr);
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

// A scanner that the device watcher no longer lists: each live session device of that scanner
// learns of it (the session ends, its delegate hears it) before the watcher's own report, so that
// a screen built on it hears of the loss; a session of another scanner goes on.
TEST(ScannerSessionDevice, TheWatcherTellsTheSessionsOfAScannerThatWentAway) {
    const ScannerDeviceEntry gone{"sim:watched-gone", "QZ", "Model 400", "flatbed scanner"};
    const ScannerDeviceEntry stays{"sim:watched-stays", "QZ", "Model 500", "flatbed scanner"};
    auto backend = SimulatedScannerBackend::make();
    backend->setDevices({gone, stays});
    Session lost(gone.name);
    Session kept(stays.name);
    ASSERT_TRUE(spinUntil([&] { return lost.log.ready && kept.log.ready; }));
    EXPECT_TRUE(lost.device->hasOpenSession());

    QStringList order;
    lost.log.order = &order;
    auto watcher = ScannerDeviceWatcher::make(backend, UsbPortPaths(), Seconds(0.02));
    ScannerDeviceWatcher::Handlers handlers;
    handlers.removed = [&](const ScannerDevice &d, bool) { order << QLatin1Char('-') + d.name(); };
    int listed = 0;
    handlers.added = [&](const ScannerDevice &, bool) { ++listed; };
    watcher->start(handlers);
    ASSERT_TRUE(spinUntil([&] { return listed == 2; }));
    backend->setDevices({stays});
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    watcher->stop();
    EXPECT_EQ(order, (QStringList{"session", "-sim:watched-gone"}));
    EXPECT_EQ(lost.log.removals, 1);
    EXPECT_FALSE(lost.device->hasOpenSession());
    EXPECT_EQ(kept.log.removals, 0);
    EXPECT_TRUE(kept.device->hasOpenSession());
}

} // namespace pravon::test
