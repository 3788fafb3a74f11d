// The queue inventory: one load shared by every caller until the cache is cleared, filtering by
// a device's block, names that name no queue, the deadline against a print server that accepts
// and never answers, failed loads that keep the last list and load again, and the two loaders
// (the destination list on a worker, CUPS-Get-Printers) with their errors and cancellation.
#include "ipp/IPPServerSettings.h"
#include "platform/foundation/Log.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/inventory/TVKCUPSQueueLoader.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "printqueues/inventory/TVKIPPRequestQueuesLoader.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/printqueues/StalledServer.h"
#include "tests/support/RunLoopWait.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

std::shared_ptr<SimulatedPrintSystemBackend> systemWith(const QStringList &identifiers) {
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    for (const QString &id : identifiers) {
        SimulatedPrintSystemBackend::Queue q;
        q.printer.identifier = id;
        system->addQueue(q);
    }
    return system;
}

QStringList ids(const TVKPrinterQueueSet &queues) {
    QStringList out;
    for (const auto &q : queues)
        out.append(q->identifier());
    out.sort();
    return out;
}

// Keeps what is logged, for the tests that expect a failure to be logged.
class RecordingLogger : public ILogger {
public:
    void logWithLevel(unsigned level, const QString &message) override {
        QMutexLocker lock(&mutex_);
        lines_.append(QString::number(level) + " " + message);
    }
    QStringList lines() {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    QMutex mutex_;
    QStringList lines_;
};

struct LoggerInstalled {
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    LoggerInstalled() { Log::install(logger); }
    ~LoggerInstalled() { Log::uninstall(); }
};

struct LocalServer {
    explicit LocalServer(const QString &server) { IPPServerSettings::setLocalServer(server); }
    ~LocalServer() { IPPServerSettings::setLocalServer(QString()); }
};

} // namespace

TEST(QueuesProvider, LoadsOnceForEveryCallerUntilCleared) {
    QueueLoadScript script;
    script.answer({"a", "b", "gone"});
    auto system = systemWith({"a", "b", "c"});
    TVKDeviceQueuesProvider provider(script.factory(), system);

    EXPECT_EQ(ids(provider.obtainAvailableQueues()), (QStringList{"a", "b"})); // "gone" names no queue
    const TVKQueueMatchingBlock onlyB = [](const TVKQueueFacts &q) {
        return q.identifier() == "b" ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
    };
    EXPECT_EQ(ids(provider.obtainAvailableQueuesWithMatchingBlock(onlyB)), QStringList{"b"});
    EXPECT_EQ(ids(provider.obtainAvailableQueuesWithMatchingBlock({})), (QStringList{"a", "b"}));
    EXPECT_TRUE(provider.obtainAvailableQueuesWithMatchingBlock([](const TVKQueueFacts &) {
        return TVKQueueMatchNone;
    }).empty());
    EXPECT_EQ(script.loads(), 1);
    EXPECT_EQ(system->printersCalls(), 1);

    script.answer({"c"});
    EXPECT_EQ(ids(provider.obtainAvailableQueues()), (QStringList{"a", "b"}));
    provider.clearAvailableQueueNames();
    EXPECT_EQ(ids(provider.obtainAvailableQueues()), QStringList{"c"});
    EXPECT_EQ(script.loads(), 2);

    // A server without queues is an answer: cached like any other.
    script.answer({});
    provider.clearAvailableQueueNames();
    EXPECT_TRUE(provider.obtainAvailableQueues().empty());
    EXPECT_TRUE(provider.obtainAvailableQueues().empty());
    EXPECT_EQ(script.loads(), 3);
    EXPECT_FALSE(provider.lastLoadFailed());
}

