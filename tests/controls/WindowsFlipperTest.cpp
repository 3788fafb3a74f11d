/*
 * Checks that a flip from one window to another ends with the destination visible, whether the
 * animation runs out, is cut short or loses its flipper. A flip hides the source at once and
 * finishes while events are processed, so the tests wait with waitFor until isFlipping() is false.
 * A second flip is refused while one runs, and the same flipper works again afterwards.
 */
#include "controls/TVKWindowsFlipper.h"
#include "tests/support/EventLoopWait.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace pravon;
using pravon::test::waitFor;

namespace {

// The destination stays hidden here, so finding it visible later proves that the flipper showed
// it.
struct Windows {
    QWidget source, destination;
    Windows() {
        source.setGeometry(100, 100, 600, 450);
        destination.setGeometry(0, 0, 300, 200);
        source.show();
    }
};

TEST(WindowsFlipper, RefusesMissingWindowsAndASecondFlip) {
    // Declared before the flipper, so the flipper is destroyed first, while both windows still
    // exist.
    Windows w;
    TVKWindowsFlipper flipper;
    EXPECT_FALSE(flipper.flipWindow(nullptr, &w.destination, 2, 0.8));
    EXPECT_FALSE(flipper.flipWindow(&w.source, nullptr, 2, 0.8));
    EXPECT_FALSE(flipper.isFlipping());

    ASSERT_TRUE(flipper.flipWindow(&w.source, &w.destination, 2, 0.8));
    EXPECT_FALSE(w.source.isVisible());
    EXPECT_FALSE(flipper.flipWindow(&w.source, &w.destination, 2, 0.8));
    ASSERT_TRUE(waitFor([&] { return !flipper.isFlipping(); }));
    EXPECT_TRUE(w.destination.isVisible());
    // Centred on the source, same top edge.
    EXPECT_NEAR(w.destination.frameGeometry().center().x(), w.source.frameGeometry().center().x(), 2);
    EXPECT_EQ(w.destination.frameGeometry().top(), w.source.frameGeometry().top());
    EXPECT_EQ(flipper.animationWindow(), nullptr);
}

TEST(WindowsFlipper, AnInterruptedFlipStillShowsTheDestination) {
    struct Case {
        const char *name;
        std::function<void(TVKWindowsFlipper &)> interrupt;
    } cases[] = {
        {"animation stopped", [](TVKWindowsFlipper &f) { f.animation()->stop(); }},
        {"temporary window closed", [](TVKWindowsFlipper &f) { f.animationWindow()->close(); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Windows w;
        TVKWindowsFlipper flipper;
        ASSERT_TRUE(flipper.flipWindow(&w.source, &w.destination, 1, 5.0));
        // QPointer turns null once the widget is destroyed, which may come after the flip has
        // ended, hence the wait below.
        QPointer<QWidget> temporary = flipper.animationWindow();
        k.interrupt(flipper);
        EXPECT_FALSE(flipper.isFlipping());
        EXPECT_TRUE(w.destination.isVisible());
        ASSERT_TRUE(waitFor([&] { return temporary.isNull(); }));
        // A new flip is possible at once.
        EXPECT_TRUE(flipper.flipWindow(&w.destination, &w.source, 2, 0.1));
        ASSERT_TRUE(waitFor([&] { return !flipper.isFlipping(); }));
        EXPECT_TRUE(w.source.isVisible());
    }
}

TEST(WindowsFlipper, FlipperGoingAwayMidFlipShowsTheDestination) {
    Windows w;
    {
        // No events are processed in this block, so the destination must be visible by the time
        // the destructor returns.
        TVKWindowsFlipper flipper;
        ASSERT_TRUE(flipper.flipWindow(&w.source, &w.destination, 2, 5.0));
    }
    EXPECT_TRUE(w.destination.isVisible());
}

TEST(WindowsFlipper, GeometryAndSenseOfRotation) {
    const QRect source(100, 100, 600, 450), destination(0, 0, 300, 500);
    const QRect frame = TVKWindowsFlipper::animationWindowFrame(source, destination);
    // Both sides fit 3.4 times the larger extent: 600 * 3.4 = 2040 and 500 * 3.4 = 1700.
    EXPECT_EQ(frame.size(), QSize(2040, 1700));
    EXPECT_EQ(frame.center(), source.center());
    EXPECT_EQ(TVKWindowsFlipper::rotationAngles(2, 1.0), std::make_pair(180.0, 0.0));
    EXPECT_EQ(TVKWindowsFlipper::rotationAngles(1, 1.0), std::make_pair(-180.0, 0.0));
    EXPECT_EQ(TVKWindowsFlipper::rotationAngles(1, 0.0), std::make_pair(-0.0, 180.0));
}

} // namespace
