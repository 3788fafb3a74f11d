// Waiting in the widget tests by processing the thread's Qt events (QTest::qWait) until a
// condition holds or the time is up. Header-only; its users link Qt6::Test.
//
// Threads: the main (GUI) thread. Owns nothing.
#pragma once

#include <QDeadlineTimer>
#include <QTest>

namespace pravon::test {

// How long a widget test waits for an outcome: generous, since a loaded machine is slow at it.
inline constexpr int WaitLimitMs = 30000;
// For outcomes that wait on external programs or many files: longer still.
inline constexpr int LongWaitLimitMs = 60000;

// Whether `pred` answered true within `timeoutMs`; tested every few milliseconds between rounds
// of event processing.
template <typename Pred>
bool waitFor(Pred pred, int timeoutMs = WaitLimitMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace pravon::test
