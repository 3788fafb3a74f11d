// The broadcast UDP socket with a scripted NetBIOS responder on loopback (inside the isolated
// network): retries on the timer, one completion, and only an accepted answer completes the
// request; foreign datagrams are dropped.
#include "discovery/netbios/TVKNBNSQuery.h"
#include "discovery/sockets/TVKUDPSocket.h"
#include "tests/discovery/netbios/NetBIOSTestAnswers.h"
#include "tests/discovery/sockets/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace pravon;
using pravon::test::ipv4Bytes;
using pravon::test::netBIOSAnswerTo;
using pravon::test::pollUntil;
using pravon::test::ScriptedUDPResponder;
using pravon::test::spinFor;
using namespace std::chrono_literals;

namespace {

// Each request test follows one path: recordInto() makes a completion that writes into an Outcome,
// scheduleRequest() sends to the port of a ScriptedUDPResponder, and acceptAnswersTo() decides
// which datagrams may complete it. The responder works on its own thread, while the socket's timer
// and completion need the run loop, which pollUntil() and spinFor() turn. After the first
// completion the tests keep the loop turning for a while, so that a second completion or a further
// try would show in the counts.
struct Outcome {
    int calls = 0;
    QByteArray data;
    std::optional<Error> error;
};

// Holds the outcome by reference, so the outcome must live until the request has completed or been
// cancelled. The count is kept apart from the data, since a second completion would overwrite the
// first one's data and error.
TVKUDPSocket::CompletionBlock recordInto(Outcome &outcome) {
    return [&outcome](const QByteArray &data, const std::optional<Error> &error) {
        ++outcome.calls;
        outcome.data = data;
        outcome.error = error;
    };
}

// Broadcasts leave the machine unless the test runs inside the isolated network.
#define REQUIRE_ISOLATED_NETWORK()                                                                           \
    if (qgetenv("PRAVON_ISOLATED_NET") != "1")                                                               \
    GTEST_SKIP() << "broadcasts only inside tests/peers/isolated-net"

// Captures its own copy of the request, so the acceptor does not depend on the caller's variable
// while the socket holds it.
TVKUDPSocket::ResponseAcceptor acceptAnswersTo(const QByteArray &request) {
    return
        [request](const QByteArray &datagram) { return TVKNBNSQuery::isAnswerToRequest(datagram, request); };
}

} // namespace

TEST(UDPSocket, BroadcastAddressLayout) {
    const auto socket = TVKUDPSocket::broadcastSocketWithPort(137);
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->address().toHex(), QByteArray("02000089ffffffff0000000000000000"));
}

