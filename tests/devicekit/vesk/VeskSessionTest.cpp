// Sessions and access operations against the simulated Vesk device (fixture vesk_sim on
// 127.0.0.1:8601, driven through its control requests) and through the local-file provider.
#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/vesk/VKPostcardDocument.h"
#include "devicekit/vesk/VKVeskError.h"
#include "devicekit/vesk/VKVeskPutDataOperationDescriptor.h"
#include "devicekit/vesk/VKVeskSession.h"
#include "devicekit/vesk/VKVeskSingleOperationDescriptor.h"
#include "devicekit/xml/VKXMLDocument.h"
#include "tests/devicekit/vesk/VeskSessionOutcome.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>

using namespace pravon;
using pravon::test::VeskSimControl;
using pravon::test::pollUntil;
using pravon::test::spinFor;
using namespace std::chrono_literals;

namespace {

// Checks sessions end to end by comparing what a completion block receives with what the simulated
// device logged. A test scripts the device through control, schedules requests on a session from
// makeSession, and runs the loop with pollUntil until the Outcome's call count moves; only then
// are result, error and request log worth reading. The device is shared and keeps its scripts and
// log between requests, so exact request counts hold only from the last reset. Completion blocks
// keep a pointer to their Outcome, which therefore has to stay in scope until the request has
// ended or been cancelled.
const QUrl kSimURL(QStringLiteral("http://127.0.0.1:8601/"));
const QString kProduct = QStringLiteral("/DevMgmt/ProductConfigDyn.xml");
const QString kTree = QStringLiteral("/DevMgmt/DiscoveryTree.xml");

// The discovery tree as later issues read it: resource paths by type, through XPath.
class TestDiscoveryTree : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // Selects the SupportedTree under the root whose ResourceType equals the given type and
    // returns the text of its ResourceURI. For 'vesk:qzVeskNetAppsDyn' the simulated tree yields
    // /DevMgmt/NetAppsDyn.xml. A type that the tree does not list gives a null string.
    QString treePathForResourceType(const QString &type) const {
        auto node = rootElement()->nodeForXPath(
            QStringLiteral("vesk:SupportedTree[dd:ResourceType='%1']/dd:ResourceURI").arg(type));
        return node ? node->stringValue() : QString();
    }
};

// Path expressions find methods by the names registered here, not by their C++ names, so a renamed
// string breaks the requests in makeSession. Two names lead to the same method, and revisionNumber
// answers a double so that a test can offer a value that is no path.
const VKClass &TestDiscoveryTree::staticClass() {
    static VKClass cls(QStringLiteral("TestDiscoveryTree"), &VKXMLDocument::staticClass());
    // The second static makes the registration chain run once, on the first call; later calls only
    // return the reference.
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TestDiscoveryTree>())
            .addMethod(QStringLiteral("treePathForResourceType:"), &TestDiscoveryTree::treePathForResourceType)
            .addMethod(QStringLiteral("pathForResource:"), &TestDiscoveryTree::treePathForResourceType)
            .addMethod(QStringLiteral("revisionNumber"),
                       [](VKObject &, const QStringList &) -> QVariant { return 3.0; })
            .registered();
    return done;
}

// A write that offers several bodies in turn.
class CandidatesDescriptor : public VKVeskBaseOperationDescriptor, public IVKPutDataVeskOperationDescriptor {
public:
    CandidatesDescriptor(const QString &name, QString path, QList<QByteArray> bodies)
        : VKVeskBaseOperationDescriptor(name, nullptr, false, 5s, 1, 50ms), path_(std::move(path)),
          bodies_(std::move(bodies)) {}
    Result<QString> URLPathForOperation(VKVeskAccessOperation &) const override { return path_; }
    // Hands over the whole list in one go. Moving on to the next body after a rejection is the
    // operation's work, which the writes test counts by its PUT requests.
    Result<std::optional<VKVeskBody>> dataToPutForOperation(VKVeskAccessOperation &) override {
        return std::optional<VKVeskBody>(bodies_);
    }

private:
    QString path_;
    QList<QByteArray> bodies_;
};

