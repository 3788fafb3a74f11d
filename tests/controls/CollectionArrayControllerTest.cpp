// The collection list controller: what is shown at once and what trickles in one change per tick
// (a hand-driven timer stands for the 0.75-second one), the selection carried over changes, the
// delegate's preserve flag and the tiles' animation permission, filtering and sorting.
#include "controls/TVKCollectionViewArrayController.h"
#include "controls/TVKCollectionViewArrayControllerDelegate.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// A timer the test fires by hand; it records the interval it was started with.
struct HandTimerState {
    // Counts every start and never goes down, so a test can tell one timer that kept running from
    // one that was stopped and started again.
    int started = 0;
    // The number of timers now running on this state; 0 means that the trickle has ended.
    int live = 0;
    std::chrono::milliseconds interval{0};
    std::function<void()> tick;
};

class HandTimer : public ITVKRepeatingTimer {
public:
    explicit HandTimer(HandTimerState &state) : state_(state) {}
    ~HandTimer() override { invalidate(); }
    // Expects a stopped timer: a second start without invalidate would raise the live count twice,
    // while one invalidate lowers it only once.
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override {
        ++state_.started;
        ++state_.live;
        running_ = true;
        state_.interval = interval;
        state_.tick = std::move(tick);
    }
    void invalidate() override {
        // A timer may be invalidated and then destroyed, which invalidates it again. The guard
        // keeps the live count from being lowered twice and leaves a tick set by another timer on
        // the same state alone.
        if (!running_)
            return;
        running_ = false;
        --state_.live;
        state_.tick = nullptr;
    }

private:
    HandTimerState &state_;
    bool running_ = false;
};

// The name is stored twice because it is read in two ways: sorting and the shown names use the
// humanReadableName property, while the delegate and some tests read objectName.
std::shared_ptr<QObject> device(const QString &name, int order = 0) {
    auto object = std::make_shared<QObject>();
    object->setObjectName(name);
    object->setProperty("humanReadableName", name);
    object->setProperty("representationOrder", order);
    return object;
}

QStringList shownNames(const TVKCollectionViewArrayController &controller) {
    QStringList names;
    for (const auto &w : controller.displayedObjects())
        names << w->valueForKey(QStringLiteral("humanReadableName")).toString();
    return names;
}

class CollectionArrayControllerTest : public ::testing::Test {
protected:
    void tick() {
        // A failed assertion leaves only this helper, not the test that called it, but it does
        // keep an empty function from being called.
        ASSERT_TRUE(timer.tick) << "no timer is running";
        timer.tick();
    }
    // Declared before the controller and so destroyed after it: the controller's timer still
    // writes to this state when it is destroyed.
    HandTimerState timer;
    TVKCollectionViewArrayController controller{[this] { return std::make_unique<HandTimer>(timer); }};
};

