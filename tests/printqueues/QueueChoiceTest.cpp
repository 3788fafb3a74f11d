// The queue choice of "Switch to the QZ Driver" and "Update...", as a table over one simulated
// print server holding this device's queues with each driver, the fax twin of its AirPrint queue,
// a queue the user named for it, a queue of the same model that may be another device's, and
// another device's queues (whatever their driver, never chosen); the reading lists the server
// once; a server that cannot be read, or does not answer within the time limit, ends the choice
// with its failure while the caller's loop keeps turning, and so does a queue of the device whose
// PPD cannot be read (its driver is unknown). A device reached by a typed address, with its own
// matching rule, chooses only the queues on its own endpoint: the other printers behind its host
// (other ports, other queue names) are kept.
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "discovery/printer/TVKPrinterTypes.h"
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "printqueues/choice/TVKQueueChoiceOperation.h"
#include "tests/support/RunLoopWait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <future>

using namespace pravon;
using namespace pravon::test;

namespace {

const QByteArray kChoiceMakersPPD = "*cupsFilter: \"application/vnd.cups-raster 0 /opt/qz/filter/r\"\n";
const QByteArray kChoiceGenericPPD = "*cupsFilter: \"application/pdf 0 -\"\n";
const QByteArray kChoiceAirPrintPPD = "*cupsFilter: \"image/urf 0 -\"\n";
const QByteArray kChoiceAirPrintFaxPPD = "*cupsFilter: \"image/urf 0 -\"\n*cupsFax: True\n";

const QString kChoiceThisDevice = QStringLiteral("ipp://qz-400.local/ipp/print");
const QString kChoiceOtherDevice = QStringLiteral("ipp://qz-400-upstairs.local/ipp/print");

struct ChoiceRow {
    const char *name;
    QString identifier;
    QString deviceURI;
    QByteArray ppd;
    TVKQueueMatchResult match; // what the device's block says of it
    std::optional<TVKQueueChoice::Reason> switchReason; // chosen by Switch, and why
    bool update;                                       // chosen by Update
};

const std::vector<ChoiceRow> &choiceRows() {
    using R = TVKQueueChoice::Reason;
    static const std::vector<ChoiceRow> table = {
        {"this device, generic driver", "QZ_400", kChoiceThisDevice, kChoiceGenericPPD, TVKQueueMatchThisDevice, R::GenericDriver,
         false},
        {"this device, AirPrint driver", "QZ_400_AirPrint", kChoiceThisDevice, kChoiceAirPrintPPD, TVKQueueMatchThisDevice,
         R::AirPrintDriver, false},
        {"its fax twin, which the block does not grade", "QZ_400_Fax", kChoiceThisDevice, kChoiceAirPrintFaxPPD,
         TVKQueueMatchNone, R::FaxTwin, false},
        {"a queue the user named for this device", "Front_Desk", kChoiceThisDevice, kChoiceGenericPPD, TVKQueueMatchThisDevice,
         R::GenericDriver, false},
        {"this device with the maker's driver already", "QZ_400_QZ", kChoiceThisDevice, kChoiceMakersPPD, TVKQueueMatchThisDevice,
         std::nullopt, false},
        {"this device's queue needing an update", "QZ_400_Old", kChoiceThisDevice, kChoiceMakersPPD, TVKQueueMatchThisDeviceRedo,
         std::nullopt, true},
        {"the same model, maybe another device", "QZ_400_Maybe", kChoiceOtherDevice, kChoiceGenericPPD, TVKQueueMatchSameModel,
         std::nullopt, false},
        {"another device, AirPrint driver", "QZ_400_Upstairs", kChoiceOtherDevice, kChoiceAirPrintPPD, TVKQueueMatchNone,
         std::nullopt, false},
        {"another device's fax queue", "QZ_400_Upstairs_Fax", kChoiceOtherDevice, kChoiceAirPrintFaxPPD, TVKQueueMatchNone,
         std::nullopt, false},
        {"another device with no PPD", "Raw_Upstairs", kChoiceOtherDevice, {}, TVKQueueMatchNone, std::nullopt, false},
    };
    return table;
}

std::shared_ptr<SimulatedPrintSystemBackend> choiceServer() {
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    for (const ChoiceRow &row : choiceRows()) {
        SimulatedPrintSystemBackend::Queue queue;
        queue.printer.identifier = row.identifier;
        queue.printer.name = row.identifier;
        queue.printer.deviceURI = row.deviceURI;
        if (!row.ppd.isEmpty())
            queue.ppd = row.ppd;
        system->addQueue(queue);
    }
    return system;
}

TVKQueueMatchingBlock choiceBlock() {
    return [](const TVKQueueFacts &queue) {
        for (const ChoiceRow &row : choiceRows())
            if (row.identifier == queue.identifier())
                return row.match;
        return TVKQueueMatchNone;
    };
}

TVKQueueChoice readChoiceOf(TVKQueueChoice::Purpose purpose, const std::shared_ptr<SimulatedPrintSystemBackend> &system) {
    const TVKQueueChoiceOperation::Outcome outcome = TVKQueueChoiceOperation::readChoice(purpose, choiceBlock(), system);
    EXPECT_TRUE(std::holds_alternative<TVKQueueChoice>(outcome));
    return std::holds_alternative<TVKQueueChoice>(outcome) ? std::get<TVKQueueChoice>(outcome) : TVKQueueChoice();
}

std::optional<TVKQueueChoice::Reason> chosenReason(const TVKQueueChoice &choice, const QString &identifier) {
    for (const auto &queue : choice.queues())
        if (queue.identifier == identifier)
            return queue.reason;
    return std::nullopt;
}

} // namespace