using Outcome = test::VeskSessionOutcome;

// A store whose look-up waits until its caller stops it, like a keyring whose unlock prompt
// nobody answers. Records that it was asked and that it was stopped (any thread).
class UnansweredCredentialStore : public IVKCredentialStore {
public:
    // Blocks inside the look-up but keeps running the current loop, so a cancellation signalled to
    // that loop is noticed. It needs a stop function: with an empty one the loop condition stays
    // true.
    std::optional<VKURLCredential> credentialForProtectionSpace(const VKURLProtectionSpace &,
                                                               const std::function<bool()> &stop) override {
        // Set before the wait begins, so a test that sees it knows that the look-up is under way
        // and can cancel it.
        asked = true;
        // Woken by the caller's run loop (an operation's cancellation signals it).
        const auto loop = RunLoop::current();
        // The one-second limit makes the loop ask stop again even when nothing wakes it.
        while (!stop || !stop())
            loop->runOnce(RunLoop::Clock::now() + std::chrono::seconds(1));
        stopped = true;
        return std::nullopt;
    }
    // Atomic because the test polls these flags while the look-up may be running on another
    // thread.
    std::atomic<bool> asked{false}, stopped{false};
};

// One scripted answer for control.script: the status is given to the next count matching requests,
// after which the device answers normally again. With action(202, 3), for instance, the fourth
// request gets the document.
QJsonObject action(int status, int count = 1) {
    return {{QStringLiteral("status"), status}, {QStringLiteral("count"), count}};
}

// Builds a GET with short pauses so that failure cases finish quickly. As the tests use it,
// retries is the total number of sends, not the number of extra ones: with 3, a connection that
// keeps dropping is tried three times. Caching is off by default, so a repeated request goes to
// the device.
std::shared_ptr<VKVeskSingleOperationDescriptor> fastGet(const QString &name, const QString &path,
                                                         quint64 retries = 3, double pause = 0.05,
                                                         const VKClass *cls = &VKXMLDocument::staticClass(),
                                                         bool cache = false) {
    return std::make_shared<VKVeskSingleOperationDescriptor>(name, path, cls, cache, 5s, retries, Seconds(pause));
}

// Matches on local-name, so the prefix an element carries does not matter. A null result, a result
// that is not XML, a failed query and an empty match all end in a null string, which makes the
// caller's comparison fail instead of crashing the test.
QString elementText(const VKObjectPtr &result, const QString &localName) {
    auto document = std::dynamic_pointer_cast<VKXMLDocument>(result);
    if (!document)
        return {};
    auto nodes = document->rootElement()->nodesForXPath(QStringLiteral("//*[local-name()='%1']").arg(localName));
    return nodes && !nodes.value().isEmpty() ? nodes.value().first()->stringValue() : QString();
}

// Fixture that gives each test a freshly reset device and a way to build sessions with the same
// three registrations.
class VeskSessionTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a simulator that is not up is
    // reported once and plainly instead of as a row of timeouts.
    void SetUp() override { ASSERT_TRUE(control.reset()) << "the simulated device does not answer on 8601"; }

    // Registers a discovery tree and two requests that depend on it. The default store is created
    // anew for each call, so credentials kept by one session cannot answer for another.
    VKVeskSessionRef makeSession(const QUrl &base = kSimURL, VKVeskSession::CredentialsResolveBlock block = {},
                                 std::shared_ptr<IVKCredentialStore> store = std::make_shared<VKMemoryCredentialStore>()) {
        auto session = VKVeskSession::make(QUrl(), base, false, false, std::move(block), std::move(store));
        // The leading blank in the path is deliberate input: combineURL trims it, and the device
        // log must still show kTree.
        session->registerDataRetrievingRequestWithName(QStringLiteral("DiscoveryTree"), QStringLiteral(" /DevMgmt/DiscoveryTree.xml"),
                                                       &TestDiscoveryTree::staticClass(), 3, true);
        // The expression names a finished request, then the method to call on its result and the
        // argument to pass. Here it calls treePathForResourceType: on the tree, and the string
        // that comes back, /DevMgmt/ProductConfigDyn.xml, is the path to fetch.
        session->registerDataRetrievingRequestWithName(
            QStringLiteral("ProductConfig"), {QStringLiteral("DiscoveryTree")},
            QStringLiteral("DiscoveryTree{'treePathForResourceType:', 'vesk:qzVeskProductConfigDyn'}"), nullptr, true);
        // Goes through the second registered method name, so both names are exercised. Its last
        // argument leaves caching off, unlike the two registrations above.
        session->registerDataRetrievingRequestWithName(
            QStringLiteral("NetApps"), {QStringLiteral("DiscoveryTree")},
            QStringLiteral("DiscoveryTree{'pathForResource:', 'vesk:qzVeskNetAppsDyn'}"), nullptr, false);
        return session;
    }

    VeskSimControl control{kSimURL};
};

} // namespace

