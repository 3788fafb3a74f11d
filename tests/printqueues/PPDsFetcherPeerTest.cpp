// The maker's PPD fetcher against a private cupsd of these tests' own whose model folder holds
// tests/printqueues/fixtures/models: one PPD of the maker's driver listed for two products and a
// generic one listed for one of them. Also: a server that refuses or never answers still
// completes the fetch. The driverless PPD is made by that cupsd for the ippeveprinter device.
// A fetch that gets nothing tells a print server or device that failed from one that has no PPD.
#include "ipp/IPPServerSettings.h"
#include "printqueues/fetchers/TVKAirPrintPPDsFetcher.h"
#include "printqueues/fetchers/TVKMakeAndModelFetcher.h"
#include "printqueues/fetchers/TVKPPDsFetcher.h"
#include "tests/support/RunLoopWait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

struct FetchOutcome {
    int calls = 0;
    std::optional<QList<QByteArray>> ppds;
};

ITVKPPDsFetcher::CompletionBlock recordInto(FetchOutcome &outcome) {
    return [&outcome](const std::optional<QList<QByteArray>> &ppds) {
        ++outcome.calls;
        outcome.ppds = ppds;
    };
}

int countContaining(const QList<QByteArray> &ppds, const QByteArray &text) {
    int n = 0;
    for (const QByteArray &ppd : ppds)
        n += ppd.contains(text) ? 1 : 0;
    return n;
}

// A server on loopback that accepts connections and reads, but never answers.
struct SilentServer {
    QTcpServer server;
    std::vector<QTcpSocket *> held;
    bool listen() {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                held.push_back(socket);
        });
        return server.listen(QHostAddress::LocalHost);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
};

// Points the local print server elsewhere for one test.
struct LocalServerOverride {
    explicit LocalServerOverride(const QString &server) { IPPServerSettings::setLocalServer(server); }
    ~LocalServerOverride() { IPPServerSettings::setLocalServer({}); }
};

} // namespace

TEST(PPDsFetcher, ProductNamesAreFollowedByTheirNormalisedFormOnlyWhenItDiffers) {
    const struct {
        QStringList given;
        QStringList searched;
    } cases[] = {
        {{"QZ Model 500"}, {"QZ Model 500"}},
        {{"Quazel Zedmont Model 500"}, {"Quazel Zedmont Model 500", "QZ Model 500"}},
        {{"Model 500", "QZ Model 600"}, {"Model 500", "QZ Model 500", "QZ Model 600"}},
    };
    for (const auto &c : cases) {
        const auto fetcher = TVKPPDsFetcher::make(c.given);
        EXPECT_EQ(fetcher->products(), c.searched) << c.given.join('|').toStdString();
    }
}

TEST(PPDsFetcher, WithoutProductsItAnswersAtOnceWithNothing) {
    const auto fetcher = TVKPPDsFetcher::make({});
    FetchOutcome outcome;
    fetcher->startFetchingWithCompletionBlock(recordInto(outcome));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.ppds.has_value());
}

TEST(PPDsFetcherPeer, TwoProductsOfOnePPDGiveItOnceBesideTheGenericOne) {
    const auto fetcher = TVKPPDsFetcher::make({"QZ Model 500", "QZ Model 500 Series"});
    FetchOutcome outcome;
    fetcher->startFetchingWithCompletionBlock(recordInto(outcome));
    ASSERT_TRUE(spinUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(90)));
    ASSERT_TRUE(outcome.ppds.has_value());
    EXPECT_EQ(outcome.ppds->size(), 2);
    EXPECT_EQ(countContaining(*outcome.ppds, "QZ Model 500, QZ driver"), 1);
    EXPECT_EQ(countContaining(*outcome.ppds, "QZ Model 500, generic"), 1);
    EXPECT_TRUE(fetcher->isCompleted());

    // A completed fetcher answers a new start at once, with the same result.
    FetchOutcome again;
    fetcher->startFetchingWithCompletionBlock(recordInto(again));
    EXPECT_EQ(again.calls, 1);
    EXPECT_EQ(again.ppds, outcome.ppds);
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(outcome.calls, 1);
}

TEST(PPDsFetcherPeer, GroupsOfOtherProductsOnlyLeadToNoPPD) {
    // The generic PPD lists "QZ Model 500" only, so asking for the series finds the maker's one.
    const auto fetcher = TVKPPDsFetcher::make({"QZ Model 500 Series"});
    FetchOutcome outcome;
    fetcher->startFetchingWithCompletionBlock(recordInto(outcome));
    ASSERT_TRUE(spinUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(90)));
    ASSERT_TRUE(outcome.ppds.has_value());
    ASSERT_EQ(outcome.ppds->size(), 1);
    EXPECT_TRUE(outcome.ppds->first().contains("QZ Model 500, QZ driver"));

    const auto unknown = TVKPPDsFetcher::make({"QZ Model 9999"});
    FetchOutcome none;
    unknown->startFetchingWithCompletionBlock(recordInto(none));
    ASSERT_TRUE(spinUntil([&] { return none.calls > 0; }, std::chrono::seconds(90)));
    ASSERT_TRUE(none.ppds.has_value());
    EXPECT_TRUE(none.ppds->isEmpty());
    // The print server answered: it has none, which is no failure.
    EXPECT_EQ(unknown->failure(), std::nullopt);
}