TEST(QueueChoice, SwitchAndUpdateChooseOnlyThisDevicesQueues) {
    const auto system = choiceServer();
    const TVKQueueChoice switching = readChoiceOf(TVKQueueChoice::Purpose::SwitchToMakersDriver, system);
    const TVKQueueChoice updating = readChoiceOf(TVKQueueChoice::Purpose::Update, system);
    for (const ChoiceRow &row : choiceRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(chosenReason(switching, row.identifier), row.switchReason);
        EXPECT_EQ(chosenReason(updating, row.identifier).has_value(), row.update);
    }
    // The device's queues come before the fax twins, which the removal takes in that order.
    EXPECT_EQ(switching.identifiers(),
              (QStringList{"QZ_400", "QZ_400_AirPrint", "Front_Desk", "QZ_400_Fax"}));
    EXPECT_EQ(updating.identifiers(), QStringList{"QZ_400_Old"});
    // Each reading listed the print server once.
    EXPECT_EQ(system->printersCalls(), 2);
}

TEST(QueueChoice, AFaxTwinNeedsAChosenQueueOnItsDevice) {
    // Only the fax queue and another device's generic queue: nothing of this device to switch
    // away from, so no fax queue is chosen either.
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    struct Made {
        QString identifier;
        QString deviceURI;
        QByteArray ppd;
    };
    for (const Made &made : {Made{QStringLiteral("Fax"), kChoiceThisDevice, kChoiceAirPrintFaxPPD},
                             Made{QStringLiteral("Other"), kChoiceOtherDevice, kChoiceGenericPPD}}) {
        SimulatedPrintSystemBackend::Queue queue;
        queue.printer.identifier = made.identifier;
        queue.printer.deviceURI = made.deviceURI;
        queue.ppd = made.ppd;
        system->addQueue(queue);
    }
    const auto outcome = TVKQueueChoiceOperation::readChoice(
        TVKQueueChoice::Purpose::SwitchToMakersDriver,
        [](const TVKQueueFacts &q) { return q.identifier() == "Other" ? TVKQueueMatchSameModel : TVKQueueMatchNone; },
        system);
    ASSERT_TRUE(std::holds_alternative<TVKQueueChoice>(outcome));
    EXPECT_TRUE(std::get<TVKQueueChoice>(outcome).isEmpty());
    // Without a block nothing belongs to the device.
    EXPECT_TRUE(TVKQueueChoice::choose(TVKQueueChoice::Purpose::SwitchToMakersDriver, {}, {}).isEmpty());
}

