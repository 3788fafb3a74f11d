/*
 * Drives the flipper through immediate swaps, slides in both directions, queued requests and
 * cross-fades, and checks where the views end up. A request either takes effect at once or starts
 * an animation, in which case the test runs the event loop until no transition is in progress.
 * After a swap the old view must have no parent and no constraints, while the new one is pinned to
 * the content by four. The later tests cut a slide short, by stopping its animation or destroying
 * the flipper, and expect the same end state.
 */
#include "controls/TVKViewFlipper.h"
#include "tests/support/EventLoopWait.h"

#include <QAbstractAnimation>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace pravon;
using pravon::test::waitFor;

namespace {

// Ownership of a view moves during a test: the content owns those placed in it, and nobody owns
// those taken out. The QPointers keep track, turning null when a view is deleted together with its
// parent.
class ViewFlipperTest : public ::testing::Test {
protected:
    void SetUp() override {
        content = new QWidget;
        content->resize(400, 300);
        content->show();
        for (int i = 0; i < 4; ++i) {
            views[i] = new QWidget;
            // The names a to d let the queue test record which view appeared.
            views[i]->setObjectName(QString(QChar('a' + i)));
        }
        flipper = std::make_unique<TVKViewFlipper>(content);
    }
    // The order matters. The flipper goes first, while the content and views it works on still
    // exist. Deleting the content also deletes any view still inside it, whose QPointer becomes
    // null, so the loop deletes only the parentless ones; deleting null does nothing.
    void TearDown() override {
        flipper.reset();
        delete content.data();
        for (auto &v : views)
            delete v.data();
    }
    // A constraint may name the view on either side, so both are compared, and each constraint
    // counts once. A pinned view has four and a removed one none.
    int constraintsOf(QWidget *view) const {
        int n = 0;
        for (const auto &c : flipper->activeConstraints())
            if (c->firstItem() == view || c->secondItem() == view)
                ++n;
        return n;
    }

    QPointer<QWidget> content;
    QPointer<QWidget> views[4];
    std::unique_ptr<TVKViewFlipper> flipper;
};

TEST_F(ViewFlipperTest, ImmediateReplacementPinsTheNewViewToTheContent) {
    flipper->replaceView(nullptr, views[0]);
    EXPECT_EQ(views[0]->parentWidget(), content);
    EXPECT_EQ(views[0]->geometry(), content->rect());
    // The view must follow later resizes of the content, which setting its geometry just once
    // would not achieve.
    content->resize(500, 200);
    EXPECT_EQ(views[0]->geometry(), QRect(0, 0, 500, 200));

    flipper->replaceView(views[0], views[1]);
    EXPECT_EQ(views[0]->parentWidget(), nullptr);
    EXPECT_EQ(constraintsOf(views[0]), 0);
    EXPECT_EQ(constraintsOf(views[1]), 4);
}

TEST_F(ViewFlipperTest, SlideStartsBesideTheContentOnTheSideOfItsDirection) {
    // The content is 400 wide, so a view starting at 400 waits just past the right edge and one at
    // -400 just past the left. Direction 1 enters from the right; both 2 and -1 enter from the
    // left.
    struct Case {
        int direction;
        int startX;
    } cases[] = {{1, 400}, {2, -400}, {-1, -400}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.direction);
        flipper->replaceView(nullptr, views[0]);
        flipper->replaceView(views[0], views[1], k.direction, nullptr, nullptr);
        EXPECT_EQ(views[1]->x(), k.startX);
        EXPECT_TRUE(flipper->isTransitionInProgress());
        ASSERT_TRUE(waitFor([&] { return !flipper->isTransitionInProgress(); }));
        EXPECT_EQ(views[1]->geometry(), content->rect());
        EXPECT_EQ(views[0]->parentWidget(), nullptr);
        EXPECT_EQ(constraintsOf(views[0]), 0);
        ASSERT_TRUE(flipper->findLeftEdgeBindConstrain(views[1]));
        EXPECT_EQ(flipper->findLeftEdgeBindConstrain(views[1])->constant(), 0.0);
        // Empties the content, so that the next direction starts from the same position.
        flipper->removeView(views[1]);
    }
}

// The order depends on the kind of swap. Without animation, appear runs before completion. With a
// slide, completion runs first, while the old view is still in the content, and appear follows
// once it has been removed.
TEST_F(ViewFlipperTest, HandlersRunInTheirOrderForImmediateAndAnimatedSlides) {
    std::vector<std::string> calls;
    auto log = [&](std::string what) { return [&calls, what] { calls.push_back(what); }; };
    flipper->replaceView(nullptr, views[0]);

    flipper->replaceView(views[0], views[1], 0, log("completion"), log("appear"));
    EXPECT_EQ(calls, (std::vector<std::string>{"appear", "completion"}));
    EXPECT_EQ(views[0]->parentWidget(), nullptr);

    calls.clear();
    bool oldViewPresentAtCompletion = false;
    flipper->replaceView(views[1], views[2], 1,
                         [&] {
                             calls.push_back("completion");
                             oldViewPresentAtCompletion = views[1]->parentWidget() == content;
                         },
                         [&] {
                             calls.push_back("appear");
                             EXPECT_EQ(views[1]->parentWidget(), nullptr);
                         });
    // Starting a slide calls neither handler; both wait for the event loop.
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(waitFor([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"completion", "appear"}));
    EXPECT_TRUE(oldViewPresentAtCompletion);
}

