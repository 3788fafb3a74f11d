// The connect screen's decisions: the found queue judged as a table (driver origin, match class,
// shared queues of another computer, the AirPrint driver, printers the user accepted before), the
// scan test offered at construction and after the queue, the queue type, the creation's progress
// text and the queue usage event's action; the queue search it follows for the screen over a
// simulated print server whose queue list cannot be read (refused, dropped, 401, 403): the failure
// text with Retry, told once, never a search without end, and Retry that finds the queue once the
// server answers; the found queue's papers read on the model's background runner alone; the
// queue type asked for by "Switch to the QZ Driver"; the queues a Switch of a device reached by a
// typed address removes (its own endpoint's only); the alert a failed creation brings, a
// refused administrator name or password included; the queue creation the model drives, to its
// alert.
#include "base/core/TVKUserManagement.h"
#include "ipp/IPPMessage.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLError.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "printqueues/sessions/TVKDeviceQueueCreationCUPSSession.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/model/TVKConnectToDeviceModel.h"
#include "tests/screens/RecordingUsageTracker.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/SettablePrinter.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace pravon::test {

using ConnectModel = TVKConnectToDeviceModel;
using AlertTexts = TVKConnectToDeviceModel::AlertText;

namespace {

const QString kQueue = QStringLiteral("QZ_Model_400");
// The cases count polls, not the time between them.
constexpr Seconds kPollInterval{0.1};

struct ListenerRecord : ConnectModel::Listener {
    int results = 0;
    int failures = 0;
    int credentialsAsked = 0;
    int papersRead = 0;
    QStringList progress;
    std::optional<std::pair<bool, ConnectModel::CreationAlert>> finished;
    std::function<void(ConnectModel &)> onCredentials;
    void connectModelDidUpdateQueueSearchResult(ConnectModel &) override { ++results; }
    void connectModelQueueSearchDidFail(ConnectModel &) override { ++failures; }
    void connectModelDidReadPapers(ConnectModel &) override { ++papersRead; }
    void connectModelCreationDidChangeProgress(ConnectModel &model) override {
        progress << model.creationProgressMessage();
    }
    void connectModelCreationNeedsCredentials(ConnectModel &model) override {
        ++credentialsAsked;
        if (onCredentials)
            onCredentials(model);
    }
    void connectModelCreationDidFinish(ConnectModel &, bool succeeded, int alert) override {
        finished = {succeeded, ConnectModel::CreationAlert(alert)};
    }
};

// A fetcher that finds no PPD at all, as for a device whose software is missing; it answers from
// the run loop, as a print server's answer comes.
struct NoPPDsFetcher : ITVKPPDsFetcher {
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    void startFetchingWithCompletionBlock(CompletionBlock block) override {
        RunLoop::current()->perform([block, cancelled = cancelled] {
            if (!*cancelled)
                block(QList<QByteArray>());
        });
    }
    void cancel() override { *cancelled = true; }
};

// The model over a connection manager whose queue search reads a simulated print server that
// holds the device's queue (AirPrint driver), with scripted answers to the queue list.
struct SearchFixture {
    std::shared_ptr<SimulatedPrintSystemBackend> system = std::make_shared<SimulatedPrintSystemBackend>();
    QueueLoadScript script;
    std::shared_ptr<SettablePrinter> device = SettablePrinter::make();
    ConnectModel model;
    ListenerRecord listener;

    SearchFixture() {
        device->place = TVKPrinterLocationTypeBonjour;
        device->matchingBlock = [](const TVKQueueFacts &q) {
            return q.identifier() == kQueue ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
        };
        SimulatedPrintSystemBackend::Queue queue;
        queue.printer.identifier = kQueue;
        queue.printer.deviceURI = QStringLiteral("ipp://10.0.0.5/ipp/print");
        queue.ppd = "*cupsFilter: \"image/urf 0 -\"\n";
        queue.papers = {{"iso-a4", "A4", 595.28, 841.89, 12, 12, 12, 12}};
        system->addQueue(queue);
        model.setConnectionManager(
            TVKDeviceConnectionManager::make(device, false, false, {}, [this](TVKQueueMatchingBlock block) {
                return TVKDeviceQueueSearcher::make(std::move(block), script.factory(), system, kPollInterval);
            }));
        model.setListener(&listener);
    }
    ~SearchFixture() { model.setListener(nullptr); }
    // Runs until `more` further loads have been answered and handled.
    bool runLoads(int more) {
        const int target = script.loads() + more + 1;
        return spinUntil([&] { return script.loads() >= target; }, std::chrono::seconds(60));
    }
    QString target() const {
        const auto &searcher = model.connectionManager()->queueSearcher();
        return searcher && searcher->targetQueue() ? searcher->targetQueue()->identifier() : QString();
    }
};

} // namespace

namespace {

// The model set up as the connect screen sets it up: through a context whose connection manager
// reads the simulated print server of a SearchFixture (the device's queue with the AirPrint
// driver, which the manager wants), with the setup session and a recording usage tracker.
struct ScreenModelFixture : SearchFixture {
    TVKSetupSession session;
    RecordingUsageTracker usage;
    TVKModelContext models{session, [this] {
                               TVKModelContext::Parts parts;
                               parts.makeConnectionManager = [this](std::shared_ptr<ITVKPrinter> printer, bool,
                                                                    std::optional<bool>) {
                                   return TVKDeviceConnectionManager::make(
                                       printer, true, false, {}, [this](TVKQueueMatchingBlock block) {
                                           return TVKDeviceQueueSearcher::make(std::move(block), script.factory(),
                                                                               system, kPollInterval);
                                       });
                               };
                               parts.usageTracker = [this]() -> ITVKUsageTracker & { return usage; };
                               return parts;
                           }()};
    ScreenModelFixture() {
        device->prints = true;
        model.setUp(models, device, nullptr, false);
    }
};

} // namespace

