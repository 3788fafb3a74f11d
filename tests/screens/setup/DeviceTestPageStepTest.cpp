// The test page step offscreen: its tabs and header by what the device offers (a table of the
// model), and, against the private print server and the test printer, the test page printed on
// the device's queue reaching the device, then a test scan over a scripted scanner; the header
// turns completed only once both were done, and each sent its usage event; the print test's
// outcome as a table (the job's state at the printer, read as the print server reports it, or a
// page that could not be sent) and, against the private print server, a queue whose device is gone:
// while the job is followed the pane says so (also once the step has folded and opened again),
// then the page is not counted as printed and the user is told. Screenshots in
// test-output/screenshots/.
#include "base/core/TVKPlatformProfile.h"
#include "controls/TVKTextViewWithInfoButton.h"
#include "ipp/IPPServerSettings.h"
#include "platform/scan/ScannerBackend.h"
#include "platform/scan/SimulatedScannerBackend.h"
#include "platform/scan/SimulatedScannerSessionDriver.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "tests/controls/ControlsScreenshot.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/printqueues/creator/ScriptedPrintServer.h"
#include "tests/screens/RecordingUsageTracker.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QApplication>
#include <QAtomicInt>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace pravon::test {

namespace {

// A print server of the test's own for what the private one never does: it takes the page as
// job 41 and answers every look at the job with the state the case gives, the queue idle. It
// writes IPP/2.0 answers (RFC 8010) with the attributes a look asks for.
class StandInPrintServer {
public:
    struct JobState {
        int state = 5;
        QList<QByteArray> reasons;
        QByteArray message;
        int status = 0;        // the answer's status-code (0x0406: client-error-not-found)
        bool trickle = false;  // the answer comes one octet a second
        bool drop = false;     // the connection is closed without an answer
    };
    explicit StandInPrintServer(std::function<JobState(int look)> jobState) : jobState_(std::move(jobState)) {
        server_.setHandler([this](const HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
            const QByteArray &body = request.body;
            if (body.size() < 8)
                return HTTPScriptedResponse::status_(400);
            requests_.fetchAndAddOrdered(1);
            const int operation = (quint8(body[2]) << 8) | quint8(body[3]);
            if (operation == 0x0002)
                jobsSent_.fetchAndAddOrdered(1);
            JobState job;
            if (operation == 0x0009)
                job = jobState_(looks_.fetchAndAddOrdered(1));
            else if (operation == 0x0002)
                job = pageAnswer_;
            QByteArray out("\x02\x00", 2);
            out += char((job.status >> 8) & 0xff);
            out += char(job.status & 0xff);
            out += body.mid(4, 4);
            out += char(0x01);
            attribute(out, 0x47, "attributes-charset", "utf-8");
            attribute(out, 0x48, "attributes-natural-language", "en");
            if (job.status != 0) {
                if (!job.message.isEmpty())
                    attribute(out, 0x41, "status-message", job.message);
            } else if (operation == 0x0002) { // Print-Job
                out += char(0x02);
                attribute(out, 0x21, "job-id", integer(41));
                attribute(out, 0x23, "job-state", integer(3));
            } else if (operation == 0x0009) { // Get-Job-Attributes
                out += char(0x02);
                attribute(out, 0x23, "job-state", integer(job.state));
                for (int i = 0; i < job.reasons.size(); ++i)
                    attribute(out, 0x44, i == 0 ? QByteArray("job-state-reasons") : QByteArray(),
                              job.reasons[i]);
                if (!job.message.isEmpty())
                    attribute(out, 0x41, "job-state-message", job.message);
            } else if (operation == 0x000B) { // Get-Printer-Attributes
                out += char(0x04);
                attribute(out, 0x23, "printer-state", integer(3));
                attribute(out, 0x44, "printer-state-reasons", "none");
            }
            out += char(0x03);
            HTTPScriptedResponse response = HTTPScriptedResponse::ok(out, "application/ipp");
            response.keepAlive = true;
            if (operation == 0x0002 && holdPrintJob_)
                response.holdUntil = holdPrintJob_;
            response.drop = job.drop;
            if (job.trickle) {
                for (int at = 1; at < 400; ++at)
                    response.splitAt << at;
                response.pauseMs = 1000;
            }
            return response;
        });
    }
    bool start() { return server_.start(); }
    void stop() { server_.stop(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server_.port()); }
    int looks() const { return looks_.loadAcquire(); }
    // Every request it was sent.
    int requests() const { return requests_.loadAcquire(); }
    // The pages it was sent (Print-Job requests).
    int jobsSent() const { return jobsSent_.loadAcquire(); }
    // The answer to a page waits until this returns true (set before start()).
    void holdPrintJobUntil(std::function<bool()> released) { holdPrintJob_ = std::move(released); }
    // A page is answered with this status and message, or trickled (set before start(); by
    // default it is taken as job 41).
    void answerPagesWith(JobState answer) { pageAnswer_ = std::move(answer); }

private:
    static QByteArray integer(int value) {
        QByteArray out(4, 0);
        for (int i = 0; i < 4; ++i)
            out[i] = char((value >> (24 - 8 * i)) & 0xff);
        return out;
    }
    static void attribute(QByteArray &out, char tag, const QByteArray &name, const QByteArray &value) {
        ScriptedPrintServer::attribute(out, tag, name, value);
    }

    HTTPTestServer server_;
    std::function<JobState(int)> jobState_;
    std::function<bool()> holdPrintJob_;
    JobState pageAnswer_;
    QAtomicInt looks_;
    QAtomicInt requests_;
    QAtomicInt jobsSent_;
};

// The background pool of a test: each piece of work on a thread of its own, counted while it
// runs; the threads are joined when it goes (declare it before the models it serves).
class WorkerThreads {
public:
    ~WorkerThreads() {
        for (std::thread &thread : threads_)
            thread.join();
    }
    std::function<void(std::function<void()>)> runner() {
        return [this](std::function<void()> work) {
            running_.fetchAndAddOrdered(1);
            threads_.emplace_back([this, work = std::move(work)] {
                work();
                running_.fetchAndAddOrdered(-1);
            });
        };
    }
    int running() const { return running_.loadAcquire(); }

private:
    std::vector<std::thread> threads_;
    QAtomicInt running_;
};

// The pane's description holds every one of `has` and none of `lacks`.
void expectDescription(const QString &description, const QStringList &has, const QStringList &lacks) {
    for (const QString &part : has)
        EXPECT_TRUE(description.contains(part)) << description.toStdString() << " lacks " << part.toStdString();
    for (const QString &part : lacks)
        EXPECT_FALSE(description.contains(part)) << description.toStdString() << " has " << part.toStdString();
}

QVariant noSetting(const QString &) {
    return {};
}

// The context a step is made with: the user's setting, the background runner and the usage
// tracker (may be null) the test gives.
struct StepContext {
    StepContext(std::function<QVariant(const QString &)> setting, std::function<void(std::function<void()>)> runner,
                ITVKUsageTracker *tracker)
        : models(session, [&] {
              TVKModelContext::Parts parts;
              parts.setting = std::move(setting);
              parts.runInBackground = std::move(runner);
              if (tracker)
                  parts.usageTracker = [tracker]() -> ITVKUsageTracker & { return *tracker; };
              return parts;
          }()) {}
    TVKSetupSession session;
    TVKModelContext models;
};

// A loopback relay in front of the private print server, run on the test's thread: it passes
// every connection's bytes both ways and counts the requests it passed; cut() ends every
// connection and refuses new ones, as a print server that went away.
class PrintServerRelay {
public:
    bool start(const QString &server) {
        target_ = server;
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *client = listener_.nextPendingConnection()) {
                auto *upstream = new QTcpSocket(client);
                const QStringList hostPort = target_.split(QLatin1Char(':'));
                upstream->connectToHost(hostPort.value(0), quint16(hostPort.value(1).toUInt()));
                QObject::connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
                    const QByteArray bytes = client->readAll();
                    requests_ += int(bytes.count("POST "));
                    upstream->write(bytes);
                });
                QObject::connect(upstream, &QTcpSocket::readyRead, client,
                                 [client, upstream] { client->write(upstream->readAll()); });
                QObject::connect(upstream, &QTcpSocket::disconnected, client,
                                 &QTcpSocket::disconnectFromHost);
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                clients_ << client;
            }
        });
        return listener_.listen(QHostAddress::LocalHost);
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(listener_.serverPort()); }
    int requests() const { return requests_; }
    void cut() {
        listener_.close();
        for (const QPointer<QTcpSocket> &client : clients_)
            if (client)
                client->abort();
    }