TEST_F(VeskSessionTest, DependenciesAndPathExpressionsOverHTTPAndLocalFiles) {
    // The file base needs its trailing slash: without it, combining would replace the last
    // directory name instead of adding to it.
    for (const QUrl &base : {kSimURL, QUrl::fromLocalFile((pravon::test::veskSimDeviceDir() + QStringLiteral("/")))}) {
        auto session = makeSession(base);
        Outcome product;
        EXPECT_EQ(session->scheduleRequestRegisteredWithName(QStringLiteral("ProductConfig"), product.block()),
                  QStringLiteral("ProductConfig"));
        ASSERT_TRUE(pollUntil([&] { return product.calls > 0; }, 60s)) << base.toString().toStdString();
        ASSERT_FALSE(product.error) << product.error->toString().toStdString();
        EXPECT_EQ(elementText(product.result, QStringLiteral("DeviceName")), QStringLiteral("QZ Tarrow 300"));
        // The cast succeeds only if the document was built as the registered class, not as a plain
        // VKXMLDocument, whose class lacks the methods used by the expressions.
        EXPECT_TRUE(std::dynamic_pointer_cast<TestDiscoveryTree>(
            session->cachedResultForRequestRegisteredWithName(QStringLiteral("DiscoveryTree"))));

        // Scheduled after ProductConfig has finished, so its dependency is answered from the
        // cached tree.
        Outcome netApps;
        session->scheduleRequestRegisteredWithName(QStringLiteral("NetApps"), netApps.block());
        ASSERT_TRUE(pollUntil([&] { return netApps.calls > 0; }, 60s));
        ASSERT_FALSE(netApps.error);
        EXPECT_EQ(elementText(netApps.result, QStringLiteral("HostName")), QStringLiteral("QZ1A2B3C"));
        EXPECT_EQ(session->printerResolvingState(), VKVeskSession::Resolved);
    }
    // Over HTTP: the discovery tree was fetched once and served both dependent requests.
    const QJsonArray requests = control.requests();
    // Tree, product and network requests make three; the local-file pass adds none. The fatal
    // check also guards the indexing below.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].toObject().value(QStringLiteral("path")).toString(), kTree);
    EXPECT_EQ(requests[1].toObject().value(QStringLiteral("path")).toString(), kProduct);
    EXPECT_EQ(requests[2].toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/DevMgmt/NetAppsDyn.xml"));
}

// Each row scripts one kind of bad answer and checks the error code, the underlying error and the
// number of sends. Bad statuses and unreadable bodies are sent once; only the dropped connection
// uses up its sends.
TEST_F(VeskSessionTest, ResponseToVeskErrorTable) {
    struct Case {
        const char *name;
        QJsonArray actions;
        int code;
        // For a bad HTTP status this is the status itself. Where it is 0, only the presence of an
        // underlying error is compared, with the underlying field.
        int underlyingCode; // 0: not checked
        int sends;
        const VKClass *resultClass = &VKXMLDocument::staticClass();
        bool underlying = true; // an underlying error is passed
    };
    const QJsonObject garbage{{QStringLiteral("status"), 200}, {QStringLiteral("body"), QStringLiteral("this is not XML")}};
    // The count of 10 exceeds the three sends allowed, so no send gets through and the request has
    // to fail.
    const QJsonObject drop{{QStringLiteral("drop"), true}, {QStringLiteral("count"), 10}};
    const Case cases[] = {
        {"404", {action(404)}, VKVeskError::BadRequest, 404, 1},
        {"500", {action(500)}, VKVeskError::UnexpectedStatus, 500, 1},
        {"403", {action(403)}, VKVeskError::UnexpectedStatus, 403, 1},
        {"401 without challenge", {action(401)}, VKVeskError::AuthenticationRefused, 401, 1},
        {"body not XML", {garbage}, VKVeskError::UnreadableResult, 0, 1},
        {"dropped connection", {drop}, VKVeskError::TransportFailure, 0, 3},
        // A result class that makes no object from an empty body: no result, no crash.
        {"empty postcard", {action(200)}, VKVeskError::UnreadableResult, 0, 1, &VKPostcardDocument::staticClass(), false},
    };
    // One session serves all rows. That works because fastGet leaves caching off and each row has
    // its own request name.
    auto session = makeSession();
    for (const Case &c : cases) {
        // Clears the previous row's log; otherwise its sends would be added to this row's count.
        ASSERT_TRUE(control.reset());
        ASSERT_TRUE(control.script(kProduct, c.actions));
        Outcome outcome;
        session->scheduleRequestWithDescriptor(fastGet(QString::fromLatin1(c.name), kProduct, 3, 0.05, c.resultClass),
                                               outcome.block());
        ASSERT_TRUE(pollUntil([&] { return outcome.calls > 0; }, 60s)) << c.name;
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->domain, VKVeskError::domain()) << c.name;
        EXPECT_EQ(outcome.error->code, c.code) << c.name;
        // The error carries the name of the request it belongs to, which a caller needs when
        // several are running.
        EXPECT_EQ(outcome.error->userInfo.value(VKVeskError::requestNameErrorInfoKey()).toString(),
                  QString::fromLatin1(c.name));
        if (c.underlyingCode) {
            ASSERT_TRUE(outcome.error->underlyingError()) << c.name;
            EXPECT_EQ(outcome.error->underlyingError()->code, c.underlyingCode) << c.name;
        } else {
            EXPECT_EQ(bool(outcome.error->underlyingError()), c.underlying) << c.name;
        }
        EXPECT_FALSE(outcome.result) << c.name;
        EXPECT_EQ(control.requestsFor(kProduct).size(), c.sends) << c.name;
    }
}

