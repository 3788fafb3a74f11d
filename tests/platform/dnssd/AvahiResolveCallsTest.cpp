// The asynchronous resolve calls against avahi-daemon in the isolated network (services from
// avahi-publish children), and their reading of the daemon's answers.
#include "platform/dnssd/AvahiResolveCalls.h"
#include "platform/dnssd/AvahiLibrary.h"
#include "tests/support/AvahiPublisher.h"

#include <QCoreApplication>

#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

QString callsTestName(const char *base) {
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(base)).arg(QCoreApplication::applicationPid());
}

// The library's text for an AVAHI_ERR_* code, or why the library is not there.
std::string avahiErrorText(int avahiError) {
    const Result<const AvahiLibrary *> &avahi = AvahiLibrary::load();
    return avahi ? avahi.value()->strerror(avahiError) : avahi.error().localizedDescription().toStdString();
}

struct RecordedAnswers {
    std::vector<AvahiResolveCalls::Answer> answers;
    AvahiResolveCalls::Handler handler() {
        return [this](const AvahiResolveCalls::Answer &answer) { answers.push_back(answer); };
    }
};

} // namespace

TEST(AvahiResolveCallsTest, TXTStringsInWireForm) {
    const struct {
        QList<QByteArray> strings;
        QByteArray wire;
    } cases[] = {
        {{}, QByteArray(1, '\0')}, // no strings: one empty string
        {{"a=1", "flag", ""},
         QByteArray("\x03"
                    "a=1"
                    "\x04"
                    "flag"
                    "\x00",
                    10)},
        {{QByteArray(300, 'x')},
         QByteArray(1, '\xff') + QByteArray(255, 'x')}, // cut to what a length byte holds
    };
    for (const auto &c : cases)
        EXPECT_EQ(AvahiResolveCalls::TXTRecordFromStrings(c.strings), c.wire) << c.strings.size();
}

