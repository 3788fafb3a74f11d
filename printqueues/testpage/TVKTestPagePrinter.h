// Prints the test page on a queue of the local print server: the test-page view drawn into a PDF
// page of the paper's size (inside its margins, the view's frame the printable area; without a
// paper, A4 with no margins), sent as one Print-Job to the queue on the configured server
// (IPPServerSettings) under the job name given, without collation. Answers the job's identifier.
// The send as a whole (connecting, the page sent, the answer read) ends by its time-out: a server
// that takes the page or trickles its answer slowly holds it no longer, and the failure is our
// side's (TimedOut), not the server's word.
//
// A job the server accepted is not yet a printed page: followJob() asks the server, about once a
// second, for the job's state (Get-Job-Attributes) and the queue's (Get-Printer-Attributes), until
// the job ends, the queue is found stopped, or a bounded time has passed; judgeJob() reads what it
// saw. Each request has a whole-request deadline (its time-out, and never past the follow's
// bound), so a server that trickles its answer holds no look longer; the caller's cancellation
// token ends the follow between looks and inside a request's wait (within a quarter second). Completed is printed (with errors when the server says so); cancelled, aborted and held
// end the follow with the server's keywords and message; a stopped queue ends it at once with the
// queue's keywords and message (the job waits in the queue); a job still pending or processing at
// the bound is "sent, not yet printed"; a server that stops answering once the job was sent is
// "not followed" (the page may have printed); a job the server no longer knows (purged) is its
// own end (whether it printed cannot be told). Failures are typed kinds, never error domains, and
// the keywords stay keywords: the caller puts them into words.
//
// Threads: print() and followJob() block on the print server (for at most their bounds) and run
// on a worker thread; the drawing uses only QPainter over a PDF writer, which any thread may use once the
// program's QGuiApplication exists (the label's fonts). Owns the temporary PDF while printing.
#pragma once

#include "base/core/TVKCancellationToken.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"
#include "printqueues/failure/TVKPrintQueueFailure.h"
#include "printqueues/queue/TVKPaper.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace pravon {

// Why a test page was not sent, or could not be followed.
enum class TVKTestPageFailure {
    None,
    NoPrintLibrary,    // the print server's client library is missing
    NotWritten,        // the page could not be written to a temporary file
    ServerUnreachable, // no connection to the print server
    TimedOut,          // the print server did not answer the whole request in time
    Refused,           // the print server refused the job (its words in `detail`)
    ServerLost,        // the print server stopped answering while the job was followed
    Stopped,           // the caller cancelled the follow
};

// What the print server said of the job and its queue at one look.
struct TVKTestPageJobSnapshot {
    int jobState = 0;           // job-state (0: not told)
    QStringList jobReasons;     // job-state-reasons
    QString jobMessage;         // job-state-message, else job-printer-state-message
    int printerState = 0;       // printer-state (0: not told)
    QStringList printerReasons; // printer-state-reasons
    QString printerMessage;     // printer-state-message
    bool operator==(const TVKTestPageJobSnapshot &) const = default;
};

// What became of a test page job.
struct TVKTestPageJobReport {
    enum Outcome {
        Printed,           // completed at the printer
        PrintedWithErrors, // completed, with errors or warnings the server reports
        Cancelled,         // cancelled (by a user, an operator or the system)
        Aborted,           // aborted by the system
        Held,              // held in the queue
        QueueStopped,      // the queue is stopped (paused): the job waits in it
        NotYetPrinted,     // still pending or processing at the bound
        NotFollowed,       // sent, then the server could not be asked: it may have printed
        JobUnknown,        // sent, then the server no longer knew the job (purged): not known
        NotSent,           // not sent (`failure` says why)
    };
    Outcome outcome = NotYetPrinted;
    TVKTestPageFailure failure = TVKTestPageFailure::None;
    int jobID = 0;
    // The job's and the queue's state as last seen (keywords without "none", at most
    // kMaxJobStateReasons each, each a well-formed keyword; texts at most kMaxTextOctets).
    TVKTestPageJobSnapshot seen;
    // The print server's own words on a failure (its status message); may be empty. Never a
    // local error's text, nor the status's bare keyword (see refusal).
    QString detail;
    // The status with which the print server refused a request (the print queues' one vocabulary
    // of refusals, TVKPrintQueueFailure::refusalOfStatus), and its registered keyword ("0x" and
    // the number for one without), for a refusal with a status; else None and empty.
    TVKPrintServerRefusal refusal = TVKPrintServerRefusal::None;
    QString refusalKeyword;
    // Our own side's error on a failure (the connection's, the library's); may be empty.
    QString localError;
    // The page counts as printed.
    bool printed() const { return outcome == Printed || outcome == PrintedWithErrors; }
    bool operator==(const TVKTestPageJobReport &) const = default;
};