TEST_F(CollectionArrayControllerTest, AdditionsAtOnceWhenNothingIsShownThenOnePerTick) {
    // Four in one delayed call to an empty row: all at once, no timer.
    controller.addObjects({device("a"), device("b"), device("c"), device("d")}, true);
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c", "d"}));
    // The delay asked for with true has no effect while the row is empty.
    EXPECT_EQ(timer.started, 0);

    // One by one: the first at once, the others one per tick of 0.75 s.
    TVKCollectionViewArrayController single{[this] { return std::make_unique<HandTimer>(timer); }};
    single.addObject(device("a"));
    single.addObject(device("b"));
    single.addObject(device("c"));
    EXPECT_EQ(shownNames(single), QStringList{"a"});
    // The second addition starts the timer and the third joins the same wait, so one start covers
    // both.
    EXPECT_EQ(timer.started, 1);
    EXPECT_EQ(timer.interval, std::chrono::milliseconds(750));
    timer.tick();
    EXPECT_EQ(shownNames(single), (QStringList{"a", "b"}));
    timer.tick();
    EXPECT_EQ(shownNames(single), (QStringList{"a", "b", "c"}));
    timer.tick(); // nothing pending: no change, the timer keeps running
    EXPECT_EQ(shownNames(single), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(timer.live, 1);
    EXPECT_EQ(timer.started, 1);
}

TEST_F(CollectionArrayControllerTest, AdditionsGoBeforeRemovalsOneChangePerTick) {
    auto a = device("a"), b = device("b"), c = device("c");
    // With false the three are shown at once, which gives the later requests a filled row to wait
    // behind.
    controller.addObjects({a, b, c}, false);
    auto d = device("d"), e = device("e");
    controller.addObject(d);
    controller.addObject(e);
    controller.removeObject(a);
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(controller.allObjects().size(), 4); // pending additions in, pending removal out
    tick();
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c", "d"}));
    tick();
    EXPECT_EQ(shownNames(controller), (QStringList{"a", "b", "c", "d", "e"}));
    tick();
    EXPECT_EQ(shownNames(controller), (QStringList{"b", "c", "d", "e"}));
}

TEST_F(CollectionArrayControllerTest, WellFilledRowOrZeroWidthAppliesAtOnce) {
    struct Case {
        quint64 width;
        int shownBefore;
        bool atOnce;
    };
    // A change is applied at once when the shown objects number at least twice the width: for
    // width 3 that is 6 but not 5, for width 1 it is 2 but not 1. Width 0 puts the limit at 0, so
    // nothing waits.
    for (const Case &test : {Case{3, 6, true}, Case{3, 5, false}, Case{0, 1, true}, Case{1, 1, false}, Case{1, 2, true}}) {
        // Each row has its own state, declared before it so that it outlives the row's timer.
        HandTimerState state;
        TVKCollectionViewArrayController row{[&state] { return std::make_unique<HandTimer>(state); }};
        row.setMaximumWidth(test.width);
        QList<std::shared_ptr<QObject>> first;
        for (int i = 0; i < test.shownBefore; ++i)
            first << device(QString::number(i));
        row.addObjects(first, false);
        row.addObject(device("new"));
        EXPECT_EQ(row.displayedObjects().size(), test.shownBefore + (test.atOnce ? 1 : 0))
            << "width " << test.width << ", shown " << test.shownBefore;
        EXPECT_EQ(state.started, test.atOnce ? 0 : 1);
    }
}

TEST_F(CollectionArrayControllerTest, PendingRequestsCancelEachOther) {
    auto a = device("a"), b = device("b"), c = device("c");
    controller.addObject(a);
    // The spy is attached after the first object is shown, so it counts only what the repeated
    // addition causes.
    QSignalSpy changes(&controller, &TVKCollectionViewArrayController::displayedObjectsChanged);
    controller.addObject(a); // already shown: nothing
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(timer.started, 0);
    controller.addObject(b);
    controller.removeObject(b); // a pending addition is dropped
    controller.removeObject(a);
    controller.addObject(a); // a pending removal is cancelled
    EXPECT_TRUE(controller.objectsToAdd().isEmpty());
    EXPECT_TRUE(controller.objectsToRemove().isEmpty());
    // The timer started for b is still running although nothing is pending, so this tick has to
    // leave the list as it is.
    tick();
    EXPECT_EQ(shownNames(controller), QStringList{"a"});

    // removeObjectsPassingTest works at once on shown and pending objects and ends the trickle.
    controller.addObject(c);
    controller.addObject(b);
    // The predicate picks what goes: a, which is shown, and b, which is pending, both match. c
    // does not match and is shown without waiting for a tick.
    controller.removeObjectsPassingTest([](const QObject &o) { return o.objectName() != "c"; });
    // c was pending and passes: it is applied with the rest, and the trickle ends.
    EXPECT_EQ(shownNames(controller), QStringList{"c"});
    EXPECT_EQ(controller.allObjects().size(), 1);
    EXPECT_EQ(timer.live, 0);
}

// Asks to keep the selected tile in place and records what the step after the change was given.
class PreservingDelegate : public TVKCollectionViewArrayControllerDelegate {
public:
    std::function<void(quint64)> collectionViewArrayControllerWillChangeDisplayedObjects(
        TVKCollectionViewArrayController *, const QList<TVKCollectionWrapperPtr> &objects, bool *preserve) override {
        *preserve = preserveSelection;
        ++calls;
        // The returned step runs after the change with the new index of the selection, or
        // TVKNotFoundIndex if nothing is selected. It refers to this delegate, so the delegate has
        // to be alive until then.
        return [this](quint64 index) { selectionAfter.append(index); };
    }
    QList<TVKCollectionWrapperPtr> collectionViewArrayControllerDisplayableObjects(
        TVKCollectionViewArrayController *, const QList<TVKCollectionWrapperPtr> &objects) override {
        QList<TVKCollectionWrapperPtr> shown = objects;
        shown.removeIf([this](const auto &w) { return w->wrappedObject()->objectName() == hidden; });
        return shown;
    }
    bool preserveSelection = true;
    int calls = 0;
    QString hidden;
    QList<quint64> selectionAfter;
};

TEST_F(CollectionArrayControllerTest, SelectionFollowsItsObjectAndAnimationIsWithheld) {
    PreservingDelegate delegate;
    controller.setDelegate(&delegate);
    // The two flags after the key are ascending and case-insensitive.
    controller.setSortDescriptors({{QStringLiteral("humanReadableName"), true, true}});
    controller.addObjects({device("m"), device("x")}, false);
    controller.selectObjectAtIndex(1);
    ASSERT_EQ(controller.selectedObject()->objectName(), "x");

    controller.addObject(device("B")); // sorted before x, case-insensitively: x moves to 2
    tick();
    EXPECT_EQ(shownNames(controller), (QStringList{"B", "m", "x"}));
    EXPECT_EQ(controller.selectionIndex(), 2u);
    EXPECT_EQ(delegate.selectionAfter.last(), 2u);
    for (const auto &w : controller.displayedObjects()) {
        EXPECT_FALSE(w->isAnimationAllowed()) << "the selected tile moved while its place is kept";
        EXPECT_EQ(w->collectionItemsCount(), 3u);
    }
    EXPECT_EQ(controller.displayedObjects()[2]->index(), 2u);

    // Added after it: the selected tile keeps its index, so the tiles may animate.
    controller.addObject(device("z"));
    tick();
    EXPECT_EQ(controller.selectionIndex(), 2u);
    for (const auto &w : controller.displayedObjects())
        EXPECT_TRUE(w->isAnimationAllowed());

    // Without the preserve flag animation is always allowed.
    delegate.preserveSelection = false;
    controller.addObject(device("a"));
    // The row becomes a, B, m, x, z, so x moves from 2 to 3. With the flag off, the move does not
    // stop the animation.
    tick();
    EXPECT_EQ(controller.selectedObject()->objectName(), "x");
    EXPECT_TRUE(controller.displayedObjects().first()->isAnimationAllowed());

    // Nothing selected and the flag set: no animation.
    delegate.preserveSelection = true;
    controller.setSelectionIndexes({});
    controller.addObject(device("c"));
    tick();
    // With nothing selected there is no place to keep, yet the flag alone is enough to withhold
    // the animation.
    EXPECT_FALSE(controller.displayedObjects().first()->isAnimationAllowed());
    EXPECT_EQ(delegate.selectionAfter.last(), TVKNotFoundIndex);
}

TEST_F(CollectionArrayControllerTest, FilterSortAndTheDelegatesChoiceShapeTheShownList) {
    PreservingDelegate delegate;
    delegate.preserveSelection = false;
    controller.setDelegate(&delegate);
    controller.addObjects({device("b", 1), device("a", 2), device("c", 1), device("hidden", 0)}, false);
    delegate.hidden = "hidden";
    // Order 1 comes first, and within it the names run downwards: c, b, then a with order 2. The
    // object named "hidden" would lead with order 0, but the delegate takes it out when the list
    // is rebuilt here.
    controller.setSortDescriptors({{QStringLiteral("representationOrder"), true, false},
                                   {QStringLiteral("humanReadableName"), false, false}});
    EXPECT_EQ(shownNames(controller), (QStringList{"c", "b", "a"}));
    // arrangedObjects ignores the delegate's choice.
    EXPECT_EQ(controller.arrangedObjects().size(), 4);
    // Setting a filter has to rebuild the list exactly once, which shows as one more call of the
    // delegate.
    const int callsBefore = delegate.calls;
    controller.setFilterPredicate([](const TVKCollectionObjectWrapperRepresentation &w) {
        return w.valueForKey(QStringLiteral("humanReadableName")).toString() != "b";
    });
    EXPECT_EQ(shownNames(controller), (QStringList{"c", "a"}));
    EXPECT_EQ(delegate.calls, callsBefore + 1);
    EXPECT_EQ(controller.rowCount(), 2);
    // The model's rows follow the shown list, so row 1 is a and not the second object that was
    // added.
    EXPECT_EQ(controller.data(controller.index(1), Qt::DisplayRole).toString(), "a");
    EXPECT_EQ(TVKCollectionViewArrayController::objectValueForItem(
                  controller.data(controller.index(1), TVKCollectionViewArrayController::WrapperRole)),
              controller.displayedObjects()[1]->wrappedObject().get());
}

TEST_F(CollectionArrayControllerTest, WrapperReadsThroughAndComparesByObject) {
    auto object = device("Office printer");
    TVKCollectionObjectWrapperRepresentation one(object), two(object), other(device("x"));
    EXPECT_TRUE(one.isEqualTo(two));
    EXPECT_TRUE(one.isEqualTo(object.get()));
    EXPECT_FALSE(one.isEqualTo(other));
    // Wrappers that compare equal must have the same hash, or hashed containers would treat them
    // as different objects.
    EXPECT_EQ(one.hash(), two.hash());
    one.setIndex(4);
    // This key is answered by the wrapper itself, while humanReadableName below is read from the
    // wrapped object.
    EXPECT_EQ(one.valueForKey("index").toULongLong(), 4u);
    EXPECT_EQ(one.valueForKey("humanReadableName").toString(), "Office printer");
    EXPECT_EQ(one.valueForKey("wrappedObject").value<QObject *>(), object.get());
    EXPECT_TRUE(one.isAnimationAllowed());
    EXPECT_FALSE(one.centerContentHorizontally());
}

TEST_F(CollectionArrayControllerTest, CancelAndShutdownStopTheTrickle) {
    controller.addObject(device("a"));
    controller.addObject(device("b"));
    EXPECT_EQ(timer.live, 1);
    // Drops the shown a and the pending b together and stops the timer.
    controller.cancelAndRemoveAllObjects();
    EXPECT_EQ(timer.live, 0);
    EXPECT_TRUE(controller.displayedObjects().isEmpty());
    EXPECT_TRUE(controller.allObjects().isEmpty());
    // The controller can be used again after a cancel: the row is empty, so a is shown at once and
    // b starts a new timer.
    controller.addObject(device("a"));
    controller.addObject(device("b"));
    EXPECT_EQ(timer.live, 1);
    controller.shutdown();
    EXPECT_EQ(timer.live, 0);
}

} // namespace
