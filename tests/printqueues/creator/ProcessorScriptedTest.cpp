// The device queue processor of a user who is no administrator against a scripted local print
// server: the progress it reports and its final codes for each outcome of the removal and the
// creation, the bounded restarts after a forbidden answer (HTTP 403, IPP status 1025), the fax
// queue after a driverless queue, and credentials asked once before the work; a PPD fetch that
// fails told by its cause, not as a device without a driver.
#include "base/core/TVKUserManagement.h"
#include "ipp/IPPServerSettings.h"
#include "ipp/IPPMessage.h"
#include "ipp/IPPStatusCode.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLError.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/fetchers/ITVKPPDsFetcher.h"
#include "printqueues/fetchers/TVKSharedPrinterPPDsFetcher.h"
#include "printqueues/sessions/TVKDeviceQueueCreationSession.h"
#include "tests/printqueues/creator/CreatorDevice.h"
#include "tests/printqueues/creator/QueueWorkRecorders.h"
#include "tests/printqueues/creator/ScriptedPrintServer.h"
#include "tests/support/RunLoopWait.h"

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

using pravon::TVKDeviceQueueProcessor;
using pravon::test::ScriptedPrintServer;
using Answer = pravon::test::ScriptedPrintServer::Answer;

// The script receives the operation as a plain int, so the server's enumerators are held here as
// ints for the scripts, the counts and the order check to compare with.
constexpr int scriptedAdd = ScriptedPrintServer::AddModifyPrinter;
constexpr int scriptedDelete = ScriptedPrintServer::DeletePrinter;
// The first try plus the restarts allowed after a forbidden answer. The state lists for a creation
// forbidden for ever are written out by hand with four 132 entries, one for each try, so a new
// MaxForbiddenRestarts needs those lists changed too.
constexpr int scriptedTries = 1 + TVKDeviceQueueProcessor::MaxForbiddenRestarts;

// Hands the PPD provider no PPD at all.
class EmptyPPDsFetcher : public pravon::ITVKPPDsFetcher {
public:
    // Calls the block before returning, so the provider gets its empty answer inside its own start
    // call. No failure() is overridden here; that is what makes this a source that answered with
    // nothing, and not one that failed.
    void startFetchingWithCompletionBlock(CompletionBlock block) override { block(QList<QByteArray>{}); }
    void cancel() override {}
};

// Hands the PPD provider nothing, for a reason: the print server or the device failed.
class FailingPPDsFetcher : public pravon::ITVKPPDsFetcher {
public:
    explicit FailingPPDsFetcher(pravon::TVKPrintQueueFailure failure) : failure_(std::move(failure)) {}
    // The block gets the same empty list as from EmptyPPDsFetcher. The reason does not travel with
    // it, so a caller can tell the two apart only by asking failure().
    void startFetchingWithCompletionBlock(CompletionBlock block) override { block(QList<QByteArray>{}); }
    void cancel() override {}
    std::optional<pravon::TVKPrintQueueFailure> failure() const override { return failure_; }

private:
    // Fixed at construction, so failure() gives the same reason before, during and after the
    // fetch.
    pravon::TVKPrintQueueFailure failure_;
};

// One row of the outcome table. The rows are filled by position, and neighbouring fields share
// types (three bools, two optional codes, two counts), so a field moved or put in the middle would
// shift values with little help from the compiler. New fields belong at the end with a default, as
// faxWithPPD and typed are.
struct ScriptedCase {
    const char *name;
    // Called with the operation and how many times that operation was asked before, counted from
    // 0. With nth < 2 the first two adds are refused and the third passes, so that row expects 3
    // adds.
    ScriptedPrintServer::Script script;
    // Names of the old queues handed to the processor for removal. The same list is what
    // queuesLeft() must return when the work fails.
    QStringList remove;
    bool faxingDevice = false;
    // False leaves the device pointer null, which the processor must answer with an error and no
    // request to create or delete.
    bool withDevice = true;
    // False gives the creator of the main queue an empty PPD source instead of ready PPD text. The
    // fax queue has its own switch, faxWithPPD.
    bool withPPD = true;
    pravon::TVKQueueType type = pravon::TVKQueueTypeAirPrint;
    std::optional<int> code; // none: success
    // The fax queue's error is told apart from the main one: a row can have a faxCode and still no
    // code, because the print queue was created and the work counts as a success.
    std::optional<int> faxCode;
    // Counts requests, refused ones included, so a creation refused once and not tried again is
    // still 1.
    int adds = 0;
    int deletes = 0;
    // The exact sequence the delegate must see. A restarted creation reports 132 and 4 again but
    // not 52, while repeated removals add nothing: 2 stands once even when the delete is sent
    // scriptedTries times.
    QList<std::int64_t> states;
    bool faxWithPPD = true;
    // Makes the device one whose address was typed in, so that its queue is named by the address
    // and the list of existing queues is not needed.
    bool typed = false;
};

// A default Answer is success. In the other answers the first number is the HTTP status and the
// second the IPP status: {403, 0} is refused by HTTP itself, {200, 0x0401} arrives well over HTTP
// and is refused inside the IPP reply.
Answer scriptedOk(int, int) {
    return {};
}

} // namespace