TEST(PPDsFetcherPeer, TheTranslationBlockMapsOrDropsEachPPD) {
    const auto fetcher = TVKPPDsFetcher::make({"QZ Model 500"}, [](const QByteArray &ppd) -> std::optional<QByteArray> {
        if (!ppd.contains("/opt/qz/"))
            return std::nullopt;
        return QByteArray("maker's");
    });
    FetchOutcome outcome;
    fetcher->startFetchingWithCompletionBlock(recordInto(outcome));
    ASSERT_TRUE(spinUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(90)));
    EXPECT_EQ(outcome.ppds, QList<QByteArray>{"maker's"});
}

TEST(PPDsFetcherPeer, CancelCallsNothingAndALaterStartAsksAgain) {
    const auto fetcher = TVKPPDsFetcher::make({"QZ Model 500 Series"});
    FetchOutcome first;
    fetcher->startFetchingWithCompletionBlock(recordInto(first));
    fetcher->cancel();
    spinFor(std::chrono::milliseconds(500));
    EXPECT_EQ(first.calls, 0);
    EXPECT_FALSE(fetcher->isCompleted());

    FetchOutcome second;
    fetcher->startFetchingWithCompletionBlock(recordInto(second));
    ASSERT_TRUE(spinUntil([&] { return second.calls > 0; }, std::chrono::seconds(90)));
    ASSERT_TRUE(second.ppds.has_value());
    EXPECT_EQ(second.ppds->size(), 1);
    EXPECT_EQ(first.calls, 0);
}

TEST(PPDsFetcherPeer, AServerThatNeverAnswersStillCompletesTheFetchWithNothing) {
    SilentServer silent;
    ASSERT_TRUE(silent.listen());
    LocalServerOverride server(silent.address());
    const auto fetcher = TVKPPDsFetcher::make({"QZ Model 500"});
    fetcher->setRequestTimeout(Seconds(1.0));
    FetchOutcome outcome;
    fetcher->startFetchingWithCompletionBlock(recordInto(outcome));
    ASSERT_TRUE(spinUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(90)));
    ASSERT_TRUE(outcome.ppds.has_value());
    EXPECT_TRUE(outcome.ppds->isEmpty());
    ASSERT_TRUE(fetcher->failure().has_value());
    EXPECT_EQ(fetcher->failure()->kind, TVKPrintQueueFailureKind::PrintServerUnreachable);
    // The request did reach the server: its connection waits in the listen queue until this
    // thread's event loop accepts it, which on a busy machine may come after the time-out.
    EXPECT_TRUE(spinUntil([&] { return !silent.held.empty(); }, std::chrono::seconds(30)));
}

TEST(PPDsFetcherPeer, TheDriverlessPPDComesFromThePrintServersModelForTheDevice) {
    // The test device of the ippeveprinter fixture.
    const auto fetcher = std::make_shared<TVKAirPrintPPDsFetcher>(
        QUrl("ipp://127.0.0.1:" + qEnvironmentVariable("IPPEVE_PORT") + "/ipp/print"));
    EXPECT_TRUE(fetcher->driverlessModelName().startsWith("driverless:ipp://127.0.0.1:"));
    FetchOutcome outcome;
    fetcher->startFetchingWithCompletionBlock(recordInto(outcome));
    ASSERT_TRUE(spinUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(120)));
    ASSERT_TRUE(outcome.ppds.has_value());
    ASSERT_EQ(outcome.ppds->size(), 1);
    EXPECT_TRUE(outcome.ppds->first().startsWith("*PPD-Adobe:"));
    EXPECT_TRUE(outcome.ppds->first().contains("Model 400"));

    // Without a device URL there is nothing to ask for.
    const auto none = std::make_shared<TVKAirPrintPPDsFetcher>(QUrl());
    FetchOutcome nothing;
    none->startFetchingWithCompletionBlock(recordInto(nothing));
    ASSERT_TRUE(spinUntil([&] { return nothing.calls > 0; }));
    EXPECT_FALSE(nothing.ppds.has_value());
}