// The PPDs are read only when a block judges the queues, and each once while the list is cached:
// listing alone reads none, and the facts a block reads are the PPDs'.
TEST(QueuesProvider, ReadsThePPDFactsOnlyToJudgeAndOnce) {
    QueueLoadScript script;
    script.answer({"plain", "fax", "noppd"});
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    const auto add = [&](const QString &id, std::optional<QByteArray> ppd) {
        SimulatedPrintSystemBackend::Queue q;
        q.printer.identifier = id;
        q.ppd = std::move(ppd);
        system->addQueue(q);
    };
    add("plain", QByteArray("*ModelName: \"QZ Model 400\"\n*cupsFilter: \"application/vnd.cups-raster 0 "
                            "/opt/qz/filter/rastertoqz\"\n"));
    add("fax", QByteArray("*ModelName: \"QZ Model 400 Fax\"\n*cupsFax: True\n"));
    add("noppd", std::nullopt);
    TVKDeviceQueuesProvider provider(script.factory(), system);

    const TVKPrinterQueueSet listed = provider.obtainAvailableQueues();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(system->ppdReads(), 0);
    for (const auto &q : listed) {
        EXPECT_FALSE(q->hasPPDFacts());
        EXPECT_EQ(q->driverOrigin(), TVKDriverOriginNone);
    }

    // A block that reads the facts: no fax queue, the model by the PPD.
    QStringList judged;
    // (The block also sees each queue before its PPD is read, to tell whether it needs it: those
    // judgements are not the ones that count.)
    const TVKQueueMatchingBlock notFax = [&judged](const TVKQueueFacts &q) {
        if (q.hasPPDFacts())
            judged << q.identifier() + "=" + q.printerModelName().value_or("none");
        return q.isFax() ? TVKQueueMatchNone : TVKQueueMatchSameModel;
    };
    EXPECT_EQ(ids(provider.obtainAvailableQueuesWithMatchingBlock(notFax)), (QStringList{"noppd", "plain"}));
    judged.sort();
    EXPECT_EQ(judged, (QStringList{"fax=QZ Model 400 Fax", "noppd=none", "plain=QZ Model 400"}));
    const int reads = system->ppdReads();
    EXPECT_EQ(reads, 2); // the queue without a PPD has nothing to read
    for (const auto &q : listed) {
        EXPECT_TRUE(q->hasPPDFacts());
        EXPECT_EQ(q->driverOrigin(), q->identifier() == "plain" ? TVKDriverOriginQZ
                                     : q->identifier() == "fax" ? TVKDriverOriginGeneric
                                                                : TVKDriverOriginNone)
            << q->identifier().toStdString();
    }

    // Cached queues keep their facts: judging again, in either form, reads nothing.
    EXPECT_EQ(provider.obtainAvailableQueuesWithMatchingBlock(notFax).size(), 2u);
    std::atomic<bool> answered{false};
    provider.startObtainingOfAvailableQueuesWithMatchingBlock(
        notFax, [&](const TVKPrinterQueueSet &) { answered = true; }, TVKCancellationToken::make());
    EXPECT_EQ(provider.obtainAvailableQueues().size(), 3u); // waits behind the asynchronous request
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(system->ppdReads(), reads);

    // A new list has new queues, read again when judged.
    provider.clearAvailableQueueNames();
    EXPECT_FALSE(provider.obtainAvailableQueues().front()->hasPPDFacts());
    EXPECT_EQ(provider.obtainAvailableQueuesWithMatchingBlock(notFax).size(), 2u);
    EXPECT_EQ(system->ppdReads(), 2 * reads);
}

TEST(QueuesProvider, AFailedLoadKeepsTheLastListIsLoggedAndLoadsAgain) {
    LoggerInstalled log;
    QueueLoadScript script;
    auto system = systemWith({"a", "b"});
    // The deadline ends the loads that never answer; the others answer within it however slowly
    // this thread runs.
    TVKDeviceQueuesProvider provider(script.factory(), system, 5s);

    // No list yet: none, and no cache.
    script.fail(Error("IPPErrorDomain", 0x0500));
    EXPECT_TRUE(provider.obtainAvailableQueues().empty());
    EXPECT_TRUE(provider.lastLoadFailed());
    script.answer({"a"});
    EXPECT_EQ(ids(provider.obtainAvailableQueues()), QStringList{"a"});
    EXPECT_FALSE(provider.lastLoadFailed());

    struct Failure {
        const char *name;
        std::function<void()> script;
    };
    const Failure failures[] = {
        {"the loader reports an error", [&] { script.fail(Error("IPPErrorDomain", 0x0502)); }},
        {"the loader never answers", [&] { script.stall(); }},
        {"the lookup of the names fails",
         [&] {
             script.answer({"a", "b"});
             system->setFailure(Error("PrintSystemErrorDomain", -1));
         }},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        provider.clearAvailableQueueNames();
        failure.script();
        const int before = script.loads();
        const qsizetype logged = log.logger->lines().size();
        EXPECT_EQ(ids(provider.obtainAvailableQueues()), QStringList{"a"});
        EXPECT_TRUE(provider.lastLoadFailed());
        EXPECT_GT(log.logger->lines().size(), logged);
        EXPECT_TRUE(log.logger->lines().last().startsWith("3 [TVKDeviceQueuesProvider] - Loading the print queues failed"));
        // Not cached: the next request loads again.
        system->setFailure(std::nullopt);
        script.answer({"a", "b"});
        EXPECT_EQ(ids(provider.obtainAvailableQueues()), (QStringList{"a", "b"}));
        EXPECT_EQ(script.loads(), before + 2);
        script.answer({"a"});
        provider.clearAvailableQueueNames();
        EXPECT_EQ(ids(provider.obtainAvailableQueues()), QStringList{"a"});
    }
}

