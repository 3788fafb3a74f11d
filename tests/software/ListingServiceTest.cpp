// The listing operation and the loader against the simulated listing service on loopback: each
// outcome code, the HTML error page, HTTPS, the model name reaching the service intact, the size
// cache (checked at the server), a HEAD that never answers, and the locale fallback delivering
// components with sizes and installed states on the main thread.
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKSoftwareComponentsInfoCache.h"

#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/sim/listing/ListingSimService.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace pravon;
using test::ListingSimService;

namespace {

// The full name as the service sees it. Tests that build the URL themselves pass it whole, while
// the loader tests pass "Model 400" and expect this string at the server, since the loader puts
// "QZ " in front.
const QString kModel = QStringLiteral("QZ Model 400");
using Answer = ListingSimService::Answer;
using SimComponent = ListingSimService::Component;

// The installed packages come from a fixture folder instead of the machine's own database, so
// installed versions and states do not depend on where the tests run. The loader test relies on it
// for version 2.9.9-1 of qz-printer-essentials.
QString packageDatabase() {
    return test::fixture(QStringLiteral("software/fixtures/dpkg"));
}

// Runs one operation on a queue of its own and waits for it (generously). `sizeLimit` replaces
// the program's limit on the sizes where a case needs them measured however loaded the machine.
std::shared_ptr<TVKDorskComponentsLoadingOperation> runOperation(const QUrl &url, double timeout,
                                                                 IVKHTTPStreamProviderRef provider = nullptr,
                                                                 QStringList schemes = {},
                                                                 std::optional<Seconds> sizeLimit = {}) {
    // Everything is set before the operation goes to the queue, because from then on it may
    // already be running on another thread.
    auto operation = std::make_shared<TVKDorskComponentsLoadingOperation>(url, schemes, timeout);
    operation->setPackageDatabaseFolder(packageDatabase());
    // Without a provider the operation keeps its own, which refuses a self-signed certificate, as
    // the HTTPS case shows.
    if (provider)
        operation->setStreamProvider(provider);
    if (sizeLimit)
        operation->setSizeMeasurementTimeLimit(*sizeLimit);
    auto queue = OperationQueue::make();
    queue->addOperation(operation);
    // The result of the wait is not passed on: after 120 s the operation is returned in whatever
    // state it is. The callers notice through their assertions on error(), components() or
    // isFinished().
    test::pollUntil([&] { return operation->isFinished(); }, std::chrono::seconds(120));
    return operation;
}

// Builds the same URL the loader would ask, so a script set for (language, country, kModel)
// matches it. The "12" is the system version that ends the OS parameter. `tls` picks the
// simulator's HTTPS address in place of the plain one.
QUrl listingURL(const ListingSimService &sim, const QString &language, const QString &country, bool tls = false) {
    return TVKDorskComponentsInfoLoader::serviceURL(sim.baseURL(tls).toString(),
                                                    TVKSoftwareLoadingConfiguration(QStringLiteral("12"), language, country),
                                                    kModel);
}

class ListingServiceTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no case runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(sim.start()) << sim.errorString().toStdString(); }
    // Made anew for each test, so scripts, files and request counts start empty. The size cache is
    // a shared instance outside the fixture and may still hold earlier sizes, which is why tests
    // that count HEAD requests use package identifiers of their own.
    ListingSimService sim;
};

struct OutcomeCase {
    const char *name;
    Answer answer;
    // In seconds, for the operation as a whole: 1.5 where the time-out must strike, 30 where it
    // must not.
    double timeout;
    int code; // 0: components
};

TEST_F(ListingServiceTest, EachAnswerGivesItsOutcome) {
    sim.addFile(QStringLiteral("outcome.deb"), 1000);
    const QList<SimComponent> listed{{QStringLiteral("qz-outcome-a"), QStringLiteral("1.0"), QStringLiteral("outcome.deb")}};
    // An empty file name gives a component without a download URL. Nothing usable is left in such
    // a listing, so it ends with code 7 like the HTML error page, and not as an empty list.
    const QList<SimComponent> noFile{{QStringLiteral("qz-outcome-b"), QStringLiteral("1.0"), QString()}};
    // The codes told apart here are 7 for an answer that cannot be used, 8 for a model or country
    // the service does not support, and 12 for no answer in time. The slow listing appears twice
    // to show that slowness alone is no error: 1.5 s of 30 s passes, 60 s against 1.5 s does not.
    const OutcomeCase cases[] = {
        {"listing", Answer::listing(listed), 30, 0},
        {"slow listing within the time-out", Answer::listing(listed, 1500), 30, 0},
        {"HTML page with status 500", Answer::serverError(), 30, 7},
        {"not supported", Answer::notSupported(), 30, 8},
        {"only a component without download URL", Answer::listing(noFile), 30, 7},
        {"silence", Answer::silence(), 1.5, 12},
        // Late by far more than the time-out, so that the time-out ends the wait however slowly
        // the operation's thread runs.
        {"slow listing past the time-out", Answer::listing(listed, 60000), 1.5, 12},
    };
    int n = 0;
    for (const OutcomeCase &c : cases) {
        // A country of its own per case ("c1", "c2" and so on) gives each answer a separate script
        // key, so one case cannot receive the answer of another.
        const QString country = QStringLiteral("c%1").arg(++n);
        sim.script(QStringLiteral("en"), country, kModel, c.answer);
        const auto operation = runOperation(listingURL(sim, QStringLiteral("en"), country), c.timeout);
        if (c.code == 0) {
            EXPECT_FALSE(operation->error().has_value()) << c.name;
            ASSERT_TRUE(operation->components().has_value()) << c.name;
            EXPECT_EQ(operation->components()->size(), 1) << c.name;
            continue;
        }
        ASSERT_TRUE(operation->error().has_value()) << c.name;
        EXPECT_EQ(operation->error()->domain, QStringLiteral("com.qz.software_installation")) << c.name;
        EXPECT_EQ(operation->error()->code, c.code) << c.name;
        // The two outcomes exclude each other: an operation that ends with an error must not also
        // hand out components.
        EXPECT_FALSE(operation->components().has_value()) << c.name;
    }
}

