// The device selection around Continue: the screen released while the flow decision waits for
// the device's answer, and a device's name from the network on its tile.
#include "controls/TVKCollectionViewController.h"
#include "screens/setup/TVKPreparePrinterControllerPlus.h"
#include "screens/setup/TVKSelectPrinterViewControllerPlus.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/support/SettablePrinter.h"

#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// A probe that answers when the test says so.
class HeldProbe : public ITVKProductConfigurationProbe {
public:
    std::function<void(bool)> pending;
    void probe(const std::shared_ptr<ITVKPrinter> &, std::function<void(bool)> done) override {
        pending = std::move(done);
    }
};

// A selection screen above a prepare-printer screen, showing the one device, selected; its
// decision waits for `probe` and always gets a web-setup manager.
std::shared_ptr<TVKSelectPrinterViewControllerPlus> selectionOf(ScreenFixture &f, std::shared_ptr<ITVKPrinter> device,
                                                                std::shared_ptr<HeldProbe> probe) {
    f.nav.pushChildController(TVKNavigationChildController::make<TVKPreparePrinterControllerPlus>(f.context), false);
    f.settle();
    TVKSelectPrinterModel::Timing timing;
    timing.probeTimeLimit = Seconds(60.0);
    auto select = TVKNavigationChildController::make<TVKSelectPrinterViewControllerPlus>(f.context, nullptr, timing);
    select->model().setProductConfigurationProbe(std::move(probe));
    select->model().setWebSetupStarter([](const std::shared_ptr<ITVKPrinter> &) { return true; });
    f.nav.pushChildController(select, false);
    f.settle();
    emit select->model().deviceFound(device);
    EXPECT_TRUE(waitFor([&] { return select->shownDevices().size() == 1; }));
    select->collectionViewController()->setSelectionIndex(0);
    return select;
}

} // namespace

// The screen leaves the stack and is released while the decision waits; the device then
// answers. The decision finishes without touching the released screen (the sanitizer sees to
// that) and nothing is pushed.
TEST(SelectPrinterContinue, ScreenReleasedWhileTheDecisionWaits) {
    ScreenFixture f;
    auto device = SettablePrinter::make();
    device->name = QStringLiteral("Office Laser");
    device->airPrint = true; // its decision reaches the web-setup start after the wait
    auto probe = std::make_shared<HeldProbe>();
    auto select = selectionOf(f, device, probe);
    TVKSelectPrinterViewControllerPlus *screen = select.get();
    bool destroyed = false;
    QObject::connect(screen, &QObject::destroyed, [&] { destroyed = true; });
    QTimer::singleShot(0, [&] {
        f.nav.popChildControllerAimated(false);
        select.reset();
    });
    // The device answers once the screen is gone.
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (destroyed && !answered) {
            answered = true;
            probe->pending(true);
        }
    });
    poll.start(20);
    // Return on the tile: nothing but the row holds the screen while its decision runs.
    screen->collectionViewControllerDidSelectObject(screen->collectionViewController());
    EXPECT_TRUE(answered) << "the screen was not released during the wait";
    EXPECT_TRUE(dynamic_cast<TVKPreparePrinterControllerPlus *>(f.nav.topController().get()));
}

// A name is drawn as it reads: markup in a device's name from the network stays text.
TEST(SelectPrinterContinue, TileDrawsTheDeviceNameAsText) {
    ScreenFixture f;
    auto device = SettablePrinter::make();
    device->name = QStringLiteral("<font color=\"#ff0000\">REDREDRED</font>");
    auto select = selectionOf(f, device, std::make_shared<HeldProbe>());
    f.settle();
    QLabel *label = nullptr;
    for (auto *candidate : f.nav.window()->findChildren<QLabel *>(QStringLiteral("textLabel")))
        if (candidate->isVisible())
            label = candidate;
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("<font")));
    const QImage image = label->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                ++red;
        }
    EXPECT_EQ(red, 0) << "the name was drawn as markup";
}