// A 202 means the document is not ready yet. Such answers are repeated under a limit of their own,
// separate from the retries for transport failures.
TEST_F(VeskSessionTest, AcceptedAnswersAreAskedAgainWithinBounds) {
    auto session = makeSession();
    ASSERT_TRUE(control.script(kProduct, {action(202, 3)}));
    Outcome ready;
    // With retries at 1, any repeat must come from the handling of 202. Three scripted answers and
    // the final document make four requests.
    session->scheduleRequestWithDescriptor(fastGet(QStringLiteral("ready"), kProduct, 1, 0.01), ready.block());
    ASSERT_TRUE(pollUntil([&] { return ready.calls > 0; }, 60s));
    EXPECT_FALSE(ready.error);
    EXPECT_EQ(elementText(ready.result, QStringLiteral("DeviceName")), QStringLiteral("QZ Tarrow 300"));
    EXPECT_EQ(control.requestsFor(kProduct).size(), 4);

    // A device that never gets ready is not asked for ever.
    ASSERT_TRUE(control.reset());
    // Far more 202 answers than the operation accepts, so the limit ends the request and not the
    // script.
    ASSERT_TRUE(control.script(kProduct, {action(202, 1000)}));
    Outcome never;
    session->scheduleRequestWithDescriptor(fastGet(QStringLiteral("never"), kProduct, 1, 0.01), never.block());
    ASSERT_TRUE(pollUntil([&] { return never.calls > 0; }, 60s));
    ASSERT_TRUE(never.error);
    EXPECT_EQ(never.error->code, VKVeskError::UnexpectedStatus);
    EXPECT_EQ(never.error->underlyingError()->code, 202);
    // Every answer was a 202, so the number of requests equals the limit exactly.
    EXPECT_EQ(control.requestsFor(kProduct).size(), VKVeskAccessOperation::kMaxAcceptedAnswers);
}

