// The scan helper over scripted scanners: a full scan assembled into the image the scanner
// sent, the overview scan preferred where the unit has one, the settings each scan gives the
// scanner, the six error codes, a warming-up scanner, and the completion's pause by platform.
#include "base/core/TVKPlatformProfile.h"
#include "discovery/scanning/TVKScanHelper.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "tests/discovery/scanning/ScanFrames.h"
#include "tests/support/RunLoopWait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

// Keeps what the helper reports, in order of arrival, so that a case can wait on a count and then
// look at the values. A kept ScanImage shares its pixels until one of the copies is changed, so
// each preview stays as it was when reported, even while later bands fill the helper's image.
struct RecordingDelegate : TVKScanHelperDelegate {
    int opened = 0;
    int finished = 0;
    int lost = 0;
    std::vector<ScanImage> previews;
    std::vector<Error> errors;
    std::vector<QVariantMap> statuses;
    void scanHelperDidOpen(TVKScanHelper &) override { ++opened; }
    void scanHelperDidUpdateStatusInfo(TVKScanHelper &, const QVariantMap &status) override { statuses.push_back(status); }
    void scanHelperDidUpdatePreviewImage(TVKScanHelper &, const ScanImage &image) override { previews.push_back(image); }
    void scanHelperDidFinishPreview(TVKScanHelper &) override { ++finished; }
    void scanHelperDidReportError(TVKScanHelper &, const Error &error) override { errors.push_back(error); }
    void scanHelperDidLoseDevice(TVKScanHelper &) override { ++lost; }
};

ScannerDevice helperScannerNamed(const QString &name) {
    ScannerDevice device;
    device.entry.name = name;
    device.module = QStringLiteral("sim");
    return device;
}

// With no argument the unit leaves open whether it holds paper, with false it says it is empty;
// the two lead to different paths in the failure table below. The area of 216 x 356 mm is larger
// than A4 on purpose: a scan of 210 x 297 then shows that the page size was used and not the
// unit's own.
ScanFunctionalUnit feeder(std::optional<bool> loaded = std::nullopt) {
    ScanFunctionalUnit unit;
    unit.type = ScanFunctionalUnitType::DocumentFeeder;
    unit.sourceName = QStringLiteral("ADF");
    unit.supportedResolutions.values = {100, 200};
    unit.physicalWidthMM = 216;
    unit.physicalHeightMM = 356;
    unit.documentLoaded = loaded;
    return unit;
}

class ScanHelperTest : public ::testing::Test {
protected:
    // No pause before the completion report unless a case asks for the newest platform.
    void SetUp() override { TVKPlatformProfile::setOverride(QStringLiteral("10.11")); }
    // The override is set through a static call and would outlast the test object, so it is
    // replaced after each case.
    void TearDown() override { TVKPlatformProfile::setOverride(QString()); }

    // A helper of a scanner of its own name over the script, opened.
    std::unique_ptr<TVKScanHelper> openedHelper(std::shared_ptr<SimulatedScannerSessionDriver> driver) {
        auto helper = TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(
            helperScannerNamed(QStringLiteral("sim:%1").arg(++serial)), std::move(driver)));
        // The delegate is set before the session is asked to open, so that the report of the
        // opening, or of its failure, reaches it.
        helper->setDelegate(&delegate);
        helper->open();
        // An error ends the wait as well as success does, so a script that makes the opening fail
        // comes back here without a timeout. The returned helper is therefore not always open: a
        // case that needs it open has to check.
        EXPECT_TRUE(spinUntil([&] { return delegate.opened == 1 || !delegate.errors.empty(); }));
        return helper;
    }

    // Static because googletest makes a new fixture object for each test: a plain member would
    // start at 0 again and give the name "sim:1" to the first helper of each test.
    static inline int serial = 0;
    // A member of the fixture, so it outlives the helpers, which are locals of the test bodies and
    // hold on to it as their delegate.
    RecordingDelegate delegate;
};

} // namespace

