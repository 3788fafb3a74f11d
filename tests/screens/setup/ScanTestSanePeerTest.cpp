// The scan test screen end to end through the system's scanner library: the screen's own scanner
// browser lists the AirScan module's entry for the simulated eSCL scanner on loopback, the user
// presses Scan, the module scans the page from the simulator, and the screen's preview shows
// that page (its grey ramp, in the page's proportions). Screenshot in test-output/screenshots/.
// The library reads its configuration once per process: this executable's one case sets it up.
#include "base/core/TVKPlatformProfile.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/platform/scan/SaneTestConfiguration.h"
#include "tests/sim/escl/EsclSimDevice.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/SettablePrinter.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

// The scanner's listing, its session and a whole 300 dpi page on a loaded machine.
constexpr int kScanWaitMs = 180000;

} // namespace

TEST(ScanTestSanePeer, TheSimulatedESCLScannersPageShowsInThePreview) {
    // A system with AirScan, and no pause before the helper's completion report.
    TVKPlatformProfile::setOverride(QStringLiteral("10.11"));
    EsclSimDevice scanner;
    SaneTestConfiguration configuration;
    ASSERT_TRUE(scanner.start());
    ASSERT_TRUE(configuration.install(scanner.baseURL()));

    // A scan-only network device whose AirPrint service name is the AirScan entry's.
    auto device = std::make_shared<SettablePrinter>();
    device->name = QStringLiteral("QZ Model 400");
    device->place = TVKPrinterLocationTypeBonjour;
    device->prints = false;
    device->scans = true;
    device->airScan = true;
    device->airPrintName = SaneTestConfiguration::AirScanEntryName;

    TVKSetupSession session;
    TVKModelContext models(session, {});
    TVKScreenContext context(models, {});
    {
        // No scanner-queue manager: the preview is what this case is about.
        auto screen =
            TVKNavigationChildController::make<TVKScanTestPageController>(context, device, TVKNavigationChildControllerPtr());
        QWidget *view = screen->view();
        view->resize(720, 560);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view, kScanWaitMs));
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);

        // The browser finds the AirScan entry among the library's scanners and takes it.
        ASSERT_TRUE(waitFor([&] { return screen->scanHelper() != nullptr; }, kScanWaitMs))
            << "the screen took no scanner";
        EXPECT_EQ(screen->scanHelper()->scanner()->scanner().name(),
                  QStringLiteral("airscan:e0:") + SaneTestConfiguration::AirScanEntryName);
        QPushButton *scan = screen->scanTestPageButton();
        ASSERT_TRUE(waitFor([&] { return scan->isVisible() && scan->isEnabled(); }, kScanWaitMs));
        EXPECT_TRUE(screen->scanImageView()->pixmap().isNull());
        QTest::mouseClick(scan, Qt::LeftButton);

        ASSERT_TRUE(waitFor([&] { return screen->model().isPageScanned(); }, kScanWaitMs))
            << "no page was scanned";
        auto *error = view->findChild<QLabel *>(QStringLiteral("scanningErrorTextField"));
        ASSERT_NE(error, nullptr);
        EXPECT_FALSE(error->isVisible()) << error->text().toStdString();
        EXPECT_TRUE(scan->isEnabled());

        // The simulator served one whole platen (A4 at 300 dpi, the scanner's one resolution).
        EXPECT_EQ(scanner.scanJobCount(), 1);
        const QSize page = scanner.lastPageSize();
        EXPECT_NEAR(page.width(), 2550, 2);
        EXPECT_NEAR(page.height(), 3508, 2);

        // The preview is that page scaled into the image view: as high as the view, as wide as
        // the page's proportions make it.
        const QPixmap preview = screen->scanImageView()->pixmap();
        ASSERT_FALSE(preview.isNull()) << "the preview shows no image";
        const QImage shown = preview.toImage();
        const QSize box = screen->scanImageView()->size();
        ASSERT_GT(shown.width(), 0);
        ASSERT_GT(shown.height(), 0);
        EXPECT_EQ(shown.size(), page.scaled(box, Qt::KeepAspectRatio));
        // The page's grey ramp: dark at the top, light at the bottom, and grey between.
        const int x = shown.width() / 2;
        EXPECT_LT(qGray(shown.pixel(x, shown.height() / 40)), 40);
        EXPECT_NEAR(qGray(shown.pixel(x, shown.height() / 2)), 128, 30);
        EXPECT_GT(qGray(shown.pixel(x, shown.height() - 1 - shown.height() / 40)), 215);
        writeScreenshot(view, QStringLiteral("setup-scan-test-escl"));

        screen->viewWillDisappear(false);
        screen->viewDidDisappear(false);
    }
    TVKPlatformProfile::setOverride(QString());
}

} // namespace pravon::test
