// Queue creation and removal sessions against a private cupsd of these tests' own that demands
// Basic credentials of its administrator (a user only that cupsd knows) for adding and deleting
// queues: the print-server library's variant (administrators) and the IPP variant (anyone else),
// with each kind of PPD, with credentials right, wrong and cancelled. A second private cupsd
// shares a queue whose PPD names programs; the PPD a local queue gets from it names none. A
// scanner-only queue is accepted and refuses print jobs with its backend's message.
#include "base/core/TVKUserManagement.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/print/SimulatedPrintServerAdministration.h"
#include "printqueues/provider/TVKScannerPPDFetcher.h"
#include "printqueues/fetchers/TVKSharedPrinterPPDsFetcher.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "printqueues/sessions/TVKDeviceQueueCreationCUPSSession.h"
#include "printqueues/sessions/TVKDeviceQueueCreationIPPSession.h"
#include "printqueues/sessions/TVKPrintQueueRemovalCUPSSession.h"
#include "printqueues/sessions/TVKPrintQueueRemovalIPPSession.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// Comes back empty when the variable is unset. The first peer test asserts that it is set, because
// an empty name would look like giving up to the sessions.
QString adminUser() {
    return qEnvironmentVariable("PRAVON_QUEUES_ADMIN_USER");
}
QString adminPassword() {
    return qEnvironmentVariable("PRAVON_QUEUES_ADMIN_PASSWORD");
}