TEST_F(ListingServiceTest, TransportFailureIsCodeSixWithTheUnderlyingError) {
    QTcpServer closed; // a port that was free and is closed again: nobody listens there
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Must be read before close(), because a QTcpServer that is not listening reports port 0.
    const quint16 port = closed.serverPort();
    closed.close();
    const auto operation = runOperation(
        QUrl(QStringLiteral("http://127.0.0.1:%1/vornel/solutions/software/v3?lc=en").arg(port)), 30);
    ASSERT_TRUE(operation->error().has_value());
    EXPECT_EQ(operation->error()->code, 6);
    // Code 6 covers several transport failures, so the cause has to stay reachable through the
    // underlying error.
    EXPECT_TRUE(operation->error()->underlyingError().has_value());
}

TEST_F(ListingServiceTest, NoURLIsCodeTwelveAtOnce) {
    // Code 12 is also the time-out's code, so the code alone would not tell a refusal at once from
    // a wait that ran out. With a time-out of 60 s, ending in under 30 s shows that nothing was
    // waited for.
    const auto start = RunLoop::Clock::now();
    const auto operation = runOperation(QUrl(), 60);
    ASSERT_TRUE(operation->error().has_value());
    EXPECT_EQ(operation->error()->code, 12);
    EXPECT_LT(RunLoop::Clock::now() - start, std::chrono::seconds(30));
}

TEST_F(ListingServiceTest, HTTPSNeedsATrustedCertificate) {
    sim.addFile(QStringLiteral("tls.deb"), 77);
    sim.script(QStringLiteral("en"), QStringLiteral("tl"), kModel,
               Answer::listing({{QStringLiteral("qz-tls"), QStringLiteral("1.0"), QStringLiteral("tls.deb")}}));
    const QUrl url = listingURL(sim, QStringLiteral("en"), QStringLiteral("tl"), true);
    // Guards the rest of the test: with a plain HTTP address the first run would meet no
    // certificate at all and the expectations would say nothing about TLS.
    ASSERT_EQ(url.scheme(), QStringLiteral("https"));

    const auto validated = runOperation(url, 30);
    ASSERT_TRUE(validated->error().has_value());
    EXPECT_EQ(validated->error()->code, 6); // the self-signed certificate is refused

    // The same URL and script with a provider that accepts the certificate. Success here shows
    // that the refusal above came from the certificate and not from the listing or the server. The
    // size of 77 shows that the component's size arrives in this set-up too.
    const auto relaxed = runOperation(url, 30, std::make_shared<VKNetworkHTTPStreamProvider>(false, false));
    ASSERT_FALSE(relaxed->error().has_value());
    ASSERT_TRUE(relaxed->components().has_value());
    EXPECT_EQ(relaxed->components()->first().size(), 77u);
    // The refused connection never got as far as a request.
    EXPECT_EQ(sim.listingRequests().size(), 1);
}

TEST_F(ListingServiceTest, SizesComeFromHEADOnceAndThenFromTheCache) {
    sim.addFile(QStringLiteral("cache-a.deb"), 4096);
    // Two clearly different sizes, so that a mix-up of the two packages' answers would show.
    sim.addFile(QStringLiteral("cache-b.deb"), 123456789);
    sim.script(QStringLiteral("en"), QStringLiteral("ch"), kModel,
               Answer::listing({{QStringLiteral("qz-cache-a"), QStringLiteral("1.0"), QStringLiteral("cache-a.deb")},
                                {QStringLiteral("qz-cache-b"), QStringLiteral("2.0"), QStringLiteral("cache-b.deb")}}));
    const QUrl url = listingURL(sim, QStringLiteral("en"), QStringLiteral("ch"));

    const auto first = runOperation(url, 30);
    ASSERT_TRUE(first->components().has_value());
    EXPECT_EQ(first->components()->at(0).size(), 4096u);
    EXPECT_EQ(first->components()->at(1).size(), 123456789u);
    EXPECT_EQ(sim.headCount(QStringLiteral("cache-a.deb")), 1);
    EXPECT_EQ(sim.headCount(QStringLiteral("cache-b.deb")), 1);
    // The cache is keyed by identifier and version together, so a new version of a package is
    // measured afresh.
    const auto cached = TVKSoftwareComponentsInfoCache::sharedInstance().componentInfoForIdentifier(
        QStringLiteral("qz-cache-b"), QStringLiteral("2.0"));
    // Both steps are checked because an entry may exist without a size. Reading the size of a
    // missing entry would be undefined behaviour.
    ASSERT_TRUE(cached && cached->size);
    EXPECT_EQ(*cached->size, 123456789u);

    // A new operation for the same URL shares nothing with the first except the cache. The listing
    // is fetched again, making two listing requests, while the HEAD total stays at the two of the
    // first run.
    const auto second = runOperation(url, 30);
    ASSERT_TRUE(second->components().has_value());
    EXPECT_EQ(second->components()->at(1).size(), 123456789u);
    EXPECT_EQ(sim.listingRequests().size(), 2);
    EXPECT_EQ(sim.headCount(), 2); // no HEAD for the second listing
}