class TVKTestPagePrinter {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.TestPagePrinter");
    // How long a printed test page's job is followed before it counts as sent, not yet printed.
    static constexpr Seconds kJobFollowLimit{90.0};
    // How long sending the page may take as a whole, connecting and reading the answer included.
    static constexpr Seconds kSendTimeout{60.0};
    // The user-information key of a refusal's IPP status (an int) in print()'s error.
    static inline const QString ServerStatusKey = QStringLiteral("TVKTestPageServerStatus");
    // The pause between two looks at the job.
    static constexpr Seconds kJobPollInterval{1.0};
    // IPP job-state values (RFC 8011 5.3.7).
    enum JobState {
        Pending = 3,
        PendingHeld = 4,
        Processing = 5,
        ProcessingStopped = 6,
        Canceled = 7,
        Aborted = 8,
        Completed = 9
    };
    // IPP printer-state values (RFC 8011 5.4.12).
    enum PrinterState { PrinterIdle = 3, PrinterProcessing = 4, PrinterStopped = 5 };
    // The reasons read and kept of one job or queue at most; the longest keyword (RFC 8011
    // 5.1.4) and the longest text kept (text(MAX), RFC 8011 5.1.2), in UTF-8 octets.
    static constexpr int kMaxJobStateReasons = 32;
    static constexpr int kMaxKeywordOctets = 255;
    static constexpr int kMaxTextOctets = 1023;
    // How often a request's wait looks at its deadline and the cancellation token.
    static constexpr Seconds kWaitSlice{0.25};

    // A keyword as IPP defines it (RFC 8011 5.1.4): 1 to 255 octets of lowercase letters, digits,
    // '-', '_' and '.'.
    static bool isKeyword(const QString &text);
    // The text cut to at most `octets` octets of UTF-8, never inside a character.
    static QString boundedText(const QString &text, int octets = kMaxTextOctets);

    // What a look at the job and its queue says; `final` tells whether following it any longer
    // can change that (false for a job still pending or processing in a queue that is not
    // stopped, whose report is NotYetPrinted).
    static TVKTestPageJobReport judgeJob(int jobID, const TVKTestPageJobSnapshot &seen,
                                         bool *final = nullptr);

    // The test page as a one-page PDF.
    static QByteArray makePDF(const TVKPaper *paper, const QString &labelText);
    // Prints it on the queue of that name; the job's identifier. The error's code is a
    // TVKTestPageFailure; a refusal's carries the status under ServerStatusKey and, as its
    // description, the server's own words (empty when it gave only the status). The whole send
    // ends by `timeout` (TimedOut).
    static Result<int> print(const QString &queueName, const TVKPaper *paper, const QString &labelText,
                             const QString &jobTitle, Seconds timeout = kSendTimeout);
    // Follows the job on its queue until it ends, the queue stops, or `limit` has passed; a
    // server that cannot be asked (at first or later) makes the report NotFollowed.
    // Each request waits at most `timeout` for the server, and never past the limit. A cancelled
    // token ends the follow soon, its report NotFollowed with the failure Stopped.
    static TVKTestPageJobReport followJob(int jobID, const QString &queueName,
                                          Seconds limit = kJobFollowLimit, Seconds timeout = Seconds(15.0),
                                          std::shared_ptr<const TVKCancellationToken> cancel = {});
    // The report of a page print() did not send (its error): NotSent, with the failure, and the
    // server's words and status for a refusal, else our side's error text.
    static TVKTestPageJobReport notSent(const Error &error);
    // print(), then followJob(); NotSent with the failure when the page was not sent. `sent`,
    // when given, hears the job's identifier (on the calling thread) once the server took the
    // page, before the follow starts: a follow stopped later can be taken up again.
    static TVKTestPageJobReport printAndFollow(const QString &queueName, const TVKPaper *paper,
                                               const QString &labelText, const QString &jobTitle,
                                               Seconds limit = kJobFollowLimit,
                                               std::shared_ptr<const TVKCancellationToken> cancel = {},
                                               const std::function<void(int jobID)> &sent = {});
};

} // namespace pravon