// Runs every row through the same path: a scripted server is made the local one, a processor gets
// the device, the old queues and a creator factory, and a recorder collects what the delegate is
// told. The checks then compare three views of the same work: the delegate's error and states, the
// processor's own results, and the requests the server counted.
TEST(QueueProcessorScripted, ProgressAndFinalCodesForEachOutcome) {
    // Names a group that is not expected to exist, so the user running the test does not count as
    // an administrator and the processor has to ask for credentials.
    pravon::UserDefaults::standard().setValue(pravon::TVKUserManagement::AdministratorGroupKey,
                                              QString("no-such-group-pravon"));
    // The states of one plain creation. By the rows in MappingTables the number is the creator's
    // state times 8, plus 4 for the main queue or 8 for the fax queue: creator state 6 gives 52,
    // 16 gives 132, and for fax 16 gives 136. A bare 4 is creator state 0, and the closing 0 means
    // the work is over.
    const QList<std::int64_t> created{52, 4, 132, 4, 0};
    const ScriptedCase cases[] = {
        {"created", scriptedOk, {}, false, true, true, pravon::TVKQueueTypeAirPrint, std::nullopt, std::nullopt, 1, 0,
         created},
        // The new queue first, then the old one goes.
        {"created, then removed", scriptedOk, {"outdated_queue"}, false, true, true, pravon::TVKQueueTypeAirPrint,
         std::nullopt, std::nullopt, 1, 1, {52, 4, 132, 4, 2, 0}},
        {"removal forbidden for ever",
         [](int op, int) { return op == scriptedDelete ? Answer{403, 0} : Answer{}; },
         {"outdated_queue"}, false, true, true, pravon::TVKQueueTypeAirPrint, 8, std::nullopt, 1, scriptedTries,
         {52, 4, 132, 4, 2, 0}},
        {"removal refused otherwise",
         [](int op, int) { return op == scriptedDelete ? Answer{200, 0x0406} : Answer{}; },
         {"outdated_queue"}, false, true, true, pravon::TVKQueueTypeAirPrint, 8, std::nullopt, 1, 1,
         {52, 4, 132, 4, 2, 0}},
        {"removal forbidden once",
         [](int op, int nth) { return op == scriptedDelete && nth == 0 ? Answer{403, 0} : Answer{}; },
         {"outdated_queue"}, false, true, true, pravon::TVKQueueTypeAirPrint, std::nullopt, std::nullopt, 1, 2,
         {52, 4, 132, 4, 2, 0}},
        // A failed creation removes nothing.
        {"creation refused while old queues wait for removal",
         [](int op, int) { return op == scriptedAdd ? Answer{200, 0x0400} : Answer{}; },
         {"outdated_queue"}, false, true, true, pravon::TVKQueueTypeAirPrint, 3, std::nullopt, 1, 0, created},
        {"creation forbidden over HTTP for ever",
         [](int op, int) { return op == scriptedAdd ? Answer{403, 0} : Answer{}; },
         {}, false, true, true, pravon::TVKQueueTypeAirPrint, 3, std::nullopt, scriptedTries, 0,
         {52, 4, 132, 4, 132, 4, 132, 4, 132, 4, 0}},
        {"creation forbidden by IPP status 1025 for ever",
         [](int op, int) { return op == scriptedAdd ? Answer{200, 0x0401} : Answer{}; },
         {}, false, true, true, pravon::TVKQueueTypeAirPrint, 3, std::nullopt, scriptedTries, 0,
         {52, 4, 132, 4, 132, 4, 132, 4, 132, 4, 0}},
        {"creation forbidden twice",
         [](int op, int nth) { return op == scriptedAdd && nth < 2 ? Answer{200, 0x0401} : Answer{}; },
         {}, false, true, true, pravon::TVKQueueTypeAirPrint, std::nullopt, std::nullopt, 3, 0,
         {52, 4, 132, 4, 132, 4, 132, 4, 0}},
        {"creation refused otherwise",
         [](int op, int) { return op == scriptedAdd ? Answer{200, 0x0400} : Answer{}; },
         {}, false, true, true, pravon::TVKQueueTypeAirPrint, 3, std::nullopt, 1, 0, created},
        {"print queue, then fax queue", scriptedOk, {}, true, true, true, pravon::TVKQueueTypeAirPrint, std::nullopt,
         std::nullopt, 2, 0, {52, 4, 132, 4, 56, 8, 136, 8, 0}},
        {"print queue, then a failed fax queue",
         [](int op, int nth) { return op == scriptedAdd && nth == 1 ? Answer{200, 0x0400} : Answer{}; },
         {}, true, true, true, pravon::TVKQueueTypeAirPrint, std::nullopt, 3, 2, 0, {52, 4, 132, 4, 56, 8, 136, 8, 0}},
        {"print queue, then a fax queue without a PPD", scriptedOk, {}, true, true, true, pravon::TVKQueueTypeAirPrint,
         std::nullopt, 1, 1, 0, {52, 4, 132, 4, 56, 8, 0}, false},
        {"a fax queue only follows a driverless queue", scriptedOk, {}, true, true, true,
         pravon::TVKQueueTypeMakersDriver, std::nullopt, std::nullopt, 1, 0, created},
        {"no PPD", scriptedOk, {"outdated_queue"}, false, true, false, pravon::TVKQueueTypeAirPrint, 1, std::nullopt,
         0, 0, {52, 4, 0}},
        {"scanner-only queue of a device that prints", scriptedOk, {}, false, true, true,
         pravon::TVKQueueTypeScannerOnly, 3, std::nullopt, 0, 0, {52, 4, 0}},
        {"no device", scriptedOk, {}, false, false, true, pravon::TVKQueueTypeAirPrint, 6, std::nullopt, 0, 0, {52, 0}},
        // Without the list of existing queues no name is known to be free: nothing is created.
        {"the existing queues cannot be listed",
         [](int op, int) { return op == ScriptedPrintServer::GetPrinters ? Answer{500, 0} : Answer{}; },
         {}, false, true, true, pravon::TVKQueueTypeAirPrint, 3, std::nullopt, 0, 0, {52, 4, 0}},
        // A typed address names its queue without the list, which it never reads.
        {"a typed address while the existing queues cannot be listed",
         [](int op, int) { return op == ScriptedPrintServer::GetPrinters ? Answer{500, 0} : Answer{}; },
         {}, false, true, true, pravon::TVKQueueTypeAirPrint, std::nullopt, std::nullopt, 1, 0, created, true, true},
    };
    // Server, device, processor and recorder are built anew for each row, so the request counts
    // and the nth given to the script start from zero.
    for (const ScriptedCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrintServer server(c.script);
        ASSERT_TRUE(server.start());
        // The local server is a setting shared by the whole process. It has to point at the
        // scripted server before the processor starts, and it is put back at the end of the row.
        pravon::IPPServerSettings::setLocalServer(server.address());
        // Stays null for the row without a device and is passed on to the processor as it is.
        std::shared_ptr<pravon::test::SettablePrinter> device;
        if (c.withDevice) {
            device = pravon::test::creatorDevice();
            device->airFax = c.faxingDevice;
            if (c.typed) {
                // Place and location together make the typed address. With them the row succeeds
                // although the script answers GetPrinters with 500, while the row before it, with
                // the same script, ends with code 3 and no add.
                device->place = pravon::TVKPrinterLocationTypeManual;
                device->location = QStringLiteral("192.168.1.20");
            }
            // Gives the same address to the three types, so what differs between rows comes from
            // the row's type and script and not from a missing address. The scanner-only type gets
            // none.
            for (const auto type : {pravon::TVKQueueTypeMakersDriver, pravon::TVKQueueTypeAirPrint,
                                    pravon::TVKQueueTypeAirPrintFax})
                device->urls[type] = "ipp://127.0.0.1:9/ipp/print";
        }
        auto processor = std::make_shared<TVKDeviceQueueProcessor>(device, c.type, nullptr, c.remove);
        // The print system lists the old queue for as long as the test: a failed removal leaves it.
        auto system = std::make_shared<pravon::SimulatedPrintSystemBackend>();
        // The name must match the one in the rows' remove lists, as the processor looks up there
        // what it is to delete.
        system->addQueue({{"outdated_queue", "Outdated", QString("ipp://127.0.0.1:9/ipp/print")}, {}, QByteArray("*PPD-Adobe: \"4.3\"\n")});
        processor->setPrintSystem(system);
        // The factory takes copies of the two flags, so it does not depend on the row still being
        // in reach when the processor calls it.
        const bool withPPD = c.withPPD;
        const bool faxWithPPD = c.faxWithPPD;
        // The processor calls this for each queue it creates, with that queue's type. A faxing
        // device with a driverless queue leads to a second call with the fax type after the first
        // queue is done.
        processor->setCreatorFactory([withPPD, faxWithPPD](const std::shared_ptr<pravon::ITVKPrinter> &d,
                                                           const std::shared_ptr<pravon::TVKICDeviceInfo> &info,
                                                           pravon::TVKQueueType type) {
            auto creator = std::make_shared<pravon::TVKDeviceQueueCreator>(d, info, type);
            // The fax queue follows faxWithPPD and any other type withPPD. In the row of the fax
            // queue without a PPD the first creator gets text and adds its queue, the second gets
            // an empty source: one add in all, no main error and faxCode 1.
            if (type == pravon::TVKQueueTypeAirPrintFax ? faxWithPPD : withPPD)
                creator->setPPDContent(QStringLiteral("*PPD-Adobe: \"4.3\"\n"));
            else
                creator->setPPDsFetcherFactory(
                    [](const pravon::TVKDeviceQueuePPDProvider &) { return std::make_shared<EmptyPPDsFetcher>(); });
            return creator;
        });
        pravon::test::ProcessorRecorder recorder;
        // One pair is enough, since the processor may ask only once; the count of demands is
        // checked below.
        recorder.answers = {{"admin", "secret"}};
        // Set before start(), because the first state and the demand for credentials would
        // otherwise have nobody to go to.
        processor->setDelegate(&recorder);
        processor->start();
        // The work goes on in the run loop, so the test has to turn it until the delegate is told
        // of the end. The time limit only keeps a processor that never finishes from hanging the
        // test.
        ASSERT_TRUE(pravon::test::spinUntil([&] { return recorder.finished > 0; }, std::chrono::seconds(60)));
        // Turns the loop a little longer after the end, so that a second finish message or a late
        // demand would still be counted by the checks that follow.
        pravon::test::spinFor(std::chrono::milliseconds(50));
        EXPECT_EQ(recorder.finished, 1);
        // Asked once, before any work, and never again.
        EXPECT_EQ(recorder.demands, 1);
        // Compares with the total above: both being 1 means that the single demand came ahead of
        // the work.
        EXPECT_EQ(recorder.demandsBeforeWork, 1);
        // The old queues are left after any failure (none was removed before the new queue, or
        // the removal failed), and after no success.
        EXPECT_EQ(processor->queuesLeft(), c.code ? c.remove : QStringList());
        // Follows the main queue alone. After a failed fax queue there is no main code, so the
        // switch still counts as done.
        EXPECT_EQ(processor->switchHappened(), !c.code.has_value());
        // Nothing is deleted before the new queue was added.
        const QList<int> operations = server.operations();
        // Rows without a removal have no delete to place. Both lookups give the first request of
        // their kind, so repeated tries do not disturb the comparison.
        if (operations.contains(scriptedDelete)) {
            EXPECT_LT(operations.indexOf(scriptedAdd), operations.indexOf(scriptedDelete));
        }
        // Whether there is an error is checked first, and the values only where both sides have
        // one; otherwise an unexpected success would read an empty optional instead of just
        // failing the check.
        EXPECT_EQ(recorder.error.has_value(), c.code.has_value());
        if (recorder.error && c.code) {
            EXPECT_EQ(recorder.error->domain, TVKDeviceQueueProcessor::ErrorDomain);
            EXPECT_EQ(recorder.error->code, *c.code);
        }
        EXPECT_EQ(recorder.faxQueueError.has_value(), c.faxCode.has_value());
        if (recorder.faxQueueError && c.faxCode) {
            EXPECT_EQ(recorder.faxQueueError->code, *c.faxCode);
        }
        // The server's own count shows the restarts: a 403 or a 0x0401 leads to scriptedTries
        // adds, while 0x0400 stops after one.
        EXPECT_EQ(server.count(scriptedAdd), c.adds);
        EXPECT_EQ(server.count(scriptedDelete), c.deletes);
        EXPECT_EQ(recorder.states, c.states);
        // After the end the processor is back at rest: no progress, and neither the creator nor
        // the removal session is held any more.
        EXPECT_EQ(processor->progressState(), 0);
        EXPECT_FALSE(processor->deviceQueueCreator());
        EXPECT_FALSE(processor->queueRemovalSession());
        // Done before the server of this row goes out of scope, so the shared setting does not
        // keep the address of a server that is gone.
        pravon::IPPServerSettings::setLocalServer({});
    }
}