TEST_F(ListingServiceTest, FallbackSchemesAreTriedInOrderUntilOneAnswers) {
    sim.addFile(QStringLiteral("scheme.deb"), 555);
    sim.script(QStringLiteral("en"), QStringLiteral("sc"), kModel,
               Answer::listing({{QStringLiteral("qz-scheme"), QStringLiteral("1.0"), QStringLiteral("scheme.deb")}}));
    // HTTPS to the plain port fails (the server answers the handshake as an HTTP server does),
    // then HTTP answers. The failed handshake alone took longer than the program's limit on the
    // sizes on a loaded machine (HTTP was never asked), so the case gives the sizes longer.
    const auto operation =
        runOperation(listingURL(sim, QStringLiteral("en"), QStringLiteral("sc")), 120, nullptr,
                     {QStringLiteral("HTTPS"), QStringLiteral("HTTP"), QStringLiteral("FTP")}, Seconds(100));
    ASSERT_TRUE(operation->components().has_value());
    EXPECT_EQ(operation->components()->first().size(), 555u);
    // The handshake that failed over HTTPS never became a request, so the one HEAD counted is the
    // one over HTTP. FTP comes after the scheme that answered and is not needed.
    EXPECT_EQ(sim.headCount(QStringLiteral("scheme.deb")), 1);
    EXPECT_EQ(operation->supportedFallbackURLSchemes(),
              (QStringList{QStringLiteral("HTTPS"), QStringLiteral("HTTP"), QStringLiteral("FTP")}));
}

TEST_F(ListingServiceTest, AHEADThatNeverAnswersEndsWithTheTimeOutAndSizeZero) {
    // The silent file does have a size, 999, so a 0 in the result can only mean that it was not
    // learned.
    sim.addFile(QStringLiteral("silent.deb"), 999);
    sim.addFile(QStringLiteral("loud.deb"), 321);
    sim.setHeadSilent(QStringLiteral("silent.deb"), true);
    sim.script(QStringLiteral("en"), QStringLiteral("si"), kModel,
               Answer::listing({{QStringLiteral("qz-silent"), QStringLiteral("1.0"), QStringLiteral("silent.deb")},
                                {QStringLiteral("qz-loud"), QStringLiteral("1.0"), QStringLiteral("loud.deb")}}));
    // The time-out bounds the listing and the other HEAD too, which must come within it.
    const auto operation = runOperation(listingURL(sim, QStringLiteral("en"), QStringLiteral("si")), 10.0);
    // Sizes are optional: a HEAD without an answer leaves the listing a success and costs just
    // that component its size.
    ASSERT_FALSE(operation->error().has_value());
    ASSERT_TRUE(operation->components().has_value());
    ASSERT_EQ(operation->components()->size(), 2);
    // Zero stands for an unknown size. The neighbour's 321 shows that one silent file does not
    // spoil the sizes of the others.
    EXPECT_EQ(operation->components()->at(0).size(), 0u);
    EXPECT_EQ(operation->components()->at(1).size(), 321u);
    // An unknown size must not enter the cache. Stored as 0, it would be served to later listings
    // and the package would not be asked about again.
    EXPECT_FALSE(TVKSoftwareComponentsInfoCache::sharedInstance()
                     .componentInfoForIdentifier(QStringLiteral("qz-silent"), QStringLiteral("1.0"))
                     .has_value());
}

// A silent package host: the time-out bounds the measurement of the sizes as a whole, not each
// batch of requests. With more packages than one batch takes, the batch after the first is never
// asked once the first has used the time-out up; the listing comes with the sizes unknown.
TEST_F(ListingServiceTest, ASilentPackageHostHoldsTheListingForOneTimeOutNotOnePerBatch) {
    // One more than fits into a single batch, the smallest count that needs a second one. Derived
    // from the constant, so the test still fits when the batch size changes.
    const int count = int(TVKDorskComponentsLoadingOperation::MaximumConcurrentSizeRequests) + 1;
    QList<SimComponent> listed;
    for (int i = 0; i < count; ++i) {
        const QString file = QStringLiteral("quiet-%1.deb").arg(i);
        // The sizes start at 100 so that none is 0, the value that stands for unknown.
        sim.addFile(file, 100 + i);
        sim.setHeadSilent(file, true);
        listed.append({QStringLiteral("qz-quiet-%1").arg(i), QStringLiteral("1.0"), file});
    }
    sim.script(QStringLiteral("en"), QStringLiteral("qu"), kModel, Answer::listing(listed));
    const auto operation = runOperation(listingURL(sim, QStringLiteral("en"), QStringLiteral("qu")), 3.0);
    // runOperation also returns when its own wait runs out, so the end of the operation is checked
    // before its results are read.
    ASSERT_TRUE(operation->isFinished());
    ASSERT_FALSE(operation->error().has_value());
    ASSERT_TRUE(operation->components().has_value());
    ASSERT_EQ(operation->components()->size(), count);
    int asked = 0;
    for (int i = 0; i < count; ++i) {
        // Adds up the HEAD requests over all files. The last package, alone in the second batch,
        // must contribute none, because the first batch has used up the time for the sizes.
        asked += sim.headCount(QStringLiteral("quiet-%1.deb").arg(i));
        EXPECT_EQ(operation->components()->at(i).size(), 0u);
    }
    EXPECT_EQ(asked, int(TVKDorskComponentsLoadingOperation::MaximumConcurrentSizeRequests))
        << "only the first batch was asked";
}

