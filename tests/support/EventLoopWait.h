// Waiting in the widget tests by processing the thread's Qt events (QTest::qWait) until a
// condition holds or the time is up. Header-only; its users link Qt6::Test.
//
// Threads: the main (GUI) thread. Owns nothing.
#pragma once

#include <QDeadlineTimer>
#include <QTest>

namespace pravon::test {

// Whether `pred` answered true within `timeoutMs` (generous by default: a loaded machine is slow);
// tested every few milliseconds between rounds of event processing.
template <typename Pred>
bool waitFor(Pred pred, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace pravon::test