namespace {

// Puts a replaced queue back in the test's record only: what it was given, and its answer.
class RecordedRestoreSession : public pravon::TVKDeviceQueueCreationSession {
public:
    // Hands the queue's data on to the real session class, so that the accessors used in start()
    // return what the processor passed in. The list belongs to the test and must outlive the
    // session.
    RecordedRestoreSession(QString name, QUrl uri, QString deviceURI, QByteArray ppd, QStringList *made)
        : TVKDeviceQueueCreationSession(std::move(name), std::move(uri), std::move(deviceURI), std::move(ppd), {}),
          made_(made) {}
    void start() override {
        // Written down as name|path|device URI|PPD, the same order in which the test builds
        // oldRecord. Nothing is sent, so a restore does not show up in the server's count of adds.
        made_->append(QStringList{queueName(), IPPPrinterURI().path(), deviceURI(), QString::fromUtf8(PPDData())}.join('|'));
        // The strong reference keeps the session alive until the queued block has run, even if its
        // owner lets go of it in the meantime.
        auto self = shared_from_this();
        // The answer comes from the run loop and not from inside start(), so the caller has
        // finished starting the session before it hears of the end. The delegate is looked up only
        // then, as it may have been cleared; the empty error means success.
        pravon::RunLoop::current()->perform([self] {
            if (self->delegate())
                self->delegate()->sessionDidFinishWithError(*self, std::nullopt);
        });
    }

private:
    QStringList *made_;
};

} // namespace