TEST_F(ListingServiceTest, CancellingDuringAStalledHEADEndsWithNeitherOutcome) {
    sim.addFile(QStringLiteral("stall.deb"), 1);
    sim.setHeadSilent(QStringLiteral("stall.deb"), true);
    sim.script(QStringLiteral("en"), QStringLiteral("ca"), kModel,
               Answer::listing({{QStringLiteral("qz-stall"), QStringLiteral("1.0"), QStringLiteral("stall.deb")}}));
    // Built by hand, because runOperation would wait for the end and leave no moment to cancel.
    // The time-out of 600 s lies far beyond the test's waits, so the end that follows can come
    // from the cancel alone.
    auto operation = std::make_shared<TVKDorskComponentsLoadingOperation>(
        listingURL(sim, QStringLiteral("en"), QStringLiteral("ca")), QStringList(), 600);
    auto queue = OperationQueue::make();
    queue->addOperation(operation);
    // Waits until the HEAD has reached the server. By then the listing has been answered and the
    // operation is held up in measuring sizes, which is the state the cancel has to break off.
    ASSERT_TRUE(test::pollUntil([&] { return sim.headCount(QStringLiteral("stall.deb")) == 1; }));
    operation->cancel();
    ASSERT_TRUE(test::pollUntil([&] { return operation->isFinished(); }));
    // Cancelling gives neither an error nor a list, although the listing itself had already
    // arrived. Code that reads a finished operation must therefore allow for both being empty.
    EXPECT_FALSE(operation->error().has_value());
    EXPECT_FALSE(operation->components().has_value());
}

TEST_F(ListingServiceTest, SizesOfDifferentPackagesAreAskedSideBySide) {
    sim.addFile(QStringLiteral("side-a.deb"), 1);
    sim.addFile(QStringLiteral("side-b.deb"), 2);
    // The first package in the listing is the silent one, so requests sent in turn would be stuck
    // on it before side-b was asked.
    sim.setHeadSilent(QStringLiteral("side-a.deb"), true);
    sim.script(QStringLiteral("en"), QStringLiteral("sb"), kModel,
               Answer::listing({{QStringLiteral("qz-side-a"), QStringLiteral("1.0"), QStringLiteral("side-a.deb")},
                                {QStringLiteral("qz-side-b"), QStringLiteral("1.0"), QStringLiteral("side-b.deb")}}));
    auto operation = std::make_shared<TVKDorskComponentsLoadingOperation>(
        listingURL(sim, QStringLiteral("en"), QStringLiteral("sb")), QStringList(), 600);
    auto queue = OperationQueue::make();
    queue->addOperation(operation);
    // One after the other, the second HEAD would wait for the first's ten-minute time-out.
    EXPECT_TRUE(test::pollUntil([&] { return sim.headCount(QStringLiteral("side-b.deb")) == 1; }));
    EXPECT_EQ(sim.headCount(QStringLiteral("side-a.deb")), 1);
    // Still running because side-a has not answered. This shows that side-b was asked during that
    // wait and not after it.
    EXPECT_FALSE(operation->isFinished());
    // Ends the stalled HEAD now. Otherwise the operation would hold its thread for the rest of the
    // 600 s.
    operation->cancel();
    ASSERT_TRUE(test::pollUntil([&] { return operation->isFinished(); }));
}