TEST_F(ScanHelperTest, AFullScanArrivesAsTheImageTheScannerSent) {
    auto driver = SimulatedScannerSessionDriver::make();
    auto helper = openedHelper(driver);
    ASSERT_TRUE(helper->isOpened());
    EXPECT_TRUE(helper->isFlatbedAvailable());
    EXPECT_FALSE(helper->isDocumentFeederAvailable());

    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
    // Both flags are checked before the run loop turns again: the request itself has to set them,
    // not the scanner's first answer.
    EXPECT_TRUE(helper->isOperationInProgress());
    EXPECT_TRUE(helper->isScanRequested());
    ASSERT_TRUE(spinUntil([&] { return delegate.finished == 1 || !delegate.errors.empty(); }));
    ASSERT_TRUE(delegate.errors.empty()) << delegate.errors.front().toString().toStdString();
    EXPECT_FALSE(helper->isOperationInProgress());
    EXPECT_FALSE(helper->isScanRequested());

    ASSERT_FALSE(delegate.previews.empty());
    const QImage image = shown(delegate.previews.back());
    ASSERT_EQ(image.size(), QSize(40, 30));
    // The default script gives each row its own number as grey value, so pixel (5, 17) has to be
    // (17, 17, 17). The first, a middle and the last row together show that no row is missing or
    // out of place.
    for (int row : {0, 17, 29})
        EXPECT_EQ(image.pixel(5, row), qRgb(row, row, row)) << row;
    // The whole unit, at the lowest resolution of at least 72 dpi, in 8-bit colour.
    const ScanSettings settings = driver->lastSettings();
    EXPECT_FALSE(settings.preview);
    EXPECT_EQ(settings.resolution, 75);
    EXPECT_DOUBLE_EQ(settings.areaWidthMM, 216);
    EXPECT_DOUBLE_EQ(settings.areaHeightMM, 297);
    EXPECT_TRUE(settings.color);
    EXPECT_EQ(settings.bitDepth, 8);
    // The assembled image is dropped once the scan is done.
    EXPECT_TRUE(helper->scannedImage().isNull());
}

TEST_F(ScanHelperTest, TheOverviewScanIsPreferredWhereTheUnitHasOne) {
    auto driver = SimulatedScannerSessionDriver::make();
    auto helper = openedHelper(driver);
    helper->setPreferOverviewScan(true);
    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
    EXPECT_TRUE(helper->isObservingScannerOverview());
    // The first preview comes at once, before the scanner sent anything.
    ASSERT_FALSE(delegate.previews.empty());
    // This preview is null, which tells it apart from one made of scanned rows; the run loop has
    // not been turned since the request.
    EXPECT_TRUE(delegate.previews.front().isNull());
    ASSERT_TRUE(spinUntil([&] { return delegate.finished == 1 || !delegate.errors.empty(); }));
    ASSERT_TRUE(delegate.errors.empty());
    EXPECT_TRUE(driver->lastSettings().preview);
    EXPECT_EQ(driver->lastSettings().resolution, 75);
    EXPECT_EQ(shown(delegate.previews.back()).size(), QSize(40, 30));
    EXPECT_FALSE(helper->isObservingScannerOverview());
}