private:
    QString target_;
    QTcpServer listener_;
    QList<QPointer<QTcpSocket>> clients_;
    int requests_ = 0;
};

} // namespace

TEST(DeviceTestPageStepModel, TabsAndHeaderFollowTheTestsOffered) {
    struct Case {
        const char *name;
        bool print, scan, printed, scanned;
        bool segments;
        TVKDeviceTestPageStepModel::Tab tab;
        unsigned header;
    };
    using M = TVKDeviceTestPageStepModel;
    const Case cases[] = {
        {"both, nothing done", true, true, false, false, true, M::PrintTab, 0},
        {"both, printed only", true, true, true, false, true, M::PrintTab, 0},
        {"both, scanned only", true, true, false, true, true, M::PrintTab, 0},
        {"both done", true, true, true, true, true, M::PrintTab, 2},
        {"print only, printed", true, false, true, false, false, M::PrintTab, 2},
        {"scan only", false, true, false, false, false, M::ScanTab, 0},
        {"scan only, scanned", false, true, false, true, false, M::ScanTab, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M model;
        model.setSupportPrintTestPage(c.print);
        model.setSupportScanTestPage(c.scan);
        model.setPagePrinted(c.printed);
        model.setPageScanned(c.scanned);
        EXPECT_EQ(model.segmentsVisible(), c.segments);
        EXPECT_EQ(model.initialTab(), c.tab);
        EXPECT_EQ(model.headerProgressState(), c.header);
    }
    EXPECT_EQ(M::printExplanation(QStringLiteral("A4")),
              QStringLiteral(
                  "To perform this optional step, place a sheet of A4 paper in the printer's paper tray, "
                  "and then click <b>Print Test Page</b>."));
    EXPECT_TRUE(M::scannerNotReachable(1, false).description.endsWith(QStringLiteral("turn it on again.")));
    EXPECT_EQ(M::scannerNotReachable(1, true).description,
              QStringLiteral(
                  "Check that the USB cable is securely connected to the USB ports on the device and this "
                  "computer."));
}

// The paper's name is the print server's text (the device's strings or its driver's): in the
// explanation's rich text it shows as itself, markup and all, and loads nothing.
TEST(DeviceTestPageStepModel, ThePapersNameShowsAsItself) {
    for (const QString &name : {QStringLiteral("<img src=/dev/zero>"), QStringLiteral("<b>Letter</b>"),
                                QStringLiteral("<a href=\"https://example.invalid/\">Letter</a>"),
                                QStringLiteral("A4 & \"Plain\" <8.5x11>")}) {
        SCOPED_TRACE(name.toStdString());
        QTextDocument shown;
        shown.setHtml(TVKDeviceTestPageStepModel::printExplanation(name));
        EXPECT_EQ(
            shown.toPlainText().toStdString(),
            QStringLiteral("To perform this optional step, place a sheet of %1 paper in the printer's paper "
                           "tray, and then click Print Test Page.")
                .arg(name)
                .toStdString());
    }
}

// Only a job the printer completed is a printed test page (with errors, when the server says so);
// a stopped queue, a held, cancelled or aborted job, a job still waiting at the bound, a follow
// that lost the server and a page never sent each tell the user in words, with the server's
// message and its keywords put into words; the header completes only for a printed page.
TEST(DeviceTestPageStepModel, ThePrintTestCountsOnlyWhatThePrinterCompleted) {
    using M = TVKDeviceTestPageStepModel;
    using P = M::PrintPane;
    using R = TVKTestPageJobReport;
    struct Case {
        const char *name;
        TVKTestPageJobReport report;
        M::PrintState state;
        P::Kind pane;
        QString text;                 // the pane's text
        QStringList descriptionHas;   // behind the info button, each
        QStringList descriptionLacks; // never there
    };
    const auto job = [](TVKTestPageJobSnapshot seen) { return TVKTestPagePrinter::judgeJob(7, seen); };
    // detail: the print server's own words; localError: our side's.
    const auto failed = [](R::Outcome outcome, TVKTestPageFailure failure, QString detail,
                           QString localError = {}) {
        R report;
        report.outcome = outcome;
        report.failure = failure;
        report.detail = detail;
        report.localError = localError;
        return report;
    };
    const QString notPrinted = QStringLiteral("The test page was not printed.");
    const QString notYet = QStringLiteral("The page is not printed yet.");
    const Case cases[] = {
        {"completed",
         job({9, {"job-completed-successfully"}, {}}),
         M::PrintState::Printed,
         P::Status,
         QStringLiteral("The test page was printed."),
         {},
         {}},
        {"completed with errors",
         job({9, {"job-completed-with-errors", "document-format-error"}, "Filter failed"}),
         M::PrintState::PrintedWithErrors,
         P::Warning,
         QStringLiteral("The test page was printed, with errors."),
         {"The printer reported errors while printing.", "The printer could not read the page's format.",
          "The print server says: Filter failed"},
         {"job-completed-with-errors"}},
        {"paused queue, the job pending",
         job({3, {}, {}, 5, {"paused"}, "Paused by the administrator"}),
         M::PrintState::QueueStopped,
         P::Warning,
         QStringLiteral("The printer is stopped."),
         {"The print server says: Paused by the administrator", "The printer's queue is paused.",
          "waits in the print queue"},
         {"paused,", "Make sure the printer is turned on"}},
        {"job stopped with its printer, out of paper",
         job({6, {"printer-stopped"}, {}, 5, {"media-empty-error"}, {}}),
         M::PrintState::QueueStopped,
         P::Warning,
         QStringLiteral("The printer is stopped."),
         {"The printer is out of paper.", "The printer is stopped."},
         {"media-empty"}},
        {"aborted",
         job({8, {"aborted-by-system"}, {}}),
         M::PrintState::Failed,
         P::Warning,
         notPrinted,
         {"The print server stopped the job."},
         {"aborted-by-system"}},
        {"cancelled, the server's transition keyword left unsaid",
         job({7, {"processing-to-stop-point"}, {}}),
         M::PrintState::Cancelled,
         P::Warning,
         QStringLiteral("The test page was cancelled."),
         {"Its print job was cancelled before it printed."},
         {"processing-to-stop-point"}},
        {"cancelled by a user",
         job({7, {"job-canceled-by-user", "processing-to-stop-point"}, "Canceled by admin"}),
         M::PrintState::Cancelled,
         P::Warning,
         QStringLiteral("The test page was cancelled."),
         {"The job was cancelled by a user.", "The print server says: Canceled by admin"},
         {"processing-to-stop-point", "job-canceled-by-user"}},
        {"held",
         job({4, {"job-hold-until-specified"}, {}}),
         M::PrintState::Held,
         P::Warning,
         QStringLiteral("The test page is held in the print queue."),
         {"The job is held until a set time, or until someone releases it.", "once it is released"},
         {"job-hold-until-specified"}},
        {"an unknown keyword beside words",
         job({4, {"job-held-by-the-moon"}, {}}),
         M::PrintState::Held,
         P::Warning,
         QStringLiteral("The test page is held in the print queue."),
         {"Other reasons the print server gives: job-held-by-the-moon.", "once it is released"},
         {}},
        {"pending at the bound",
         job({3, {"none"}, "The printer may not exist or is unavailable at this time."}),
         M::PrintState::NotYetPrinted,
         P::Warning,
         notYet,
         {"The test page was sent, but the printer has not printed it yet. The print server says: The "
          "printer may "
          "not exist or is unavailable at this time."},
         {"Make sure the printer"}},
        {"processing at the bound, the printer off line",
         job({5, {}, {}, 4, {"offline-report"}, {}}),
         M::PrintState::NotYetPrinted,
         P::Warning,
         notYet,
         {"The printer is off line."},
         {"offline-report"}},
        {"processing at the bound, no words",
         job({5, {}, {}}),
         M::PrintState::NotYetPrinted,
         P::Warning,
         notYet,
         {"The test page was sent, but the printer has not printed it yet. Make sure the printer is turned "
          "on and "
          "connected, and that it has paper."},
         {}},
        {"the server lost while followed: the connection's error is ours, not the server's word",
         failed(R::NotFollowed, TVKTestPageFailure::ServerLost, {}, "Broken pipe"),
         M::PrintState::NotFollowed,
         P::Warning,
         QStringLiteral("The test page could not be followed."),
         {"It may have printed", "stopped answering", "The connection to the print server reported: Broken pipe"},
         {"not printed", "The print server says"}},
        {"the job no longer known to the server (purged)",
         failed(R::JobUnknown, TVKTestPageFailure::None, "Job #41 does not exist."),
         M::PrintState::NotFollowed,
         P::Warning,
         QStringLiteral("The test page could not be followed."),
         {"its job is no longer known to the print server, so whether it printed cannot be told",
          "The print server says: Job #41 does not exist."},
         {"stopped answering", "not printed"}},
        {"the server would not tell the job's state",
         failed(R::NotFollowed, TVKTestPageFailure::Refused, "Forbidden"),
         M::PrintState::NotFollowed,
         P::Warning,
         QStringLiteral("The test page could not be followed."),
         {"would not tell how its job went", "The print server says: Forbidden"},
         {"stopped answering"}},
        {"not sent, the connection failed: its error is ours",
         failed(R::NotSent, TVKTestPageFailure::ServerUnreachable, {}, "Connection refused"),
         M::PrintState::Failed,
         P::Warning,
         notPrinted,
         {"The print server cannot be reached.", "The connection to the print server reported: Connection refused"},
         {"The print server says"}},
        {"refused",
         failed(R::NotSent, TVKTestPageFailure::Refused, "Forbidden"),
         M::PrintState::Failed,
         P::Warning,
         notPrinted,
         {"The print server refused the test page. The print server says: Forbidden"},
         {}},
        {"server unreachable",
         failed(R::NotSent, TVKTestPageFailure::ServerUnreachable, {}),
         M::PrintState::Failed,
         P::Warning,
         notPrinted,
         {"The print server cannot be reached."},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M model;
        model.setSupportPrintTestPage(true);
        model.notePrintStarted();
        EXPECT_FALSE(model.isPrintButtonEnabled());
        EXPECT_EQ(model.printPane().kind, P::Progress);
        EXPECT_TRUE(model.isPaneSpinning(M::PrintTab));
        EXPECT_EQ(model.headerProgressState(), 0u);
        model.notePrintFinished(c.report);
        EXPECT_EQ(model.printState(), c.state);
        EXPECT_TRUE(model.isPrintButtonEnabled());
        EXPECT_FALSE(model.isPaneSpinning(M::PrintTab)) << "a spinner beside an ended test's words";
        EXPECT_FALSE(model.isPaneSpinning(M::ScanTab));
        const P pane = model.printPane();
        EXPECT_EQ(pane.kind, c.pane);
        EXPECT_EQ(pane.text, c.text);
        if (pane.kind == P::Warning) {
            EXPECT_EQ(pane.info.title, c.text);
        }
        expectDescription(pane.info.description, c.descriptionHas, c.descriptionLacks);
        const bool printed = c.state == M::PrintState::Printed || c.state == M::PrintState::PrintedWithErrors;
        EXPECT_EQ(model.isPagePrinted(), printed);
        EXPECT_EQ(model.headerProgressState(), printed ? 2u : 0u);
    }
    // Only a pending or processing job in a queue that is not stopped may still change.
    for (int state = 3; state <= 9; ++state) {
        bool final = true;
        TVKTestPagePrinter::judgeJob(1, {state, {}, {}}, &final);
        EXPECT_EQ(final, state != 3 && state != 5) << state;
        TVKTestPagePrinter::judgeJob(1, {state, {}, {}, 5, {"paused"}, {}}, &final);
        EXPECT_TRUE(final) << state << " in a stopped queue";
    }
}

// The server's keywords in words: each known one a sentence, a printer reason by its name
// without its severity, the unsaid ones left out, and an unknown one only beside words.
TEST(DeviceTestPageStepModel, TheServersKeywordsAreToldInWords) {
    struct Case {
        const char *name;
        QStringList keywords;
        QString words;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"none", {"none"}, {}},
        {"a transition alone says nothing", {"processing-to-stop-point", "moving-to-paused"}, {}},
        {"known", {"job-canceled-at-device"}, "The job was cancelled at the printer."},
        {"severity suffixes",
         {"media-jam-error", "toner-low-warning", "paused"},
         "Paper is jammed in the printer. The printer's toner is low. The printer's queue is paused."},
        {"the same words once",
         {"aborted-by-system", "job-aborted-by-system"},
         "The print server stopped the job."},
        {"unknown beside known",
         {"cups-missing-filter-warning", "offline-report"},
         "The printer is off line. Other reasons the print server gives: cups-missing-filter-warning."},
        {"unknown alone", {"x-vendor-thing"}, "Other reasons the print server gives: x-vendor-thing."},
        {"markup is no keyword", {"<b>paused</b>", "offline-report"}, "The printer is off line."},
        {"capitals and spaces are no keyword", {"Paused By Moon", "PAUSED"}, {}},
        {"a keyword of 256 octets is none", {QString(256, QLatin1Char('k'))}, {}},
        {"a keyword of 255 octets is named",
         {QString(255, QLatin1Char('k'))},
         QStringLiteral("Other reasons the print server gives: %1.").arg(QString(255, QLatin1Char('k')))},
        {"digits, dots and underscores are a keyword's",
         {"x_vendor.state-2"},
         "Other reasons the print server gives: x_vendor.state-2."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVKDeviceTestPageStepModel::reasonsInWords(c.keywords).toStdString(),
                  c.words.toStdString());
    }
    // Thirty-two unknown keywords of 200 octets: whole ones are named up to a server text's
    // length, then the list is cut.
    QStringList many;
    for (int i = 0; i < TVKTestPagePrinter::kMaxJobStateReasons; ++i)
        many << QString(197, QLatin1Char('x')) + QStringLiteral("-%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString words = TVKDeviceTestPageStepModel::reasonsInWords(many);
    EXPECT_LT(words.toUtf8().size(), 1200) << words.size();
    EXPECT_TRUE(words.contains(many[0]));
    EXPECT_FALSE(words.contains(many.last()));
    EXPECT_TRUE(words.endsWith(QStringLiteral(", ....")));
}

// The server's texts are kept to the length IPP gives a text (1023 octets of UTF-8), never cut
// inside a character; its malformed keywords are dropped where the look is judged.
TEST(DeviceTestPageStepModel, TheServersTextsAndKeywordsAreBounded) {
    struct Case {
        const char *name;
        QString text;
        QString kept;
    };
    const QString e(QChar(0x00E9));                             // 2 octets
    const QString clef = QString::fromUcs4(U"\U0001D11E", 1);    // 4 octets
    const Case cases[] = {
        {"short", QStringLiteral("Paused"), QStringLiteral("Paused")},
        {"1023 octets kept whole", QString(1023, QLatin1Char('a')), QString(1023, QLatin1Char('a'))},
        {"ASCII cut at 1023", QString(5000, QLatin1Char('a')), QString(1023, QLatin1Char('a'))},
        {"two-octet characters end before the limit", e.repeated(2000), e.repeated(511)},
        {"four-octet characters end before the limit", clef.repeated(600), clef.repeated(255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVKTestPagePrinter::boundedText(c.text), c.kept);
        const TVKTestPageJobReport judged =
            TVKTestPagePrinter::judgeJob(1, {5, {}, c.text, 5, {}, c.text});
        EXPECT_EQ(judged.seen.jobMessage, c.kept);
        EXPECT_EQ(judged.seen.printerMessage, c.kept);
        EXPECT_LE(judged.seen.jobMessage.toUtf8().size(), TVKTestPagePrinter::kMaxTextOctets);
    }
    const TVKTestPageJobReport judged = TVKTestPagePrinter::judgeJob(
        1, {4, {"job-hold-until-specified", "<script>", "Held", QString(256, QLatin1Char('h'))}, {}});
    EXPECT_EQ(judged.seen.jobReasons, QStringList{QStringLiteral("job-hold-until-specified")});
}

// Each tab's pane tells its own test: the Print tab the print's state (printing with its spinner,
// its end), the Scan tab the scan's (searching, scanning, its failure), whatever the other test
// did; a tab whose test has nothing to tell shows nothing.
TEST(DeviceTestPageStepModel, EachTabsPaneTellsItsOwnTest) {
    using M = TVKDeviceTestPageStepModel;
    using P = M::PrintPane;
    using Run = TVKScanTestRun;
    TVKTestPageJobReport printed;
    printed.outcome = TVKTestPageJobReport::Printed;
    TVKTestPageJobReport cancelled = TVKTestPagePrinter::judgeJob(7, {7, {"job-canceled-by-user"}, {}});
    const auto printing = [](M &model) { model.notePrintStarted(); };
    const auto ended = [](TVKTestPageJobReport report) {
        return [report](M &model) {
            model.notePrintStarted();
            model.notePrintFinished(report);
        };
    };
    const auto scanFailed = [](M &model) {
        Run &run = model.scanRun();
        ASSERT_EQ(run.requestScan(true, true, false), Run::Action::StartScan);
        run.scanStarted();
        run.scanFailed(9, 5, QStringLiteral("The lamp failed"));
    };
    const auto scanned = [](M &model) {
        Run &run = model.scanRun();
        ASSERT_EQ(run.requestScan(true, true, false), Run::Action::StartScan);
        run.scanStarted();
        run.scanFinished();
    };
    const auto scanning = [](M &model) {
        Run &run = model.scanRun();
        ASSERT_EQ(run.requestScan(true, true, false), Run::Action::StartScan);
        run.scanStarted();
    };
    const auto nothing = [](M &) {};
    struct Case {
        const char *name;
        std::function<void(M &)> print, scan;
        P::Kind printKind;
        QString printText;
        bool printSpins;
        P::Kind scanKind;
        QString scanText;
        bool scanSpins;
    };
    const QString printingText = QStringLiteral("Printing the test page...");
    const QString printedText = QStringLiteral("The test page was printed.");
    const QString scanError = QStringLiteral("The scanner reported an error");
    const Case cases[] = {
        {"nothing done", nothing, nothing, P::None, {}, false, P::None, {}, false},
        {"printing after a failed scan", printing, scanFailed, P::Progress, printingText, true, P::Warning,
         scanError, false},
        {"printed after a failed scan", ended(printed), scanFailed, P::Status, printedText, false, P::Warning,
         scanError, false},
        {"cancelled after a failed scan", ended(cancelled), scanFailed, P::Warning,
         QStringLiteral("The test page was cancelled."), false, P::Warning, scanError, false},
        {"printed, then scanned", ended(printed), scanned, P::Status, printedText, false, P::None, {}, false},
        {"printed, nothing scanned yet", ended(printed), nothing, P::Status, printedText, false, P::None, {},
         false},
        {"printing while scanning", printing, scanning, P::Progress, printingText, true, P::Progress,
         QStringLiteral("Scanning..."), true},
        {"scanning, nothing printed", nothing, scanning, P::None, {}, false, P::Progress,
         QStringLiteral("Scanning..."), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M model;
        model.setSupportPrintTestPage(true);
        model.setSupportScanTestPage(true);
        c.scan(model);
        c.print(model);
        const P print = model.paneFor(M::PrintTab);
        EXPECT_EQ(print.kind, c.printKind);
        EXPECT_EQ(print.text, c.printText);
        EXPECT_EQ(model.isPaneSpinning(M::PrintTab), c.printSpins);
        const P scan = model.paneFor(M::ScanTab);
        EXPECT_EQ(scan.kind, c.scanKind);
        EXPECT_EQ(scan.text, c.scanText);
        EXPECT_EQ(model.isPaneSpinning(M::ScanTab), c.scanSpins);
        if (scan.kind == P::Warning) {
            EXPECT_EQ(scan.info.description, QStringLiteral("The lamp failed"));
        }
    }
}

// A queue whose device is gone: the print server takes the job, but the printer never completes
// it. The step does not count the page as printed, says so with the server's reason, and the
// header stays as it was. Folding and opening the step, or leaving the screen and coming back,
// while the page waits sends no second page.
TEST(DeviceTestPageStep, APageTheServerOnlyAcceptedIsNotPrinted) {
    const QString queue = QStringLiteral("pravon_testpage_gone_device");
    // Nothing listens on port 1 of the loopback address.
    runCupsCommand(QStringLiteral("lpadmin"),
                   {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                    QStringLiteral("ipp://127.0.0.1:1/ipp/print"), QStringLiteral("-m"),
                    QStringLiteral("raw")});
    auto printer = std::make_shared<SettablePrinter>();
    printer->place = TVKPrinterLocationTypeBonjour;
    WorkerThreads workers;
    {
        StepContext context(noSetting, workers.runner(), nullptr);
        TVKDeviceTestPageStepController step(context.models, printer,
                                             QStringLiteral("Your QZ product setup is complete"));
        step.setSupportPrintTestPage(true);
        step.setPrinter(queue);
        // The job is followed until this limit ends it (the device never completes it): long
        // enough for the print server to take the job on a loaded machine, far shorter than the
        // product's.
        step.setJobFollowLimit(Seconds(6.0));
        QWidget *view = step.contentView();
        view->resize(640, 300);
        view->show();
        step.stepContentWillExpand(false);
        step.stepContentDidExpand(false);
        QSignalSpy printed(&step, &TVKDeviceTestPageStepController::printFinished);
        QTest::mouseClick(step.printTestPageButton(), Qt::LeftButton);
        EXPECT_FALSE(step.printTestPageButton()->isEnabled());
        // The step folds and opens again while the job is still followed (the user went on and
        // came back): the Print button stays off, and the pane still says why.
        ASSERT_EQ(step.model().printState(), TVKDeviceTestPageStepModel::PrintState::Printing);
        step.stepContentWillCollapse(false);
        step.stepContentDidCollapse(false);
        step.stepContentWillExpand(false);
        step.stepContentDidExpand(false);
        EXPECT_FALSE(step.printTestPageButton()->isEnabled());
        EXPECT_TRUE(step.progressTextView()->isVisible()) << "the Print button is off without a word";
        EXPECT_EQ(step.progressTextView()->toPlainText(), TVKDeviceTestPageStepModel::printingMessage());
        // The screen is left and shown again (its queue found again) while the page waits: the
        // page is followed again, Print stays off, and pressing it sends no second page.
        step.stepContentWillCollapse(false);
        step.setPrinter(QString());
        step.stopAllActivities();
        step.setPrinter(queue);
        step.stepContentWillExpand(false);
        step.stepContentDidExpand(false);
        EXPECT_FALSE(step.printTestPageButton()->isEnabled());
        EXPECT_EQ(step.progressTextView()->toPlainText(), TVKDeviceTestPageStepModel::printingMessage());
        QTest::mouseClick(step.printTestPageButton(), Qt::LeftButton);
        step.printTestPage();
        ASSERT_TRUE(waitFor([&] { return !printed.isEmpty(); }, LongWaitLimitMs));
        // The page still waits in the queue, alone.
        const QStringList jobs = runCupsCommand(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(jobs.size(), 1) << jobs.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(printed.front().front().toBool()) << test::peerReport(QStringLiteral("cupsd"));
        EXPECT_NE(step.model().printState(), TVKDeviceTestPageStepModel::PrintState::Printed);
        EXPECT_FALSE(step.model().isPagePrinted());
        EXPECT_EQ(step.progressState(), 0u);
        EXPECT_TRUE(step.printTestPageButton()->isEnabled());
        EXPECT_TRUE(step.progressTextView()->isVisible());
        const QString told = step.progressTextView()->toPlainText();
        EXPECT_TRUE(told == QStringLiteral("The page is not printed yet.") ||
                    told == QStringLiteral("The printer is stopped."))
            << told.toStdString();
        EXPECT_EQ(told, step.model().printPane().text);
        // Nothing runs any more: no spinner beside the words.
        EXPECT_FALSE(step.scanProgressIndicator()->isVisible());
        writeScreenshot(view, QStringLiteral("setup-test-page-not-printed"));
        step.stopAllActivities();
    }
    removeCupsQueueWhenIdle(queue);
}

// Each end of a test page, against the private print server and the test printer (and, for what
// that server never does, a stand-in of the test's own), as the model tells it: a paused queue at
// once (within 5 seconds) with its message, a held job, a job cancelled while it is followed, a
// job completed with errors (counted as printed), and a follow that loses the print server (a
// relay in front of it cut; the page may have printed). Each in words, never a bare keyword.
TEST(DeviceTestPageStepModel, EachEndOfATestPageIsToldInWords) {
    using M = TVKDeviceTestPageStepModel;
    const QString device =
        QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(QString::fromUtf8(qgetenv("IPPEVE_PORT")));
    const QString gone = QStringLiteral("ipp://127.0.0.1:1/ipp/print");
    const auto makeQueue = [](const QString &queue, const QString &uri, QStringList more = {}) {
        runCupsCommand(QStringLiteral("lpadmin"),
                       QStringList{QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                   uri, QStringLiteral("-m"), QStringLiteral("raw")} +
                           more);
    };
    struct Case {
        const char *name;
        // Readies the world; the queue's name, empty for the stand-in.
        std::function<QString(std::unique_ptr<StandInPrintServer> &)> prepare;
        // Runs on the test's thread while the page is followed, until it returns true.
        std::function<bool(const QString &queue, StandInPrintServer *standIn)> meanwhile;
        M::PrintState state;
        QString title;
        QStringList has;
        QStringList lacks;
        qint64 toldWithinMs;       // 0: no bound of its own
        bool throughRelay = false; // the private print server is reached through the relay
    };
    PrintServerRelay relay;
    ASSERT_TRUE(relay.start(IPPServerSettings::localServer()));
    WorkerThreads workers;
    const Case cases[] = {
        {"paused queue",
         [&](auto &) {
             const QString queue = QStringLiteral("pravon_testpage_paused");
             makeQueue(queue, device);
             runCupsCommand(QStringLiteral("cupsdisable"),
                            {QStringLiteral("-r"), QStringLiteral("Paused for the test page check"), queue});
             return queue;
         },
         {},
         M::PrintState::QueueStopped,
         QStringLiteral("The printer is stopped."),
         {"The print server says: Paused for the test page check", "The printer's queue is paused.",
          "waits in the print queue"},
         {"Make sure the printer is turned on"},
         5000},
        {"held job",
         [&](auto &) {
             const QString queue = QStringLiteral("pravon_testpage_held");
             makeQueue(queue, device,
                       {QStringLiteral("-o"), QStringLiteral("job-hold-until-default=indefinite")});
             return queue;
         },
         {},
         M::PrintState::Held,
         QStringLiteral("The test page is held in the print queue."),
         {"The job is held until a set time, or until someone releases it.", "once it is released"},
         {"job-hold-until-specified"},
         0},
        {"job cancelled while followed",
         [&](auto &) {
             // A device that never answers keeps the job printing until it is cancelled.
             const QString queue = QStringLiteral("pravon_testpage_cancelled");
             makeQueue(queue, gone);
             return queue;
         },
         [](const QString &queue, StandInPrintServer *) {
             if (runCupsCommand(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).trimmed().isEmpty())
                 return false;
             runCupsCommand(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
             return true;
         },
         M::PrintState::Cancelled,
         QStringLiteral("The test page was cancelled."),
         {"cancelled"},
         {"processing-to-stop-point", "job-canceled-by-user"},
         0},
        {"job completed with errors",
         [](std::unique_ptr<StandInPrintServer> &standIn) {
             standIn = std::make_unique<StandInPrintServer>([](int look) {
                 return look < 1 ? StandInPrintServer::JobState{5, {"job-printing"}, {}}
                                 : StandInPrintServer::JobState{9,
                                                                {"job-completed-with-errors", "media-jam"},
                                                                "Paper jam cleared, page reprinted"};
             });
             return QStringLiteral("stand-in");
         },
         {},
         M::PrintState::PrintedWithErrors,
         QStringLiteral("The test page was printed, with errors."),
         {"The printer reported errors while printing.", "Paper is jammed in the printer.",
          "The print server says: Paper jam cleared, page reprinted"},
         {"job-completed-with-errors"},
         0},
        {"follow that loses the print server",
         [&](auto &) {
             // A device that never answers keeps the job printing while the server is followed.
             const QString queue = QStringLiteral("pravon_testpage_lost");
             makeQueue(queue, gone);
             return queue;
         },
         [&relay](const QString &, StandInPrintServer *) {
             // The server goes once the page was sent and the follow has looked at the job and
             // its queue once (three requests).
             if (relay.requests() < 3)
                 return false;
             relay.cut();
             return true;
         },
         M::PrintState::NotFollowed,
         QStringLiteral("The test page could not be followed."),
         {"It may have printed", "stopped answering"},
         {"not printed", "The print server says"},
         0,
         true},
        {"job the print server no longer knows",
         [](std::unique_ptr<StandInPrintServer> &standIn) {
             standIn = std::make_unique<StandInPrintServer>([](int look) {
                 return look < 1 ? StandInPrintServer::JobState{5, {"job-printing"}, {}}
                                 : StandInPrintServer::JobState{0, {}, "Job #41 does not exist.", 0x0406};
             });
             return QStringLiteral("stand-in");
         },
         {},
         M::PrintState::NotFollowed,
         QStringLiteral("The test page could not be followed."),
         {"no longer known to the print server", "The print server says: Job #41 does not exist."},
         {"stopped answering"},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StandInPrintServer> standIn;
        const QString queue = c.prepare(standIn);
        if (standIn) {
            ASSERT_TRUE(standIn->start());
            IPPServerSettings::setLocalServer(standIn->address());
        } else if (c.throughRelay) {
            IPPServerSettings::setLocalServer(relay.address());
        }
        {
            M model;
            model.setBackgroundRunner(workers.runner());
            model.setSupportPrintTestPage(true);
            model.setPrinter(queue);
            // Long enough that no case ends at the bound.
            model.setJobFollowLimit(Seconds(LongWaitLimitMs / 1000.0));
            QSignalSpy finished(&model, &M::printFinished);
            QElapsedTimer told;
            told.start();
            model.printTestPage(nullptr, QStringLiteral("Your QZ product setup is complete"));
            EXPECT_EQ(model.printState(), M::PrintState::Printing);
            bool done = !c.meanwhile;
            ASSERT_TRUE(waitFor(
                [&] {
                    if (!done)
                        done = c.meanwhile(queue, standIn.get());
                    return !finished.isEmpty();
                },
                LongWaitLimitMs))
                << test::peerReport(QStringLiteral("cupsd"));
            const qint64 elapsed = told.elapsed();
            if (c.toldWithinMs > 0) {
                EXPECT_LT(elapsed, c.toldWithinMs) << "told only after " << elapsed << " ms";
            }
            EXPECT_EQ(model.printState(), c.state) << "outcome " << int(model.lastReport().outcome);
            const M::PrintPane pane = model.printPane();
            EXPECT_EQ(pane.kind, M::PrintPane::Warning);
            EXPECT_EQ(pane.text, c.title);
            for (const QString &part : c.has)
                EXPECT_TRUE(pane.info.description.contains(part))
                    << pane.info.description.toStdString() << " lacks " << part.toStdString();
            for (const QString &part : c.lacks)
                EXPECT_FALSE(pane.info.description.contains(part))
                    << pane.info.description.toStdString() << " has " << part.toStdString();
            const bool printed = c.state == M::PrintState::PrintedWithErrors;
            EXPECT_EQ(finished.front().front().toBool(), printed);
            EXPECT_EQ(model.isPagePrinted(), printed);
        }
        IPPServerSettings::setLocalServer(QString());
        if (standIn) {
            standIn->stop();
        } else {
            runCupsCommand(QStringLiteral("cupsenable"), {queue});
            removeCupsQueueWhenIdle(queue);
        }
    }
}

// The user leaves while a page is followed (the step's model destroyed, or the screen left): the
// follow stops at once; its worker ends and the print server is asked nothing more, where it
// would have gone on looking for the whole bound. The main loop never stalls meanwhile.
TEST(DeviceTestPageStepModel, LeavingWhileAPageIsFollowedEndsTheFollow) {
    using M = TVKDeviceTestPageStepModel;
    struct Case {
        const char *name;
        std::function<void(std::unique_ptr<M> &)> leave;
    };
    const Case cases[] = {
        {"the model destroyed", [](std::unique_ptr<M> &model) { model.reset(); }},
        {"the screen left",
         [](std::unique_ptr<M> &model) {
             model->stopPrintFollow();
             EXPECT_NE(model->printState(), M::PrintState::Printing);
             EXPECT_TRUE(model->isPrintButtonEnabled());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The job stays processing for ever.
        StandInPrintServer standIn([](int) { return StandInPrintServer::JobState{5, {"job-printing"}, {}}; });
        ASSERT_TRUE(standIn.start());
        IPPServerSettings::setLocalServer(standIn.address());
        WorkerThreads workers;
        {
            MainLoopStallMeter stalls;
            auto model = std::make_unique<M>();
            model->setBackgroundRunner(workers.runner());
            model->setSupportPrintTestPage(true);
            model->setPrinter(QStringLiteral("stand-in"));
            model->setJobFollowLimit(Seconds(LongWaitLimitMs / 1000.0));
            QSignalSpy finished(model.get(), &M::printFinished);
            model->printTestPage(nullptr, QStringLiteral("Your QZ product setup is complete"));
            ASSERT_TRUE(waitFor([&] { return standIn.looks() >= 2; }, LongWaitLimitMs)) << "never followed";
            QElapsedTimer left;
            left.start();
            c.leave(model);
            ASSERT_TRUE(waitFor([&] { return workers.running() == 0; }, LongWaitLimitMs))
                << "the follow's worker runs on";
            EXPECT_LT(left.elapsed(), 2000) << "the worker ended only after " << left.elapsed() << " ms";
            const int asked = standIn.requests();
            // Longer than two pauses between looks: a follow still running would ask again.
            EXPECT_FALSE(waitFor([&] { return standIn.requests() > asked; }, 2500))
                << "the print server is still asked";
            EXPECT_TRUE(finished.isEmpty()) << "a stopped follow told an end";
            EXPECT_LE(stalls.longestStall().count(), 250);
        }
        IPPServerSettings::setLocalServer(QString());
        standIn.stop();
    }
}

// Print sends one page while that page is on its way: a second press while it is followed, the
// screen left and shown again while it is followed, or left while the page was still being sent
// (the print server had not answered yet), reaches the print server as no second page; once the
// screen is back the page's end is followed and told. Once it was told, Print sends a new page.
TEST(DeviceTestPageStepModel, APageOnItsWayIsSentOnce) {
    using M = TVKDeviceTestPageStepModel;
    const QString queue = QStringLiteral("stand-in");
    struct World {
        M &model;
        StandInPrintServer &server;
        std::atomic<bool> &sendReleased;
        WorkerThreads &workers;
        QString queue;
        // What the connect screen does as it goes: the queue forgotten, the step stopped.
        void leave() {
            model.setPrinter(QString());
            model.stopPrintFollow();
        }
        // And as it shows again: its queue search finds the queue.
        void comeBack() { model.setPrinter(queue); }
        void followed() {
            ASSERT_TRUE(waitFor([&] { return server.looks() >= 1; }, LongWaitLimitMs)) << "never followed";
        }
        void sending() {
            ASSERT_TRUE(waitFor([&] { return server.jobsSent() >= 1; }, LongWaitLimitMs)) << "never sent";
        }
        void pressPrint() { model.printTestPage(nullptr, QStringLiteral("Again")); }
    };
    struct Case {
        const char *name;
        bool holdTheSend; // the print server answers the page only once the case lets it
        std::function<void(World &)> act;
    };
    const Case cases[] = {
        {"Print pressed again while the page is followed", false,
         [](World &w) {
             w.followed();
             EXPECT_FALSE(w.model.isPrintButtonEnabled());
             w.pressPrint();
         }},
        {"the screen left and shown again while the page is followed", false,
         [](World &w) {
             w.followed();
             w.leave();
             w.comeBack();
             EXPECT_EQ(w.model.printState(), M::PrintState::Printing) << "the page on its way is not told";
             EXPECT_FALSE(w.model.isPrintButtonEnabled());
             w.pressPrint();
         }},
        {"the screen left while the page was being sent, then shown again", true,
         [](World &w) {
             w.sending();
             w.leave();
             w.comeBack();
             EXPECT_FALSE(w.model.isPrintButtonEnabled());
             w.pressPrint();
             w.sendReleased = true;
         }},
        {"the screen left while the page was being sent, shown again once it was", true,
         [](World &w) {
             w.sending();
             w.leave();
             w.sendReleased = true;
             // Shown again once the print server has taken the page and nothing follows it.
             ASSERT_TRUE(waitFor([&] { return w.workers.running() == 0; }, LongWaitLimitMs));
             w.comeBack();
             EXPECT_FALSE(w.model.isPrintButtonEnabled());
             w.pressPrint();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The page prints once the case lets it.
        auto printed = std::make_shared<std::atomic<bool>>(false);
        StandInPrintServer standIn([printed](int) {
            return printed->load() ? StandInPrintServer::JobState{9, {"job-completed-successfully"}, {}}
                                   : StandInPrintServer::JobState{5, {"job-printing"}, {}};
        });
        auto sendReleased = std::make_shared<std::atomic<bool>>(!c.holdTheSend);
        standIn.holdPrintJobUntil([sendReleased] { return sendReleased->load(); });
        ASSERT_TRUE(standIn.start());
        IPPServerSettings::setLocalServer(standIn.address());
        WorkerThreads workers;
        {
            MainLoopStallMeter stalls;
            M model;
            model.setBackgroundRunner(workers.runner());
            model.setSupportPrintTestPage(true);
            model.setPrinter(queue);
            model.setJobFollowLimit(Seconds(LongWaitLimitMs / 1000.0));
            QSignalSpy finished(&model, &M::printFinished);
            model.printTestPage(nullptr, QStringLiteral("Your QZ product setup is complete"));
            World world{model, standIn, *sendReleased, workers, queue};
            c.act(world);
            *sendReleased = true;
            if (::testing::Test::HasFatalFailure())
                break;
            // The page on its way is followed again (or still): its end comes and is told.
            ASSERT_TRUE(waitFor([&] { return standIn.looks() >= 1; }, LongWaitLimitMs));
            EXPECT_EQ(model.printState(), M::PrintState::Printing);
            *printed = true;
            ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, LongWaitLimitMs))
                << "the end never told";
            EXPECT_TRUE(finished.front().front().toBool());
            EXPECT_EQ(model.printState(), M::PrintState::Printed);
            EXPECT_TRUE(model.isPagePrinted());
            EXPECT_EQ(standIn.jobsSent(), 1) << "a second page was sent while the first was on its way";
            // Told: Print sends a new page.
            EXPECT_TRUE(model.isPrintButtonEnabled());
            model.printTestPage(nullptr, QStringLiteral("Once more"));
            ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }, LongWaitLimitMs));
            EXPECT_EQ(standIn.jobsSent(), 2);
            EXPECT_LE(stalls.longestStall().count(), 250);
        }
        IPPServerSettings::setLocalServer(QString());
        standIn.stop();
    }
    IPPServerSettings::setLocalServer(QString());
}

// A print server that answers a look one octet a second holds no look past the follow's bound:
// the whole request has a deadline, not each read.
TEST(DeviceTestPageStepModel, AServerThatTricklesItsAnswerHoldsNoLookPastTheBound) {
    StandInPrintServer standIn([](int) {
        StandInPrintServer::JobState job{5, {"job-printing"}, {}};
        job.trickle = true;
        return job;
    });
    ASSERT_TRUE(standIn.start());
    IPPServerSettings::setLocalServer(standIn.address());
    QElapsedTimer followed;
    followed.start();
    const TVKTestPageJobReport report = TVKTestPagePrinter::followJob(41, QStringLiteral("stand-in"), Seconds(3.0));
    const qint64 elapsed = followed.elapsed();
    IPPServerSettings::setLocalServer(QString());
    standIn.stop();
    // The answer alone would take minutes; the bound is three seconds.
    EXPECT_LT(elapsed, 8000) << "the look went on for " << elapsed << " ms";
    EXPECT_EQ(report.outcome, TVKTestPageJobReport::NotFollowed);
    EXPECT_EQ(report.failure, TVKTestPageFailure::ServerLost);
    EXPECT_TRUE(report.detail.isEmpty()) << "our side's time-out given as the server's words";
}

// One look that gets no answer (the connection closed under it) is made again on a new
// connection, and the follow goes on to the job's end; a print server that refuses every new
// connection after that is lost.
TEST(DeviceTestPageStepModel, ALookThatFailsOnItsConnectionIsMadeAgainOnANewOne) {
    StandInPrintServer standIn([](int look) {
        StandInPrintServer::JobState job{look < 3 ? 5 : 9, {"job-printing"}, {}};
        job.drop = look == 1;
        return job;
    });
    ASSERT_TRUE(standIn.start());
    IPPServerSettings::setLocalServer(standIn.address());
    const TVKTestPageJobReport report = TVKTestPagePrinter::followJob(41, QStringLiteral("stand-in"), Seconds(60.0));
    EXPECT_EQ(report.outcome, TVKTestPageJobReport::Printed)
        << "outcome " << int(report.outcome) << ", failure " << int(report.failure) << ": "
        << report.localError.toStdString();
    EXPECT_EQ(standIn.looks(), 4);

    // Every look after the first dropped, and the retry's connection as well: lost.
    StandInPrintServer gone([](int look) {
        StandInPrintServer::JobState job{5, {"job-printing"}, {}};
        job.drop = look >= 1;
        return job;
    });
    ASSERT_TRUE(gone.start());
    IPPServerSettings::setLocalServer(gone.address());
    const TVKTestPageJobReport lost = TVKTestPagePrinter::followJob(41, QStringLiteral("stand-in"), Seconds(60.0));
    IPPServerSettings::setLocalServer(QString());
    EXPECT_EQ(lost.outcome, TVKTestPageJobReport::NotFollowed);
    EXPECT_EQ(lost.failure, TVKTestPageFailure::ServerLost);
    EXPECT_EQ(gone.looks(), 3) << "the first look, the failed one and its one retry";
    standIn.stop();
    gone.stop();
}

// Sending the page ends by its bound as a whole, against a print server that answers one octet a
// second, and is told as our side's time-out; a refusal without the server's own message is told
// by its status in words (a status without words named beside words), never as a bare keyword
// given as the server's words; so is a look at the job the server refuses.
TEST(DeviceTestPageStepModel, TheSendsBoundAndRefusalsAreToldInWords) {
    using J = StandInPrintServer::JobState;
    struct Case {
        const char *name;
        J page;                       // the answer to the page
        J look;                       // the answer to a look at the job
        TVKTestPageFailure failure;
        TVKPrintServerRefusal refusal;
        QStringList descriptionHas;
        QStringList descriptionLacks;
    };
    J trickle;
    trickle.trickle = true;
    const J accepted;
    const J printing{5, {"job-printing"}, {}};
    const Case cases[] = {
        {"the page's answer trickles",
         trickle,
         printing,
         TVKTestPageFailure::TimedOut,
         TVKPrintServerRefusal::None,
         {"did not answer in time", "The connection to the print server reported: No answer"},
         {"The print server says", "refused"}},
        {"refused, no message",
         {0, {}, {}, 0x0404},
         printing,
         TVKTestPageFailure::Refused,
         TVKPrintServerRefusal::NotPossible,
         {"The print server refused the test page. It cannot do that as things are."},
         {"client-error-not-possible", "The print server says"}},
        {"refused with the server's message",
         {0, {}, "Printer is not accepting jobs now", 0x0404},
         printing,
         TVKTestPageFailure::Refused,
         TVKPrintServerRefusal::NotPossible,
         {"The print server says: Printer is not accepting jobs now"},
         {"client-error-not-possible", "as things are"}},
        {"refused with a status without words of its own",
         {0, {}, {}, 0x0504},
         printing,
         TVKTestPageFailure::Refused,
         TVKPrintServerRefusal::Other,
         {"The print server refused the test page. It answered with the error \u201Cserver-error-device-error\u201D."},
         {"The print server says"}},
        {"a look refused, no message",
         accepted,
         {0, {}, {}, 0x0401},
         TVKTestPageFailure::Refused,
         TVKPrintServerRefusal::NotAllowed,
         {"would not tell how its job went", "It does not allow this user to do that."},
         {"client-error-forbidden", "The print server says"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInPrintServer standIn([look = c.look](int) { return look; });
        standIn.answerPagesWith(c.page);
        ASSERT_TRUE(standIn.start());
        IPPServerSettings::setLocalServer(standIn.address());
        QElapsedTimer clock;
        clock.start();
        const Result<int> sent = TVKTestPagePrinter::print(QStringLiteral("stand-in"), nullptr, QStringLiteral("label"),
                                                           QStringLiteral("Test Page"), Seconds(3.0));
        const qint64 elapsed = clock.elapsed();
        const TVKTestPageJobReport report =
            sent.ok() ? TVKTestPagePrinter::followJob(sent.value(), QStringLiteral("stand-in"), Seconds(5.0))
                      : TVKTestPagePrinter::notSent(sent.error());
        IPPServerSettings::setLocalServer(QString());
        standIn.stop();
        // The page's answer alone would take minutes; the bound is three seconds.
        EXPECT_LT(elapsed, 10000) << "the send went on for " << elapsed << " ms";
        EXPECT_EQ(report.outcome, c.failure == TVKTestPageFailure::Refused && sent.ok()
                                      ? TVKTestPageJobReport::NotFollowed
                                      : TVKTestPageJobReport::NotSent);
        EXPECT_EQ(report.failure, c.failure);
        EXPECT_EQ(report.refusal, c.refusal);
        EXPECT_FALSE(TVKTestPagePrinter::isKeyword(report.detail)) << "a bare keyword as the server's words: "
                                                                  << report.detail.toStdString();
        const auto pane = TVKDeviceTestPageStepModel::paneForReport(report);
        expectDescription(pane.info.description, c.descriptionHas, c.descriptionLacks);
    }
}

TEST(DeviceTestPageStep, PrintsOnTheDevicesQueueAndScansAPage) {
    TVKPlatformProfile::setOverride(QStringLiteral("10.11"));
    const QString device =
        QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(QString::fromUtf8(qgetenv("IPPEVE_PORT")));
    const QString queue = QStringLiteral("pravon_testpage_step");
    QString made;
    ASSERT_TRUE(makeDriverlessQueue(queue, device, {}, &made)) << made.toStdString();
    auto backend = SimulatedScannerBackend::make();
    ScannerBackend::setShared(backend);
    SimulatedScannerSessionDriver::Script script;
    script.frames = {ScanFrameParameters{ScanFrameFormat::RGB, true, 200 * 3, 200, 280, 8}};
    script.rowValue = [](int, int row) { return std::uint8_t(row < 140 ? 230 : 60); };
    ScannerSessionDevice::setDriverFactory(
        [&](const ScannerDevice &) { return SimulatedScannerSessionDriver::make(script); });

    auto printer = std::make_shared<SettablePrinter>();
    printer->place = TVKPrinterLocationTypeBonjour;
    printer->scans = true;
    printer->airScan = true;
    printer->airPrintName = QStringLiteral("QZ Step Test");
    RecordingUsageTracker usage;
    WorkerThreads workers;
    // A short AirScan grace of the test's own (the step reads the setting when it is made).
    const auto setting = [](const QString &key) {
        return key == TVKDeviceTestPageStepController::AirScanGraceKey ? QVariant(500) : QVariant();
    };
    {
        StepContext context(setting, workers.runner(), &usage);
        TVKDeviceTestPageStepController step(context.models, printer,
                                             QStringLiteral("Your QZ product setup is complete"));
        step.setSupportPrintTestPage(true);
        step.setSupportScanTestPage(true);
        step.setPrinter(queue);
        QWidget *view = step.contentView();
        view->resize(640, 300);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
        step.stepContentWillExpand(false);
        step.stepContentDidExpand(false);
        EXPECT_TRUE(step.selectTabControl()->isVisible());
        // The keyboard starts on the first test's button, not on an empty box under the tabs.
        EXPECT_EQ(QApplication::focusWidget(), step.printTestPageButton())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        EXPECT_EQ(step.printTestPageButton()->width(), step.scanTestPageButton()->width());
        ASSERT_FALSE(step.previewImageView()->pixmap().isNull()); // the test page's preview

        QSignalSpy printed(&step, &TVKDeviceTestPageStepController::printFinished);
        QTest::mouseClick(step.printTestPageButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !printed.isEmpty(); }, LongWaitLimitMs));
        EXPECT_TRUE(printed.front().front().toBool()) << test::peerReport(QStringLiteral("cupsd"));
        EXPECT_EQ(step.progressTextView()->toPlainText(), QStringLiteral("The test page was printed."));
        EXPECT_TRUE(waitFor(
            [&] {
                return runCupsCommand(
                           QStringLiteral("lpstat"),
                           {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue})
                    .contains(queue);
            },
            LongWaitLimitMs))
            << "the print server never finished the job on the device";
        // Scanning is offered too: printing alone does not complete the step.
        EXPECT_EQ(step.progressState(), 0u);

        step.selectTabControl()->setCurrentIndex(TVKDeviceTestPageStepModel::ScanTab);
        // Nothing scans yet: the Scan tab has nothing of its own to tell, and never the print's words.
        EXPECT_FALSE(step.progressTextView()->isVisible()) << step.progressTextView()->toPlainText().toStdString();
        EXPECT_FALSE(step.scanProgressIndicator()->isVisible()) << "a spinner before anything is scanned";
        writeScreenshot(view, QStringLiteral("setup-test-page-scan-tab"));
        backend->addDevice({QStringLiteral("airscan:e0:QZ Step Test"), QStringLiteral("QZ"),
                            QStringLiteral("QZ Model 400"), QStringLiteral("eSCL network scanner")});
        QTest::mouseClick(step.scanTestPageButton(), Qt::LeftButton);
        // The AirScan scanner is taken once its grace has passed, the maker's never coming.
        ASSERT_TRUE(waitFor([&] { return step.model().isPageScanned(); }, LongWaitLimitMs));
        EXPECT_EQ(step.progressState(), 2u);
        ASSERT_FALSE(step.scanImage().isNull());
        EXPECT_EQ(step.scanImage().size(), QSize(200, 280));
        EXPECT_FALSE(step.progressTextView()->isVisible() &&
                     step.progressTextView()->toPlainText() == QStringLiteral("The test page was printed."))
            << "the Scan tab tells the print's end";
        // The Print tab still tells its own end.
        step.selectTabControl()->setCurrentIndex(TVKDeviceTestPageStepModel::PrintTab);
        EXPECT_EQ(step.progressTextView()->toPlainText(), QStringLiteral("The test page was printed."));
        step.selectTabControl()->setCurrentIndex(TVKDeviceTestPageStepModel::ScanTab);
        // Each test's usage event under the model (a negative value: none).
        EXPECT_EQ(usage.events.join(QLatin1Char('\n')).toStdString(),
                  "PrintQueueSetup|TestPageDidPrint|QZ Model 400|-1\n"
                  "PrintQueueSetup|TestPageDidScan|QZ Model 400|1");
        writeScreenshot(view, QStringLiteral("setup-test-page-step"));
        step.stopAllActivities();
    }
    removeCupsQueueWhenIdle(queue);
    ScannerSessionDevice::setDriverFactory(nullptr);
    ScannerBackend::setShared(nullptr);
    TVKPlatformProfile::setOverride(QString());
}

} // namespace pravon::test