TEST(AvahiResolveCallsTest, DBusErrorsAsAvahiErrors) {
    const struct {
        const char *name;
        int code;
    } cases[] = {
        {"org.freedesktop.Avahi.TimeoutError", AVAHI_ERR_TIMEOUT},
        {"org.freedesktop.Avahi.TooManyObjectsError", AVAHI_ERR_TOO_MANY_OBJECTS},
        {"org.freedesktop.DBus.Error.NoReply", AVAHI_ERR_TIMEOUT},
        {"org.freedesktop.DBus.Error.ServiceUnknown", AVAHI_ERR_DISCONNECTED},
        {"org.freedesktop.DBus.Error.AccessDenied", AVAHI_ERR_DBUS_ERROR},
        {"org.freedesktop.Avahi.SomethingNew", AVAHI_ERR_FAILURE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AvahiResolveCalls::avahiErrorForDBusError(QString::fromLatin1(c.name)), c.code) << c.name;
}

// More calls than the bus lets one connection have waiting for answers: every one is answered
// with the service, none with the bus's refusal.
TEST(AvahiResolveCallsTest, CallsBeyondTheBusLimitAreAllAnswered) {
    const QString name = callsTestName("QZ Model 400 resolve calls");
    AvahiPublisher publisher(name, "_ipp._tcp", 631, {"ty=QZ Model 400", "rp=ipp/print"});
    ASSERT_TRUE(publisher.waitEstablished());

    constexpr int Count = 300;
    AvahiResolveCalls calls(Count); // no window of our own: the bus and the daemon set the limits
    RecordedAnswers recorded;
    for (int i = 0; i < Count; ++i)
        calls.resolveService({name, "_ipp._tcp", "local", i % 2 ? AVAHI_PROTO_INET : AVAHI_PROTO_UNSPEC},
                             recorded.handler());
    ASSERT_TRUE(spinUntil([&] { return recorded.answers.size() == Count; }, 60s)) << recorded.answers.size();
    for (const auto &answer : recorded.answers) {
        ASSERT_TRUE(answer.found) << avahiErrorText(answer.avahiError);
        EXPECT_EQ(answer.port, 631);
        EXPECT_FALSE(answer.address.isEmpty());
        EXPECT_EQ(answer.TXTRecordData, recorded.answers.front().TXTRecordData);
    }
    // The TXT record holds both strings, each length-prefixed.
    const QByteArray txt = recorded.answers.front().TXTRecordData;
    EXPECT_EQ(txt.size(), 2 + 12 + 15);
    EXPECT_TRUE(txt.contains("\x0crp=ipp/print")) << txt.toHex().toStdString();
    EXPECT_TRUE(txt.contains("\x0fty=QZ Model 400")) << txt.toHex().toStdString();
    spinFor(500ms);
    EXPECT_EQ(recorded.answers.size(), std::size_t(Count));
    EXPECT_EQ(calls.callsInFlight(), 0u);
}

// Lookups of one host name and family made together share one call; a later one within the reuse
// time is answered from it; a cancelled one is not answered.
TEST(AvahiResolveCallsTest, HostLookupsAreShared) {
    const QString name = callsTestName("QZ Model 400 host lookups");
    AvahiPublisher publisher(name, "_ipp._tcp", 631, {});
    ASSERT_TRUE(publisher.waitEstablished());

    AvahiResolveCalls calls;
    RecordedAnswers service;
    calls.resolveService({name, "_ipp._tcp", "local", AVAHI_PROTO_INET}, service.handler());
    ASSERT_TRUE(spinUntil([&] { return !service.answers.empty(); }, 30s));
    ASSERT_TRUE(service.answers.front().found);
    EXPECT_EQ(service.answers.front().TXTRecordData, QByteArray(1, '\0')); // published without TXT strings
    const QString host = service.answers.front().hostName;

    RecordedAnswers first, second, cancelled, later;
    // The later lookup is made as the shared call's answer arrives, so that it falls within the
    // reuse time however slowly this thread runs.
    std::optional<std::size_t> callsInFlightAtLater;
    calls.resolveHostAddress(host, AVAHI_PROTO_INET, [&](const AvahiResolveCalls::Answer &answer) {
        first.answers.push_back(answer);
        calls.resolveHostAddress(host, AVAHI_PROTO_INET, later.handler());
        callsInFlightAtLater = calls.callsInFlight();
    });
    calls.resolveHostAddress(host.toUpper(), AVAHI_PROTO_INET, second.handler());
    const auto ticket = calls.resolveHostAddress(host, AVAHI_PROTO_INET, cancelled.handler());
    calls.cancel(ticket);
    EXPECT_EQ(calls.callsInFlight(), 1u);
    ASSERT_TRUE(spinUntil([&] { return !first.answers.empty() && !second.answers.empty(); }, 30s));
    EXPECT_EQ(callsInFlightAtLater, std::optional<std::size_t>(0));
    ASSERT_TRUE(spinUntil([&] { return !later.answers.empty(); }, 30s));
    for (const RecordedAnswers *r : {&first, &second, &later}) {
        ASSERT_EQ(r->answers.size(), 1u);
        EXPECT_TRUE(r->answers.front().found);
        EXPECT_EQ(r->answers.front().address, "127.0.0.1");
        EXPECT_EQ(r->answers.front().addressProtocol, AVAHI_PROTO_INET);
    }
    spinFor(300ms);
    EXPECT_TRUE(cancelled.answers.empty());
}

// Answers to calls of an object that has gone reach nobody.
TEST(AvahiResolveCallsTest, NothingAnswersAfterDestruction) {
    const QString name = callsTestName("QZ Model 400 gone");
    AvahiPublisher publisher(name, "_ipp._tcp", 631, {});
    ASSERT_TRUE(publisher.waitEstablished());
    RecordedAnswers recorded;
    {
        AvahiResolveCalls calls(4);
        for (int i = 0; i < 20; ++i)
            calls.resolveService({name, "_ipp._tcp", "local", AVAHI_PROTO_UNSPEC}, recorded.handler());
    }
    spinFor(1000ms);
    EXPECT_TRUE(recorded.answers.empty());
}