TEST_F(ListingServiceTest, AListingOverTheCapIsCutAndEachDistinctURLIsMeasuredOnce) {
    // The cap is taken from the class, and the listing is made 40 components longer, so the cut
    // happens whatever the cap is.
    const qsizetype cap = TVKDorskComponentsLoadingOperation::MaximumComponentsPerListing;
    const int files = 5;
    for (int f = 0; f < files; ++f)
        sim.addFile(QStringLiteral("many-%1.deb").arg(f), 100 + f);
    QList<SimComponent> components;
    for (qsizetype i = 0; i < cap + 40; ++i) {
        // The file name repeats every five components: 0, 5 and 10 all point to many-0.deb. There
        // are thus many components but five distinct URLs to measure.
        SimComponent component{QStringLiteral("qz-many-%1").arg(i), QStringLiteral("1.0"),
                               QStringLiteral("many-%1.deb").arg(i % files)};
        component.identifierType = QStringLiteral("MACSW"); // no package-database query, kept apart by identifier
        components.append(component);
    }
    sim.script(QStringLiteral("en"), QStringLiteral("mc"), kModel, Answer::listing(components));
    const auto operation = runOperation(listingURL(sim, QStringLiteral("en"), QStringLiteral("mc")), 30);
    ASSERT_TRUE(operation->components().has_value());
    ASSERT_EQ(operation->components()->size(), cap);
    // The cut keeps the front of the listing in its order, so the last one kept has index cap - 1.
    EXPECT_EQ(operation->components()->last().packageIdentifier(), QStringLiteral("qz-many-%1").arg(cap - 1));
    for (int f = 0; f < files; ++f)
        EXPECT_EQ(sim.headCount(QStringLiteral("many-%1.deb").arg(f)), 1) << f;
    // The total rules out requests for anything else, which the counts per file would not show.
    EXPECT_EQ(sim.headCount(), files);
    // Held in a local so that the loop below does not depend on how long the value returned by
    // components() lives.
    const QList<TVKSoftwareComponent> result = *operation->components();
    // One measurement must reach all components that share the URL. mid(8) drops "qz-many-" and
    // leaves the index: "qz-many-7" gives 7, 7 % 5 is 2, and many-2.deb was added with 102 bytes.
    for (const TVKSoftwareComponent &component : result)
        EXPECT_EQ(component.size(), quint64(100 + component.packageIdentifier().mid(8).toInt() % files))
            << component.packageIdentifier().toStdString();
}

// The loader's delegate: what arrived and on which thread.
class RecordingDelegate : public TVKSoftwareComponentsInfoLoaderDelegate {
public:
    void componentsInfoLoaderDidLoadComponents(TVKSoftwareComponentsInfoLoader *,
                                               const std::optional<QList<TVKSoftwareComponent>> &list) override {
        ++calls;
        onMainThread = RunLoop::isMainThread();
        components = list;
    }
    void componentsInfoLoaderDidReportError(TVKSoftwareComponentsInfoLoader *, const Error &e) override {
        ++calls;
        onMainThread = RunLoop::isMainThread();
        error = e;
    }
    // Raised by both callbacks, so a count of 1 means that exactly one outcome was delivered, be
    // it a list or an error.
    int calls = 0;
    bool onMainThread = false;
    // Stays empty until a list arrives, and also when the loader reports a finished load without
    // any list. `calls` tells these two apart.
    std::optional<QList<TVKSoftwareComponent>> components;
    std::optional<Error> error;
};

// Maps each language to its countries. The tests expect the first country of a language as its
// fallback: a request for (de, jp) goes on to (de, de) and then to (en, us), while "at" and "gb"
// are not asked.
TVKSoftwareLocales germanAndEnglish() {
    return TVKSoftwareLocales(QVariantMap{
        {QStringLiteral("SupportedLocales"),
         QVariantMap{{QStringLiteral("de"), QVariantList{QStringLiteral("de"), QStringLiteral("at")}},
                     {QStringLiteral("en"), QVariantList{QStringLiteral("us"), QStringLiteral("gb")}}}}});
}

// The loader keeps a pointer to the delegate, so the delegate has to outlive it. The tests declare
// the delegate first, which makes it the later one to be destroyed.
std::shared_ptr<TVKDorskComponentsInfoLoader> makeLoader(const ListingSimService &sim, const QString &model,
                                                         RecordingDelegate &delegate) {
    // The service address reaches the loader through the shared defaults and stays there after the
    // test. It is written again for every loader because each simulator has an address of its own.
    UserDefaults::standard().setValue(TVKDorskComponentsInfoLoader::ServiceURLKey, sim.baseURL().toString());
    auto loader = TVKDorskComponentsInfoLoader::make(model, QStringList());
    loader->setLocales(germanAndEnglish());
    loader->setLoadingTimeout(30);
    // The loader creates its operations itself, so this hook is the way to give them the fixture's
    // package database. Without it the installed states would be those of the machine.
    loader->setOperationPreparation(
        [](TVKDorskComponentsLoadingOperation &operation) { operation.setPackageDatabaseFolder(packageDatabase()); });
    loader->setDelegate(&delegate);
    return loader;
}

