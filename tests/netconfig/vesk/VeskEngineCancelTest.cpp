// Cancelling the Vesk engine in each of its states (a request hanging on the device, a write
// hanging, a check cycle's request hanging, the pause between check cycles, the engine dropped):
// cancel returns, no completion is called afterwards, the device sees its connections closed and
// gets no further request.
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "tests/netconfig/vesk/VeskEngineTestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

QJsonObject stall() {
    return {{QStringLiteral("stall"), true}, {QStringLiteral("count"), 50}};
}

QJsonObject serve(int count) {
    return {{QStringLiteral("status"), 0}, {QStringLiteral("count"), count}};
}

} // namespace

TEST_F(VeskEngineTest, CancellingInEveryStateLeavesNothingRunning) {
    enum class Start { ProductConfiguration, Association };
    struct State {
        const char *name;
        Start start;
        QString path;
        QString method;
        QJsonArray actions;
        const char *join;
        Seconds interval;
        // The device's log shows the engine in this state: `count` requests of method and path.
        QString waitPath;
        QString waitMethod;
        int count;
        bool drop; // drop the engine instead of cancelling it
    };
    const State states[] = {
        {"reading the discovery tree",
         Start::ProductConfiguration,
         kTree,
         "GET",
         {stall()},
         "join",
         200ms,
         kTree,
         "GET",
         1,
         false},
        {"reading a document after the tree",
         Start::ProductConfiguration,
         kProduct,
         "GET",
         {stall()},
         "join",
         200ms,
         kProduct,
         "GET",
         1,
         false},
        {"writing the profile",
         Start::Association,
         kProfile,
         "PUT",
         {stall()},
         "join",
         200ms,
         kProfile,
         "PUT",
         1,
         false},
        {"reading the adapters in a check cycle",
         Start::Association,
         kAdapters,
         "GET",
         {serve(1), stall()},
         "never",
         200ms,
         kAdapters,
         "GET",
         2,
         false},
        {"reading the scan in a check cycle",
         Start::Association,
         kNetworks,
         "GET",
         {stall()},
         "never",
         200ms,
         kNetworks,
         "GET",
         1,
         false},
        // A pause long enough that the test's look at the device ends well inside it on a
        // loaded machine: the cancel must meet the engine between its cycles.
        {"between two check cycles",
         Start::Association,
         QString(),
         "GET",
         {},
         "never",
         4000ms,
         kNetworks,
         "GET",
         1,
         false},
        {"dropped while reading the tree",
         Start::ProductConfiguration,
         kTree,
         "GET",
         {stall()},
         "join",
         200ms,
         kTree,
         "GET",
         1,
         true},
    };
    for (const State &state : states) {
        SCOPED_TRACE(state.name);
        ASSERT_TRUE(control.reset());
        ASSERT_TRUE(control.setJoin(QString::fromLatin1(state.join)));
        if (!state.path.isNull()) {
            ASSERT_TRUE(control.script(state.path, state.actions, state.method));
        }
        auto engine = makeEngine();
        engine->setAssociationCheckTiming(state.interval, 60s);
        int completions = 0;
        if (state.start == Start::ProductConfiguration)
            engine->scheduleRetrievingProductConfiguration(
                [&](const QString &, const QString &, const QString &, const QString &,
                    const std::optional<Error> &) { ++completions; });
        else
            engine->scheduleAssociationToWirelessNetwork(
                homeNetwork(),
                TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(
                    QStringLiteral("secret12")),
                [&](const TVKVeskWirelessNetworkPtr &, const std::optional<Error> &) { ++completions; });

        ASSERT_TRUE(pollUntil(
            [&] { return control.requestsFor(state.waitPath, state.waitMethod).size() >= state.count; }, 60s))
            << dump(control.requests());
        if (state.path.isNull()) {
            // Between cycles: the scan's answer has arrived and nothing is open on the device.
            ASSERT_TRUE(pollUntil(
                [&] { return control.state().value(QStringLiteral("openConnections")).toInt() == 0; }, 30s));
        }

        QElapsedTimer cancelling;
        cancelling.start();
        if (state.drop)
            engine.reset();
        else
            engine->cancel();
        const qint64 cancelMs = cancelling.elapsed();
        RecordProperty(state.name, QString::number(cancelMs).toStdString());
        // Cancel interrupts the request under way within a second; ten leave room for a busy
        // machine and still catch a cancel that waits for any time-out of the request (20 s at
        // the least).
        EXPECT_LT(cancelMs, 10000) << "cancel waits for the session's queue, which must end promptly";

        // No request is left open on the device...
        EXPECT_TRUE(pollUntil(
            [&] { return control.state().value(QStringLiteral("openConnections")).toInt() == 0; }, 30s))
            << "open: " << control.state().value(QStringLiteral("openConnections")).toInt();
        // ...and none follows, while the loop runs for several check intervals.
        const qsizetype seen = control.requests().size();
        spinFor(std::chrono::duration_cast<std::chrono::milliseconds>(state.interval * 3));
        EXPECT_EQ(control.requests().size(), seen) << dump(control.requests());
        EXPECT_EQ(completions, 0) << "a cancelled operation completes nothing";
        if (engine) {
            EXPECT_TRUE(engine->VeskSession()->cachedResultForRequestRegisteredWithName(
                            TVKVeskEngine::DiscoveryTreeRequest) == nullptr)
                << "cancel empties the cache";
        }
    }
}
