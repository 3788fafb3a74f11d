/*
 * Covers when a property calls its observers and how an observation ends: by cancel(), by leaving
 * its scope, or after the property itself is gone. Changes are recorded or counted in locals and
 * compared once the values have been set.
 */
#include "platform/foundation/ObservableProperty.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

using namespace pravon;

namespace {

struct Seen {
    std::optional<bool> oldValue;
    bool newValue;
    bool operator==(const Seen &) const = default;
};

TEST(ObservablePropertyTest, InitialValueThenOnlyRealChanges) {
    ObservableProperty<bool> canTerminate(true);
    std::vector<Seen> seen;
    // NewAndInitial reports the current value during registration, with no old value, which gives
    // the first expected entry. The result is kept in a variable because an observation ends with
    // its object.
    auto observation = canTerminate.observe(
        [&](const PropertyChange<bool> &c) {
            seen.push_back({c.oldValue, c.newValue});
        },
        ObservableProperty<bool>::Options::NewAndInitial);
    canTerminate.set(true); // unchanged: nothing
    canTerminate.set(false);
    canTerminate = true;
    EXPECT_EQ(seen, (std::vector<Seen>{{std::nullopt, true}, {true, false}, {false, true}}));
}

TEST(ObservablePropertyTest, EndedObservationsAreNotCalled) {
    ObservableProperty<QString> top(QStringLiteral("welcome"));
    int calls = 0;
    Observation selfEnding;
    // Cancels itself from inside its own callback, so "prepare" is counted and "select" is not.
    selfEnding = top.observe([&](const PropertyChange<QString> &) {
        ++calls;
        selfEnding.cancel();
    });
    int otherCalls = 0;
    {
        auto scoped = top.observe([&](const PropertyChange<QString> &) { ++otherCalls; });
        top.set(QStringLiteral("prepare"));
    }
    top.set(QStringLiteral("select"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(top.observerCount(), 0);
    EXPECT_EQ(top.get(), QStringLiteral("select"));
}

TEST(ObservablePropertyTest, ObservationMayOutliveTheProperty) {
    Observation observation;
    {
        ObservableProperty<int> value(1);
        observation = value.observe([](const PropertyChange<int> &) {});
    }
    // Destroying the property does not end the observation; only cancel() turns it inactive here.
    EXPECT_TRUE(observation.isActive());
    observation.cancel(); // must not touch the destroyed property
    EXPECT_FALSE(observation.isActive());
}

} // namespace