TEST_F(ScanHelperTest, AFeederScansAnA4PageAfterItsSelection) {
    SimulatedScannerSessionDriver::Script script;
    ScanFunctionalUnit flatbed;
    flatbed.sourceName = QStringLiteral("Flatbed");
    // The flatbed offers 300 dpi alone, so the 100 dpi expected below can only have come from the
    // feeder's list of 100 and 200.
    flatbed.supportedResolutions.values = {300};
    script.units = {flatbed, feeder(true)};
    auto driver = SimulatedScannerSessionDriver::make(script);
    auto helper = openedHelper(driver);
    helper->setPreferOverviewScan(true); // a feeder has no overview scan
    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::DocumentFeeder);
    ASSERT_TRUE(spinUntil([&] { return delegate.finished == 1 || !delegate.errors.empty(); }));
    ASSERT_TRUE(delegate.errors.empty());
    EXPECT_EQ(driver->selectedSource(), QStringLiteral("ADF"));
    const ScanSettings settings = driver->lastSettings();
    EXPECT_FALSE(settings.preview);
    EXPECT_EQ(settings.resolution, 100);
    // The A4 size, not the 216 x 356 mm the feeder reports as its own.
    EXPECT_DOUBLE_EQ(settings.areaWidthMM, 210);
    EXPECT_DOUBLE_EQ(settings.areaHeightMM, 297);
}

TEST_F(ScanHelperTest, EveryFailureIsReportedWithItsCode) {
    // One error is used at each stage that can fail: opening, selecting a unit and reading. The
    // code the helper puts around it is what tells the stages apart.
    const Error ioError = Error::make(ScannerErrorDomain, ScannerStatus::IOError, QStringLiteral("Error during device I/O"));
    struct Case {
        const char *name;
        std::function<void(SimulatedScannerSessionDriver::Script &)> script;
        // Null where the failure comes from opening the session; the error that openedHelper
        // waited for is then the one checked.
        std::function<void(TVKScanHelper &)> act; // after the helper is open (or failed to open)
        int code;
        // True where the failure came up from the session or the scan and is wrapped by the
        // helper's error; false where the helper turns the request down by itself.
        bool underlying;
        // Whether the driver was ever told to start. It separates the two cases of code 5: a
        // feeder that says it is empty is refused beforehand, one that says nothing has to be
        // tried.
        bool scannerStarted;
    };
    const auto scanFlatbed = [](TVKScanHelper &helper) { helper.scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed); };
    const auto scanFeeder = [](TVKScanHelper &helper) {
        helper.scanPreviewToFunctionalUnit(ScanFunctionalUnitType::DocumentFeeder);
    };
    const Case cases[] = {
        {"scan before the session is open", [ioError](auto &s) { s.openError = ioError; },
         [](TVKScanHelper &helper) { helper.scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed); },
         1, false, false},
        {"the session does not open", [ioError](auto &s) { s.openError = ioError; }, nullptr, 2, true, false},
        {"the unit selection fails as the session opens", [ioError](auto &s) { s.selectError = ioError; },
         nullptr, 3, true, false},
        {"the scan fails",
         [ioError](auto &s) {
             s.readError = ioError;
             s.readErrorAfterBytes = 500;
         },
         scanFlatbed, 3, true, true},
        {"the scanner sends no rows",
         [](auto &s) {
             // The fields are format, last frame, bytes per line, pixels per line, lines and
             // depth. A line count of -1 means the height is not known, and the script sets no
             // number of rows for it, so the scan ends without a reader error and still has to be
             // reported as a failure.
             s.frames = {{ScanFrameFormat::Gray, true, 10, 10, -1, 8}};
         },
         scanFlatbed, 3, true, true},
        {"a unit the scanner does not have", [](auto &) {},
         [](TVKScanHelper &helper) {
             helper.scanPreviewToFunctionalUnit(ScanFunctionalUnitType::NegativeTransparency);
         },
         4, false, false},
        {"the feeder says it is empty", [](auto &s) { s.units = {feeder(false)}; }, scanFeeder, 5, false,
         false},
        {"the feeder turns out empty",
         [](auto &s) {
             s.units = {feeder()};
             s.feederEmpty = true;
         },
         scanFeeder, 5, true, true},
        {"a second scan while the first runs", [](auto &s) { s.readDelayMs = 20; },
         [](TVKScanHelper &helper) {
             // The run loop does not turn between the two calls, so the first scan is still under
             // way when the second is asked for.
             helper.scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
             helper.scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
         },
         6, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's delegate. Without the reset, the errors and counts of the
        // case before would end this one's waits at once.
        delegate = RecordingDelegate();
        SimulatedScannerSessionDriver::Script script;
        c.script(script);
        auto driver = SimulatedScannerSessionDriver::make(script);
        auto helper = openedHelper(driver);
        if (c.act) {
            // The case of code 1 scripts an opening that fails, so it acts on a helper that is not
            // open; the other cases with an act need the open session.
            if (c.code != 1) {
                ASSERT_EQ(delegate.opened, 1);
            }
            // In the case of code 1 the failed opening has already been reported with code 2.
            // Unless that is dropped, it would be the first error below, in place of the one the
            // request causes.
            delegate.errors.clear();
            c.act(*helper);
        }
        ASSERT_TRUE(spinUntil([&] { return !delegate.errors.empty(); }));
        const Error &error = delegate.errors.front();
        EXPECT_EQ(error.domain, QStringLiteral("com.qz.tarvik.scanner"));
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.underlyingError().has_value(), c.underlying);
        if (c.underlying) {
            EXPECT_FALSE(error.localizedDescription().isEmpty());
        }
        // The refusal of the second request must not disturb the first scan. Waiting for its end
        // here also lets the idle checks below hold for this case.
        if (c.code == 6) {
            // The first scan goes on and completes.
            ASSERT_TRUE(spinUntil([&] { return delegate.finished == 1; }));
        }
        EXPECT_EQ(driver->startCount() > 0, c.scannerStarted);
        EXPECT_FALSE(helper->isOperationInProgress());
        EXPECT_FALSE(helper->isScanRequested());
        // Code 3 without a start picks out the failed selection: the other cases of code 3 fail
        // after the scanner was started. The closing is polled for, as it need not have happened
        // when the error arrives.
        if (c.code == 3 && !c.scannerStarted) {
            // A session whose unit cannot be selected is closed again.
            EXPECT_TRUE(pollUntil([&] { return driver->closeCount() >= 1; }));
        }
    }
}

