// Scanning through the system's scanner library: the "test" module's scanner in every depth and
// kind of frame it sends (line art, grey, colour, 16 bits, three passes), its statuses mapped
// to the helper's codes, and the simulated eSCL scanner through the AirScan module. Each case
// runs in a process of its own (the library reads its configuration once per process), with
// the test module's defaults the case needs.
#include "base/core/TVKPlatformProfile.h"
#include "discovery/scanning/TVKScanHelper.h"
#include "platform/scan/ScannerDeviceNames.h"
#include "tests/platform/scan/SaneTestConfiguration.h"
#include "tests/discovery/scanning/ScanFrames.h"
#include "tests/sim/escl/EsclSimDevice.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>

namespace pravon::test {

namespace {

constexpr std::chrono::milliseconds kScanLimit{120000};

struct RecordingDelegate : TVKScanHelperDelegate {
    int opened = 0;
    int finished = 0;
    ScanImage lastPreview;
    std::vector<Error> errors;
    void scanHelperDidOpen(TVKScanHelper &) override { ++opened; }
    void scanHelperDidUpdatePreviewImage(TVKScanHelper &, const ScanImage &image) override { lastPreview = image; }
    void scanHelperDidFinishPreview(TVKScanHelper &) override { ++finished; }
    void scanHelperDidReportError(TVKScanHelper &, const Error &error) override { errors.push_back(error); }
};

// A scan helper that also keeps every band the device hands it, as it came.
class BandKeepingHelper : public TVKScanHelper {
public:
    using TVKScanHelper::TVKScanHelper;
    std::vector<ScanBand> bands;
    void scannerDeviceDidScanToBandData(ScannerSessionDevice &device, const ScanBand &band) override {
        bands.push_back(band);
        TVKScanHelper::scannerDeviceDidScanToBandData(device, band);
    }
};

ScannerDevice scannerNamed(const QString &name) {
    return ScannerDeviceNames::describe({name, {}, {}, {}});
}

// Pixels at `dpi` of `mm` millimetres, as the test module counts them.
int pixelsOf(double mm, int dpi) {
    return int(mm / 25.4 * dpi);
}

class SaneScanTest : public ::testing::Test {
protected:
    void TearDown() override { TVKPlatformProfile::setOverride(QString()); }
    bool install(const QByteArray &testModuleSettings) {
        // No pause before the helper's completion report.
        TVKPlatformProfile::setOverride(QStringLiteral("10.11"));
        return scanner.start() && configuration.install(scanner.baseURL(), testModuleSettings);
    }

    EsclSimDevice scanner;
    SaneTestConfiguration configuration;
};

// One kind of frame through the session device and the band assembler.
struct FrameCase {
    const char *name;
    QByteArray settings; // test module defaults
    bool color;
    int depth;
    ScanImage::Format format;
};

// A case shows in the test's name by its own name: the same in every run, unlike its bytes.
void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }

class SaneFrameTest : public SaneScanTest, public ::testing::WithParamInterface<FrameCase> {};

struct DeviceRecorder : IScannerSessionDeviceDelegate {
    bool ready = false;
    std::optional<std::optional<Error>> completed;
    TVKScanBandAssembler assembler;
    std::vector<ScanFrameFormat> frames;
    std::optional<Error> bandError;
    void deviceDidBecomeReady(ScannerSessionDevice &) override { ready = true; }
    void scannerDeviceDidScanToBandData(ScannerSessionDevice &, const ScanBand &band) override {
        if (frames.empty() || frames.back() != band.parameters.format)
            frames.push_back(band.parameters.format);
        if (const Status added = assembler.addBand(band); !added)
            bandError = added.error();
    }
    void scannerDeviceDidCompleteScan(ScannerSessionDevice &, const std::optional<Error> &error) override {
        completed = error;
    }
};

} // namespace