// Step 1 says what it waits for while the print server is looked at; a print server that cannot
// be read (its queue list, or the driver files of its queues) is told as the print server's
// problem with Retry, in step 1, with the buttons on and Continue off; Retry spins with its words
// again, and once the server answers, the device's queue is accepted: step 1 completes, the test
// page step opens, the queue is in the session and its usage event is sent once.
TEST(ConnectToDeviceModel, Step1SaysWhatItWaitsForAndItsRetryWorks) {
    using Progress = ConnectModel::StepProgress;
    using Open = ConnectModel::OpenStep;
    const auto failure = [](TVKPrintQueueFailureKind kind, TVKPrintQueueFailureSubject subject,
                            TVKPrintServerRefusal refusal = TVKPrintServerRefusal::None) {
        TVKPrintQueueFailure f;
        f.kind = kind;
        f.subject = subject;
        f.refusal = refusal;
        return f;
    };
    struct Case {
        const char *name;
        // Told by the searcher's own poll (the queue list fails), or by this failure.
        std::optional<TVKPrintQueueFailure> told;
        QStringList textHas;
    };
    const Case cases[] = {
        {"the queue list refused", std::nullopt,
         {"Unable to read the print queues of this computer.", "asks for a name and password", "Retry"}},
        {"driver files unanswered",
         failure(TVKPrintQueueFailureKind::PrintServerUnreachable, TVKPrintQueueFailureSubject::DriverFiles),
         {"Unable to read the driver files of the print queues of this computer.",
          "does not answer for the driver files of its print queues", "Make sure it is running.", "Retry"}},
        {"driver files refused, busy",
         failure(TVKPrintQueueFailureKind::PrintServerRefused, TVKPrintQueueFailureSubject::DriverFiles,
                 TVKPrintServerRefusal::Busy),
         {"turned away the request for a print queue's driver file. It is busy. Wait a moment.", "Retry"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModelFixture f;
        f.script.fail(Error(IPPConnectionHandler::HTTPErrorDomain, 401));
        f.model.appearing();
        EXPECT_EQ(f.model.queueStepProgress(), Progress::InProgress);
        EXPECT_EQ(f.model.openStep(), Open::None);
        f.model.appeared();
        // Waiting: step 1 spins and says for what.
        EXPECT_EQ(f.model.waitingText(), ConnectModel::searchingText());
        EXPECT_FALSE(f.model.waitingText().isEmpty());
        if (c.told)
            f.model.deviceConnectionManagerDidFailToReadQueues(*f.model.connectionManager(), *c.told);
        ASSERT_TRUE(spinUntil([&] { return f.model.openStep() == Open::QueueStep; }, std::chrono::seconds(60)));
        EXPECT_EQ(f.model.queueStepProgress(), Progress::NotStarted);
        EXPECT_TRUE(f.model.waitingText().isEmpty());
        EXPECT_TRUE(f.model.areQueueStepControlsEnabled());
        EXPECT_FALSE(f.model.canContinue());
        const QString text = f.model.queueStepContent().searchFailure;
        for (const QString &part : c.textHas)
            EXPECT_TRUE(text.contains(part)) << text.toStdString() << " lacks " << part.toStdString();
        // Never the driverless queue's offer: the failure is what step 1 shows.
        EXPECT_EQ(f.model.queueStepContent().driverOrigin, TVKDriverOriginNone);
        EXPECT_FALSE(text.contains(QStringLiteral("Tried again at"))) << text.toStdString();

        // Retry while the server still fails: the same failure, with the try's time.
        f.model.retry();
        if (c.told)
            f.model.deviceConnectionManagerDidFailToReadQueues(*f.model.connectionManager(), *c.told);
        ASSERT_TRUE(spinUntil(
            [&] { return f.model.queueStepContent().searchFailure.contains(QStringLiteral("Tried again at")); },
            std::chrono::seconds(60)))
            << f.model.queueStepContent().searchFailure.toStdString();
        EXPECT_TRUE(f.model.queueStepContent().searchFailure.startsWith(text));
        EXPECT_EQ(f.model.openStep(), Open::QueueStep);

        // Retry, with the server answering again.
        f.script.answer({kQueue});
        f.model.retry();
        EXPECT_EQ(f.model.queueStepProgress(), Progress::InProgress);
        EXPECT_EQ(f.model.waitingText(), ConnectModel::searchingText());
        EXPECT_FALSE(f.model.areQueueStepControlsEnabled());
        ASSERT_TRUE(spinUntil([&] { return f.model.openStep() == Open::TestPageStep; }, std::chrono::seconds(60)));
        EXPECT_EQ(f.model.queueStepProgress(), Progress::Completed);
        EXPECT_TRUE(f.model.canContinue());
        EXPECT_TRUE(f.model.waitingText().isEmpty());
        EXPECT_EQ(f.model.testPagePrinter(), kQueue);
        ASSERT_TRUE(f.session.madeQueue().has_value());
        EXPECT_EQ(f.session.madeQueue()->identifier, kQueue);
        EXPECT_EQ(f.usage.events, QStringList{QStringLiteral("PrintQueueSetup|NonQZPrintQueueDidAccept|") +
                                              f.device->modelName()});
        f.model.leaving();
    }
}

// The print server lists its queues but refuses their driver files: the device's queue is found,
// yet never judged as a queue without a driver (no "Add Device..." for a device that has its queue):
// step 1 tells the print server's refusal with Retry, and Retry, once the driver file is read,
// accepts the queue.
TEST(ConnectToDeviceModel, AQueueWhoseDriverFileIsUnreadIsNotOfferedAsDriverless) {
    ScreenModelFixture f;
    f.script.answer({kQueue});
    f.system->setPPDFailure(Error(IPPMessage::ErrorDomain, IPPStatusCode::ServerErrorBusy));
    f.model.appearing();
    f.model.appeared();
    ASSERT_TRUE(spinUntil([&] { return f.model.openStep() == ConnectModel::OpenStep::QueueStep; },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(f.runLoads(2));
    EXPECT_EQ(f.target(), kQueue);
    EXPECT_EQ(f.model.openStep(), ConnectModel::OpenStep::QueueStep);
    const QString text = f.model.queueStepContent().searchFailure;
    EXPECT_TRUE(text.contains("driver file")) << text.toStdString();
    EXPECT_TRUE(text.contains("It is busy. Wait a moment.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Retry")) << text.toStdString();
    EXPECT_TRUE(f.usage.events.isEmpty());

    f.system->setPPDFailure(std::nullopt);
    f.model.retry();
    ASSERT_TRUE(spinUntil([&] { return f.model.openStep() == ConnectModel::OpenStep::TestPageStep; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(f.model.queueStepProgress(), ConnectModel::StepProgress::Completed);
    f.model.leaving();
}

// A failed Switch or Update says what became of the device's queues: nothing changed and the
// device keeps them (the creation failed), or the new queue was made and the old ones named are
// left (a removal failed afterwards); the failure's own words stay.
TEST(ConnectToDeviceModel, AFailedSwitchSaysWhichQueuesTheDeviceKeeps) {
    const AlertTexts base = ConnectModel::alertText(ConnectModel::CreationAlert::PrintServerProblem);
    struct Case {
        const char *name;
        bool made;
        QStringList left;
        QString message;
        QStringList informationHas;
    };
    const Case cases[] = {
        {"the creation failed", false, {QStringLiteral("QZ_Old"), QStringLiteral("QZ_Old_Fax")}, base.message,
         {base.information, QStringLiteral("The switch did not happen: the device keeps its print queues QZ_Old, "
                                           "QZ_Old_Fax.")}},
        {"a removal failed after the creation", true, {QStringLiteral("QZ_Old")},
         QStringLiteral("The new print queue was made, but old print queues are left."),
         {QStringLiteral("These print queues could not be removed: QZ_Old."), base.information}},
        {"nothing to keep", false, {}, base.message, {base.information}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AlertTexts text = ConnectModel::withQueuesLeft(base, c.made, c.left);
        EXPECT_EQ(text.message, c.message);
        for (const QString &part : c.informationHas)
            EXPECT_TRUE(text.information.contains(part)) << text.information.toStdString();
        if (c.left.isEmpty()) {
            EXPECT_EQ(text, base);
        }
    }
}

// The print server cannot be read from the start: the model leaves the search for the failure
// text (with the reason the user can act on) and Retry, tells the screen once however many polls
// fail, and after Retry with the server back it finds the queue.
TEST(ConnectToDeviceModel, AnUnreadablePrintServerEndsInItsMessageAndRetryFindsTheQueue) {
    struct Case {
        const char *name;
        Error error;
        const char *reason;
    };
    const Case cases[] = {
        {"refused", POSIXError::make(111, QStringLiteral("Connection refused")), "Connection refused"},
        {"dropped", POSIXError::make(104, QStringLiteral("Connection reset by peer")),
         "Connection reset by peer"},
        {"401", Error(IPPConnectionHandler::HTTPErrorDomain, 401), "asks for a name and password"},
        {"403", Error(IPPConnectionHandler::HTTPErrorDomain, 403), "does not allow its print queues"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SearchFixture f;
        f.script.fail(c.error);
        f.model.runQueueSearch();
        EXPECT_EQ(f.model.queueSearchState(), ConnectModel::QueueSearchState::Searching);
        ASSERT_TRUE(spinUntil([&] { return f.listener.failures > 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(f.model.queueSearchState(), ConnectModel::QueueSearchState::Unreadable);
        EXPECT_TRUE(
            f.model.queueSearchFailure().startsWith("Unable to read the print queues of this computer."))
            << f.model.queueSearchFailure().toStdString();
        EXPECT_TRUE(f.model.queueSearchFailure().contains(c.reason))
            << f.model.queueSearchFailure().toStdString();
        EXPECT_TRUE(f.model.queueSearchFailure().contains("Retry"));
        // Later failed polls change nothing the user sees.
        ASSERT_TRUE(f.runLoads(2));
        EXPECT_EQ(f.listener.failures, 1);
        EXPECT_EQ(f.listener.results, 0);

        // The server answers again; Retry looks afresh and finds the queue.
        f.script.answer({kQueue});
        f.model.retryQueueSearch();
        EXPECT_EQ(f.model.queueSearchState(), ConnectModel::QueueSearchState::Searching);
        EXPECT_TRUE(f.model.queueSearchFailure().isEmpty());
        ASSERT_TRUE(spinUntil([&] { return f.listener.results > 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(f.model.queueSearchState(), ConnectModel::QueueSearchState::Answered);
        EXPECT_EQ(f.target(), kQueue);
        f.model.stopQueueSearch();
        EXPECT_EQ(f.model.queueSearchState(), ConnectModel::QueueSearchState::Idle);
    }
}

// The found queue's papers are read (the print server asked) on the background runner the model
// was given, never on the main thread, and reach the listener; a model without a runner reads
// none and tells nothing, however often the search answers.
TEST(ConnectToDeviceModel, TheQueuesPapersAreReadOnlyOnTheBackgroundRunner) {
    for (const bool withRunner : {true, false}) {
        SCOPED_TRACE(withRunner ? "with a runner" : "without a runner");
        SearchFixture f;
        auto runs = std::make_shared<std::atomic<int>>(0);
        if (withRunner)
            f.model.setBackgroundRunner([runs](std::function<void()> work) {
                ++*runs;
                DispatchQueue::global()->async(std::move(work));
            });
        f.script.answer({kQueue});
        f.model.runQueueSearch();
        ASSERT_TRUE(spinUntil([&] { return f.listener.results == 1; }, std::chrono::seconds(60)));
        EXPECT_EQ(f.model.targetPrinter(), std::optional<QString>(kQueue));
        if (withRunner) {
            ASSERT_TRUE(spinUntil([&] { return f.listener.papersRead == 1; }, std::chrono::seconds(60)));
            EXPECT_EQ(runs->load(), 1);
            ASSERT_EQ(f.model.targetPapers().size(), 1);
            EXPECT_EQ(f.model.targetPapers().front()->identifier(), QStringLiteral("iso-a4"));
        } else {
            ASSERT_TRUE(f.runLoads(3));
            EXPECT_EQ(f.listener.papersRead, 0);
            EXPECT_TRUE(f.model.targetPapers().isEmpty());
        }
        f.model.stopQueueSearch();
    }
}

// The print server stops while the screen shows the queue it found: the user is told, the queue
// found stays the target (a failed load says nothing about the queues), and a failure after Retry
// is told again.
TEST(ConnectToDeviceModel, APrintServerThatStopsLaterIsToldAndTheQueueKept) {
    SearchFixture f;
    f.script.answer({kQueue});
    f.model.runQueueSearch();
    ASSERT_TRUE(spinUntil([&] { return f.listener.results == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(f.target(), kQueue);
    f.script.fail(POSIXError::make(111, QStringLiteral("Connection refused")));
    ASSERT_TRUE(spinUntil([&] { return f.listener.failures == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(f.model.queueSearchState(), ConnectModel::QueueSearchState::Unreadable);
    EXPECT_EQ(f.target(), kQueue);
    f.model.retryQueueSearch();
    ASSERT_TRUE(spinUntil([&] { return f.listener.failures == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(f.listener.results, 1);
}

TEST(ConnectToDeviceModel, TheFoundQueueIsJudgedByItsDriverAndMatch) {
    struct Case {
        const char *name;
        ConnectModel::QueueFacts facts;
        bool warnedBefore;
        ConnectModel::Judgement judgement;
    };
    const auto facts = [](unsigned origin, int match, bool airPrintDriver = false,
                          bool sharedGeneric = false) {
        ConnectModel::QueueFacts f;
        f.driverOrigin = TVKDriverOrigin(origin);
        f.matchResult = TVKQueueMatchResult(match);
        f.useAirPrintDriver = airPrintDriver;
        f.airPrintOrGenericSharedQueue = sharedGeneric;
        f.printerURI = QStringLiteral("ipp://printer-%1-%2-%3-%4.local/ipp/print")
                           .arg(origin)
                           .arg(match)
                           .arg(airPrintDriver)
                           .arg(sharedGeneric);
        return f;
    };
    ConnectModel::QueueFacts scanner = facts(0, 0);
    scanner.devicePrints = false;
    const Case cases[] = {
        {"the maker's driver", facts(3, 2), false, ConnectModel::Judgement::AcceptQueue},
        {"the maker's driver, needing an update", facts(3, 3), false,
         ConnectModel::Judgement::ReloadQueueStep},
        {"AirPrint driver, AirPrint not in use", facts(2, 2), false,
         ConnectModel::Judgement::ReloadQueueStep},
        {"AirPrint driver in use", facts(2, 2, true), false, ConnectModel::Judgement::AcceptQueue},
        {"generic driver", facts(1, 2), false, ConnectModel::Judgement::ReloadQueueStep},
        {"generic driver, kept before", facts(1, 2), true, ConnectModel::Judgement::AcceptQueue},
        {"AirPrint driver, kept before, needing an update", facts(2, 3), true,
         ConnectModel::Judgement::ReloadQueueStep},
        {"shared queue with a generic driver", facts(1, 2, false, true), false,
         ConnectModel::Judgement::AcceptQueue},
        {"shared queue needing an update", facts(1, 3, false, true), false,
         ConnectModel::Judgement::ReloadQueueStep},
        {"no PPD", facts(0, 1), false, ConnectModel::Judgement::ReloadQueueStep},
        {"a device that only scans", scanner, false, ConnectModel::Judgement::AcceptQueue},
    };
    ConnectModel model;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.warnedBefore)
            model.markPrinterAsAlreadyWarned(c.facts.printerURI);
        EXPECT_EQ(model.judge(c.facts).judgement, c.judgement);
    }
    // What one connect screen accepted holds for the next one.
    EXPECT_TRUE(ConnectModel().isPrinterAlreadyWarned(facts(1, 2).printerURI));
    EXPECT_FALSE(ConnectModel().isPrinterAlreadyWarned(facts(2, 2).printerURI));
}

TEST(ConnectToDeviceModel, TheScanTestIsOfferedWhereTheDeviceScans) {
    // At construction.
    const auto bonjour = TVKPrinterLocationTypeBonjour;
    const auto makers = TVKQueueTypeMakersDriver;
    EXPECT_TRUE(ConnectModel::offersScanTest(bonjour, true, std::nullopt, makers, false));
    EXPECT_TRUE(ConnectModel::offersScanTest(bonjour, false, true, makers, false));
    EXPECT_FALSE(ConnectModel::offersScanTest(bonjour, false, std::nullopt, makers, true));
    EXPECT_FALSE(ConnectModel::offersScanTest(TVKPrinterLocationTypeWSDiscovery, true, true, makers, true));
    EXPECT_FALSE(ConnectModel::offersScanTest(TVKPrinterLocationTypeManual, true, true, makers, true));
    EXPECT_TRUE(ConnectModel::offersScanTest(TVKPrinterLocationTypeUSB, true, std::nullopt, TVKQueueTypeAirPrint, true));
    EXPECT_FALSE(ConnectModel::offersScanTest(TVKPrinterLocationTypeUSB, true, std::nullopt, TVKQueueTypeAirPrint, false));
    // After the queue: the capability, a queue naming the scanner, and AirScan where AirPrint is used.
    ConnectModel::QueueFacts facts;
    facts.driverOrigin = TVKDriverOriginQZ;
    facts.scanCapability = TVKDeviceScanCapabilitiesSupported;
    facts.queueNamesScanner = true;
    EXPECT_TRUE(ConnectModel().judge(facts).offerScanTest);
    facts.queueNamesScanner = false;
    EXPECT_FALSE(ConnectModel().judge(facts).offerScanTest);
    facts.queueNamesScanner = true;
    facts.useAirPrintDriver = true;
    facts.airScanSupported = false;
    EXPECT_FALSE(ConnectModel().judge(facts).offerScanTest);
    facts.scanCapability = TVKDeviceScanCapabilitiesUnsupported;
    facts.airScanSupported = true;
    EXPECT_FALSE(ConnectModel().judge(facts).offerScanTest);
}

// What a failed queue creation tells, by the kind of its cause however deep in the chain: a
// refused name or password (the server still answering "not authorized" after the credentials
// asked for, as after three wrong passwords) says so; a print server that is gone, turns the work
// away or forbids it is told as the print server's problem, never as loose cables; only the
// device's own failures (its PPD or scanner data not had) are the connection alert.
TEST(ConnectToDeviceModel, AFailedCreationBringsTheAlertForItsCause) {
    using A = ConnectModel::CreationAlert;
    const auto processor = [](int code, std::optional<Error> cause = std::nullopt) {
        Error error(TVKDeviceQueueProcessor::ErrorDomain, code);
        if (cause)
            error.setUnderlyingError(*cause);
        return error;
    };
    const auto chain = [](Error outer, const Error &inner) {
        outer.setUnderlyingError(inner);
        return outer;
    };
    const Error notAuthorized(IPPMessage::ErrorDomain, IPPStatusCode::ClientErrorNotAuthorized);
    const Error creator = Error(TVKDeviceQueueCreator::ErrorDomain, TVKDeviceQueueCreator::SessionFailed);
    struct Case {
        const char *name;
        Error error;
        A alert;
    };
    const Case cases[] = {
        {"no usable PPD", processor(TVKDeviceQueueProcessor::NoUsablePPD), A::SoftwareInstalledImproper},
        {"creation failed, server gone",
         processor(TVKDeviceQueueProcessor::QueueCreationFailed, POSIXError::make(111, "Connection refused")),
         A::PrintServerProblem},
        {"the creation session found the server unavailable",
         processor(TVKDeviceQueueProcessor::QueueCreationFailed,
                   chain(creator, Error(IPPMessage::ErrorDomain, IPPStatusCode::ServerErrorServiceUnavailable))),
         A::PrintServerProblem},
        {"creation refused the credentials",
         processor(TVKDeviceQueueProcessor::QueueCreationFailed, notAuthorized), A::CredentialsNotAccepted},
        {"removal refused the credentials, deeper",
         processor(TVKDeviceQueueProcessor::QueueRemovalFailed,
                   chain(Error("TVKPrintQueueRemovalSessionError", 1),
                         Error(IPPConnectionHandler::HTTPErrorDomain, 401))),
         A::CredentialsNotAccepted},
        {"the CUPS session refused them",
         processor(
             TVKDeviceQueueProcessor::UnknownCreatorError,
             Error(TVKDeviceQueueCreationCUPSSession::ErrorDomain, IPPStatusCode::ClientErrorNotAuthorized)),
         A::CredentialsNotAccepted},
        {"forbidden is not a wrong password, nor loose cables",
         processor(TVKDeviceQueueProcessor::QueueRemovalFailed,
                   Error(IPPConnectionHandler::HTTPErrorDomain, 403)),
         A::PrintServerProblem},
        // Nothing fetched for the PPD because the print server failed, or the device did not
        // answer the print server's driverless model: never "no driver".
        {"the PPD's print server not reached",
         processor(TVKDeviceQueueProcessor::QueueCreationFailed,
                   chain(Error(TVKDeviceQueueCreator::ErrorDomain, TVKDeviceQueueCreator::PrintServerFailed),
                         chain(Error(TVKDeviceQueuePPDProvider::ErrorDomain, TVKDeviceQueuePPDProvider::PrintServerFailed),
                               chain(Error(IPPMessage::ErrorDomain, IPPStatusCode::ClientErrorTimeout),
                                     URLError::make(URLError::TimedOut))))),
         A::PrintServerProblem},
        {"the device silent to the print server's driverless model",
         processor(TVKDeviceQueueProcessor::QueueCreationFailed,
                   chain(Error(TVKDeviceQueueCreator::ErrorDomain, TVKDeviceQueueCreator::DataNotReady),
                         Error(TVKDeviceQueuePPDProvider::ErrorDomain, TVKDeviceQueuePPDProvider::DeviceFailed))),
         A::ProblemsWithConnection},
        {"the device's PPD not had",
         processor(TVKDeviceQueueProcessor::QueueCreationFailed,
                   Error(TVKDeviceQueueCreator::ErrorDomain, TVKDeviceQueueCreator::PPDUnavailable)),
         A::ProblemsWithConnection},
        {"no device", processor(TVKDeviceQueueProcessor::NoDevice), A::ProblemsWithConnection},
        {"another domain", Error("SomeOtherDomain", 1), A::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectModel::creationFailureAlert(c.error), c.alert);
    }
    EXPECT_EQ(ConnectModel::alertText(A::CredentialsNotAccepted).message,
              QStringLiteral("The administrator name or password was not accepted."));
    EXPECT_EQ(ConnectModel::alertText(A::ProblemsWithConnection).message,
              QStringLiteral("Unable to communicate with the device."));
    EXPECT_EQ(ConnectModel::alertText(A::SoftwareInstalledImproper).message,
              QStringLiteral("Cannot configure the device software."));
    const AlertTexts serverGone = ConnectModel::alertText(
        A::PrintServerProblem, TVKDeviceQueueProcessor::failureForError(cases[1].error));
    EXPECT_FALSE(serverGone.information.contains(QStringLiteral("cables"))) << serverGone.information.toStdString();
    EXPECT_TRUE(serverGone.information.contains(QStringLiteral("printing service of this computer does not answer")))
        << serverGone.information.toStdString();
}

// Every failure kind in its words, for the queue search (with Retry), the queue choice and the
// creation: what the user can act on, and a status keyword only beside words (a known status in
// words alone; the client library's "service unavailable" for a server it cannot reach is told
// as a server that does not answer).
TEST(ConnectToDeviceModel, EveryFailureKindIsToldInWords) {
    struct Case {
        const char *name;
        Error error;
        const char *words;
        const char *keyword; // shown beside the words; empty: no keyword at all
    };
    const Case cases[] = {
        {"connection refused", POSIXError::make(111, QStringLiteral("Connection refused")),
         "does not answer (Connection refused)", ""},
        {"service unavailable", Error::make(IPPMessage::ErrorDomain, IPPStatusCode::ServerErrorServiceUnavailable,
                                            QStringLiteral("server-error-service-unavailable")),
         "does not answer. Make sure it is running.", ""},
        {"the library's last error", Error::make(QStringLiteral("PrintSystemErrorDomain"), 0x0502,
                                                 QStringLiteral("server-error-service-unavailable")),
         "does not answer", ""},
        {"the library's request timed out", Error::make(QStringLiteral("PrintSystemErrorDomain"), 0x0500,
                                                        QStringLiteral("CUPS-Get-Printers: Timed out")),
         "does not answer", ""},
        {"busy", Error(IPPMessage::ErrorDomain, IPPStatusCode::ServerErrorBusy),
         "turned the request away. It is busy. Wait a moment.", ""},
        {"internal error", Error(IPPMessage::ErrorDomain, IPPStatusCode::ServerErrorInternalError),
         "It had an internal error.", ""},
        {"a status without words", Error(IPPMessage::ErrorDomain, IPPStatusCode::ServerErrorDeviceError),
         "It answered with the error", "server-error-device-error"},
        {"401", Error(IPPConnectionHandler::HTTPErrorDomain, 401), "asks for a name and password", ""},
        {"403", Error(IPPConnectionHandler::HTTPErrorDomain, 403), "does not allow its print queues", ""},
        {"IPP forbidden", Error(IPPMessage::ErrorDomain, IPPStatusCode::ClientErrorForbidden),
         "does not allow its print queues", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TVKPrintQueueFailure failure = TVKPrintQueueFailure::ofPrintServerError(c.error);
        const QString search = ConnectModel::queueSearchFailureMessage(failure);
        const AlertTexts choice = ConnectModel::queueChoiceFailureText(failure);
        const QString reason = ConnectModel::printServerReason(failure);
        for (const QString &text : {search, choice.information, reason}) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.words))) << text.toStdString();
            if (*c.keyword)
                EXPECT_TRUE(text.contains(QString::fromUtf8(c.keyword))) << text.toStdString();
            else
                EXPECT_FALSE(text.contains(QStringLiteral("-error-"))) << text.toStdString();
        }
        EXPECT_TRUE(search.contains(QStringLiteral("Retry")));
        EXPECT_EQ(choice.message, QStringLiteral("Unable to read the print queues of this computer."));
    }
    // The device's and the driver's failures are no print server's.
    EXPECT_TRUE(ConnectModel::printServerReason(TVKPrintQueueFailure::ofDeviceError(Error("x", 1))).isEmpty());
    EXPECT_TRUE(ConnectModel::printServerReason(TVKPrintQueueFailure::noDriver(Error("x", 1))).isEmpty());
}

// The queue choice of Switch counts as the creation it leads to: the model is busy from the request
// until the choice has ended (here the print server holds it), so that the screen keeps step 1's
// buttons off even when the queue search reopens the step meanwhile.
TEST(ConnectToDeviceModel, AQueueChoiceCountsAsCreating) {
    SearchFixture f;
    f.script.answer({kQueue});
    f.model.setProcessorMaker([](int, const QStringList &) { return std::shared_ptr<TVKDeviceQueueProcessor>(); });
    f.model.runQueueSearch();
    ASSERT_TRUE(spinUntil([&] { return f.listener.results >= 1; }, std::chrono::seconds(60)));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    f.system->setPrintersGate([released, &held] {
        held = true;
        released.wait();
    });
    f.model.switchToMakersDriverRequested();
    ASSERT_TRUE(spinUntil([&] { return held.load(); }, std::chrono::seconds(60)));
    spinFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(f.model.isChoosingQueues());
    EXPECT_TRUE(f.model.isCreatingQueue());
    // Step 1 says what it waits for meanwhile, and its buttons stay off.
    EXPECT_EQ(f.model.queueStepProgressMessage(), std::optional<QString>(ConnectModel::choosingText()));
    EXPECT_FALSE(f.model.areQueueStepControlsEnabled());
    release.set_value();
    ASSERT_TRUE(spinUntil([&] { return f.listener.finished.has_value(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(f.model.isChoosingQueues());
    EXPECT_FALSE(f.model.isCreatingQueue());
    f.system->setPrintersGate(nullptr);
    f.model.stopQueueSearch();
}

// Switch for a device reached by a typed address, behind whose host other printers have queues
// (another port, another queue path): the model asks the processor to remove only the queue of the
// device's own endpoint, though the device's matching takes every queue on its host.
TEST(ConnectToDeviceModel, ASwitchOfATypedAddressDeviceRemovesOnlyItsOwnEndpointsQueue) {
    SearchFixture f;
    f.device->place = TVKPrinterLocationTypeManual;
    f.device->urls[TVKQueueTypeMakersDriver] = QStringLiteral("ipp://10.0.0.5/ipp/print");
    // The typed address's matching: any queue whose device URI names its host.
    f.device->matchingBlock = [](const TVKQueueFacts &q) {
        return QUrl(q.deviceURI().value_or(QString())).host() == QLatin1String("10.0.0.5") ? TVKQueueMatchThisDevice
                                                                                           : TVKQueueMatchNone;
    };
    for (const auto &[identifier, deviceURI] : {std::pair{"other_port", "socket://10.0.0.5:9101"},
                                                std::pair{"other_path", "ipp://10.0.0.5/ipp/print2"}}) {
        SimulatedPrintSystemBackend::Queue queue;
        queue.printer.identifier = QString::fromLatin1(identifier);
        queue.printer.deviceURI = QString::fromLatin1(deviceURI);
        queue.ppd = "*cupsFilter: \"application/pdf 0 -\"\n";
        f.system->addQueue(queue);
    }
    QList<QStringList> removals;
    f.model.setProcessorMaker([&](int, const QStringList &remove) {
        removals.append(remove);
        return std::shared_ptr<TVKDeviceQueueProcessor>();
    });
    f.script.answer({kQueue, QStringLiteral("other_port"), QStringLiteral("other_path")});
    f.model.runQueueSearch();
    ASSERT_TRUE(spinUntil([&] { return f.listener.results >= 1; }, std::chrono::seconds(60)));
    f.model.switchToMakersDriverRequested();
    ASSERT_TRUE(spinUntil([&] { return f.listener.finished.has_value(); }, std::chrono::seconds(60)));
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals.front(), QStringList{kQueue});
    f.model.stopQueueSearch();
}

// The model drives the queue creation: the queue search pauses while it runs; the processor's
// demand for credentials reaches the screen and the answer goes back to it; a creation that finds
// no PPD for the device ends with the software alert; the search goes on afterwards. A program
// that cannot make a processor fails the creation with the connection alert at once.
TEST(ConnectToDeviceModel, TheModelDrivesTheQueueCreationToItsAlert) {
    // This user is no administrator: the processor asks for credentials up front.
    UserDefaults::standard().setValue(TVKUserManagement::AdministratorGroupKey,
                                      QStringLiteral("no-such-group-pravon"));
    SearchFixture f;
    f.script.answer({});
    QList<std::pair<int, QStringList>> made;
    f.model.setProcessorMaker([&](int type, const QStringList &remove) {
        made.append({type, remove});
        auto processor =
            std::make_shared<TVKDeviceQueueProcessor>(f.device, TVKQueueType(type), nullptr, remove);
        processor->setCreatorFactory([](const std::shared_ptr<ITVKPrinter> &d,
                                        const std::shared_ptr<TVKICDeviceInfo> &info,
                                        TVKQueueType queueType) {
            auto creator = std::make_shared<TVKDeviceQueueCreator>(d, info, queueType);
            creator->setPPDsFetcherFactory(
                [](const TVKDeviceQueuePPDProvider &) { return std::make_shared<NoPPDsFetcher>(); });
            return creator;
        });
        return processor;
    });
    // The sheet's answer comes later, from the user.
    f.listener.onCredentials = [](ConnectModel &model) {
        RunLoop::current()->perform([&model] { model.continueCreation("someone", "secret"); });
    };
    f.model.runQueueSearch();
    ASSERT_TRUE(spinUntil([&] { return f.listener.results == 1; }, std::chrono::seconds(60)));

    f.model.startQueueCreation(TVKQueueTypeMakersDriver, {QStringLiteral("old_queue")}, false);
    EXPECT_TRUE(f.model.isCreatingQueue());
    EXPECT_FALSE(f.model.connectionManager()->queueSearcher()->isTracking());
    // A second request while one runs changes nothing.
    f.model.startQueueCreation(TVKQueueTypeAirPrint, {}, false);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.front().first, 0);
    EXPECT_EQ(made.front().second, QStringList{QStringLiteral("old_queue")});
    ASSERT_TRUE(spinUntil([&] { return f.listener.finished.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(f.listener.credentialsAsked, TVKUserManagement::isCurrentUserAdministrator() ? 0 : 1);
    EXPECT_FALSE(f.listener.progress.isEmpty());
    EXPECT_EQ(*f.listener.finished,
              std::make_pair(false, ConnectModel::CreationAlert::SoftwareInstalledImproper));
    EXPECT_FALSE(f.model.isCreatingQueue());
    EXPECT_TRUE(f.model.connectionManager()->queueSearcher()->isTracking());

    f.listener.finished.reset();
    f.model.setProcessorMaker({});
    f.model.startQueueCreation(TVKQueueTypeAirPrint, {}, false);
    ASSERT_TRUE(f.listener.finished.has_value());
    EXPECT_EQ(*f.listener.finished,
              std::make_pair(false, ConnectModel::CreationAlert::ProblemsWithConnection));
    EXPECT_TRUE(f.model.connectionManager()->queueSearcher()->isTracking());
    f.model.stopQueueSearch();
    UserDefaults::standard().removeObject(TVKUserManagement::AdministratorGroupKey);
}

// The creation's outcome is logged at the error level either way: a success names no error (no
// "(null)"), a failure its error, the codes by their names where known.
TEST(ConnectToDeviceModel, TheCreationsOutcomeIsLoggedWithAnErrorOnlyWhenThereIsOne) {
    SearchFixture f;
    const auto processor =
        std::make_shared<TVKDeviceQueueProcessor>(f.device, TVKQueueType(0), nullptr, QStringList());
    const QString line = QStringLiteral("[TVKConnectToDeviceController] - Queue creation did finish");
    {
        ScopedProgramLogger log;
        f.model.deviceQueueProcessorDidFinishWithError(*processor, std::nullopt, std::nullopt);
        EXPECT_EQ(log->count(unsigned(LogLevel::Error), line), 1);
        for (const auto &[level, text] : log->lines()) {
            EXPECT_FALSE(text.contains(QStringLiteral("(null)"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("with error"))) << text.toStdString();
        }
    }
    {
        ScopedProgramLogger log;
        Error error(TVKDeviceQueueProcessor::ErrorDomain, TVKDeviceQueueProcessor::QueueCreationFailed);
        error.setUnderlyingError(POSIXError::make(111, QStringLiteral("Connection refused")));
        f.model.deviceQueueProcessorDidFinishWithError(*processor, error, std::nullopt);
        EXPECT_EQ(log->count(unsigned(LogLevel::Error), line + QStringLiteral(" with error: ")), 1);
        EXPECT_EQ(log->count(unsigned(LogLevel::Error),
                             QStringLiteral("NSPOSIXErrorDomain 111 (ECONNREFUSED): Connection refused")),
                  1);
    }
    ASSERT_TRUE(f.listener.finished.has_value());
}

TEST(ConnectToDeviceModel, QueueTypeProgressAndUsageEvent) {
    EXPECT_EQ(ConnectModel::queueType(true, true, true), TVKQueueTypeSharedQueue);
    EXPECT_EQ(ConnectModel::queueType(false, true, false), TVKQueueTypeMakersDriver);
    EXPECT_EQ(ConnectModel::queueType(false, false, true), TVKQueueTypeMakersDriver);
    EXPECT_EQ(ConnectModel::queueType(false, false, false), TVKQueueTypeAirPrint);
    // "Switch to the QZ Driver" asks for the maker's driver whatever the screen's type, but a
    // queue shared by another computer stays one.
    EXPECT_EQ(ConnectModel::switchQueueType(TVKQueueTypeAirPrint), TVKQueueTypeMakersDriver);
    EXPECT_EQ(ConnectModel::switchQueueType(TVKQueueTypeMakersDriver), TVKQueueTypeMakersDriver);
    EXPECT_EQ(ConnectModel::switchQueueType(TVKQueueTypeSharedQueue), TVKQueueTypeSharedQueue);
    EXPECT_EQ(ConnectModel::progressMessage(0), QString());
    EXPECT_EQ(ConnectModel::progressMessage(0x20 | 0x80), QStringLiteral("Gathering device information..."));
    EXPECT_EQ(ConnectModel::progressMessage(0x80), QStringLiteral("Creating the printer queue..."));
    EXPECT_EQ(ConnectModel::progressMessage(0x04), QStringLiteral("Setting up the device..."));
    EXPECT_EQ(ConnectModel::queueUsageAction(TVKDriverOriginQZ, true), QStringLiteral("QZPrintQueueDidCreate"));
    EXPECT_EQ(ConnectModel::queueUsageAction(TVKDriverOriginQZ, false), QStringLiteral("QZPrintQueueDidAccept"));
    EXPECT_EQ(ConnectModel::queueUsageAction(TVKDriverOriginAirPrint, true),
              QStringLiteral("NonQZPrintQueueDidCreate"));
    EXPECT_EQ(ConnectModel::queueUsageAction(TVKDriverOriginGeneric, false),
              QStringLiteral("NonQZPrintQueueDidAccept"));
    EXPECT_EQ(ConnectModel::testPageTitle(false), QStringLiteral("Your QZ product setup is complete"));
    EXPECT_EQ(ConnectModel::testPageTitle(true), QStringLiteral("Printing is enabled"));
    EXPECT_EQ(ConnectModel::screenTitle(false), QStringLiteral("Enable Scanning"));
}

} // namespace pravon::test