TEST(UDPSocket, ForeignDatagramsDoNotCompleteTheQuery) {
    REQUIRE_ISOLATED_NETWORK();
    const QByteArray request = *TVKNBNSQuery::requestForHostName(QStringLiteral("printer1"));
    ScriptedUDPResponder responder([](int, const QByteArray &req) {
        // The cast back to 16 bits lets an ID of 65535 wrap to 0, so the result is a valid ID that
        // still differs from the request's.
        const std::uint16_t other = std::uint16_t(*TVKNBNSQuery::transactionIDOfRequest(req) + 1);
        // The real answer goes last. If the socket took any earlier datagram, it would complete
        // with junk or a 6.6.6.x address, and the address check below would fail.
        return QList<QByteArray>{
            QByteArray("junk"), netBIOSAnswerTo(req, {ipv4Bytes(6, 6, 6, 6)}, other),             // another transaction
            netBIOSAnswerTo(req, {ipv4Bytes(6, 6, 6, 7)}, std::nullopt, QStringLiteral("OTHER")), // another name
            netBIOSAnswerTo(req, {ipv4Bytes(10, 0, 0, 7), ipv4Bytes(10, 0, 0, 8)}),                      // the answer
        };
    });
    const auto socket = TVKUDPSocket::broadcastSocketWithPort(responder.port());
    ASSERT_TRUE(socket);
    Outcome outcome;
    ASSERT_TRUE(socket->scheduleRequest(request, 10, 2.0, recordInto(outcome), acceptAnswersTo(request)));
    ASSERT_TRUE(pollUntil([&] { return outcome.calls > 0; }, 30s));
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(TVKNBNSQuery::addressesFromResponse(outcome.data, request),
              (QStringList{QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.8")}));
    EXPECT_FALSE(socket->isRequestInProgress());
    spinFor(300ms);
    EXPECT_EQ(outcome.calls, 1);
    // The responder records a request before it runs the script, so once an answer has arrived the
    // list cannot be empty. Only the first entry is compared because a slow machine may have sent
    // further tries.
    EXPECT_EQ(responder.requests().first(), request);
}

TEST(UDPSocket, RetriesUntilTheTriesRunOut) {
    REQUIRE_ISOLATED_NETWORK();
    const struct { int tries; } cases[] = {{1}, {4}};
    for (const auto &c : cases) {
        // An empty reply list keeps the responder silent, but it still counts what it receives.
        ScriptedUDPResponder responder([](int, const QByteArray &) { return QList<QByteArray>{}; });
        const QByteArray request = *TVKNBNSQuery::requestForHostName(QStringLiteral("nobody"));
        const auto socket = TVKUDPSocket::broadcastSocketWithPort(responder.port());
        Outcome outcome;
        const auto started = RunLoop::Clock::now();
        ASSERT_TRUE(
            socket->scheduleRequest(request, c.tries, 0.2, recordInto(outcome), acceptAnswersTo(request)));
        ASSERT_TRUE(pollUntil([&] { return outcome.calls > 0; }, 30s)) << c.tries;
        const double elapsed = std::chrono::duration<double>(RunLoop::Clock::now() - started).count();
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->domain, TVKUDPSocket::ErrorDomain);
        EXPECT_EQ(outcome.error->code, TVKUDPSocket::NoAnswer);
        // Failure comes only after the last try has had its interval too: at least 0.2 s for one
        // try and 0.8 s for four, less 0.05 s of tolerance.
        EXPECT_GE(elapsed, 0.2 * c.tries - 0.05) << c.tries;
        // Every try reaches the responder (its thread may lag behind the socket's timer), and no
        // try follows the failure within several intervals.
        ASSERT_TRUE(pollUntil([&] { return responder.received() >= c.tries; }, 30s)) << c.tries;
        spinFor(600ms);
        EXPECT_EQ(responder.received(), c.tries);
        EXPECT_EQ(outcome.calls, 1);
    }
}

TEST(UDPSocket, AnswerAfterTheThirdTryStopsTheTimer) {
    REQUIRE_ISOLATED_NETWORK();
    ScriptedUDPResponder responder([](int n, const QByteArray &req) {
        // Counts datagrams as received, so the first two tries go unanswered and the third gets a
        // valid answer.
        return n == 3 ? QList<QByteArray>{netBIOSAnswerTo(req, {ipv4Bytes(10, 0, 0, 3)})} : QList<QByteArray>{};
    });
    const QByteArray request = *TVKNBNSQuery::requestForHostName(QStringLiteral("late"));
    const auto socket = TVKUDPSocket::broadcastSocketWithPort(responder.port());
    Outcome outcome;
    // The answer to the third try must be read before the fourth is due: an interval of a second
    // leaves a loaded machine room for the round trip.
    ASSERT_TRUE(socket->scheduleRequest(request, 10, 1.0, recordInto(outcome), acceptAnswersTo(request)));
    ASSERT_TRUE(pollUntil([&] { return outcome.calls > 0; }, 30s));
    EXPECT_FALSE(outcome.error.has_value());
    // Long enough for two more tries, had the timer gone on.
    spinFor(2500ms);
    // Exactly three: fewer would mean the answer came from elsewhere, more that the timer outlived
    // the completion.
    EXPECT_EQ(responder.received(), 3);
    EXPECT_EQ(outcome.calls, 1);
}

TEST(UDPSocket, RefusedSchedules) {
    REQUIRE_ISOLATED_NETWORK();
    const auto socket = TVKUDPSocket::broadcastSocketWithPort(9);
    const QByteArray request("x");
    const auto accept = [](const QByteArray &) { return true; };
    const struct {
        const char *label;
        QByteArray request;
        qint64 tries;
        bool withAcceptor;
    } cases[] = {
        {"null request", QByteArray(), 3, true},
        {"no tries", request, 0, true},
        {"no acceptor", request, 3, false},
    };
    // Each case spoils one argument and keeps the others valid, so a refusal can be put down to
    // that argument. A missing acceptor is passed as an empty function.
    for (const auto &c : cases) {
        Outcome outcome;
        EXPECT_FALSE(
            socket->scheduleRequest(c.request, c.tries, 1.0, recordInto(outcome),
                                    c.withAcceptor ? TVKUDPSocket::ResponseAcceptor(accept) : nullptr))
            << c.label;
        // A refusal both returns false and calls the completion once, before scheduleRequest()
        // returns, so no run loop is needed here.
        ASSERT_EQ(outcome.calls, 1) << c.label;
        EXPECT_EQ(outcome.error->code, TVKUDPSocket::CannotSchedule) << c.label;
    }
    // A second request while one is in progress leaves the first running.
    Outcome first, second;
    // The interval of 5 s keeps this request pending throughout the checks below, which run at
    // once.
    ASSERT_TRUE(socket->scheduleRequest(request, 3, 5.0, recordInto(first), accept));
    EXPECT_FALSE(socket->scheduleRequest(request, 3, 5.0, recordInto(second), accept));
    EXPECT_EQ(second.error->code, TVKUDPSocket::CannotSchedule);
    EXPECT_TRUE(socket->isRequestInProgress());
    // Cancelling is silent: the first completion is not called, neither by the refused second
    // request nor by the cancel. It also ends the request before the outcome it refers to goes out
    // of scope.
    socket->cancelRequest();
    EXPECT_EQ(first.calls, 0);
}