// The operation answers on the caller's loop: the choice, with the device's matching rule run on
// that thread only (it reads the device's state, which that thread updates); the failure of a
// server that cannot be read; and, for a server that holds the listing, the failure at the time limit, with the loop
// turning all the while and the late answer dropped.
TEST(QueueChoice, TheOperationAnswersOnTheCallersLoopWithinItsTimeLimit) {
    const auto system = choiceServer();
    std::optional<TVKQueueChoiceOperation::Outcome> answer;
    int answers = 0;
    std::atomic<int> ruleCalls{0};
    std::atomic<int> ruleCallsElsewhere{0};
    const std::thread::id caller = std::this_thread::get_id();
    const TVKQueueMatchingBlock rule = [&, inner = choiceBlock()](const TVKQueueFacts &queue) {
        ++ruleCalls;
        if (std::this_thread::get_id() != caller)
            ++ruleCallsElsewhere;
        return inner(queue);
    };
    auto operation = TVKQueueChoiceOperation::make(TVKQueueChoice::Purpose::SwitchToMakersDriver, rule, system);
    operation->start([&](const TVKQueueChoiceOperation::Outcome &outcome) {
        answer = outcome;
        ++answers;
    });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(std::holds_alternative<TVKQueueChoice>(*answer));
    EXPECT_EQ(std::get<TVKQueueChoice>(*answer).queues().size(), 4u);
    EXPECT_GT(ruleCalls.load(), 0);
    EXPECT_EQ(ruleCallsElsewhere.load(), 0);
    EXPECT_FALSE(operation->isRunning());

    // Refused.
    answer.reset();
    system->setFailure(Error::make(QStringLiteral("NSPOSIXErrorDomain"), 111, QStringLiteral("Connection refused")));
    operation->start([&](const TVKQueueChoiceOperation::Outcome &outcome) { answer = outcome; });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(std::holds_alternative<TVKPrintQueueFailure>(*answer));
    EXPECT_EQ(std::get<TVKPrintQueueFailure>(*answer).kind, TVKPrintQueueFailureKind::PrintServerUnreachable);
    system->setFailure(std::nullopt);

    // Holds the listing until released.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    std::atomic<bool> let{false};
    system->setPrintersGate([released, &held, &let] {
        held = true;
        released.wait();
        let = true;
    });
    answer.reset();
    answers = 0;
    auto stalled = TVKQueueChoiceOperation::make(TVKQueueChoice::Purpose::SwitchToMakersDriver, choiceBlock(), system,
                                                 Seconds(1.0));
    QElapsedTimer clock;
    clock.start();
    stalled->start([&](const TVKQueueChoiceOperation::Outcome &outcome) {
        answer = outcome;
        ++answers;
    });
    // The start returned at once, with the listing held on the worker.
    EXPECT_LT(clock.elapsed(), 250);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(held.load());
    ASSERT_TRUE(std::holds_alternative<TVKPrintQueueFailure>(*answer));
    EXPECT_EQ(std::get<TVKPrintQueueFailure>(*answer).kind, TVKPrintQueueFailureKind::PrintServerUnreachable);
    EXPECT_GE(clock.elapsed(), 900);
    // The listing comes back after the limit: its answer is dropped.
    release.set_value();
    ASSERT_TRUE(pollUntil([&] { return let.load(); }, std::chrono::seconds(30)));
    spinFor(std::chrono::milliseconds(500));
    EXPECT_EQ(answers, 1);
    system->setPrintersGate({});
}

// A device's queue whose PPD the server does not give has an unknown driver: no choice is made
// from it (it might be the one to remove), the print server's failure is told instead.
TEST(QueueChoice, AnUnreadPPDOfTheDevicesQueueFailsTheChoiceAsThePrintServers) {
    const auto system = choiceServer();
    system->setPPDFailure(Error::make(PrintSystemErrorDomain, 0x0500, QStringLiteral("no answer")));
    const auto outcome =
        TVKQueueChoiceOperation::readChoice(TVKQueueChoice::Purpose::SwitchToMakersDriver, choiceBlock(), system);
    ASSERT_TRUE(std::holds_alternative<TVKPrintQueueFailure>(outcome));
    EXPECT_EQ(std::get<TVKPrintQueueFailure>(outcome).subject, TVKPrintQueueFailureSubject::DriverFiles);
    EXPECT_EQ(std::get<TVKPrintQueueFailure>(outcome).kind, TVKPrintQueueFailureKind::PrintServerUnreachable);
}