TEST_F(VeskSessionTest, TransportFailuresAreRetriedWithThePause) {
    auto session = makeSession();
    // Two drops against three permitted sends: the last one succeeds and no error reaches the
    // caller.
    ASSERT_TRUE(control.script(kProduct, {QJsonObject{{QStringLiteral("drop"), true}, {QStringLiteral("count"), 2}}}));
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    session->scheduleRequestWithDescriptor(fastGet(QStringLiteral("retried"), kProduct, 3, 0.4), outcome.block());
    ASSERT_TRUE(pollUntil([&] { return outcome.calls > 0; }, 60s));
    EXPECT_FALSE(outcome.error);
    // Two pauses of 0.4 s add up to 800 ms; the bound of 750 leaves some room for timer rounding.
    EXPECT_GE(timer.elapsed(), 750); // two pauses before the second and third sends
    EXPECT_EQ(control.requestsFor(kProduct).size(), 3);
}

// Two requests and the tree they share all meet a device that wants a login, yet the user may be
// asked only once per session.
TEST_F(VeskSessionTest, OneCredentialsCycleServesTheSession) {
    for (const char *scheme : {"basic", "digest"}) {
        ASSERT_TRUE(control.reset());
        ASSERT_TRUE(control.setAuth(QString::fromLatin1(scheme), QStringLiteral("admin"), QStringLiteral("s3cret")));
        // Declared before the session because the credentials block holds a reference to it.
        int asked = 0;
        auto session = makeSession(kSimURL, [&](const VKURLAuthenticationChallengeRef &challenge, quint64) {
            ++asked;
            challenge->completeChallengeWithUserName(QStringLiteral("admin"), QStringLiteral("s3cret"));
        });
        Outcome product, netApps;
        session->scheduleRequestRegisteredWithName(QStringLiteral("ProductConfig"), product.block());
        // Scheduled without waiting for ProductConfig, so both requests are open while the login
        // is being settled.
        session->scheduleRequestRegisteredWithName(QStringLiteral("NetApps"), netApps.block());
        ASSERT_TRUE(pollUntil([&] { return product.calls > 0 && netApps.calls > 0; }, 60s)) << scheme;
        EXPECT_FALSE(product.error) << scheme << " " << (product.error ? product.error->toString().toStdString() : "");
        EXPECT_FALSE(netApps.error) << scheme;
        EXPECT_EQ(asked, 1) << scheme;
        // Each request meets the 401 first; the credentials of the one prompt answer both.
        const QJsonArray netAppsRequests = control.requestsFor(QStringLiteral("/DevMgmt/NetAppsDyn.xml"));
        // Exactly two: one send without credentials that is refused, and one with them.
        ASSERT_EQ(netAppsRequests.size(), 2) << scheme;
        EXPECT_FALSE(netAppsRequests[0].toObject().value(QStringLiteral("authorization")).toBool()) << scheme;
        EXPECT_TRUE(netAppsRequests[1].toObject().value(QStringLiteral("authorization")).toBool()) << scheme;
    }

    // The user cancels: the device's refusal reaches the caller as code 11.
    ASSERT_TRUE(control.reset());
    ASSERT_TRUE(control.setAuth(QStringLiteral("basic"), QStringLiteral("admin"), QStringLiteral("s3cret")));
    auto session = makeSession(kSimURL, [](const VKURLAuthenticationChallengeRef &challenge, quint64) {
        // Cancelling still ends the request with a completion call; the 401 is kept as the
        // underlying error.
        challenge->cancellChallenge();
    });
    Outcome refused;
    session->scheduleRequestWithDescriptor(fastGet(QStringLiteral("refused"), kProduct), refused.block());
    ASSERT_TRUE(pollUntil([&] { return refused.calls > 0; }, 60s));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, VKVeskError::AuthenticationRefused);
    EXPECT_EQ(refused.error->underlyingError()->code, 401);
}