TEST_F(ListingServiceTest, LoaderFallsBackThroughThePairsAndDeliversOnTheMainThread) {
    sim.addFile(QStringLiteral("qz-printer-essentials_3.0_all.deb"), 2048);
    sim.addFile(QStringLiteral("qz-fallback-extra.deb"), 64);
    // Scripts are keyed by language first, then country. The first two pairs fail in different
    // ways, code 7 and code 8, and both must lead on to the next pair.
    sim.script(QStringLiteral("de"), QStringLiteral("jp"), kModel, Answer::serverError());
    sim.script(QStringLiteral("de"), QStringLiteral("de"), kModel, Answer::notSupported());
    sim.script(QStringLiteral("en"), QStringLiteral("us"), kModel,
               Answer::listing({{QStringLiteral("qz-printer-essentials"), QStringLiteral("3.0"),
                                 QStringLiteral("qz-printer-essentials_3.0_all.deb")},
                                {QStringLiteral("qz-fallback-extra"), QStringLiteral("1.0"),
                                 QStringLiteral("qz-fallback-extra.deb"), QStringLiteral("OSXPackageMakerPackage"),
                                 QStringLiteral("ESSENTIAL-OPTIONAL")}}));
    RecordingDelegate delegate;
    auto loader = makeLoader(sim, QStringLiteral("Model 400"), delegate);
    // The last argument permits the fallback to other pairs. Tests that expect a single request
    // pass false.
    loader->startLoadingWithConfiguration(
        TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("de"), QStringLiteral("jp")), true);
    // Holds as soon as the start returns: the outcome is delivered on the main thread, which is
    // busy here until the wait below.
    EXPECT_TRUE(loader->isLoading());
    ASSERT_TRUE(test::spinUntil([&] { return delegate.calls > 0; }, std::chrono::seconds(120)));

    // The two failed attempts must not be reported. The delegate hears of the load once, at its
    // end.
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_TRUE(delegate.onMainThread);
    EXPECT_FALSE(loader->isLoading());
    ASSERT_TRUE(delegate.components.has_value());
    ASSERT_EQ(delegate.components->size(), 2);
    const TVKSoftwareComponent &essentials = delegate.components->at(0);
    EXPECT_EQ(essentials.size(), 2048u);
    // The installed version is the fixture database's. Since 2.9.9-1 is older than the listed 3.0,
    // the state is Outdated; the second package is not in the database at all.
    EXPECT_EQ(essentials.installedVersion(), QStringLiteral("2.9.9-1"));
    EXPECT_EQ(essentials.state(), TVKComponentState::Outdated);
    EXPECT_EQ(delegate.components->at(1).state(), TVKComponentState::NotInstalled);

    const auto requests = sim.listingRequests();
    ASSERT_EQ(requests.size(), 3);
    // Country and language are joined for a compact check, so "jpde" means country jp with
    // language de. The order of the three requests is the order of the fallback.
    EXPECT_EQ(requests.at(0).country + requests.at(0).language, QStringLiteral("jpde"));
    EXPECT_EQ(requests.at(1).country + requests.at(1).language, QStringLiteral("dede"));
    EXPECT_EQ(requests.at(2).country + requests.at(2).language, QStringLiteral("usen"));
    EXPECT_EQ(requests.at(2).model, kModel);
    EXPECT_EQ(requests.at(2).client, QStringLiteral("qz-velora"));
    // The configuration moves along with the fallback and ends at the pair that answered, not at
    // the one asked for.
    EXPECT_EQ(loader->currentConfiguration()->countryISOCode(), QStringLiteral("us"));
}

TEST_F(ListingServiceTest, RunCommandListingServesTheTestPrinterThroughTheFallback) {
    QString error;
    ASSERT_TRUE(sim.loadScriptFile(test::fixture(QStringLiteral("sim/listing/run-listing.json")), &error))
        << error.toStdString();
    RecordingDelegate delegate;
    // The test printer reports the model "Model 400"; the service does not serve (fr, be).
    auto loader = makeLoader(sim, QStringLiteral("Model 400"), delegate);
    loader->startLoadingWithConfiguration(
        TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("fr"), QStringLiteral("be")), true);
    ASSERT_TRUE(test::spinUntil([&] { return delegate.calls > 0; }, std::chrono::seconds(120)));
    ASSERT_TRUE(delegate.components.has_value());
    ASSERT_EQ(delegate.components->size(), 3);
    EXPECT_TRUE(delegate.onMainThread);
    EXPECT_EQ(delegate.components->at(0).packageIdentifier(), QStringLiteral("qz-printer-essentials"));
    EXPECT_EQ(delegate.components->at(0).size(), 18350080u);
    EXPECT_EQ(delegate.components->at(0).state(), TVKComponentState::Outdated);
    EXPECT_EQ(delegate.components->at(1).state(), TVKComponentState::NotInstalled);
    EXPECT_EQ(delegate.components->at(2).solutionTypeOrder(), 1u);
    const auto requests = sim.listingRequests();
    // French is not among the supported locales, so there is no French pair to try in between and
    // the load goes from (fr, be) straight to (en, us): two requests, where German needs three.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).country + requests.at(0).language, QStringLiteral("befr"));
    EXPECT_EQ(requests.at(1).country + requests.at(1).language, QStringLiteral("usen"));
}

// An errorCode of 0 with `components` false is a case of its own: the loader calls the list
// callback but passes no list.
struct LoaderEndCase {
    const char *name;
    // May be shorter than three where the load is expected to end early. The remaining pairs are
    // then left without a script for that case's model.
    QList<Answer> answers; // for (jp, de), (de, de), (us, en)
    int errorCode;         // 0: components delivered (possibly none)
    bool components;
    int requests;
    // Short only where the time-out is what ends the load; else longer than any answer takes.
    double loadingTimeout = 30;
};