TEST_F(ScanHelperTest, ARefusedBandFailsTheScanOnceAndCancelsIt) {
    // A first frame the image is made of, then a long frame of bands that do not fit it: far more
    // bands than the session lets wait for the main thread, so that only a cancelled scan ends
    // before the scanner has sent them all.
    const ScanFrameParameters first{ScanFrameFormat::RGB, false, 120, 40, 30, 8};
    // Rows of 150 bytes, the longest used here, that fit into kBandBytes. A second frame of
    // bandRows * 40 rows thus holds about 40 times kBandBytes at 150 bytes a row, and about 32
    // times at 120.
    const int bandRows = ScannerSessionDevice::kBandBytes / 150;
    struct Case {
        const char *name;
        ScanFrameParameters second;
        bool overview;
    };
    const Case cases[] = {
        {"a band of another width", {ScanFrameFormat::RGB, true, 150, 50, bandRows * 40, 8}, false},
        {"rows past the image's frame", {ScanFrameFormat::RGB, true, 120, 40, bandRows * 40, 8}, false},
        {"an overview band of another width", {ScanFrameFormat::RGB, true, 150, 50, bandRows * 40, 8}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delegate = RecordingDelegate();
        SimulatedScannerSessionDriver::Script script;
        script.frames = {first, c.second};
        // What the driver would hand out if the scan ran to its end; the first frame accounts for
        // 120 * 30 = 3600 bytes of it. The bytes read have to stay below this sum.
        const qint64 allBytes =
            qint64(first.bytesPerLine) * first.lines + qint64(c.second.bytesPerLine) * c.second.lines;
        auto driver = SimulatedScannerSessionDriver::make(script);
        auto helper = openedHelper(driver);
        ASSERT_TRUE(helper->isOpened());
        helper->setPreferOverviewScan(c.overview);
        helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
        // A success ends the wait too, so that a scan wrongly reported as finished fails at the
        // next line with its message instead of by timeout.
        ASSERT_TRUE(spinUntil([&] { return delegate.finished > 0 || !delegate.errors.empty(); }));
        ASSERT_FALSE(delegate.errors.empty()) << "the scan was reported as a success";
        const Error &error = delegate.errors.front();
        EXPECT_EQ(error.domain, TVKScanHelper::ErrorDomain);
        EXPECT_EQ(error.code, TVKScanHelper::UnitOrScanFailure);
        // Two layers are checked: the helper's code says that the scan failed, and the error
        // beneath it that the assembler refused a band, which rules out a failure for another
        // reason.
        ASSERT_TRUE(error.underlyingError().has_value());
        EXPECT_EQ(error.underlyingError()->domain, TVKScanBandAssembler::ErrorDomain);
        EXPECT_EQ(error.underlyingError()->code, TVKScanBandAssembler::BandRefused);
        EXPECT_FALSE(helper->isOperationInProgress());
        EXPECT_FALSE(helper->isScanRequested());
        // The scan was cancelled at the refused band; the error came once, and no success after.
        EXPECT_LT(driver->bytesRead(), allBytes);
        const auto &unit = helper->scanner()->selectedFunctionalUnit();
        // The error can arrive while the unit's scan is still winding down. Both flags are waited
        // for, as the cases use the plain scan as well as the overview scan.
        ASSERT_TRUE(
            spinUntil([&] { return unit && !unit->scanInProgress && !unit->overviewScanInProgress; }));
        // A second error or a late success would need the run loop to be delivered, so it turns
        // for a while before the counts are taken.
        spinFor(std::chrono::milliseconds(300));
        EXPECT_EQ(delegate.errors.size(), 1u);
        EXPECT_EQ(delegate.finished, 0);
    }
}

TEST_F(ScanHelperTest, AHandHeldScanEndsWithAPreviewOfItsWholeImage) {
    // A frame of unknown height in bands of 16 rows: previews come every 256 rows, and the
    // last rows reach the delegate with the scan's end.
    SimulatedScannerSessionDriver::Script script;
    script.frames = {{ScanFrameFormat::Gray, true, 16384, 16384, -1, 8}};
    // 300 is no multiple of 16 or of 256: the rows come as 18 full bands (288 rows) and one of 12,
    // and the 44 rows after the preview at 256 are shown only if the end of the scan brings one
    // more.
    script.unknownHeightRows = 300;
    // With 251 in place of 256, rows that lie 256 apart differ in value: row 271 is 20 and row 15
    // is 15. A row written 256 rows off would thus be noticed.
    script.rowValue = [](int, int row) { return std::uint8_t(row % 251); };
    auto driver = SimulatedScannerSessionDriver::make(script);
    auto helper = openedHelper(driver);
    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
    ASSERT_TRUE(spinUntil([&] { return delegate.finished == 1 || !delegate.errors.empty(); }));
    ASSERT_TRUE(delegate.errors.empty()) << delegate.errors.front().toString().toStdString();
    ASSERT_FALSE(delegate.previews.empty());
    const QImage image = shown(delegate.previews.back());
    ASSERT_EQ(image.size(), QSize(16384, 300));
    for (int row : {0, 17, 271, 299})
        EXPECT_EQ(qGray(image.pixel(16383, row)), row % 251) << row;
    // Every preview shows the rows received, no more.
    for (const ScanImage &preview : delegate.previews)
        EXPECT_EQ(preview.height() % 16, preview.height() == 300 ? 300 % 16 : 0) << preview.height();
}

TEST_F(ScanHelperTest, AWarmingUpScannerIsAskedAgainAndItsStatusPassedOn) {
    SimulatedScannerSessionDriver::Script script;
    // The first start answers that the scanner is warming up and the next one goes through, hence
    // two starts, one status passed on and no error.
    script.startStatuses = {ScannerStatus::WarmingUp};
    auto driver = SimulatedScannerSessionDriver::make(script);
    auto helper = openedHelper(driver);
    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
    ASSERT_TRUE(spinUntil([&] { return delegate.finished == 1 || !delegate.errors.empty(); }));
    ASSERT_TRUE(delegate.errors.empty());
    ASSERT_EQ(delegate.statuses.size(), 1u);
    EXPECT_EQ(delegate.statuses.front().value(ScannerStatusNotificationKey).toString(), ScannerStatusWarmingUp);
    EXPECT_EQ(driver->startCount(), 2);
}

TEST_F(ScanHelperTest, TheCompletionReportWaitsOnTheNewestPlatforms) {
    // Replaces the "10.11" that SetUp put in place, under which there is no pause; the next line
    // makes sure that the pause of 3 seconds applies before anything is timed.
    TVKPlatformProfile::setOverride(QString());
    ASSERT_DOUBLE_EQ(TVKScanHelper::scanCompletionDelayTimeout(), 3.0);
    auto helper = openedHelper(SimulatedScannerSessionDriver::make());
    QElapsedTimer clock;
    // Started before the request, so the measured time holds the scan and the pause; the pause
    // alone already makes up the 3000 ms asked for.
    clock.start();
    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
    ASSERT_TRUE(spinUntil([&] { return delegate.finished == 1; }));
    EXPECT_GE(clock.elapsed(), 3000);
    // A close before the pause is over drops the pending report.
    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
    ASSERT_TRUE(spinUntil([&] { return helper->scannedImage().isNull() && !delegate.previews.empty() &&
                                       !helper->scanner()->selectedFunctionalUnit()->scanInProgress; }));
    helper->close();
    // Longer than the pause of 3 seconds, so a report that the close had failed to drop would
    // arrive within it and raise the count to 2.
    spinFor(std::chrono::milliseconds(3500));
    EXPECT_EQ(delegate.finished, 1);
}

TEST(ScanResolutionChoices, TheLowestResolutionOfAtLeast72) {
    struct Case {
        const char *name;
        ScanResolutionChoices choices;
        std::optional<int> smallest;
        std::optional<int> largest;
    };
    // A step of 0 stands for a continuous range, in which 72 itself can be chosen if it lies
    // between the ends. Otherwise the choices count up from the minimum: 50 in steps of 100 gives
    // 50, 150 and so on, so 150 is the lowest of at least 72.
    const auto range = [](int low, int high, int step) {
        ScanResolutionChoices choices;
        choices.isRange = true;
        choices.minimum = low;
        choices.maximum = high;
        choices.step = step;
        return choices;
    };
    const auto list = [](std::vector<int> values) {
        ScanResolutionChoices choices;
        choices.values = std::move(values);
        return choices;
    };
    const Case cases[] = {
        {"list", list({50, 75, 150}), 75, 150},
        {"list below 72", list({50, 60}), std::nullopt, 60},
        {"empty list", list({}), std::nullopt, std::nullopt},
        {"range in steps of 1", range(1, 1200, 1), 72, 1200},
        {"range in steps of 100", range(50, 600, 100), 150, 600},
        {"range above 72", range(100, 200, 0), 100, 200},
        {"continuous range", range(10, 200, 0), 72, 200},
        {"range below 72", range(10, 60, 5), std::nullopt, 60},
        {"a step past the top", range(50, 100, 60), std::nullopt, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No value is returned when nothing on offer reaches 72. From 50 to 100 in steps of 60 the
        // choice after 50 would be 110, past the top, so there is none, although 72 lies inside
        // the range.
        EXPECT_EQ(c.choices.smallestAtLeast(72), c.smallest);
        // For a range this is the maximum as given, even where the steps miss it: 50 to 600 in
        // steps of 100 reaches 550, yet 600 is expected.
        EXPECT_EQ(c.choices.largest(), c.largest);
    }
}

} // namespace pravon::test
