// WWW-Authenticate parsing, Basic and Digest answers, the authentication manager's cycles, and
// a 401 answered end to end against the test server.
#include "devicekit/http/VKHTTPAuthentication.h"
#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/http/VKNetworkURLAuthenticationRequest.h"
#include "devicekit/http/VKURLAuthenticationManager.h"
#include "devicekit/http/VKWWWAuthenticateParser.h"
#include "platform/foundation/LogSecrets.h"
#include "tests/devicekit/http/HTTPTestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// A comma separates both challenges and the parameters of one challenge, and may also stand inside
// quotes. In the second row the commas in "a, b" and "auth,auth-int" split nothing, so two schemes
// come out, not more. One malformed part refuses the whole value: "Basic realm=\"x\" junk" gives
// no result even though its beginning is well formed.
TEST(WWWAuthenticateParser, ChallengeLists) {
    struct Row {
        const char *value;
        QStringList schemes; // empty: malformed
        const char *realmOfFirst;
    } rows[] = {
        {"Basic realm=\"Device\"", {"Basic"}, "Device"},
        {"Digest realm=\"a, b\", nonce=\"n\", qop=\"auth,auth-int\", Basic realm=x", {"Digest", "Basic"}, "a, b"},
        {"Newauth realm=\"apps\", type=1, title=\"Login to \\\"apps\\\"\", Basic realm=\"simple\"",
         {"Newauth", "Basic"}, "apps"},
        {"Negotiate abc123==, Basic realm=r", {"Negotiate", "Basic"}, ""},
        {"Basic, Digest realm=z, nonce=1", {"Basic", "Digest"}, ""},
        {"Basic realm=\"unterminated", {}, ""},
        {"realm=\"x\"", {}, ""},
        {"Basic realm=\"x\" junk", {}, ""},
        {"", {}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        const auto parsed = VKWWWAuthenticateParser::parse(QString::fromLatin1(row.value));
        // An empty list of schemes stands for a refused value, so there is nothing to dereference
        // further down.
        if (row.schemes.isEmpty()) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        QStringList schemes;
        for (const auto &c : *parsed)
            schemes << c.scheme;
        // Compares the order as well, so the challenges must come out as the header lists them.
        EXPECT_EQ(schemes, row.schemes);
        // A first challenge without a realm reads as an empty string here, as with "Negotiate
        // abc123==".
        EXPECT_EQ(parsed->first().parameter("realm").value_or(QString()), QString::fromLatin1(row.realmOfFirst));
    }
    // The equals signs at the end are part of the token and must not be taken for a parameter with
    // an empty value.
    EXPECT_EQ(VKWWWAuthenticateParser::parse(QStringLiteral("Negotiate abc123==, Basic realm=r"))->first().token68,
              QString("abc123=="));
    // Limits.
    QString many;
    // The <= makes one challenge more than the maximum.
    for (int i = 0; i <= VKWWWAuthenticateParser::kMaximumChallenges; ++i)
        many += QStringLiteral("Basic realm=r%1, ").arg(i);
    EXPECT_FALSE(VKWWWAuthenticateParser::parse(many).has_value());
    EXPECT_FALSE(VKWWWAuthenticateParser::parse(QString(VKWWWAuthenticateParser::kMaximumValueLength + 1, 'a')));
}

// Compares with known answers, because a digest computed with its parts in the wrong order still
// looks plausible. The inputs must stay exactly as they are, since every character goes into the
// hash.
TEST(HTTPAuthentication, DigestAnswersMatchPublishedExamples) {
    EXPECT_EQ(VKHTTPAuthentication::digestResponse("MD5", "Mufasa", "testrealm@host.com", "Circle Of Life",
                                                   "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b",
                                                   "auth", "GET", "/dir/index.html", {}),
              QByteArray("6629fae49393a05397450978507c4ef1"));
    // The password has a small "o" in "of" here and a capital one in the MD5 example. Making them
    // alike would break one of the two answers.
    EXPECT_EQ(VKHTTPAuthentication::digestResponse(
                  "SHA-256", "Mufasa", "http-auth@example.org", "Circle of Life",
                  "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "00000001",
                  "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", "auth", "GET", "/dir/index.html", {}),
              QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"));
}

// Basic stands first in the headers, yet Digest is chosen, so the choice does not follow their
// order.
TEST(HTTPAuthentication, PicksDigestOverBasicAndRefusesUncarriableCredentials) {
    VKHTTPHeaderFields f{{"WWW-Authenticate", "Basic realm=\"b\""},
                         {"WWW-Authenticate", "Digest realm=\"d\", nonce=\"n\", algorithm=MD5, qop=\"auth\""}};
    auto auth = VKHTTPAuthentication::makeFromResponse(401, f);
    ASSERT_TRUE(auth && auth->isValid());
    EXPECT_EQ(auth->scheme(), VKHTTPAuthentication::Scheme::Digest);
    EXPECT_EQ(auth->realm(), QString("d"));
    auto req = VKHTTPMessage::makeRequest("GET", QUrl("http://d/x"));
    // The line break in the user name would start a new header line. The credentials are refused
    // as a whole and the request is left without an Authorization field.
    EXPECT_FALSE(auth->applyCredentials(*req, "user\r\nX-Evil: 1", "p"));
    EXPECT_FALSE(req->headerField("Authorization").has_value());
    // The same challenges count for nothing with a status other than 401.
    EXPECT_EQ(VKHTTPAuthentication::makeFromResponse(200, f), nullptr);
    // An unsupported scheme gives an object that reports itself invalid, whereas
    // authenticationInfoWithURL() below answers the same header with a null pointer.
    auto unknown = VKHTTPAuthentication::makeFromResponse(401, {{"WWW-Authenticate", "Bearer realm=x"}});
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->isValid());
    EXPECT_EQ(VKNetworkURLAuthenticationRequest::authenticationInfoWithURL(
                  QUrl("http://d/"), 401, VKHTTPHeaderFields{{"WWW-Authenticate", "Bearer realm=x"}}, std::nullopt),
              nullptr);
}

// The manager, with a credentials block that answers at once.
struct Prompts {
    // Records the number passed with each prompt and the user name proposed in it; the other
    // members decide the answer and can be changed between two prompts.
    QList<quint64> numbers;
    QStringList proposed;
    QString user = "admin", password = "pw";
    bool cancel = false;
    // The returned block refers to this object, so a Prompts must outlive the manager that holds
    // the block. The tests declare it first for that reason.
    VKURLAuthenticationManager::ObtainCredentialsBlock block() {
        return [this](const VKURLAuthenticationChallengeRef &c, quint64 n) {
            numbers << n;
            // Read before the challenge is completed, so it is the name proposed by the manager
            // and not the one given as answer.
            proposed << c->userName();
            if (cancel)
                c->cancellChallenge();
            else
                c->completeChallengeWithUserName(user, password);
        };
    }
};

// Builds an equal space on every call, so repeated challenges in a test concern the same cached or
// stored credentials.
VKURLProtectionSpace space(const QString &realm = "Device") {
    return {"192.168.1.5", 80, "http", realm, VKURLProtectionSpace::authenticationMethodHTTPDigest()};
}

TEST(AuthenticationManager, StoredCredentialFirstThenPromptsProposingTheLastUserName) {
    auto store = std::make_shared<VKMemoryCredentialStore>();
    store->add(space(), {"stored", "s3cret"});
    Prompts prompts;
    VKURLAuthenticationManager m(prompts.block(), store);
    // The empty function means that there is no condition for giving up the wait.
    ASSERT_TRUE(m.beginAuthenticationUntil({}));
    auto first = m.challengeForProtectionSpace(space(), "GetThing");
    ASSERT_TRUE(first->waitForCompletionUntil({}));
    EXPECT_EQ(first->userName(), QString("stored"));
    // The store's answer does not count as a retry, so the first prompt carries number 1.
    EXPECT_EQ(m.numberOfRetry(), 0u);
    // Asking again for the same space within one cycle tells the manager that the last answer was
    // refused. It now prompts and proposes the stored user name.
    auto second = m.challengeForProtectionSpace(space(), "GetThing");
    ASSERT_TRUE(second->waitForCompletionUntil({}));
    EXPECT_EQ(prompts.numbers, QList<quint64>{1});
    EXPECT_EQ(prompts.proposed, QStringList{"stored"});
    // A cycle that ends without success leaves nothing in the cache but still frees the manager.
    m.endAuthentication(false);
    EXPECT_TRUE(m.obtainedCredentials().isEmpty());
    EXPECT_FALSE(m.isBusy());
}

// A password read from the keyring is registered as a secret the moment it is used: a log line
// that echoes it, as it is or as Basic credentials carry it, shows the redaction instead.
TEST(AuthenticationManager, AStoredPasswordIsASecretOfTheLog) {
    const QString password = QStringLiteral("keyring-Pa55word-7Q");
    // Basic carries the user name and password joined by a colon in Base64, so the plain password
    // cannot be found in that text and needs its own check.
    const QString basic = QString::fromLatin1(QStringLiteral("stored:%1").arg(password).toUtf8().toBase64());
    // Confirms the starting point: without it, a password already registered earlier in the same
    // process would let the later checks pass for the wrong reason.
    EXPECT_TRUE(LogSecrets::redacted(password).contains(password)) << "registered before it was read";
    auto store = std::make_shared<VKMemoryCredentialStore>();
    store->add(space(), {"stored", password});
    Prompts prompts;
    VKURLAuthenticationManager m(prompts.block(), store);
    ASSERT_TRUE(m.beginAuthenticationUntil({}));
    auto challenge = m.challengeForProtectionSpace(space(), "GetThing");
    ASSERT_TRUE(challenge->waitForCompletionUntil({}));
    EXPECT_EQ(challenge->password(), password);
    // Full equality shows that only the password is replaced and the text around it is kept.
    EXPECT_EQ(LogSecrets::redacted(QStringLiteral("answer: ") + password), QStringLiteral("answer: ") + LogSecrets::Redaction);
    EXPECT_FALSE(LogSecrets::redacted(QStringLiteral("Authorization: Basic ") + basic).contains(basic));
    m.endAuthentication(false);
}

TEST(AuthenticationManager, AcceptedCredentialsAreReusedAndRefusedOnesDroppedAfterOneTry) {
    Prompts prompts;
    VKURLAuthenticationManager m(prompts.block(), std::make_shared<VKMemoryCredentialStore>());
    // Cycle 1: a prompt, accepted.
    ASSERT_TRUE(m.beginAuthenticationUntil({}));
    ASSERT_TRUE(m.challengeForProtectionSpace(space(), "op")->waitForCompletionUntil({}));
    // Only the end of the cycle with true puts the credentials in the cache.
    m.endAuthentication(true);
    EXPECT_EQ(m.obtainedCredentials().size(), 1);
    // Cycle 2: answered from the cache, no prompt.
    ASSERT_TRUE(m.beginAuthenticationUntil({}));
    auto cached = m.challengeForProtectionSpace(space(), "op");
    EXPECT_EQ(cached->password(), QString("pw"));
    m.endAuthentication(true);
    EXPECT_EQ(prompts.numbers.size(), 1);
    // Cycle 3: the device refuses the cached credentials; the next 401 asks again instead of
    // handing out the same credentials for ever.
    ASSERT_TRUE(m.beginAuthenticationUntil({}));
    // The first request of a cycle gets the cached object itself; the second one, below, counts as
    // its refusal.
    EXPECT_EQ(m.challengeForProtectionSpace(space(), "op"), cached);
    // A different password makes the new answer distinguishable from the cached one.
    prompts.password = "new";
    auto asked = m.challengeForProtectionSpace(space(), "op");
    EXPECT_NE(asked, cached);
    EXPECT_EQ(prompts.numbers.size(), 2);
    EXPECT_EQ(prompts.proposed.last(), QString("admin"));
    EXPECT_EQ(asked->password(), QString("new"));
    m.endAuthentication(true);
    // The new challenge has taken the place of the refused one under the same identifier.
    EXPECT_EQ(m.obtainedCredentials().value(VKURLAuthenticationManager::identifierForProtectionSpace(space())), asked);
    // Another manager (another session) prompts again.
    Prompts others;
    // It has a store and a cache of its own, both empty, so the credentials accepted by the first
    // manager are unknown to it.
    VKURLAuthenticationManager m2(others.block(), std::make_shared<VKMemoryCredentialStore>());
    ASSERT_TRUE(m2.beginAuthenticationUntil({}));
    m2.challengeForProtectionSpace(space(), "op");
    EXPECT_EQ(others.numbers.size(), 1);
}

// Three ways to end up without usable credentials: a null password, a cancelled prompt and no
// prompt block at all.
TEST(AuthenticationManager, NilPasswordIsNotCachedAndCancelledChallengeAnswersNo) {
    Prompts prompts;
    prompts.password = QString();
    VKURLAuthenticationManager m(prompts.block(), std::make_shared<VKMemoryCredentialStore>());
    ASSERT_TRUE(m.beginAuthenticationUntil({}));
    m.challengeForProtectionSpace(space(), "op");
    // Even a cycle reported as successful does not cache an answer whose password is null.
    m.endAuthentication(true);
    EXPECT_TRUE(m.obtainedCredentials().isEmpty());
    prompts.cancel = true;
    ASSERT_TRUE(m.beginAuthenticationUntil({}));
    // A cancelled challenge is still returned as an object; the refusal shows only in the result
    // of the wait.
    EXPECT_FALSE(m.challengeForProtectionSpace(space(), "op")->waitForCompletionUntil({}));
    m.endAuthentication(false);
    VKURLAuthenticationManager blockless(nullptr, std::make_shared<VKMemoryCredentialStore>());
    ASSERT_TRUE(blockless.beginAuthenticationUntil({}));
    EXPECT_EQ(blockless.challengeForProtectionSpace(space(), "op"), nullptr);
    // The attempt is counted although there was no block to ask.
    EXPECT_EQ(blockless.numberOfRetry(), 1u);
}

// The main thread holds the cycle while other threads try to begin one. The flags are atomic
// because both sides use them while the threads run.
TEST(AuthenticationManager, OneCycleAtATimeAndAWaiterGivesUpWhenStopped) {
    Prompts prompts;
    VKURLAuthenticationManager m(prompts.block(), std::make_shared<VKMemoryCredentialStore>());
    ASSERT_TRUE(m.beginAuthenticationUntil({}));
    std::atomic<bool> stop{false}, gaveUp{false}, secondBegan{false};
    QThread *waiter = QThread::create([&] {
        // Returns false once the stop function answers true, which sets gaveUp.
        gaveUp = !m.beginAuthenticationUntil([&] { return stop.load(); });
        secondBegan = !gaveUp && m.beginAuthenticationUntil({});
    });
    waiter->start();
    // Gives the thread time to reach its wait, so that the signal below has someone to wake.
    QThread::msleep(100);
    stop = true;
    // Wake the waiter's run loop so that it sees the stop.
    {
        // The flag is set before the signal, and the signal is given under the lock, so a woken
        // waiter finds stop already true.
        std::lock_guard lock(m.busyCondition());
        m.busyCondition().signal();
    }
    // The time limit turns a waiter that never wakes into a failed test instead of a hanging one.
    ASSERT_TRUE(waiter->wait(30000));
    delete waiter;
    EXPECT_TRUE(gaveUp.load());
    // Giving up must not end the cycle, which still belongs to the main thread.
    EXPECT_TRUE(m.isBusy());
    // A second waiter goes on once the cycle ends.
    std::atomic<bool> began{false};
    QThread *next = QThread::create([&] { began = m.beginAuthenticationUntil({}); });
    next->start();
    QThread::msleep(50);
    // Still blocked after 50 ms, as the cycle begun at the top of the test is open;
    // endAuthentication() below lets the thread go on.
    EXPECT_FALSE(began.load());
    m.endAuthentication(false);
    ASSERT_TRUE(next->wait(30000));
    delete next;
    EXPECT_TRUE(began.load());
}

// A 401 from the server turns into one challenge; the repeated request carries the answer. A
// user name and realm outside ASCII travel as UTF-8, as the device hashes them.
struct ServerCase {
    const char *scheme;
    QString user;
    QString realm;
};

class AuthenticatedServer : public ::testing::TestWithParam<ServerCase> {};

// Fetches the same protected address twice. The second fetch must work without a further prompt,
// from the credentials accepted in the first.
TEST_P(AuthenticatedServer, ChallengeAnsweredAndCredentialsReused) {
    NoProxyEnvironment noProxy;
    HTTPTestServer server;
    const QString scheme = QString::fromLatin1(GetParam().scheme);
    const QString user = GetParam().user, realm = GetParam().realm;
    server.setHandler([&](const HTTPRecordedRequest &r) -> std::optional<HTTPScriptedResponse> {
        // The check for Digest needs the realm and the nonce too, so both must be the ones sent in
        // the challenge below. Basic depends only on the user name and password.
        const bool ok = scheme == "Basic" ? HTTPTestServer::checkBasic(r, user, "pw")
                                          : HTTPTestServer::checkDigest(r, user, "pw", realm, "n0nce");
        if (ok)
            return HTTPScriptedResponse::ok("in");
        return HTTPScriptedResponse::unauthorized({scheme == "Basic" ? "Basic realm=\"" + realm.toUtf8() + '"'
                                                                     : HTTPTestServer::digestChallenge(realm, "n0nce")});
    });
    ASSERT_TRUE(server.start());
    auto provider = std::make_shared<VKNetworkHTTPStreamProvider>(false, true);
    Prompts prompts;
    prompts.user = user;
    VKURLAuthenticationManager manager(prompts.block(), std::make_shared<VKMemoryCredentialStore>());
    const QUrl url = server.url("/DevMgmt/Protected.xml");
    // What the Vesk access operation does: request, and on 401 ask and repeat.
    auto fetch = [&]() -> std::optional<int> {
        std::shared_ptr<IVKURLAuthenticationRequest> auth;
        VKURLAuthenticationChallengeRef challenge;
        bool cycle = false;
        for (int attempt = 0; attempt < 4; ++attempt) {
            auto c = std::make_shared<VKURLDataAccumulationConsumer>();
            // Every attempt uses a new connection and a new consumer; only auth, challenge and
            // cycle are carried over.
            auto conn = VKURLConnection::connectionWithGETRequest(url, provider, c);
            if (challenge) {
                // The answer obtained in the previous round has to be in place before the
                // connection runs.
                EXPECT_TRUE(conn->applyAuthenticationForRequest(*auth, challenge->userName(), challenge->password()));
            }
            if (!runConnection(*conn, 10))
                return std::nullopt;
            if (c->responseStatusCode() != 401) {
                // A cycle is closed only if this fetch began one, and only status 200 marks the
                // credentials as accepted.
                if (cycle)
                    manager.endAuthentication(c->responseStatusCode() == 200);
                return c->responseStatusCode();
            }
            auth = c->authenticationRequest();
            if (!auth)
                return 401;
            // Begun once per fetch. Asking for a second challenge in the same cycle is what tells
            // the manager that the first answer failed.
            if (!cycle)
                cycle = manager.beginAuthenticationUntil({});
            challenge = manager.challengeForProtectionSpace(auth->protectionSpace(), "GetProtected");
            if (!challenge || !challenge->waitForCompletionUntil({})) {
                manager.endAuthentication(false);
                return 401;
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(fetch(), 200);
    EXPECT_EQ(prompts.numbers.size(), 1);
    EXPECT_EQ(fetch(), 200);
    EXPECT_EQ(prompts.numbers.size(), 1); // reused
    // Holds the cached challenge; value(0) gives a null reference if the cache is empty, which the
    // next line catches.
    const auto space = manager.obtainedCredentials().values().value(0);
    ASSERT_TRUE(space);
    const auto requests = server.requests();
    // Each fetch sends two requests, one without credentials that gets 401 and one with them that
    // gets 200, so two fetches make four. The assertion also guards the indexing below.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_TRUE(requests[1].header("Authorization").has_value());
}

INSTANTIATE_TEST_SUITE_P(Schemes, AuthenticatedServer,
                         ::testing::Values(ServerCase{"Basic", "admin", "Dev"}, ServerCase{"Digest", "admin", "Dev"},
                                           ServerCase{"Basic", "J\u00fcrgen", "B\u00fcro"},
                                           ServerCase{"Digest", "J\u00fcrgen", "B\u00fcro"}),
                         [](const ::testing::TestParamInfo<ServerCase> &p) {
                             // Names depend on the position in the list above: indexes 0 and 1 are
                             // the ASCII cases, 2 and 3 the others, as in "DigestNonAscii". A new
                             // case must keep that split, and the names have to stay unique.
                             return std::string(p.param.scheme) + (p.index < 2 ? "Ascii" : "NonAscii");
                         });

} // namespace