TEST_F(ListingServiceTest, LoaderEndsAsTheLastAttemptOrTheFirstHardErrorSays) {
    sim.addFile(QStringLiteral("end.deb"), 10);
    const Answer good = Answer::listing({{QStringLiteral("qz-end"), QStringLiteral("1.0"), QStringLiteral("end.deb")}});
    // An empty array and, below, an array holding something other than a component both count as
    // unusable and give code 7.
    const Answer empty = Answer::listing("[]");
    const Answer bad = Answer::listing("[1]");
    // Codes 7 and 8 lead on to the next pair and code 12 ends the load at once. When the pairs run
    // out the last answer decides: a final 8 means no list and no error, even after two 7s, while
    // a final 7 is reported as an error.
    const LoaderEndCase cases[] = {
        {"first answer code 12", {Answer::silence()}, 12, false, 1, 1.5},
        {"code 7 then success", {bad, good}, 0, true, 2},
        {"8, 8, 8", {Answer::notSupported(), Answer::notSupported(), Answer::notSupported()}, 0, false, 3},
        {"8, 8 then 7", {Answer::notSupported(), Answer::notSupported(), bad}, 7, false, 3},
        {"7, 7 then 8", {bad, empty, Answer::notSupported()}, 0, false, 3},
    };
    int n = 0;
    for (const LoaderEndCase &c : cases) {
        // A model of its own per case keeps the scripts apart.
        const QString model = QStringLiteral("End %1").arg(++n);
        const QString sent = QStringLiteral("QZ End %1").arg(n);
        // Language first here, the order script() takes, while the comment on the answers names
        // the country first.
        const QList<QPair<QString, QString>> pairs{{QStringLiteral("de"), QStringLiteral("jp")},
                                                   {QStringLiteral("de"), QStringLiteral("de")},
                                                   {QStringLiteral("en"), QStringLiteral("us")}};
        for (qsizetype i = 0; i < c.answers.size(); ++i)
            sim.script(pairs.at(i).first, pairs.at(i).second, sent, c.answers.at(i));
        // All cases share one simulator, so the requests of the previous case must go before this
        // one is counted.
        sim.clearRequests();
        RecordingDelegate delegate;
        auto loader = makeLoader(sim, model, delegate);
        // Replaces the 30 s set by makeLoader and has to come before the start to bound this load.
        loader->setLoadingTimeout(c.loadingTimeout);
        loader->startLoadingWithConfiguration(
            TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("de"), QStringLiteral("jp")), true);
        ASSERT_TRUE(test::spinUntil([&] { return delegate.calls > 0; }, std::chrono::seconds(120))) << c.name;
        // No error is mapped to 0, so that one comparison covers both kinds of ending.
        EXPECT_EQ(delegate.error ? delegate.error->code : 0, c.errorCode) << c.name;
        EXPECT_EQ(delegate.components.has_value(), c.components) << c.name;
        EXPECT_EQ(sim.listingRequests().size(), c.requests) << c.name;
    }
}

// How long the user waits for the list: the loading time-out bounds the whole listing (the
// listing's answer, the sizes, every language asked), and the sizes, which are optional, only
// briefly. A silent package host shows the list, its sizes unknown, within 15 s with the default
// time-out (not after the time-out once more); a slow listing server leaves the sizes what is
// left; a language asked after a slow answer gets what is left, not a time-out of its own.
TEST_F(ListingServiceTest, TheListingHasOneDeadlineAndSizesDoNotHoldTheList) {
    struct Case {
        const char *name;
        double loadingTimeout;    // -1: the listing's default
        QList<Answer> answers;    // for (jp, de), (de, de), (us, en) in turn
        int errorCode;            // 0: the list, its size unknown
        int requests;             // listing requests made
        double mostSeconds;       // the user's wait, at most (the fault waits far longer)
    };
    // One package serves all cases. Its size is never learned, so nothing is cached and each
    // listing that arrives has to ask the silent host again.
    const QList<SimComponent> quiet{{QStringLiteral("qz-quiet"), QStringLiteral("1.0"), QStringLiteral("quiet.deb")}};
    sim.addFile(QStringLiteral("quiet.deb"), 4096);
    sim.setHeadSilent(QStringLiteral("quiet.deb"), true);
    // The limits separate one shared deadline from a fresh one per step. In the second and third
    // case 7 s of the 10 s go to the slow answer, which leaves at most 3 s and an end at about 10
    // s, under the limit of 14. A new time-out of 10 s after the slow answer would end at about 17
    // s.
    const Case cases[] = {
        {"a silent package host, the default time-out", -1, {Answer::listing(quiet)}, 0, 1, 15},
        {"a slow listing server, then a silent package host", 10, {Answer::listing(quiet, 7000)}, 0, 1, 14},
        {"an unusable answer after a slow listing server, then a silent one",
         10,
         {Answer::listing("[1]", 7000), Answer::silence(), Answer::listing(quiet)},
         12,
         2,
         14},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString model = QStringLiteral("Deadline %1").arg(++n);
        const QString sent = QStringLiteral("QZ Deadline %1").arg(n);
        const QList<QPair<QString, QString>> pairs{{QStringLiteral("de"), QStringLiteral("jp")},
                                                   {QStringLiteral("de"), QStringLiteral("de")},
                                                   {QStringLiteral("en"), QStringLiteral("us")}};
        // With three answers the index starts at 0 and covers all the pairs; with one it starts at
        // 2, so that the load meets its answer on the first request.
        const qsizetype first = c.answers.size() == 1 ? 2 : 0; // one answer: the only pair is (us, en)
        for (qsizetype i = 0; i < c.answers.size(); ++i)
            sim.script(pairs.at(first + i).first, pairs.at(first + i).second, sent, c.answers.at(i));
        sim.clearRequests();
        RecordingDelegate delegate;
        auto loader = makeLoader(sim, model, delegate);
        loader->setLoadingTimeout(c.loadingTimeout);
        // A steady clock, since a change of the system time during the wait would falsify the
        // measurement.
        const auto began = std::chrono::steady_clock::now();
        loader->startLoadingWithConfiguration(
            c.answers.size() == 1
                ? TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("en"), QStringLiteral("us"))
                : TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("de"), QStringLiteral("jp")),
            true);
        // Far longer than the limits in the table, so that a load that takes too long still ends
        // here and is reported with its measured time.
        ASSERT_TRUE(test::spinUntil([&] { return delegate.calls > 0; }, std::chrono::seconds(300)));
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_LE(waited, c.mostSeconds);
        EXPECT_EQ(delegate.error ? delegate.error->code : 0, c.errorCode);
        if (c.errorCode == 0) {
            // Fatal, because the lines after it read the list and its first element.
            ASSERT_TRUE(delegate.components.has_value());
            ASSERT_EQ(delegate.components->size(), 1);
            EXPECT_EQ(delegate.components->at(0).size(), 0u) << "the size came from a silent host";
        }
        EXPECT_EQ(sim.listingRequests().size(), c.requests);
    }
}