// Why nothing came, for each source: the print server that refuses connections, or the device
// that the print server's driverless model cannot reach, is a failure of its own; a print server
// that answers and has nothing is none.
TEST(PPDsFetcherPeer, NothingFetchedTellsTheFailedPrintServerOrDeviceApartFromNoPPD) {
    const QString device = "ipp://127.0.0.1:" + qEnvironmentVariable("IPPEVE_PORT") + "/ipp/print";
    // Nothing listens on the discard port of loopback.
    const QString silentDevice = QStringLiteral("ipp://127.0.0.1:9/ipp/print");
    const QString refusingServer = QStringLiteral("127.0.0.1:1");
    const struct Case {
        const char *name;
        bool airPrint;
        QString productOrDevice;
        QString server; // empty: the tests' cupsd
        bool gotPPD;
        std::optional<TVKPrintQueueFailureKind> failure;
    } cases[] = {
        {"maker's, known product", false, "QZ Model 500", {}, true, std::nullopt},
        {"maker's, unknown product", false, "QZ Model 9999", {}, false, std::nullopt},
        {"maker's, print server refusing", false, "QZ Model 500", refusingServer, false,
         TVKPrintQueueFailureKind::PrintServerUnreachable},
        {"driverless, device answering", true, device, {}, true, std::nullopt},
        {"driverless, device silent", true, silentDevice, {}, false, TVKPrintQueueFailureKind::DeviceUnreachable},
        {"driverless, print server refusing", true, device, refusingServer, false,
         TVKPrintQueueFailureKind::PrintServerUnreachable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalServerOverride server(c.server);
        std::shared_ptr<ITVKPPDsFetcher> fetcher;
        if (c.airPrint)
            fetcher = std::make_shared<TVKAirPrintPPDsFetcher>(QUrl(c.productOrDevice));
        else
            fetcher = TVKPPDsFetcher::make({c.productOrDevice});
        FetchOutcome outcome;
        fetcher->startFetchingWithCompletionBlock(recordInto(outcome));
        ASSERT_TRUE(spinUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(150)));
        EXPECT_EQ(outcome.ppds.has_value() && !outcome.ppds->isEmpty(), c.gotPPD);
        EXPECT_EQ(fetcher->failure().has_value(), c.failure.has_value());
        if (fetcher->failure() && c.failure) {
            EXPECT_EQ(fetcher->failure()->kind, *c.failure) << fetcher->failure()->error.toString().toStdString();
        }
    }
}

TEST(MakeAndModelFetcherPeer, TheFirstProductTheServerKnowsGivesTheMakeAndModel) {
    const struct {
        const char *why;
        QStringList products;
        std::optional<QString> makeAndModel;
    } cases[] = {
        // Only the maker's PPD lists the series.
        {"an unknown product, then a known one", {"QZ Model 9999", "QZ Model 500 Series"},
         QString("QZ Model 500, QZ driver")},
        {"no product known", {"QZ Model 9999", "QZ Model 8888"}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        TVKMakeAndModelFetcher fetcher;
        int calls = 0;
        std::optional<QString> got;
        fetcher.startFetchingMakeAndModelForProducts(c.products, [&](const std::optional<QString> &m) {
            ++calls;
            got = m;
        });
        EXPECT_TRUE(fetcher.isFetching());
        // A second start while one runs is ignored.
        fetcher.startFetchingMakeAndModelForProducts({"QZ Model 500"}, [&](const std::optional<QString> &) { calls += 10; });
        ASSERT_TRUE(spinUntil([&] { return calls > 0; }, std::chrono::seconds(90)));
        spinFor(std::chrono::milliseconds(200));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, c.makeAndModel);
        EXPECT_FALSE(fetcher.isFetching());
    }

    // Stopped: the block is never called, and a new lookup can start.
    TVKMakeAndModelFetcher fetcher;
    int calls = 0;
    fetcher.startFetchingMakeAndModelForProducts({"QZ Model 500 Series"}, [&](const std::optional<QString> &) { ++calls; });
    fetcher.stopFetching();
    EXPECT_FALSE(fetcher.isFetching());
    spinFor(std::chrono::milliseconds(500));
    EXPECT_EQ(calls, 0);
    // Nothing to look up: ignored.
    fetcher.startFetchingMakeAndModelForProducts({}, [&](const std::optional<QString> &) { ++calls; });
    EXPECT_FALSE(fetcher.isFetching());
}

TEST(MakeAndModelFetcherPeer, AServerThatNeverAnswersEndsTheLookupWithNothing) {
    SilentServer silent;
    ASSERT_TRUE(silent.listen());
    LocalServerOverride server(silent.address());
    TVKMakeAndModelFetcher fetcher;
    fetcher.setRequestTimeout(Seconds(1.0));
    int calls = 0;
    std::optional<QString> got = QString("unset");
    fetcher.startFetchingMakeAndModelForProducts({"QZ Model 500", "QZ Model 500 Series"},
                                                 [&](const std::optional<QString> &m) {
                                                     ++calls;
                                                     got = m;
                                                 });
    ASSERT_TRUE(spinUntil([&] { return calls > 0; }, std::chrono::seconds(90)));
    EXPECT_EQ(got, std::nullopt);
    // The requests did reach the server (accepted by this thread's event loop, perhaps only after
    // the time-outs on a busy machine).
    EXPECT_TRUE(spinUntil([&] { return !silent.held.empty(); }, std::chrono::seconds(30)));
}