// A file that cannot be opened gives an empty array rather than a failure, so callers that need
// the text have to check for emptiness themselves.
QByteArray fixtureText(const QString &name) {
    QFile file(fixture("printqueues/fixtures/" + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks the server through lpstat instead of believing a session's report. The colon ends the name
// in the match, so "q" is not found in a line about "q2". The match depends on lpstat's English
// wording.
bool queueExists(const QString &name) {
    return runCupsCommand("lpstat", {"-v", name}).contains("device for " + name + ":");
}

// The name goes into the path unescaped, so tests keep to letters, digits and underscores.
QUrl queueURI(const QString &name) {
    return QUrl("ipp://localhost/printers/" + name);
}

// Answers credential demands from a script: each answer in turn (none: give up), then gives up.
template <typename Session>
struct ScriptedCredentials {
    // An empty entry gives up at that demand, exactly as running past the end of the list does.
    // Listing it makes the script's size equal the number of demands expected.
    QList<std::optional<std::pair<QString, QString>>> answers;
    int demands = 0;
    // Waits look at this count and not at the error, because a successful end leaves the error
    // empty too.
    int finished = 0;
    std::optional<Error> error;
    // The count serves as the index of the next answer. With {wrong, nullopt}, the first demand
    // sends the wrong password and the second sends two null strings, which leaves demands at 2.
    // It is raised before the session is called, so a demand arriving from inside that call would
    // take the next answer and not the same one again.
    void demanded(Session &session) {
        const auto answer = demands < answers.size() ? answers[demands] : std::nullopt;
        ++demands;
        if (answer)
            session.continueWithUsername(answer->first, answer->second);
        else
            session.continueWithUsername(QString(), QString());
    }
};

// Bound to the common session base, so one recorder serves both variants. It is handed over as a
// raw pointer and has to outlive the session's use of it.
struct CreationRecorder : TVKDeviceQueueCreationSessionDelegate, ScriptedCredentials<TVKDeviceQueueCreationSession> {
    void sessionDidFinishWithError(TVKDeviceQueueCreationSession &, const std::optional<Error> &e) override {
        ++finished;
        error = e;
    }
    void sessionDidReceiveAuthenticationChallenge(TVKDeviceQueueCreationSession &session) override {
        demanded(session);
    }
};

struct RemovalRecorder : TVKPrintQueueRemovalSessionDelegate, ScriptedCredentials<TVKPrintQueueRemovalSession> {
    void sessionDidFinishWithError(TVKPrintQueueRemovalSession &, const std::optional<Error> &e) override {
        ++finished;
        error = e;
    }
    void sessionDidReceiveAuthenticationChallenge(TVKPrintQueueRemovalSession &session) override {
        demanded(session);
    }
};

enum class Variant { CUPS, IPP };

// May return null, since make gives no session for arguments it refuses; create() turns that into
// an error.
std::shared_ptr<TVKDeviceQueueCreationSession> creation(Variant variant, const QString &name, const QString &deviceURI,
                                                        const QByteArray &ppd, const QString &location = {}) {
    if (variant == Variant::CUPS)
        return TVKDeviceQueueCreationCUPSSession::make(name, queueURI(name), deviceURI, ppd, location);
    return TVKDeviceQueueCreationIPPSession::make(name, queueURI(name), deviceURI, ppd, location);
}

std::shared_ptr<TVKPrintQueueRemovalSession> removal(Variant variant, const QStringList &names) {
    if (variant == Variant::CUPS)
        return TVKPrintQueueRemovalCUPSSession::make(names);
    return std::make_shared<TVKPrintQueueRemovalIPPSession>(names);
}

// Runs one creation to its end and returns the reported error, or nullopt for success. The
// recorder must be fresh: finished is not reset here, so a used one would end the wait at once and
// return its old error.
std::optional<Error> create(Variant variant, const QString &name, const QString &deviceURI, const QByteArray &ppd,
                            CreationRecorder &recorder) {
    const auto session = creation(variant, name, deviceURI, ppd);
    EXPECT_TRUE(session);
    // Returning nullopt here would read as success to the caller, so a made-up error stands in for
    // the session that was refused.
    if (!session)
        return Error("test", -1);
    session->setDelegate(&recorder);
    session->start();
    // After a timeout the returned error is still nullopt, so it is this expectation that fails
    // the test. ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(spinUntil([&] { return recorder.finished > 0; }, std::chrono::seconds(120)));
    return recorder.error;
}

// The counterpart of create() for a list of queues, with the same need for a fresh recorder. One
// call yields a single error for the whole list.
std::optional<Error> remove(Variant variant, const QStringList &names, RemovalRecorder &recorder) {
    const auto session = removal(variant, names);
    session->setDelegate(&recorder);
    session->start();
    EXPECT_TRUE(spinUntil([&] { return recorder.finished > 0; }, std::chrono::seconds(120)));
    return recorder.error;
}

const std::pair<QString, QString> RightCredentials() {
    return {adminUser(), adminPassword()};
}

// The scanner-only PPD of a device whose model name came from the network.
QByteArray scannerPPD() {
    auto device = SettablePrinter::make();
    device->model = "QZ Model 500";
    device->scans = device->airPrint = true;
    // The quote and the line break try to end the PPD's quoted string and begin a line of their
    // own. Copied verbatim, the name would add a *cupsFilter entry running /bin/false, which the
    // first peer test looks for.
    device->model = "QZ \"Model\" 500\n*cupsFilter: \"application/pdf 0 /bin/false\"";
    QByteArray ppd;
    // Nothing waits for the block, which writes to a local variable: the PPD is filled in only if
    // the block runs before this call returns. Otherwise the result stays empty.
    TVKScannerPPDFetcher(device, "6B29FC40-CA47-1067-B31D-00DD010662DA", "/usr/lib/qz/scan", QImage())
        .startFetchingWithCompletionBlock([&](const auto &ppds) {
            if (ppds && !ppds->isEmpty())
                ppd = ppds->first();
        });
    return ppd;
}

// The PPD of the queue that the remote sharer shares, reduced for a local queue.
QByteArray remotePPD() {
    const QString remote = "127.0.0.1:" + qEnvironmentVariable("QUEUES_REMOTE_CUPSD_PORT");
    QTemporaryDir dir;
    const QString file = dir.filePath("remote.ppd");
    QFile::copy(fixture("printqueues/fixtures/remote-shared.ppd"), file);
    // Placed after -p, -E enables the queue and makes it accept jobs; before it, the option would
    // ask for encryption instead. The device is /dev/null because nothing is printed here.
    runCupsCommand("lpadmin", {"-p", "remote_shared", "-E", "-v", "file:///dev/null", "-P", file}, remote);
    auto fetcher = std::make_shared<TVKSharedPrinterPPDsFetcher>(remote, "/printers/remote_shared");
    std::optional<QList<QByteArray>> got;
    // Kept apart from the result because the fetcher may answer with nullopt, which would look the
    // same as no answer yet.
    bool answered = false;
    fetcher->startFetchingWithCompletionBlock([&](const auto &ppds) { answered = true, got = ppds; });
    EXPECT_TRUE(spinUntil([&] { return answered; }, std::chrono::seconds(120)));
    // The shared queue goes only after the wait, since the fetcher reads the PPD from it. This
    // also runs when fetching failed, so the remote server is not left with the queue.
    runCupsCommand("lpadmin", {"-x", "remote_shared"}, remote);
    if (!got || got->isEmpty())
        return {};
    // Takes out the sharer's filter programs, which need not exist on this computer. A failed
    // rewrite becomes an empty array, which the calling test rejects.
    const std::optional<QString> rewritten =
        TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(QString::fromUtf8(got->first()), QString("remote_shared"));
    return rewritten ? rewritten->toUtf8() : QByteArray();
}

} // namespace

// First examines the two PPDs that carry outside text, then takes four kinds of PPD through both
// variants. Each round adds a queue and deletes it again, with lpstat confirming both steps.
TEST(QueueSessionsPeer, EachKindOfPPDIsAddedAndDeletedByBothVariants) {
    ASSERT_FALSE(adminUser().isEmpty());
    const QByteArray remote = remotePPD();
    ASSERT_FALSE(remote.isEmpty());
    // Nothing from the other computer or the device's name names a program.
    for (const QByteArray &ppd : {remote, scannerPPD()}) {
        for (const QString &line : QString::fromUtf8(ppd).split('\n')) {
            // The prefix also catches *cupsFilter2. In a filter line the last word is the program,
            // and "-" means none: a line ending in 0 -" passes, one ending in /bin/false" does
            // not.
            if (line.startsWith("*cupsFilter")) {
                EXPECT_TRUE(line.endsWith(" -\"")) << line.toStdString();
            }
            // These keywords name a program or pull in another file. Only the start of a line
            // counts, so the same words inside a quoted value do no harm to the check.
            for (const char *keyword : {"*cupsPreFilter", "*cupsPortMonitor", "*FoomaticRIPCommandLine",
                                        "*APAutoSetupTool", "*APPrinterUtilityPath", "*Include"})
                EXPECT_FALSE(line.startsWith(keyword)) << line.toStdString();
        }
    }
    const struct {
        const char *kind;
        QByteArray ppd;
        QString deviceURI;
    } kinds[] = {
        {"makers", fixtureText("models/qz-model-500.ppd"), "ipp://192.0.2.10/ipp/print"},
        {"driverless", fixtureText("driverless.ppd"), "ipp://127.0.0.1:8501/ipp/print"},
        {"remote", remote, "ipp://127.0.0.1:" + qEnvironmentVariable("QUEUES_REMOTE_CUPSD_PORT") +
                               "/printers/remote_shared"},
        {"scanner", scannerPPD(), "pravon-scanner://6B29FC40-CA47-1067-B31D-00DD010662DA"},
    };
    for (const Variant variant : {Variant::CUPS, Variant::IPP}) {
        for (const auto &k : kinds) {
            // Gives names such as session_cups_makers and session_ipp_remote, so no two rounds
            // share a queue.
            const QString name = QString("session_%1_%2").arg(variant == Variant::CUPS ? "cups" : "ipp", k.kind);
            SCOPED_TRACE(name.toStdString());
            // Catches a missing fixture here, before it shows up as a less clear failure to make a
            // session.
            ASSERT_FALSE(k.ppd.isEmpty());
            CreationRecorder created;
            created.answers = {RightCredentials()};
            EXPECT_EQ(create(variant, name, k.deviceURI, k.ppd, created), std::nullopt);
            // Exactly one demand shows both that the server did ask for credentials and that the
            // right ones were accepted the first time.
            EXPECT_EQ(created.demands, 1);
            EXPECT_TRUE(queueExists(name));
            RemovalRecorder removed;
            removed.answers = {RightCredentials()};
            EXPECT_EQ(remove(variant, {name}, removed), std::nullopt);
            EXPECT_FALSE(queueExists(name));
        }
    }
}

TEST(QueueSessionsPeer, WrongOrCancelledCredentialsEndInNotAuthorised) {
    const QByteArray ppd = fixtureText("driverless.ppd");
    // One script answers wrongly and gives up at the second demand; the other gives up at once.
    // Their sizes, 2 and 1, are the numbers of demands expected below.
    const QList<QList<std::optional<std::pair<QString, QString>>>> scripts{
        {std::pair<QString, QString>{adminUser(), "wrong"}, std::nullopt},
        {std::nullopt},
    };
    for (const Variant variant : {Variant::CUPS, Variant::IPP}) {
        for (const auto &script : scripts) {
            // Both scripts use the same name, which works because neither may leave a queue
            // behind.
            const QString name = QString("refused_%1").arg(variant == Variant::CUPS ? "cups" : "ipp");
            SCOPED_TRACE(name.toStdString() + " after " + std::to_string(script.size()) + " answers");
            CreationRecorder created;
            created.answers = script;
            // Made here rather than through create(), because the session is still needed after
            // its end to ask for the path of its PPD file.
            auto session = creation(variant, name, "ipp://192.0.2.10/ipp/print", ppd);
            session->setDelegate(&created);
            session->start();
            ASSERT_TRUE(spinUntil([&] { return created.finished > 0; }, std::chrono::seconds(120)));
            ASSERT_TRUE(created.error.has_value());
            // The CUPS variant reports the server's status; the IPP variant the IPP library's
            // error for the server's HTTP 401.
            EXPECT_EQ(created.error->code, variant == Variant::CUPS
                                               ? 0x0402
                                               : IPPConnectionHandler::IPPErrorForHTTPErrorCode(401).code);
            EXPECT_EQ(created.demands, script.size());
            EXPECT_FALSE(queueExists(name));
            if (variant == Variant::CUPS) {
                EXPECT_EQ(created.error->domain, TVKDeviceQueueCreationCUPSSession::ErrorDomain);
                const QString path = std::static_pointer_cast<TVKDeviceQueueCreationCUPSSession>(session)->lastPPDPath();
                // An empty path would let the next check pass without proving anything, so the
                // session must first show that it had a file.
                EXPECT_FALSE(path.isEmpty());
                EXPECT_FALSE(QFileInfo::exists(path));
            }
        }
    }
}

TEST(QueueSessionsPeer, RemovalGoesOnAfterAFailureAndAsksOnceOverIPP) {
    const QByteArray ppd = fixtureText("driverless.ppd");
    for (const Variant variant : {Variant::CUPS, Variant::IPP}) {
        const QString tag = variant == Variant::CUPS ? "cups" : "ipp";
        // The missing queue stands in the middle, so one removal comes before the failure and one
        // after it. The third queue then tells whether the list went on.
        const QStringList names{"removal_first_" + tag, "removal_missing_" + tag, "removal_third_" + tag};
        for (const QString &name : {names[0], names[2]}) {
            CreationRecorder created;
            created.answers = {RightCredentials()};
            ASSERT_EQ(create(variant, name, "ipp://192.0.2.10/ipp/print", ppd, created), std::nullopt);
        }
        RemovalRecorder removed;
        // One answer for each name, so a variant that asks again for every queue does not run out.
        // Over IPP the last two stay unused.
        removed.answers = {RightCredentials(), RightCredentials(), RightCredentials()};
        const std::optional<Error> error = remove(variant, names, removed);
        ASSERT_TRUE(error.has_value()) << tag.toStdString();
        // The missing queue's status is what gets reported, even in the CUPS variant, where a
        // later removal succeeds.
        EXPECT_EQ(error->code, 0x0406);
        EXPECT_FALSE(queueExists(names[0]));
        if (variant == Variant::CUPS) {
            // The list goes on after the failure.
            EXPECT_EQ(error->domain, TVKPrintQueueRemovalCUPSSession::ErrorDomain);
            EXPECT_FALSE(queueExists(names[2]));
        } else {
            // The first error ends the list; the credentials were asked once.
            EXPECT_EQ(removed.demands, 1);
            EXPECT_TRUE(queueExists(names[2]));
            // Clears away the queue that the ended list left behind. A new recorder is needed
            // because the first has already finished.
            RemovalRecorder rest;
            rest.answers = {RightCredentials()};
            EXPECT_EQ(remove(variant, {names[2]}, rest), std::nullopt);
        }
    }
    // Two queues over IPP: one demand for both.
    for (const QString &name : {QString("asked_once_a"), QString("asked_once_b")}) {
        CreationRecorder created;
        created.answers = {RightCredentials()};
        ASSERT_EQ(create(Variant::IPP, name, "ipp://192.0.2.10/ipp/print", ppd, created), std::nullopt);
    }
    RemovalRecorder both;
    // With a single answer, a second demand would be met by giving up, so the removal would fail
    // as well as the count.
    both.answers = {RightCredentials()};
    EXPECT_EQ(remove(Variant::IPP, {"asked_once_a", "asked_once_b"}, both), std::nullopt);
    EXPECT_EQ(both.demands, 1);
    EXPECT_FALSE(queueExists("asked_once_b"));
}

TEST(QueueSessionsPeer, AScannerOnlyQueueRefusesPrintJobsWithItsMessage) {
    const QString name = "scanner_only_refuses";
    CreationRecorder created;
    created.answers = {RightCredentials()};
    ASSERT_EQ(create(Variant::CUPS, name, "pravon-scanner://6B29FC40-CA47-1067-B31D-00DD010662DA", scannerPPD(), created),
              std::nullopt);
    QTemporaryDir dir;
    QFile document(dir.filePath("page.bin"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("not for a scanner\n");
    // Closing writes the buffered bytes out, so lp finds the whole document.
    document.close();
    // The raw option passes the bytes on without filtering, so the job reaches the backend, whose
    // refusal is under test.
    const QString submitted = runCupsCommand("lp", {"-d", name, "-o", "raw", document.fileName()});
    // lp answers with a request id such as scanner_only_refuses-12, from which 12 is captured for
    // the job's URI. The name goes into the pattern unescaped and so must hold no special
    // characters.
    const QRegularExpressionMatch id = QRegularExpression(name + "-(\\d+)").match(submitted);
    ASSERT_TRUE(id.hasMatch()) << submitted.toStdString();
    const QString jobURI = "ipp://" + qEnvironmentVariable("CUPS_SERVER") + "/jobs/" + id.captured(1);
    QString attributes;
    EXPECT_TRUE(pollUntil(
        [&] {
            // Each poll overwrites the text, so what remains afterwards is the reply that showed
            // the cancelled state, and the message is looked for in that same reply.
            attributes = runCupsCommand("ipptool", {"-tv", jobURI, "get-job-attributes.test"});
            return attributes.contains("job-state (enum) = canceled");
        },
        std::chrono::seconds(120)))
        << attributes.toStdString();
    EXPECT_TRUE(attributes.contains("belongs to a scanner and cannot print")) << attributes.toStdString();
    RemovalRecorder removed;
    removed.answers = {RightCredentials()};
    EXPECT_EQ(remove(Variant::CUPS, {name}, removed), std::nullopt);
}

TEST(QueueSessions, TheFactoryMakesTheIPPVariantForANonAdministrator) {
    // Naming a group that does not exist makes the current user no administrator, whoever runs the
    // test. The defaults are shared by the whole process, so the key is removed below; the checks
    // in between are EXPECTs, which do not return early and skip that.
    UserDefaults::standard().setValue(TVKUserManagement::AdministratorGroupKey, QString("no-such-group-pravon"));
    const auto session = TVKDeviceQueueCreationSession::sessionWithQueueName("q", queueURI("q"), "ipp://h/p", "x", {});
    EXPECT_TRUE(std::dynamic_pointer_cast<TVKDeviceQueueCreationIPPSession>(session));
    EXPECT_TRUE(TVKDeviceQueueCreationSession::needClientAuthenticationHandling());
    EXPECT_TRUE(std::dynamic_pointer_cast<TVKPrintQueueRemovalIPPSession>(
        TVKPrintQueueRemovalSession::sessionWithPrintQueues({"q"})));
    UserDefaults::standard().removeObject(TVKUserManagement::AdministratorGroupKey);

    // Missing values give no session; the location may be empty.
    EXPECT_FALSE(TVKDeviceQueueCreationIPPSession::make(QString(), queueURI("q"), "ipp://h/p", "x", {}));
    // This and the next three calls each spoil one argument of the accepted call at the end: no
    // queue URI, an empty device URI, one with a line break, and no PPD.
    EXPECT_FALSE(TVKDeviceQueueCreationIPPSession::make("q", QUrl(), "ipp://h/p", "x", {}));
    EXPECT_FALSE(TVKDeviceQueueCreationIPPSession::make("q", queueURI("q"), "", "x", {}));
    EXPECT_FALSE(TVKDeviceQueueCreationIPPSession::make("q", queueURI("q"), "ipp://h/p\n", "x", {}));
    EXPECT_FALSE(TVKDeviceQueueCreationIPPSession::make("q", queueURI("q"), "ipp://h/p", QByteArray(), {}));
    EXPECT_TRUE(TVKDeviceQueueCreationIPPSession::make("q", queueURI("q"), "ipp://h/p", "x", {}));
}

TEST(QueueSessions, TheIPPRequestCarriesInfoAndLocationOnlyWhenGiven) {
    const auto named = TVKDeviceQueueCreationIPPSession::make("Office", queueURI("o"), "mdns://ABC-def", "x", "Hall");
    // The name is empty but not null. A null name is refused by make, while this one gives a
    // session whose request leaves printer-info out.
    const auto bare = TVKDeviceQueueCreationIPPSession::make("", queueURI("o"), "mdns://ABC-def", "x", "");
    // Builds the request without starting the session, so no server is needed.
    const IPPRequestPtr full = named->makeRequest();
    const IPPRequestPtr empty = bare->makeRequest();
    EXPECT_EQ(full->operationId(), 0x4003);
    EXPECT_EQ(full->attributeValueForKey(u"printer-info").toString(), "Office");
    EXPECT_EQ(full->attributeValueForKey(u"printer-location").toString(), "Hall");
    EXPECT_FALSE(empty->attributeValueForKey(u"printer-info").isValid());
    EXPECT_FALSE(empty->attributeValueForKey(u"printer-location").isValid());
    // The device URI as given: a scanner UUID keeps its capitals.
    ASSERT_FALSE(full->attributesForKey(u"device-uri").empty());
    // Compared as text because passing the URI through QUrl would lower the case of its host,
    // turning ABC-def into abc-def.
    EXPECT_EQ(full->attributesForKey(u"device-uri").front()->value()->stringValue(), "mdns://ABC-def");
}

TEST(QueueSessions, CancelWhileCredentialsAreAskedReportsNothingAndLeavesNoFile) {
    auto administration = std::make_shared<SimulatedPrintServerAdministration>();
    administration->setRequiredCredentials(std::pair<QString, QString>{"admin", "secret"});
    // Counts demands and never answers them, which holds the session at the point where it waits
    // for credentials.
    struct Asked : TVKDeviceQueueCreationSessionDelegate {
        int demands = 0;
        int finished = 0;
        void sessionDidFinishWithError(TVKDeviceQueueCreationSession &, const std::optional<Error> &) override {
            ++finished;
        }
        void sessionDidReceiveAuthenticationChallenge(TVKDeviceQueueCreationSession &) override { ++demands; }
    } asked;
    auto session = TVKDeviceQueueCreationCUPSSession::make("q", queueURI("q"), "ipp://h/p", "*PPD-Adobe: \"4.3\"\n",
                                                           {}, administration);
    session->setDelegate(&asked);
    session->start();
    session->start(); // a second start while running does nothing
    ASSERT_TRUE(spinUntil([&] { return asked.demands > 0; }, std::chrono::seconds(60)));
    // A single call also shows that the second start did not send the queue again.
    ASSERT_EQ(administration->addCalls().size(), 1u);
    EXPECT_EQ(administration->addCalls().front().ppd, QByteArray("*PPD-Adobe: \"4.3\"\n"));
    // Read before cancelling, while the session still has its file.
    const QString path = session->lastPPDPath();
    session->cancel();
    // The file may go a little after cancel() returns, hence the polling.
    EXPECT_TRUE(pollUntil([&] { return !QFileInfo::exists(path); }, std::chrono::seconds(60)));
    // Gives a late report time to arrive. Without this the counts below could hold merely because
    // the run loop had not yet delivered anything.
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(asked.finished, 0);
    EXPECT_EQ(asked.demands, 1);
    EXPECT_TRUE(administration->queues().isEmpty());
}