TEST_F(ListingServiceTest, ModelNameWithDelimitersReachesTheServiceIntact) {
    RecordingDelegate delegate;
    // The name holds characters that mean something in a query: "&" and "=" would start a new
    // parameter, "#" would cut the rest off as a fragment, and "+" or the space could change into
    // one another. Nothing is scripted, since the test looks at the request and not at the
    // outcome.
    auto loader = makeLoader(sim, QStringLiteral("Tarrow&lc=xx #5=a+b"), delegate);
    loader->startLoadingWithConfiguration(
        TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("en"), QStringLiteral("us")), false);
    ASSERT_TRUE(test::spinUntil([&] { return delegate.calls > 0; }, std::chrono::seconds(120)));
    const auto requests = sim.listingRequests();
    // With the fallback off, one request is made whatever the answer was.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).model, QStringLiteral("QZ Tarrow&lc=xx #5=a+b"));
    // An unescaped "&lc=xx" in the model would arrive as a second language parameter.
    EXPECT_EQ(requests.at(0).language, QStringLiteral("en"));
    // The full list of names in order shows that the model's text added no parameter and that none
    // was lost.
    EXPECT_EQ(requests.at(0).parameterNames,
              (QStringList{QStringLiteral("lc"), QStringLiteral("cc"), QStringLiteral("client"),
                           QStringLiteral("ModelName"), QStringLiteral("OS")}));
    // Just the end is checked: the version given in the configuration, after a space.
    EXPECT_TRUE(requests.at(0).os.endsWith(QStringLiteral(" 12")));
}

TEST_F(ListingServiceTest, CancelledOrRestartedLoadsDeliverNothingOfTheEarlierRequest) {
    sim.addFile(QStringLiteral("restart.deb"), 5);
    // The earlier request's answer is held back until the load was cancelled, however slowly
    // this thread runs, and then sent unless the cancel closed its connection. (Shared: the
    // server's thread may ask after this test's body has ended.)
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto released = std::make_shared<std::atomic<bool>>(false);
    Answer old =
        Answer::listing({{QStringLiteral("qz-old"), QStringLiteral("1.0"), QStringLiteral("restart.deb")}});
    // Captures the pointers by value, so both flags live as long as the answer may still be asked
    // for. It returns false until the cancel, then notes in `released` that the old answer was let
    // go.
    old.holdUntil = [cancelled, released] {
        if (!cancelled->load())
            return false;
        *released = true;
        return true;
    };
    // The two loads differ in country, so the held answer belongs to the first request and the
    // second is answered without delay.
    sim.script(QStringLiteral("en"), QStringLiteral("sl"), kModel, old);
    sim.script(QStringLiteral("en"), QStringLiteral("nw"), kModel,
               Answer::listing({{QStringLiteral("qz-new"), QStringLiteral("1.0"), QStringLiteral("restart.deb")}}));
    RecordingDelegate delegate;
    auto loader = makeLoader(sim, QStringLiteral("Model 400"), delegate);
    loader->startLoadingWithConfiguration(
        TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("en"), QStringLiteral("sl")), false);
    // The request has to be at the server before the cancel. Cancelled earlier, it might not have
    // been sent, and there would be no late answer to drop.
    ASSERT_TRUE(test::pollUntil([&] { return sim.listingRequests().size() == 1; }));
    loader->cancelLoading();
    *cancelled = true;
    // Cancelling takes effect at once for the caller, although the old answer is still
    // outstanding.
    EXPECT_FALSE(loader->isLoading());
    // The same loader starts again right away, so it must tell the results of its current request
    // from those of the cancelled one.
    loader->startLoadingWithConfiguration(
        TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("en"), QStringLiteral("nw")), false);
    ASSERT_TRUE(test::spinUntil([&] { return delegate.calls > 0; }, std::chrono::seconds(120)));
    ASSERT_TRUE(delegate.components.has_value());
    EXPECT_EQ(delegate.components->first().packageIdentifier(), QStringLiteral("qz-new"));
    // The answer of the cancelled request is sent (or its connection is gone) and is dropped.
    ASSERT_TRUE(test::pollUntil([&] { return released->load() || sim.openConnectionCount() == 0; }));
    // The condition is never true, so this lets the full 2.5 s pass while deliveries to the main
    // thread remain possible. A late result of the old request would raise the count checked next.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_EQ(delegate.calls, 1);
}

} // namespace