// A typed address names its queue by the address, so the new queue takes the name of the old one
// of that address: that queue is read before anything changes, is made again as it was when the
// creation fails, and is never deleted after a good creation (it is the new queue); the other old
// queues go only after the new one exists. A queue that cannot be read first stops the work with
// nothing changed.
TEST(QueueProcessorScripted, ATypedAddressQueueReplacedByNameIsPutBackWhenTheCreationFails) {
    pravon::UserDefaults::standard().setValue(pravon::TVKUserManagement::AdministratorGroupKey,
                                              QString("no-such-group-pravon"));
    // The NickName line is not in the PPD of the new queue, so the record of a restore shows
    // whether the old PPD was put back or the new one.
    const QByteArray oldPPD("*PPD-Adobe: \"4.3\"\n*NickName: \"Old Generic\"\n");
    struct Case {
        const char *name;
        bool creationRefused;
        // Makes the print system fail, so the old queue's data cannot be read ahead of the change.
        bool unreadable;
        std::optional<int> code;
        int adds, deletes;
        // What the restore sessions were given, one string for each; empty where no restore may
        // happen.
        QStringList restored;
        QStringList left;
    };
    // The first part is the display name, while the queue's own name stands in the path. The
    // device URI is the old socket address and not the ipp address of the new queue, so a restore
    // made from the new queue's data would not match.
    const QString oldRecord = QStringList{"Old queue", "/printers/192_168_1_20", "socket://192.168.1.20",
                                          QString::fromUtf8(oldPPD)}.join('|');
    // In the refused row the single add is the failed creation; the restore is only recorded. Both
    // names stay in the left list there: one queue was made again and the other was not touched.
    const Case cases[] = {
        {"created: only the other old queue is deleted", false, false, std::nullopt, 1, 1, {}, {}},
        {"creation refused: the same-named queue is made again, nothing deleted", true, false,
         TVKDeviceQueueProcessor::QueueCreationFailed, 1, 0, {oldRecord}, {"192_168_1_20", "other_queue"}},
        {"the same-named queue cannot be read: nothing is sent", false, true,
         TVKDeviceQueueProcessor::QueueRemovalFailed, 0, 0, {}, {"192_168_1_20", "other_queue"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool refused = c.creationRefused;
        ScriptedPrintServer server([refused](int op, int) {
            return op == scriptedAdd && refused ? Answer{200, 0x0400} : Answer{};
        });
        ASSERT_TRUE(server.start());
        pravon::IPPServerSettings::setLocalServer(server.address());
        auto device = pravon::test::creatorDevice();
        device->place = pravon::TVKPrinterLocationTypeManual;
        device->location = QStringLiteral("192.168.1.20");
        device->urls[pravon::TVKQueueTypeAirPrint] = "ipp://192.168.1.20/ipp/print";
        auto system = std::make_shared<pravon::SimulatedPrintSystemBackend>();
        system->addQueue({{"192_168_1_20", "Old queue", QString("socket://192.168.1.20")}, {}, oldPPD});
        // A second old queue of the same device under another name. It does not collide with the
        // new one, so it is the one that has to be deleted after a good creation.
        system->addQueue({{"other_queue", "Other", QString("ipp://192.168.1.20/ipp/print")}, {}, oldPPD});
        // Set before the work starts, so that already the first reading of the old queue fails.
        if (c.unreadable)
            system->setFailure(pravon::Error::make(pravon::PrintSystemErrorDomain, -1, "unreachable"));
        auto processor = std::make_shared<TVKDeviceQueueProcessor>(device, pravon::TVKQueueTypeAirPrint, nullptr,
                                                                   QStringList{"192_168_1_20", "other_queue"});
        processor->setPrintSystem(system);
        QStringList restored;
        // Puts the recording session in place of the real one, so the data of a restore can be
        // compared word for word.
        processor->setRestoreSessionFactory([&restored](const QString &name, const QUrl &uri, const QString &deviceURI,
                                                        const QByteArray &ppd) {
            return std::make_shared<RecordedRestoreSession>(name, uri, deviceURI, ppd, &restored);
        });
        processor->setCreatorFactory([](const std::shared_ptr<pravon::ITVKPrinter> &d,
                                        const std::shared_ptr<pravon::TVKICDeviceInfo> &info, pravon::TVKQueueType type) {
            auto creator = std::make_shared<pravon::TVKDeviceQueueCreator>(d, info, type);
            creator->setPPDContent(QStringLiteral("*PPD-Adobe: \"4.3\"\n"));
            return creator;
        });
        pravon::test::ProcessorRecorder recorder;
        recorder.answers = {{"admin", "secret"}};
        processor->setDelegate(&recorder);
        processor->start();
        ASSERT_TRUE(pravon::test::spinUntil([&] { return recorder.finished > 0; }, std::chrono::seconds(60)));
        pravon::test::spinFor(std::chrono::milliseconds(50));
        EXPECT_EQ(recorder.finished, 1);
        EXPECT_EQ(recorder.error.has_value(), c.code.has_value());
        if (recorder.error && c.code) {
            EXPECT_EQ(recorder.error->code, *c.code);
        }
        // Zero in the unreadable row: the processor must stop before the creation, since it could
        // not put the old queue back after a failure.
        EXPECT_EQ(server.count(scriptedAdd), c.adds);
        EXPECT_EQ(server.count(scriptedDelete), c.deletes);
        EXPECT_EQ(restored, c.restored);
        EXPECT_EQ(processor->queuesLeft(), c.left);
        // On success the new queue carries the very name of the old one, which is why that name
        // must not be deleted afterwards although it stood in the removal list.
        if (!c.code) {
            EXPECT_EQ(processor->createdQueueName(), QStringLiteral("192_168_1_20"));
        }
        pravon::IPPServerSettings::setLocalServer({});
    }
}

// A PPD fetch that got nothing because the print server or the device failed ends the work before
// any removal, with an error that says whose failure it was; only a source that answered with
// nothing is "no driver".
TEST(QueueProcessorScripted, AFailedPPDFetchIsToldByItsCauseNotAsNoDriver) {
    using pravon::Error;
    using pravon::TVKPrintQueueFailure;
    using Kind = pravon::TVKPrintQueueFailureKind;
    // Carries a URL error beneath the IPP one: the connection itself failed, so the print server
    // is told as not reached.
    const Error noConnection = Error::make(
        pravon::IPPMessage::ErrorDomain, pravon::IPPStatusCode::ServerErrorServiceUnavailable, "unavailable",
        pravon::URLError::make(pravon::URLError::CannotConnectToHost, "Connection refused"));
    // A time limit passed without an answer is told the same way as a refused connection, as
    // unreachable.
    const Error timedOut =
        Error::make(pravon::IPPMessage::ErrorDomain, pravon::IPPStatusCode::ClientErrorTimeout, "timeout",
                    pravon::URLError::make(pravon::URLError::TimedOut, "The request timed out."));
    // Has no URL error beneath it. It stands for a server that was reached and answered with a
    // status, and so it is told as a refusal.
    const Error refused(pravon::IPPMessage::ErrorDomain, pravon::IPPStatusCode::ServerErrorInternalError);
    const struct {
        const char *name;
        // Without a value the case uses the source that is merely empty; with one, the source that
        // fails for this reason.
        std::optional<TVKPrintQueueFailure> fetchFailure;
        int code;
        // Needed besides the code: four of the cases end with QueueCreationFailed, and only the
        // kind tells an unreachable server, a refusal and an unreachable device apart.
        Kind kind;
    } cases[] = {
        {"no PPD at the source", std::nullopt, TVKDeviceQueueProcessor::NoUsablePPD, Kind::NoDriver},
        {"print server not reached", TVKPrintQueueFailure::ofPrintServerError(noConnection),
         TVKDeviceQueueProcessor::QueueCreationFailed, Kind::PrintServerUnreachable},
        {"print server silent past the time limit", TVKPrintQueueFailure::ofPrintServerError(timedOut),
         TVKDeviceQueueProcessor::QueueCreationFailed, Kind::PrintServerUnreachable},
        {"print server refusing with a status", TVKPrintQueueFailure::ofPrintServerError(refused),
         TVKDeviceQueueProcessor::QueueCreationFailed, Kind::PrintServerRefused},
        {"device not answering the print server",
         TVKPrintQueueFailure::ofDeviceError(Error("com.qz.tarvik.AirPrintPPDsFetcher", 1)),
         TVKDeviceQueueProcessor::QueueCreationFailed, Kind::DeviceUnreachable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is ever sent to it: the work ends before the removal.
        ScriptedPrintServer server(scriptedOk);
        ASSERT_TRUE(server.start());
        pravon::IPPServerSettings::setLocalServer(server.address());
        auto device = pravon::test::creatorDevice();
        for (const auto type : {pravon::TVKQueueTypeMakersDriver, pravon::TVKQueueTypeAirPrint})
            device->urls[type] = "ipp://127.0.0.1:9/ipp/print";
        // An old queue is named for removal on purpose, so that the count of deletes at the end
        // shows it was left alone.
        auto processor = std::make_shared<TVKDeviceQueueProcessor>(device, pravon::TVKQueueTypeMakersDriver, nullptr,
                                                                   QStringList{"outdated_queue"});
        const std::optional<TVKPrintQueueFailure> fetchFailure = c.fetchFailure;
        processor->setCreatorFactory([fetchFailure](const std::shared_ptr<pravon::ITVKPrinter> &d,
                                                    const std::shared_ptr<pravon::TVKICDeviceInfo> &info,
                                                    pravon::TVKQueueType type) {
            auto creator = std::make_shared<pravon::TVKDeviceQueueCreator>(d, info, type);
            creator->setPPDsFetcherFactory(
                [fetchFailure](const pravon::TVKDeviceQueuePPDProvider &) -> std::shared_ptr<pravon::ITVKPPDsFetcher> {
                    // The two branches return different classes, so the lambda has to state the
                    // common pointer type as its return type.
                    if (fetchFailure)
                        return std::make_shared<FailingPPDsFetcher>(*fetchFailure);
                    return std::make_shared<EmptyPPDsFetcher>();
                });
            return creator;
        });
        pravon::test::ProcessorRecorder recorder;
        recorder.answers = {{"admin", "secret"}};
        processor->setDelegate(&recorder);
        processor->start();
        ASSERT_TRUE(pravon::test::spinUntil([&] { return recorder.finished > 0; }, std::chrono::seconds(60)));
        ASSERT_TRUE(recorder.error.has_value());
        EXPECT_EQ(recorder.error->code, c.code);
        // Works from the delivered error alone, so the cause found by the fetcher must have been
        // carried along inside that error all the way to the delegate.
        const std::optional<TVKPrintQueueFailure> told = TVKDeviceQueueProcessor::failureForError(*recorder.error);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->kind, c.kind) << recorder.error->toString().toStdString();
        EXPECT_EQ(server.count(scriptedDelete), 0);
        EXPECT_EQ(server.count(scriptedAdd), 0);
        pravon::IPPServerSettings::setLocalServer({});
    }
}

// Follows one creation that is forbidden at each try, to see that the final error still holds the
// whole chain of causes and that each try asked for the same queue name.
TEST(QueueProcessorScripted, TheUnderlyingErrorsOfTheBoundedRestartsAreKept) {
    pravon::UserDefaults::standard().setValue(pravon::TVKUserManagement::AdministratorGroupKey,
                                              QString("no-such-group-pravon"));
    ScriptedPrintServer server([](int op, int) { return op == scriptedAdd ? Answer{403, 0} : Answer{}; });
    ASSERT_TRUE(server.start());
    pravon::IPPServerSettings::setLocalServer(server.address());
    auto device = pravon::test::creatorDevice();
    device->urls[pravon::TVKQueueTypeAirPrint] = "ipp://127.0.0.1:9/ipp/print";
    auto processor = std::make_shared<TVKDeviceQueueProcessor>(device, pravon::TVKQueueTypeAirPrint, nullptr,
                                                               QStringList{});
    processor->setCreatorFactory([](const std::shared_ptr<pravon::ITVKPrinter> &d,
                                    const std::shared_ptr<pravon::TVKICDeviceInfo> &info, pravon::TVKQueueType type) {
        auto creator = std::make_shared<pravon::TVKDeviceQueueCreator>(d, info, type);
        creator->setPPDContent(QStringLiteral("*PPD-Adobe: \"4.3\"\n"));
        return creator;
    });
    pravon::test::ProcessorRecorder recorder;
    recorder.answers = {{"admin", "secret"}};
    processor->setDelegate(&recorder);
    processor->start();
    ASSERT_TRUE(pravon::test::spinUntil([&] { return recorder.finished > 0; }, std::chrono::seconds(60)));
    ASSERT_TRUE(recorder.error);
    // Processor 3 <- creator 4 (the session failed) <- IPP 1025 <- HTTP 403.
    const std::optional<pravon::Error> creator = recorder.error->underlyingError();
    ASSERT_TRUE(creator);
    EXPECT_EQ(creator->domain, pravon::TVKDeviceQueueCreator::ErrorDomain);
    EXPECT_EQ(creator->code, pravon::TVKDeviceQueueCreator::SessionFailed);
    const std::optional<pravon::Error> ipp = creator->underlyingError();
    ASSERT_TRUE(ipp);
    EXPECT_EQ(ipp->domain, "IPPErrorDomain");
    // 1025 is 0x0401, the IPP status for forbidden. The server here answered HTTP 403, which is
    // turned into that status, so both ways of forbidding look alike to the restart; the HTTP code
    // stays beneath.
    EXPECT_EQ(ipp->code, 1025);
    ASSERT_TRUE(ipp->underlyingError());
    EXPECT_EQ(ipp->underlyingError()->code, 403);
    // Each try asked for the queue's name on the print server: the request went to that name.
    const QList<pravon::test::HTTPRecordedRequest> requests = server.http().requests();
    // Counts the requests whose body names this queue. If a restart chose a fresh name, fewer than
    // scriptedTries requests would match.
    int adds = 0;
    for (const auto &request : requests)
        if (request.body.contains("ipp://localhost:631/printers/QZ_Printer_200"))
            ++adds;
    EXPECT_EQ(adds, scriptedTries);
    pravon::IPPServerSettings::setLocalServer({});
}

// Checks the two translations directly, without a server or a run loop: the creator's state to the
// processor's, and the creator's error to the processor's.
TEST(QueueProcessorScripted, MappingTables) {
    const struct {
        std::int64_t creatorState;
        pravon::TVKQueueType type;
        std::int64_t processorState;
    } progress[] = {
        {0, pravon::TVKQueueTypeAirPrint, 4},       {6, pravon::TVKQueueTypeAirPrint, 52},
        {14, pravon::TVKQueueTypeMakersDriver, 116}, {16, pravon::TVKQueueTypeScannerOnly, 132},
        {0, pravon::TVKQueueTypeAirPrintFax, 8},    {16, pravon::TVKQueueTypeAirPrintFax, 136},
    };
    // The number is the creator's state times 8, plus 4, or plus 8 for the fax type: 14 gives 14 *
    // 8 + 4 = 116, and 16 for fax gives 16 * 8 + 8 = 136.
    for (const auto &p : progress)
        EXPECT_EQ(TVKDeviceQueueProcessor::progressStateForCreatorState(p.creatorState, p.type), p.processorState)
            << p.creatorState << " " << p.type;

    // Creator codes 1 and 2 keep their number, and 4 to 7 all become 3. The last row has code 1 as
    // well but from another domain and becomes 7, so the domain has to be looked at before the
    // code.
    const struct {
        QString domain;
        int code;
        int mapped;
    } errors[] = {
        {pravon::TVKDeviceQueueCreator::ErrorDomain, 1, 1}, {pravon::TVKDeviceQueueCreator::ErrorDomain, 2, 2},
        {pravon::TVKDeviceQueueCreator::ErrorDomain, 4, 3}, {pravon::TVKDeviceQueueCreator::ErrorDomain, 5, 3},
        {pravon::TVKDeviceQueueCreator::ErrorDomain, 6, 3}, {pravon::TVKDeviceQueueCreator::ErrorDomain, 7, 3},
        {"IPPErrorDomain", 1, 7},
    };
    for (const auto &e : errors) {
        const pravon::Error mapped = TVKDeviceQueueProcessor::errorForCreatorError(pravon::Error(e.domain, e.code));
        // Written out as text and not taken from the constant, so a change of the domain string is
        // noticed here.
        EXPECT_EQ(mapped.domain, "com.qz.tarvik.DeviceQueueProcessor");
        EXPECT_EQ(mapped.code, e.mapped) << e.domain.toStdString() << " " << e.code;
        // The translation joins several codes into one, so the original error must stay beneath it
        // or the detail would be lost.
        ASSERT_TRUE(mapped.underlyingError());
        EXPECT_EQ(mapped.underlyingError()->code, e.code);
    }
}

// A queue that another computer shares, whose computer refuses the connection, refuses the PPD
// with a status, or answers that it has no PPD: the first two are told as that computer's print
// server's failure (not as a device without a driver), the last as no driver. The local print
// server is never asked to change anything, and the old queue is left.
TEST(QueueProcessorScripted, ASharingComputersFailureIsToldAsItsPrintServers) {
    using Kind = pravon::TVKPrintQueueFailureKind;
    using Subject = pravon::TVKPrintQueueFailureSubject;
    pravon::UserDefaults::standard().setValue(pravon::TVKUserManagement::AdministratorGroupKey,
                                              QString("no-such-group-pravon"));
    // The sharing computer's print server: one that refuses the PPD with a status, one that has none.
    ScriptedPrintServer refusing([](int, int) { return Answer{200, 0x0500}; });
    // Here the other computer did answer, only that it has nothing for this queue. That status
    // must end as no driver, unlike the 0x0500 of the server above.
    ScriptedPrintServer withoutPPD([](int, int) { return Answer{200, 0x0406}; });
    ASSERT_TRUE(refusing.start());
    ASSERT_TRUE(withoutPPD.start());
    // A port on loopback that nothing listens on.
    int closedPort = 0;
    {
        // Listening without a port number lets the system pick a free one. The probe closes at the
        // end of the block, and the number is then used as a port where a connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const struct {
        const char *name;
        QString host;
        int code;
        Kind kind;
        // Says whose failure it was. The two failures belong to the sharing computer, while a
        // missing PPD is put down to the queue list.
        Subject subject;
    } cases[] = {
        {"the computer refuses the connection", QStringLiteral("127.0.0.1:%1").arg(closedPort),
         TVKDeviceQueueProcessor::QueueCreationFailed, Kind::PrintServerUnreachable, Subject::SharingComputer},
        {"its print server refuses the PPD", refusing.address(), TVKDeviceQueueProcessor::QueueCreationFailed,
         Kind::PrintServerRefused, Subject::SharingComputer},
        {"its print server has no PPD for the queue", withoutPPD.address(), TVKDeviceQueueProcessor::NoUsablePPD,
         Kind::NoDriver, Subject::QueueList},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The local server would accept anything, so a creation or removal sent by mistake would
        // go through and be seen in the counts. It is separate from the server that plays the
        // sharing computer.
        ScriptedPrintServer local(scriptedOk);
        ASSERT_TRUE(local.start());
        pravon::IPPServerSettings::setLocalServer(local.address());
        auto device = pravon::test::creatorDevice();
        device->urls[pravon::TVKQueueTypeSharedQueue] = "ipp://" + c.host + "/printers/shared";
        auto processor = std::make_shared<TVKDeviceQueueProcessor>(device, pravon::TVKQueueTypeSharedQueue, nullptr,
                                                                   QStringList{"outdated_queue"});
        const QString host = c.host;
        processor->setCreatorFactory([host](const std::shared_ptr<pravon::ITVKPrinter> &d,
                                            const std::shared_ptr<pravon::TVKICDeviceInfo> &info,
                                            pravon::TVKQueueType type) {
            auto creator = std::make_shared<pravon::TVKDeviceQueueCreator>(d, info, type);
            // The real fetcher for shared queues runs here against the case's host, so its own
            // reading of a refused connection or an IPP status is tested along with the processor.
            creator->setPPDsFetcherFactory([host](const pravon::TVKDeviceQueuePPDProvider &) {
                return std::make_shared<pravon::TVKSharedPrinterPPDsFetcher>(host, QStringLiteral("/printers/shared"));
            });
            return creator;
        });
        pravon::test::ProcessorRecorder recorder;
        recorder.answers = {{"admin", "secret"}};
        processor->setDelegate(&recorder);
        processor->start();
        // A longer limit than in the other tests; this wait covers real requests of the fetcher to
        // the other host.
        ASSERT_TRUE(pravon::test::spinUntil([&] { return recorder.finished > 0; }, std::chrono::seconds(90)));
        ASSERT_TRUE(recorder.error.has_value());
        EXPECT_EQ(recorder.error->code, c.code) << recorder.error->toString().toStdString();
        const auto told = TVKDeviceQueueProcessor::failureForError(*recorder.error);
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(told->kind, c.kind) << recorder.error->toString().toStdString();
        EXPECT_EQ(told->subject, c.subject);
        EXPECT_EQ(local.count(scriptedAdd), 0);
        EXPECT_EQ(local.count(scriptedDelete), 0);
        // The failure came before anything was removed, so the old queue is still reported as
        // left.
        EXPECT_EQ(processor->queuesLeft(), QStringList{"outdated_queue"});
        pravon::IPPServerSettings::setLocalServer({});
    }
}