// Switch and Update for devices reached by a typed address, several behind one host (a print
// server, a multi-port box), each with the device's own matching rule: the queues on the device's
// own endpoint go, those that match by host alone (another port, another queue name) stay.
TEST(QueueChoice, ATypedAddressDeviceRemovesOnlyTheQueuesOfItsOwnEndpoint) {
    struct Device {
        const char *name;
        QStringList protocols;
        std::optional<QUrl> ippURL;
        QStringList chosen; // by Switch
    };
    struct Queue {
        QString identifier;
        QString deviceURI;
    };
    const QString host = QStringLiteral("192.168.1.20");
    const Queue queues[] = {
        {"ipp_default", "ipp://192.168.1.20/ipp/print"},
        {"ipp_port_631", "ipp://192.168.1.20:631/ipp/print/"},
        {"ipps_default", "ipps://192.168.1.20/ipp/print"},
        {"ipp_other_path", "ipp://192.168.1.20/ipp/print2"},
        {"ipp_other_port", "ipp://192.168.1.20:8631/ipp/print"},
        {"socket_default", "socket://192.168.1.20"},
        {"socket_9100", "socket://192.168.1.20:9100"},
        {"socket_9101", "socket://192.168.1.20:9101"},
        {"lpd_default", "lpd://192.168.1.20"},
        {"lpd_queue2", "lpd://192.168.1.20/queue2"},
        {"other_host", "ipp://192.168.1.21/ipp/print"},
    };
    const Device devices[] = {
        {"IPP at /ipp/print", {TVKPrintingProtocol::IPP}, QUrl("ipp://192.168.1.20/ipp/print"),
         {"ipp_default", "ipp_port_631", "ipps_default"}},
        {"socket only", {TVKPrintingProtocol::Socket}, std::nullopt, {"socket_default", "socket_9100"}},
        {"LPD only", {TVKPrintingProtocol::LPD}, std::nullopt, {"lpd_default"}},
        {"IPP and socket", {TVKPrintingProtocol::IPP, TVKPrintingProtocol::Socket}, QUrl("ipp://192.168.1.20/ipp/print"),
         {"ipp_default", "ipp_port_631", "ipps_default", "socket_default", "socket_9100"}},
    };
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    for (const Queue &made : queues) {
        SimulatedPrintSystemBackend::Queue queue;
        queue.printer.identifier = made.identifier;
        queue.printer.deviceURI = made.deviceURI;
        queue.ppd = kChoiceGenericPPD;
        system->addQueue(queue);
    }
    for (const Device &d : devices) {
        SCOPED_TRACE(d.name);
        auto device = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{host});
        device->setBaseURL(QUrl(QStringLiteral("http://%1/").arg(host)));
        device->setModelName(QStringLiteral("QZ Model 400"));
        device->setLocationDetails(host);
        device->setIPPURL(d.ippURL);
        device->setSupportedPrintingProtocols(d.protocols);
        // The Part's matching still finds every queue on the host...
        const TVKQueueMatchingBlock block = device->queueMatchingBlock();
        int matched = 0;
        for (const Queue &made : queues) {
            const TVKQueueFacts facts(made.identifier, made.identifier, made.deviceURI, std::nullopt, false);
            matched += block(facts) == TVKQueueMatchThisDevice ? 1 : 0;
        }
        EXPECT_EQ(matched, 10);
        // ... but the choice keeps what matches by host alone.
        std::optional<TVKQueueChoiceOperation::Outcome> answer;
        auto operation = TVKQueueChoiceOperation::makeForDevice(TVKQueueChoice::Purpose::SwitchToMakersDriver, *device,
                                                                system);
        operation->start([&](const TVKQueueChoiceOperation::Outcome &outcome) { answer = outcome; });
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(std::holds_alternative<TVKQueueChoice>(*answer));
        QStringList chosen = std::get<TVKQueueChoice>(*answer).identifiers();
        chosen.sort();
        QStringList expected = d.chosen;
        expected.sort();
        EXPECT_EQ(chosen, expected);
    }
}