TEST_F(ViewFlipperTest, RequestsDuringASlideRunFirstInFirstOut) {
    std::vector<QString> appeared;
    auto appear = [&](int i) { return [&appeared, this, i] { appeared.push_back(views[i]->objectName()); }; };
    flipper->replaceView(nullptr, views[0]);
    flipper->replaceView(views[0], views[1], 1, nullptr, appear(1));
    flipper->replaceView(views[1], views[2], 1, nullptr, appear(2));
    // Queued behind the previous queued request: it replaces the view that one will show.
    flipper->replaceView(views[0], views[3], 2, nullptr, appear(3));
    // The first slide has already started, so only two requests are pending. The last one named
    // views[0] as its old view, but by its turn views[2] will be showing, so the queue entry must
    // have been changed to that.
    EXPECT_EQ(flipper->pendingReplaceViewInfo().size(), 2u);
    EXPECT_EQ(flipper->pendingReplaceViewInfo().back().oldView, views[2]);

    ASSERT_TRUE(waitFor([&] { return appeared.size() == 3 && !flipper->isTransitionInProgress(); }));
    EXPECT_EQ(appeared, (std::vector<QString>{"b", "c", "d"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(views[i]->parentWidget(), nullptr) << i;
        EXPECT_EQ(constraintsOf(views[i]), 0) << i;
    }
    EXPECT_EQ(views[3]->parentWidget(), content);
    EXPECT_EQ(views[3]->geometry(), content->rect());
    // Just the four constraints of the last view remain; more would mean that an earlier slide
    // left some behind.
    EXPECT_EQ(flipper->activeConstraints().size(), 4u);
}

TEST_F(ViewFlipperTest, EqualViewsAreIgnoredAndDoNotHoldUpTheQueue) {
    int called = 0;
    // Replacing a view by itself starts nothing and calls neither handler, so a caller cannot rely
    // on completion here.
    flipper->replaceView(views[0], views[0], 1, [&] { ++called; }, [&] { ++called; });
    EXPECT_FALSE(flipper->isTransitionInProgress());
    EXPECT_EQ(called, 0);
}

TEST_F(ViewFlipperTest, CrossFadeDuringASlideRunsAtOnceAndLeavesTheQueueAlone) {
    flipper->replaceView(nullptr, views[0]);
    flipper->replaceView(views[0], views[1], 1, nullptr, nullptr);
    flipper->replaceView(views[1], views[2], 1, nullptr, nullptr);
    bool faded = false;
    // This overload fades instead of sliding and does not queue: the one waiting slide stays
    // waiting. Its graphics effect must be gone once the fade has finished.
    flipper->replaceView(nullptr, views[3], [&] { faded = true; });
    EXPECT_EQ(flipper->pendingReplaceViewInfo().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return faded; }));
    EXPECT_EQ(views[3]->parentWidget(), content);
    EXPECT_EQ(views[3]->graphicsEffect(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !flipper->isTransitionInProgress(); }));
}

TEST_F(ViewFlipperTest, InterruptedSlideEndsWithTheNewViewInPlace) {
    flipper->replaceView(nullptr, views[0]);
    bool appeared = false, completed = false;
    flipper->replaceView(views[0], views[1], 1, [&] { completed = true; }, [&] { appeared = true; });
    QAbstractAnimation *animation = flipper->runningAnimation();
    ASSERT_NE(animation, nullptr);
    // A stopped animation does not emit finished(), so the flipper must notice the stop some other
    // way. Completion runs inside this call, while appear and the removal of the old view come
    // later from the event loop.
    animation->stop();
    EXPECT_TRUE(completed);
    EXPECT_EQ(views[1]->geometry(), content->rect());
    ASSERT_TRUE(waitFor([&] { return appeared; }));
    EXPECT_EQ(views[0]->parentWidget(), nullptr);
    EXPECT_FALSE(flipper->isTransitionInProgress());
}

TEST_F(ViewFlipperTest, FlipperGoingAwayMidSlideLeavesAConsistentContent) {
    flipper->replaceView(nullptr, views[0]);
    flipper->replaceView(views[0], views[1], 2, nullptr, nullptr);
    // Lets the slide get under way, so the flipper is destroyed with both views in the content.
    // Its destructor must then remove the old view and put the new one in place.
    QTest::qWait(50);
    flipper.reset();
    EXPECT_EQ(views[0]->parentWidget(), nullptr);
    EXPECT_EQ(views[1]->parentWidget(), content);
    EXPECT_EQ(views[1]->geometry(), content->rect());

    // And once the motion is over but before the clean-up.
    flipper = std::make_unique<TVKViewFlipper>(content);
    flipper->replaceView(views[1], views[2], 1, nullptr, nullptr);
    // Stopping reaches the gap between completion and clean-up. The event loop does not run again
    // before the reset, so the destructor itself has to finish the work.
    flipper->runningAnimation()->stop();
    flipper.reset();
    EXPECT_EQ(views[1]->parentWidget(), nullptr);
    EXPECT_EQ(views[2]->geometry(), content->rect());
}

} // namespace
