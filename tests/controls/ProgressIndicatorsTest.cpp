/*
 * Checks the progress widgets from the outside: each test sets a state or starts an animation,
 * then reads back what is drawn through getters. Values expected at once are checked directly,
 * while the end of an animation is awaited by running the event loop. The indicator gets the most
 * attention, because it has to move between spin, stroke and hidden, and may be deleted during any
 * of them. The progress bar is mostly tested through its static rules, and the check mark through
 * its completion blocks and its path.
 */
#include "controls/TVKAnimatableCheckmark.h"
#include "controls/TVKCheckmarkLayerFactory.h"
#include "controls/TVKProgressBar.h"
#include "controls/TVKProgressIndicator.h"
#include "tests/support/EventLoopWait.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace pravon;
using pravon::test::waitFor;

namespace {

TEST(ProgressIndicator, StateChangesDriveWhatIsDrawn) {
    QWidget window;
    auto *indicator = new TVKProgressIndicator(&window);
    indicator->resize(40, 40);
    window.show();

    indicator->setState(1, true);
    EXPECT_TRUE(indicator->container()->isVisible());
    EXPECT_TRUE(indicator->spinVisible());
    EXPECT_TRUE(indicator->isSpinning());
    EXPECT_EQ(indicator->container()->roleDescription(), QStringLiteral("In Progress"));
    indicator->startAnimating(); // a second spin is never added
    EXPECT_TRUE(indicator->isSpinning());

    // Selection is set before the check mark is drawn, so the finished stroke is expected in the
    // selected colour. The next test leaves it unset and expects the deselected one.
    indicator->setSelected(true);
    indicator->setState(2, true);
    EXPECT_FALSE(indicator->isSpinning());
    EXPECT_TRUE(indicator->checkmarkVisible());
    EXPECT_LT(indicator->strokeEnd(), 1.0); // drawn over one second
    ASSERT_TRUE(waitFor([&] { return indicator->strokeEnd() == 1.0; }));
    EXPECT_EQ(indicator->strokeColor(), TVKProgressIndicator::selectedColor());
    EXPECT_EQ(indicator->container()->roleDescription(), QStringLiteral("Completed"));

    indicator->setState(0);
    EXPECT_FALSE(indicator->container()->isVisible());
    EXPECT_EQ(indicator->tag(), 99);
}

TEST(ProgressIndicator, SameStateDoesNothingAndHiddenIndicatorCatchesUpWhenShown) {
    TVKProgressIndicator indicator;
    indicator.resize(40, 40);
    indicator.setState(0);
    EXPECT_EQ(indicator.container()->roleDescription(), QStringLiteral("Not Started"));
    // The animated request arrives while the widget is hidden. The state is stored at once, but
    // the check mark waits for show(), which draws it complete instead of starting the stroke
    // then.
    indicator.setState(2, true);
    EXPECT_FALSE(indicator.checkmarkVisible()); // not shown yet
    EXPECT_EQ(indicator.container()->state(), 2u);
    indicator.show();
    EXPECT_TRUE(indicator.checkmarkVisible());
    EXPECT_EQ(indicator.strokeEnd(), 1.0); // without animation
    EXPECT_EQ(indicator.strokeColor(), TVKProgressIndicator::deselectedColor());
}

// An indicator destroyed in the middle of its check-mark stroke and its spin: the running
// animations end without reaching the half-destroyed indicator (the sanitizers see any access).
TEST(ProgressIndicator, DestroyedWhileAnimating) {
    QWidget window;
    auto *indicator = new TVKProgressIndicator(&window);
    indicator->resize(40, 40);
    window.show();
    indicator->setState(1, true);
    indicator->setSelected(true);
    indicator->setState(2, true);
    // Proves the stroke is still running; otherwise the delete below would test an idle indicator.
    ASSERT_LT(indicator->strokeEnd(), 1.0);
    delete indicator;
    auto *spinning = new TVKProgressIndicator(&window);
    spinning->resize(40, 40);
    spinning->show();
    spinning->setState(1, true);
    ASSERT_TRUE(spinning->isSpinning());
    delete spinning;
    // The stroke being taken back, whose end would hide the indicator's container.
    auto *undoing = new TVKProgressIndicator(&window);
    undoing->resize(40, 40);
    undoing->show();
    // Without the second argument the check mark is complete at once, so the animated return to 0
    // has a full stroke to take back. A stroke end still above 0 shows that this is under way at
    // the delete.
    undoing->setState(2);
    undoing->setState(0, true);
    ASSERT_GT(undoing->strokeEnd(), 0.0);
    delete undoing;
    // Past the time the animations would have taken, the event loop running.
    bool over = false;
    // 1200 ms outlasts the one-second stroke, so a callback left behind by a deleted indicator
    // would have fired by then.
    QTimer::singleShot(1200, &window, [&over] { over = true; });
    ASSERT_TRUE(waitFor([&] { return over; }));
    EXPECT_TRUE(window.findChildren<TVKProgressIndicator *>().isEmpty());
}

TEST(ProgressBar, FillRedrawAndLights) {
    // The ends have a tolerance: 0.995 already counts as full and 0.0005 still as empty, so only
    // values clearly between them need both parts.
    EXPECT_EQ(TVKProgressBar::fillForProgress(0.995), TVKProgressBar::Fill::Full);
    EXPECT_EQ(TVKProgressBar::fillForProgress(0.0005), TVKProgressBar::Fill::Empty);
    EXPECT_EQ(TVKProgressBar::fillForProgress(0.5), TVKProgressBar::Fill::Both);
    // A position past the end re-enters just before the start: 1.2 becomes -0.05, while 1.0 is
    // left as it is.
    EXPECT_NEAR(TVKProgressBar::normalizeLightPosition(1.2), -0.05, 1e-9);
    EXPECT_DOUBLE_EQ(TVKProgressBar::normalizeLightPosition(1.0), 1.0);

    TVKProgressBar bar;
    bar.resize(300, 10);
    bar.setProgress(0.5);
    const int redraws = bar.redrawRequests();
    // A step of 0.00005 is too small to ask for a redraw.
    bar.setProgress(0.50005);
    EXPECT_EQ(bar.redrawRequests(), redraws);

    bar.setProgressIndeterminate(true);
    QTimer *timer = bar.lightAnimationTimer();
    ASSERT_NE(timer, nullptr);
    // Turning the mode on twice must keep the running timer, not replace it or add another.
    bar.setProgressIndeterminate(true);
    EXPECT_EQ(bar.lightAnimationTimer(), timer);
    EXPECT_FALSE(bar.grab().isNull());
    bar.setProgressIndeterminate(false);
    EXPECT_EQ(bar.lightAnimationTimer(), nullptr);
}

TEST(AnimatableCheckmark, CompletionOnceAndSecondStartIgnored) {
    TVKAnimatableCheckmark mark;
    int first = 0, second = 0;
    mark.startAnimatingWithCompletionBlock([&] { ++first; });
    EXPECT_TRUE(mark.isAnimating());
    // The second block is dropped, not queued: it has still not run when the animation ends.
    mark.startAnimatingWithCompletionBlock([&] { ++second; });
    ASSERT_TRUE(waitFor([&] { return !mark.isAnimating(); }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(mark.strokeColor(), TVKAnimatableCheckmark::deselectedColor());

    int stopped = 0;
    mark.startAnimatingWithCompletionBlock([&] { ++stopped; });
    mark.stopAnimating();
    EXPECT_FALSE(mark.isAnimating());
    // Gives the event loop time to deliver a late completion; stopping must discard the block, not
    // call it.
    QTest::qWait(20);
    EXPECT_EQ(stopped, 0);
    mark.reset();
    EXPECT_EQ(mark.strokeEnd(), 0.0);
}

TEST(Checkmark, PartialPathFollowsTheStroke) {
    EXPECT_TRUE(TVKCheckmarkLayerFactory::partialPath(0.0).isEmpty());
    const QPainterPath full = TVKCheckmarkLayerFactory::checkmarkPath();
    // Three elements are a starting point and two lines. At 0.2 the stroke is still on the first
    // line, so the partial path has only two.
    EXPECT_EQ(full.elementCount(), 3);
    EXPECT_EQ(full.currentPosition(), QPointF(22, 3));
    EXPECT_EQ(TVKCheckmarkLayerFactory::partialPath(0.2).elementCount(), 2);
}

} // namespace