TEST(QueuesProvider, GivesUpOnAStalledServerAfterTheDeadline) {
    LoggerInstalled log;
    StalledServer stalled;
    const LocalServer local(QStringLiteral("127.0.0.1:%1").arg(stalled.port()));
    auto system = systemWith({"a"});
    TVKDeviceQueuesProvider provider({}, system); // the loader of the running system, the 3 s deadline

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(provider.obtainAvailableQueues().empty());
    const qint64 elapsed = timer.elapsed();
    EXPECT_GE(elapsed, 2900);
    EXPECT_LT(elapsed, 60000); // a loaded machine may be slow, but the caller is not held for long
    EXPECT_TRUE(provider.lastLoadFailed());
    EXPECT_FALSE(log.logger->lines().isEmpty());
    EXPECT_EQ(system->printersCalls(), 0);
}

TEST(QueuesProvider, AsynchronousFormsAnswerOnTheProvidersQueueUnlessCancelled) {
    QueueLoadScript script;
    script.answer({"a", "b"});
    TVKDeviceQueuesProvider provider(script.factory(), systemWith({"a", "b"}));
    std::atomic<int> answers{0};
    QStringList got;
    QMutex mutex;
    provider.startObtainingOfAvailableQueuesWithMatchingBlock(
        [](const TVKQueueFacts &q) { return q.identifier() == "a" ? TVKQueueMatchSameModel : TVKQueueMatchNone; },
        [&](const TVKPrinterQueueSet &queues) {
            QMutexLocker lock(&mutex);
            got = ids(queues);
            ++answers;
        },
        TVKCancellationToken::make());
    auto cancelled = TVKCancellationToken::make();
    cancelled->cancel();
    provider.startObtainingOfAvailableQueuesWithCompletion([&](const TVKPrinterQueueSet &) { answers += 100; },
                                                           cancelled);
    // A synchronous request waits behind both.
    EXPECT_EQ(provider.obtainAvailableQueues().size(), 2u);
    EXPECT_EQ(answers.load(), 1);
    QMutexLocker lock(&mutex);
    EXPECT_EQ(got, QStringList{"a"});
}

TEST(QueueLoaders, TheDestinationListLoaderRunsOneFetchAndDropsCancelledResults) {
    auto system = systemWith({"a", "b"});
    int reports = 0;
    QStringList names;
    std::optional<Error> error;
    auto loader = std::make_shared<TVKCUPSQueueLoader>(
        [&](const QStringList &n, const std::optional<Error> &e) {
            ++reports;
            names = n;
            error = e;
        },
        system);
    loader->scheduleQueuesLoading();
    loader->scheduleQueuesLoading();
    ASSERT_TRUE(spinUntil([&] { return reports > 0; }));
    spinFor(200ms);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(system->destinationNamesCalls(), 1);
    EXPECT_EQ(names, (QStringList{"a", "b"}));
    EXPECT_FALSE(error);

    // A failing print system: no names, its error.
    system->setFailure(Error("PrintSystemErrorDomain", 1030));
    loader->cancelQueuesLoading();
    loader->scheduleQueuesLoading();
    ASSERT_TRUE(spinUntil([&] { return reports > 1; }));
    EXPECT_TRUE(names.isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1030);

    // A loader loads once until it is cancelled.
    loader->scheduleQueuesLoading();
    spinFor(200ms);
    EXPECT_EQ(system->destinationNamesCalls(), 2);
    // Cancelled before the worker's answer is handled: nothing is reported.
    system->setFailure(std::nullopt);
    loader->cancelQueuesLoading();
    loader->scheduleQueuesLoading();
    loader->cancelQueuesLoading();
    ASSERT_TRUE(pollUntil([&] { return system->destinationNamesCalls() == 3; }));
    spinFor(300ms);
    EXPECT_EQ(reports, 2);
}

TEST(QueueLoaders, ARequestLoaderAnswersNoNamesWithTheErrorOfAnUnreachableServer) {
    // A port nobody listens on: the request fails at once.
    int port = 0;
    {
        const StalledServer released;
        port = released.port();
    }
    const LocalServer local(QStringLiteral("127.0.0.1:%1").arg(port));
    int reports = 0;
    QStringList names{"placeholder"};
    std::optional<Error> error;
    auto loader = std::make_shared<TVKIPPRequestQueuesLoader>([&](const QStringList &n, const std::optional<Error> &e) {
        ++reports;
        names = n;
        error = e;
    });
    loader->scheduleQueuesLoading();
    loader->scheduleQueuesLoading(); // one request in flight
    ASSERT_TRUE(spinUntil([&] { return reports > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(error);
    EXPECT_EQ(loader->fetchQueuesRequest(), nullptr);
}
