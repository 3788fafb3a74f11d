// Prints the test page on a queue of the local print server: the test-page view drawn into a PDF
// page of the paper's size (inside its margins, the view's frame the printable area; without a
// paper, A4 with no margins), sent as one Print-Job to the queue on the configured server
// (IPPServerSettings) under the job name given, without collation. Answers the job's identifier.
// A job the server accepted is not yet a printed page: followJob() asks the server for the job's
// state (Get-Job-Attributes: job-state, job-state-reasons, job-state-message) until the job ends
// or a bounded time has passed, and judgeJob() reads that state: completed is printed; stopped,
// aborted, cancelled or held is a failure with the server's reason; anything still pending or
// processing at the bound is "sent, not yet printed".
//
// Threads: print() and followJob() block on the print server (for at most their bounds) and run
// on a worker thread; the drawing uses only QPainter over a PDF writer, which any thread may use once the
// program's QGuiApplication exists (the label's fonts). Owns the temporary PDF while printing.
#pragma once

#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"
#include "printqueues/queue/TVKPaper.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pravon {

// What became of a test page job.
struct TVKTestPageJobReport {
    enum Outcome {
        Printed,       // completed at the printer
        Failed,        // stopped, aborted, cancelled or held
        NotYetPrinted, // still pending or processing at the bound
    };
    Outcome outcome = NotYetPrinted;
    int jobID = 0;
    // The server's words on the job (job-state-message, else its reasons); may be empty.
    QString reason;
    bool operator==(const TVKTestPageJobReport &) const = default;
};

class TVKTestPagePrinter {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.TestPagePrinter");
    // How long a printed test page's job is followed before it counts as sent, not yet printed.
    static constexpr Seconds kJobFollowLimit{90.0};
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
    // The reasons read and kept of one job at most, and the longest reason text kept.
    static constexpr int kMaxJobStateReasons = 32;
    static constexpr int kMaxReasonLength = 1024;

    // What a job's state says; `final` tells whether following it any longer can change that
    // (false for a job still pending or processing, whose report is NotYetPrinted).
    static TVKTestPageJobReport judgeJob(int jobID, int jobState, const QStringList &reasons,
                                         const QString &message, bool *final = nullptr);

    // The test page as a one-page PDF.
    static QByteArray makePDF(const TVKPaper *paper, const QString &labelText);
    // Prints it on the queue of that name; the job's identifier.
    static Result<int> print(const QString &queueName, const TVKPaper *paper, const QString &labelText,
                             const QString &jobTitle, Seconds timeout = Seconds(60.0));
    // Follows the job until it ends or `limit` has passed; an error when the server cannot be
    // asked at all.
    static Result<TVKTestPageJobReport> followJob(int jobID, Seconds limit = kJobFollowLimit,
                                                  Seconds timeout = Seconds(60.0));
    // print(), then followJob().
    static Result<TVKTestPageJobReport> printAndFollow(const QString &queueName, const TVKPaper *paper,
                                                       const QString &labelText, const QString &jobTitle,
                                                       Seconds limit = kJobFollowLimit);
};

} // namespace pravon