// Covers three ways in which a second schedule relates to an earlier one: joining it while it
// runs, reusing its cached result, and sending again after a failure.
TEST_F(VeskSessionTest, EqualRequestsJoinAndCachedResultsAnswerAtOnce) {
    auto session = makeSession();
    // The 300 ms delay keeps the first request open long enough for the second to join it.
    ASSERT_TRUE(control.script(kTree, {QJsonObject{{QStringLiteral("status"), 0}, {QStringLiteral("delayMs"), 300}}}));
    Outcome first, second;
    session->scheduleRequestRegisteredWithName(QStringLiteral("DiscoveryTree"), first.block());
    session->scheduleRequestRegisteredWithName(QStringLiteral("DiscoveryTree"), second.block());
    ASSERT_TRUE(pollUntil([&] { return first.calls > 0 && second.calls > 0; }, 60s));
    EXPECT_TRUE(first.result);
    // Compares pointers: both callers receive the same object, not two equal documents.
    EXPECT_EQ(first.result, second.result);
    EXPECT_EQ(control.requestsFor(kTree).size(), 1);

    Outcome cached;
    session->scheduleRequestRegisteredWithName(QStringLiteral("DiscoveryTree"), cached.block());
    EXPECT_EQ(cached.calls, 1); // before the call returned
    EXPECT_EQ(cached.result, first.result);
    EXPECT_EQ(control.requestsFor(kTree).size(), 1);

    // A failed cache-enabled request is not kept: the next schedule sends again.
    auto other = makeSession();
    ASSERT_TRUE(control.script(kTree, {action(404)}));
    Outcome failed, retried;
    other->scheduleRequestRegisteredWithName(QStringLiteral("DiscoveryTree"), failed.block());
    ASSERT_TRUE(pollUntil([&] { return failed.calls > 0; }, 60s));
    EXPECT_EQ(failed.error->code, VKVeskError::BadRequest);
    other->scheduleRequestRegisteredWithName(QStringLiteral("DiscoveryTree"), retried.block());
    ASSERT_TRUE(pollUntil([&] { return retried.calls > 0; }, 60s));
    EXPECT_FALSE(retried.error);
    // The log was not reset: one send from the first session, then the 404 and the successful
    // repeat from the second.
    EXPECT_EQ(control.requestsFor(kTree).size(), 3);
}

// Cancelled requests must neither hold up the caller nor report back, whether one is waiting for
// the device or was scheduled behind it.
TEST_F(VeskSessionTest, CancellingEndsWaitsAndCallsNoCompletion) {
    auto session = makeSession();
    ASSERT_TRUE(control.script(kProduct, {QJsonObject{{QStringLiteral("stall"), true}}}));
    Outcome stalled, queued;
    session->scheduleRequestWithDescriptor(fastGet(QStringLiteral("stalled"), kProduct), stalled.block());
    session->scheduleRequestRegisteredWithName(QStringLiteral("DiscoveryTree"), queued.block());
    // Waits until the device has logged the request, so the cancellation hits a wait for an answer
    // and not a request that has yet to be sent.
    ASSERT_TRUE(pollUntil([&] { return control.requestsFor(kProduct).size() == 1; }, 60s));
    QElapsedTimer timer;
    timer.start();
    session->cancelAllRequests(true);
    EXPECT_LT(timer.elapsed(), 10000); // the stall lasts until the server stops; slack for a loaded machine
    // Runs the loop a little longer so that a completion already posted would show up; checking
    // the counters at once could miss it.
    spinFor(300ms);
    EXPECT_EQ(stalled.calls, 0);
    EXPECT_EQ(queued.calls, 0);
}