TEST_P(SaneFrameTest, TheTestScannersFramesAssembleIntoAWhitePage) {
    const FrameCase &c = GetParam();
    ASSERT_TRUE(install("test-picture \"Solid white\"\n" + c.settings));
    auto device = ScannerSessionDevice::make(scannerNamed(QStringLiteral("test:0")));
    DeviceRecorder recorder;
    device->setDelegate(&recorder);
    device->requestOpenSession();
    ASSERT_TRUE(spinUntil([&] { return recorder.ready; }));
    ScanSettings &settings = device->scanSettings();
    settings.color = c.color;
    settings.bitDepth = c.depth;
    settings.resolution = 50;
    settings.areaWidthMM = 40;
    settings.areaHeightMM = 30;
    device->requestScan();
    ASSERT_TRUE(spinUntil([&] { return recorder.completed.has_value(); }, kScanLimit));
    ASSERT_FALSE(recorder.completed->has_value()) << (*recorder.completed)->toString().toStdString();
    ASSERT_FALSE(recorder.bandError) << recorder.bandError->toString().toStdString();
    EXPECT_EQ(recorder.assembler.image().format(), c.format);
    const QImage image = shown(recorder.assembler.image());
    EXPECT_NEAR(image.width(), pixelsOf(40, 50), 1);
    EXPECT_NEAR(image.height(), pixelsOf(30, 50), 1);
    for (const QPoint at : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1), QPoint(7, 11)})
        EXPECT_EQ(image.pixel(at) & RGB_MASK, 0xffffffu & RGB_MASK) << at.x() << "," << at.y();
    if (QByteArray(c.name).startsWith("three")) {
        EXPECT_EQ(recorder.frames.size(), 3u);
    }
    device->setDelegate(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SaneFrameTest,
    ::testing::Values(FrameCase{"lineart", {}, false, 1, ScanImage::Format::Grayscale8},
                      FrameCase{"grey8", {}, false, 8, ScanImage::Format::Grayscale8},
                      FrameCase{"grey16", {}, false, 16, ScanImage::Format::Grayscale16},
                      FrameCase{"colour1", {}, true, 1, ScanImage::Format::RGB888},
                      FrameCase{"colour8", {}, true, 8, ScanImage::Format::RGB888},
                      FrameCase{"colour16", {}, true, 16, ScanImage::Format::RGBX64},
                      FrameCase{"threepass8", "three-pass true\n", true, 8, ScanImage::Format::RGB888},
                      FrameCase{"threepass16", "three-pass true\nthree-pass-order BGR\n", true, 16,
                                ScanImage::Format::RGBX64}),
    [](const ::testing::TestParamInfo<FrameCase> &frame) { return std::string(frame.param.name); });

namespace {

// What the helper reports for a scanner set up one way and asked one thing.
struct StatusCase {
    const char *name;
    QByteArray settings;
    QString deviceName;
    // Before the request: how many feeder pages to scan first.
    int pagesBefore;
    std::optional<ScanFunctionalUnitType> unit; // nullopt: ask before the session is open
    bool twice;
    int code; // 0: the scan completes
};

void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

class SaneStatusTest : public SaneScanTest, public ::testing::WithParamInterface<StatusCase> {};

} // namespace