// Here the operation is held up by the credential store, not by the network, and cancellation has
// to reach into that look-up through its stop function.
TEST_F(VeskSessionTest, CancellingEndsAWaitForStoredCredentials) {
    ASSERT_TRUE(control.setAuth(QStringLiteral("basic"), QStringLiteral("admin"), QStringLiteral("s3cret")));
    auto store = std::make_shared<UnansweredCredentialStore>();
    int prompts = 0;
    // The test keeps its own pointer to the store in order to read the flags. The block only
    // counts, so any prompt at all is noticed.
    auto session = makeSession(kSimURL, [&](const VKURLAuthenticationChallengeRef &, quint64) { ++prompts; }, store);
    Outcome waiting;
    session->scheduleRequestWithDescriptor(fastGet(QStringLiteral("waiting"), kProduct), waiting.block());
    ASSERT_TRUE(pollUntil([&] { return store->asked.load(); }, 30s));
    QElapsedTimer timer;
    timer.start();
    session->cancelAllRequests(true);
    EXPECT_LT(timer.elapsed(), 10000) << "the wait for the store held the cancellation";
    // Read directly after the call with no loop run in between, so the look-up must have ended
    // before cancelAllRequests(true) returned.
    EXPECT_TRUE(store->stopped);
    spinFor(300ms);
    EXPECT_EQ(waiting.calls, 0);
    EXPECT_EQ(prompts, 0) << "a stopped look-up asks the user nothing";
}

// Setup failures found while scheduling are reported before the call returns, which is why several
// checks below do not wait. Failures that depend on a fetched result or on resolving the device
// arrive later.
TEST_F(VeskSessionTest, RequestsThatCannotBeSetUp) {
    auto session = makeSession();
    Outcome unknown;
    EXPECT_TRUE(session->scheduleRequestRegisteredWithName(QStringLiteral("Nope"), unknown.block()).isNull());
    // The completion has already run once, although the returned name is null.
    EXPECT_EQ(unknown.calls, 1);
    EXPECT_EQ(unknown.error->code, VKVeskError::RequestSetupFailed);

    Outcome empty;
    EXPECT_TRUE(session->scheduleRequestRegisteredWithName(QString(), empty.block()).isNull());
    // An empty name differs from an unknown one: the completion is not called at all.
    EXPECT_EQ(empty.calls, 0);

    Outcome noDescriptor;
    EXPECT_TRUE(session->scheduleRequestWithDescriptor(nullptr, noDescriptor.block()).isNull());
    EXPECT_EQ(noDescriptor.error->code, VKVeskError::BadRequest);

    // The dependency was never registered, so the request fails at scheduling, before its
    // expression could matter.
    session->registerDataRetrievingRequestWithName(QStringLiteral("Orphan"), {QStringLiteral("Missing")},
                                                   QStringLiteral("Missing{'x'}"), nullptr, false);
    Outcome orphan;
    session->scheduleRequestRegisteredWithName(QStringLiteral("Orphan"), orphan.block());
    EXPECT_EQ(orphan.error->code, VKVeskError::RequestSetupFailed);

    // A method answering a number is no path.
    session->registerDataRetrievingRequestWithName(QStringLiteral("Numeric"), {QStringLiteral("DiscoveryTree")},
                                                   QStringLiteral("DiscoveryTree{'revisionNumber'}"), nullptr, false);
    Outcome numeric;
    session->scheduleRequestRegisteredWithName(QStringLiteral("Numeric"), numeric.block());
    ASSERT_TRUE(pollUntil([&] { return numeric.calls > 0; }, 60s));
    EXPECT_EQ(numeric.error->code, VKVeskError::BadRequest);

    // A session without any URL fails resolving with code 7.
    auto nowhere = VKVeskSession::make(QUrl(), QUrl(), false, false, {}, std::make_shared<VKMemoryCredentialStore>());
    Outcome unreachable;
    nowhere->scheduleDataRetrievingForPath(kTree, nullptr, unreachable.block());
    ASSERT_TRUE(pollUntil([&] { return unreachable.calls > 0; }, 60s));
    EXPECT_EQ(unreachable.error->code, VKVeskError::DeviceInaccessible);
    EXPECT_EQ(nowhere->printerResolvingState(), VKVeskSession::Failed);
    // Only the requests that could run reached the device.
    EXPECT_EQ(control.requests().size(), 1);
}

// The dependent request passes on the error of the tree unchanged, so the name inside it is
// DiscoveryTree and not ProductConfig, and no product request is sent.
TEST_F(VeskSessionTest, AFailedDependencyPassesItsOwnError) {
    auto session = makeSession();
    ASSERT_TRUE(control.script(kTree, {action(404)}));
    Outcome product;
    session->scheduleRequestRegisteredWithName(QStringLiteral("ProductConfig"), product.block());
    ASSERT_TRUE(pollUntil([&] { return product.calls > 0; }, 60s));
    ASSERT_TRUE(product.error);
    EXPECT_EQ(product.error->code, VKVeskError::BadRequest);
    EXPECT_EQ(product.error->userInfo.value(VKVeskError::requestNameErrorInfoKey()).toString(),
              QStringLiteral("DiscoveryTree"));
    EXPECT_TRUE(control.requestsFor(kProduct).isEmpty());
}

// Covers a plain upload, a write with several bodies, and an empty body.
TEST_F(VeskSessionTest, WritesAreSentAndCandidatesTriedInTurn) {
    auto session = makeSession();
    const QString profile = QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active");
    Outcome put;
    const QString name = session->scheduleDataUploading("<io:Profile/>", profile, put.block());
    // Only the prefix is compared because a running number follows the last dash.
    EXPECT_TRUE(name.startsWith(QStringLiteral("VKVeskPutDataOperation:") + profile + QLatin1Char('-')));
    ASSERT_TRUE(pollUntil([&] { return put.calls > 0; }, 60s));
    EXPECT_FALSE(put.error);
    auto puts = control.requestsFor(profile, QStringLiteral("PUT"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].toObject().value(QStringLiteral("body")).toString(), QStringLiteral("<io:Profile/>"));
    EXPECT_EQ(puts[0].toObject().value(QStringLiteral("contentType")).toString(), QStringLiteral("text/xml;charset=UTF-8"));

    struct Case {
        const char *name;
        // Number of PUTs answered with 400. One rejection uses up the first body and the second is
        // accepted, giving two sends; three rejections use up all three bodies and the last
        // refusal becomes the error.
        int rejections;
        int sends;
        int code; // 0: success
    };
    for (const Case &c : {Case{"second accepted", 1, 2, 0}, Case{"none accepted", 3, 3, VKVeskError::UnexpectedStatus}}) {
        ASSERT_TRUE(control.reset());
        // The script applies to PUT only, the method whose requests are counted below.
        ASSERT_TRUE(control.script(profile, {action(400, c.rejections)}, QStringLiteral("PUT")));
        Outcome outcome;
        session->scheduleRequestWithDescriptor(
            std::make_shared<CandidatesDescriptor>(QString::fromLatin1(c.name), profile, QList<QByteArray>{"<a/>", "<b/>", "<c/>"}),
            outcome.block());
        ASSERT_TRUE(pollUntil([&] { return outcome.calls > 0; }, 60s)) << c.name;
        EXPECT_EQ(control.requestsFor(profile, QStringLiteral("PUT")).size(), c.sends) << c.name;
        // The check for a missing error makes an unexpected success fail the comparison with 0
        // instead of reading an empty optional.
        if (c.code)
            EXPECT_EQ(outcome.error ? outcome.error->code : 0, c.code) << c.name;
        else
            EXPECT_FALSE(outcome.error) << c.name;
    }

    // An empty body sends nothing and reports no error.
    ASSERT_TRUE(control.reset());
    Outcome empty;
    // Nothing to send counts as success, and the completion is still called, so a caller waiting
    // for it is not left hanging.
    session->scheduleDataUploading(QByteArray(), profile, empty.block());
    ASSERT_TRUE(pollUntil([&] { return empty.calls > 0; }, 60s));
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(control.requests().isEmpty());
}