// The module's reader thread asks for asynchronous cancellation, so the cancel of a scan that ends
// with a status could stop it anywhere, inside the allocator with one of its locks held too; the
// next thread to need that lock (the test server's, returning its memory as it ends, or the exit's
// leak check) then waits for ever. Here the request becomes deferred cancellation: the reader ends
// at its next cancellation point (its write to the pipe the scan is read from, where it blocks),
// never inside the allocator. The link exports this definition, so it stands in for the C
// library's for the module too.
extern "C" int pthread_setcanceltype(int type, int *oldType) {
    using SetCancelType = int (*)(int, int *);
    static const auto real = reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    return real(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}

TEST_P(SaneStatusTest, TheTestScannersStatusesBecomeTheHelpersCodes) {
    const StatusCase &c = GetParam();
    ASSERT_TRUE(install(c.settings));
    RecordingDelegate delegate;
    auto helper = TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(scannerNamed(c.deviceName)));
    helper->setDelegate(&delegate);
    if (!c.unit) {
        helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
        ASSERT_EQ(delegate.errors.size(), 1u);
        EXPECT_EQ(delegate.errors.front().code, c.code);
        return;
    }
    helper->open();
    ASSERT_TRUE(spinUntil([&] { return delegate.opened == 1 || !delegate.errors.empty(); }, kScanLimit));
    if (c.code == TVKScanHelper::SessionOpenFailed) {
        ASSERT_EQ(delegate.errors.size(), 1u);
        EXPECT_EQ(delegate.errors.front().code, c.code);
        EXPECT_TRUE(delegate.errors.front().underlyingError().has_value());
        return;
    }
    for (int page = 0; page < c.pagesBefore; ++page) {
        helper->scanPreviewToFunctionalUnit(*c.unit);
        ASSERT_TRUE(spinUntil([&] { return delegate.finished == page + 1 || !delegate.errors.empty(); }, kScanLimit));
        ASSERT_TRUE(delegate.errors.empty()) << "page " << page << ": " << delegate.errors.front().toString().toStdString();
    }
    const int finishedBefore = delegate.finished;
    helper->scanPreviewToFunctionalUnit(*c.unit);
    if (c.twice)
        helper->scanPreviewToFunctionalUnit(*c.unit);
    ASSERT_TRUE(spinUntil([&] { return delegate.finished > finishedBefore || !delegate.errors.empty(); }, kScanLimit));
    if (c.code == 0) {
        EXPECT_TRUE(delegate.errors.empty());
        // The whole flatbed (200 mm square) at the lowest resolution of at least 72 dpi.
        EXPECT_NEAR(delegate.lastPreview.width(), pixelsOf(200, 72), 1);
        EXPECT_NEAR(delegate.lastPreview.height(), pixelsOf(200, 72), 1);
        return;
    }
    ASSERT_FALSE(delegate.errors.empty());
    EXPECT_EQ(delegate.errors.front().domain, TVKScanHelper::ErrorDomain);
    EXPECT_EQ(delegate.errors.front().code, c.code);
    EXPECT_FALSE(helper->isOperationInProgress() && c.code != TVKScanHelper::ScannerBusy);
    // The scan a second request found busy runs on: it ends before the case does, so that the
    // case ends with no scan of the module under way.
    if (c.code == TVKScanHelper::ScannerBusy)
        spinUntil([&] { return delegate.finished > finishedBefore || delegate.errors.size() > 1; }, kScanLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, SaneStatusTest,
    ::testing::Values(
        StatusCase{"flatbed", {}, QStringLiteral("test:0"), 0, ScanFunctionalUnitType::Flatbed, false, 0},
        StatusCase{"before_open", {}, QStringLiteral("test:0"), 0, std::nullopt, false, 1},
        StatusCase{"no_such_scanner", {}, QStringLiteral("test:7"), 0, ScanFunctionalUnitType::Flatbed, false, 2},
        StatusCase{"jammed", "read-status-code \"SANE_STATUS_JAMMED\"\n", QStringLiteral("test:0"), 0,
                   ScanFunctionalUnitType::Flatbed, false, 3},
        StatusCase{"io_error", "read-status-code \"SANE_STATUS_IO_ERROR\"\n", QStringLiteral("test:0"), 0,
                   ScanFunctionalUnitType::Flatbed, false, 3},
        StatusCase{"no_documents_on_the_flatbed", "read-status-code \"SANE_STATUS_NO_DOCS\"\n",
                   QStringLiteral("test:0"), 0, ScanFunctionalUnitType::Flatbed, false, 3},
        StatusCase{"transparency_unit", {}, QStringLiteral("test:0"), 0, ScanFunctionalUnitType::PositiveTransparency,
                   false, 4},
        StatusCase{"feeder_empty_after_ten_pages", {}, QStringLiteral("test:0"), 10,
                   ScanFunctionalUnitType::DocumentFeeder, false, 5},
        StatusCase{"feeder_no_documents", "read-status-code \"SANE_STATUS_NO_DOCS\"\n", QStringLiteral("test:0"), 0,
                   ScanFunctionalUnitType::DocumentFeeder, false, 5},
        StatusCase{"asked_twice", {}, QStringLiteral("test:0"), 0, ScanFunctionalUnitType::Flatbed, true, 6}),
    [](const ::testing::TestParamInfo<StatusCase> &status) { return std::string(status.param.name); });

TEST_F(SaneScanTest, TheSimulatedESCLScannerYieldsAPageOfTheExpectedSize) {
    ASSERT_TRUE(install({}));
    RecordingDelegate delegate;
    auto helper = std::make_unique<BandKeepingHelper>(ScannerSessionDevice::make(
        scannerNamed(QStringLiteral("airscan:e0:") + SaneTestConfiguration::AirScanEntryName)));
    helper->setDelegate(&delegate);
    helper->open();
    ASSERT_TRUE(spinUntil([&] { return delegate.opened == 1 || !delegate.errors.empty(); }, kScanLimit));
    ASSERT_TRUE(delegate.errors.empty()) << delegate.errors.front().toString().toStdString();
    EXPECT_TRUE(helper->isFlatbedAvailable());
    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
    ASSERT_TRUE(spinUntil([&] { return delegate.finished == 1 || !delegate.errors.empty(); }, kScanLimit));
    ASSERT_TRUE(delegate.errors.empty()) << delegate.errors.front().toString().toStdString();
    EXPECT_EQ(scanner.scanJobCount(), 1);
    // The whole platen (2550 x 3508 at 300 dpi, the scanner's one resolution), as served.
    const QImage image = shown(delegate.lastPreview);
    EXPECT_NEAR(image.width(), 2550, 2);
    EXPECT_NEAR(image.height(), 3508, 2);
    EXPECT_NEAR(scanner.lastPageSize().width(), image.width(), 2);
    // The page's grey ramp: dark at the top, light at the bottom.
    EXPECT_LT(qGray(image.pixel(100, 5)), 30);
    EXPECT_GT(qGray(image.pixel(100, image.height() - 5)), 225);

    // The page handed back is the scanner's bytes as they came, row for row, in 8-bit colour
    // rows padded to four bytes (the layout a view shows without a copy), every row reached.
    const ScanImage &page = delegate.lastPreview;
    ASSERT_EQ(page.format(), ScanImage::Format::RGB888);
    EXPECT_EQ(page.bytesPerLine(), (qsizetype(page.width()) * 3 + 3) / 4 * 4);
    ASSERT_FALSE(helper->bands.empty());
    std::vector<bool> reached(std::size_t(page.height()), false);
    for (const ScanBand &band : helper->bands) {
        ASSERT_EQ(band.parameters.pixelsPerLine, page.width());
        ASSERT_EQ(band.parameters.bytesPerLine, page.width() * 3);
        ASSERT_LE(band.startRow + band.numRows, page.height());
        for (int row = 0; row < band.numRows; ++row) {
            const int y = band.startRow + row;
            ASSERT_EQ(std::memcmp(page.constScanLine(y), band.data.constData() + qsizetype(row) * page.width() * 3,
                                  std::size_t(page.width()) * 3),
                      0)
                << "row " << y;
            reached[std::size_t(y)] = true;
        }
    }
    EXPECT_EQ(std::count(reached.begin(), reached.end(), false), 0);
}

} // namespace pravon::test
