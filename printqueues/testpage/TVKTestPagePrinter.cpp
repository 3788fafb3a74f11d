/*
 * Draws a test page as a PDF, sends it to a queue of the local print server through libcups, and
 * watches the job until its outcome is known or a time limit passes. printAndFollow() runs the
 * whole path: print() returns a job number, then followJob() reads the states of job and queue
 * again and again and has judgeJob() turn each snapshot into an outcome. A failed send becomes a
 * report through notSent(). These calls block their thread, and waits on the server are sliced so
 * that deadlines and cancellation are noticed.
 */
#include "printqueues/testpage/TVKTestPagePrinter.h"

#include "base/core/TVKUserManagement.h"
#include "ipp/IPPServerSettings.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/print/CupsLibrary.h"
#include "printqueues/testpage/TVKTestPageView.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace pravon {

// Everything is in points: at a resolution of 72, one painter unit is one point. Without a paper
// the page is A4 with the default TVKPaperMargins. The page layout itself has zero margins and the
// paper's are applied by hand: with 18 points on each side, an A4 page leaves an area of 559.28 by
// 805.89 whose top left corner is at (18, 18).
QByteArray TVKTestPagePrinter::makePDF(const TVKPaper *paper, const QString &labelText) {
    const QSizeF pageSize =
        paper ? QSizeF(paper->size().width, paper->size().height) : QSizeF(595.28, 841.89);
    const TVKPaperMargins margins = paper ? paper->margins() : TVKPaperMargins();
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before `pdf` is returned; the
        // document is complete only once painting has ended.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(pageSize, QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(), QPageLayout::Point));
        writer.setTitle(labelText);
        QPainter painter(&writer);
        const QRectF area(margins.left, margins.top, pageSize.width() - margins.left - margins.right,
                          pageSize.height() - margins.top - margins.bottom);
        TVKTestPageView view(area.size());
        view.setLabelText(labelText);
        // The view draws from its own origin, so the painter's origin is moved to the corner
        // inside the margins.
        painter.translate(area.topLeft());
        view.drawRect(painter, view.bounds());
    }
    return pdf;
}

namespace {

// The kind travels as the error's code, and notSent() casts it back.
Error failure(TVKTestPageFailure kind, const QString &text) {
    return Error::make(TVKTestPagePrinter::ErrorDomain, int(kind), text);
}

// The keywords of an attribute: "none", empty and malformed ones left out, at most the named limit.
QStringList keywordsOf(const CupsLibrary &cups, ipp_t *response, const char *name) {
    QStringList keywords;
    ipp_attribute_t *attr = cups.ippFindAttribute(response, name, IPP_TAG_KEYWORD);
    // The limit counts the keywords kept, not the values read, so skipped values do not use it up.
    // Without the attribute the loop does not run; past the last value ippGetString() gives null,
    // which ends it.
    for (int i = 0; attr && keywords.size() < TVKTestPagePrinter::kMaxJobStateReasons; ++i) {
        const char *value = cups.ippGetString(attr, i, nullptr);
        if (!value)
            break;
        const QString keyword = QString::fromUtf8(value);
        if (TVKTestPagePrinter::isKeyword(keyword) && keyword != QLatin1String("none"))
            keywords << keyword;
    }
    return keywords;
}

// IPP_TAG_ZERO matches any value type, so a text with or without a language is found. Just the
// first value is read, and a missing attribute gives an empty string.
QString textOf(const CupsLibrary &cups, ipp_t *response, const char *name) {
    if (ipp_attribute_t *attr = cups.ippFindAttribute(response, name, IPP_TAG_ZERO))
        if (const char *value = cups.ippGetString(attr, 0, nullptr))
            return TVKTestPagePrinter::boundedText(QString::fromUtf8(value));
    return {};
}

// 0 stands for a missing attribute. In judgeJob() a job state of 0 falls to the default branch, so
// such a job counts as not yet printed unless the printer is stopped.
int enumOf(const CupsLibrary &cups, ipp_t *response, const char *name) {
    if (ipp_attribute_t *attr = cups.ippFindAttribute(response, name, IPP_TAG_ENUM))
        return cups.ippGetInteger(attr, 0);
    return 0;
}

// The print server's own words on an error status: the library's last error text, unless that
// is only the status's name, which the library gives when the server sent no status message.
QString serverWords(ipp_status_t status, const QString &text) {
    // Example: status 1030 has the bare form "0x0406". If that is the whole text, the server sent
    // nothing of its own and the result is empty.
    const QString said = text.trimmed();
    if (said == IPPResponse::statusDescriptionForStatusCode(int(status)) ||
        said == QString::asprintf("0x%04x", unsigned(status)))
        return {};
    return TVKTestPagePrinter::boundedText(said);
}

// Returns the bytes by value, so a caller keeps them in a variable while libcups reads their
// constData().
QByteArray requestingUser() {
    return TVKUserManagement::currentUserName().value_or(QStringLiteral("anonymous")).toUtf8();
}

} // namespace

// Blocks until the server answers or `timeout` has passed. The result is a job number above 0, or
// an error whose code is a TVKTestPageFailure. Only a refusal with an error status also carries
// that status, under ServerStatusKey.
Result<int> TVKTestPagePrinter::print(const QString &queueName, const TVKPaper *paper,
                                      const QString &labelText, const QString &jobTitle, Seconds timeout) {
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    if (!loaded.ok())
        return failure(TVKTestPageFailure::NoPrintLibrary, loaded.error().localizedDescription());
    const CupsLibrary &cups = *loaded.value();
    // The file is deleted by its destructor, so it must outlive the request, which reads the page
    // by file name.
    QTemporaryFile file;
    const QByteArray pdf = makePDF(paper, labelText);
    // The flush matters because libcups opens the file by name and would miss bytes still in Qt's
    // buffer.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return failure(TVKTestPageFailure::NotWritten, QStringLiteral("The test page could not be written"));
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // The whole send ends by its time-out: every wait looks at the deadline each slice, so a
    // server that reads the page or writes its answer slowly cannot hold it longer.
    QDeadlineTimer deadline(duration_cast<milliseconds>(timeout));
    const auto http =
        cups.connect(IPPServerSettings::localServerHost(), IPPServerSettings::localServerPort(), timeout);
    if (!http)
        return failure(TVKTestPageFailure::ServerUnreachable,
                       QStringLiteral("The print server cannot be reached"));
    // libcups calls the function when a wait of kWaitSlice runs out; 1 goes on waiting and 0 gives
    // up. It gets the address of `deadline`, which is declared before `http` and so outlives the
    // connection. The deadline began before connecting, so that time counts too.
    cups.httpSetTimeout(
        http.get(), kWaitSlice.count(),
        [](http_t *, void *data) -> int { return !static_cast<const QDeadlineTimer *>(data)->hasExpired(); },
        &deadline);
    char uri[1024];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                          "/printers/%s", queueName.toUtf8().constData());
    ipp_t *request = cups.ippNewRequest(IPP_OP_PRINT_JOB);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    const QByteArray user = requestingUser();
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      user.constData());
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                      jobTitle.toUtf8().constData());
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                      "application/pdf");
    cups.ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "multiple-document-handling", nullptr,
                      "separate-documents-uncollated-copies");
    // cupsDoFileRequest() frees the request itself, so only the response is left to delete.
    ipp_t *response =
        cups.cupsDoFileRequest(http.get(), request, "/", file.fileName().toLocal8Bit().constData());
    // libcups keeps the last error per thread, so it is read here before another request on this
    // thread replaces it.
    const ipp_status_t status = cups.cupsLastError();
    // Without an answer the error is our side's (the connection's, or the time-out's), not the
    // server's word.
    if (!response && deadline.hasExpired())
        return failure(TVKTestPageFailure::TimedOut,
                       QStringLiteral("No answer from the print server within %1 seconds")
                           .arg(std::lround(timeout.count())));
    if (!response)
        return failure(TVKTestPageFailure::ServerUnreachable,
                       boundedText(QString::fromUtf8(cups.cupsLastErrorString())));
    // Stays 0 when the answer has no job-id, which the test below counts as a refusal.
    int jobID = 0;
    {
        if (ipp_attribute_t *job = cups.ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            jobID = cups.ippGetInteger(job, 0);
        cups.ippDelete(response);
    }
    // Statuses up to IPP_STATUS_OK_CONFLICTING (0x0002) are successes: 0x0001 with job 17 returns
    // 17. A good status without a job number is refused as well, but gets no ServerStatusKey,
    // because its status names no error.
    if (status > IPP_STATUS_OK_CONFLICTING || jobID <= 0) {
        Error refused = failure(TVKTestPageFailure::Refused,
                                serverWords(status, QString::fromUtf8(cups.cupsLastErrorString())));
        if (status > IPP_STATUS_OK_CONFLICTING)
            refused.userInfo.insert(ServerStatusKey, int(status));
        return refused;
    }
    return jobID;
}

// Turns one snapshot into a report and tells through `final`, which may be null, whether further
// looks are pointless. Held jobs and stopped queues are final too, since they wait for someone to
// act; only the default branch with a printer that is not stopped keeps followJob() looking.
TVKTestPageJobReport TVKTestPagePrinter::judgeJob(int jobID, const TVKTestPageJobSnapshot &seen,
                                                  bool *final) {
    TVKTestPageJobReport report;
    report.jobID = jobID;
    report.seen = seen;
    // followJob() has filtered its snapshots already; doing it again here makes the report's
    // limits hold for any snapshot passed in.
    const auto kept = [](const QStringList &keywords) {
        QStringList out;
        for (const QString &keyword : keywords)
            if (isKeyword(keyword) && keyword != QLatin1String("none") && out.size() < kMaxJobStateReasons)
                out << keyword;
        return out;
    };
    report.seen.jobReasons = kept(seen.jobReasons);
    report.seen.printerReasons = kept(seen.printerReasons);
    report.seen.jobMessage = boundedText(seen.jobMessage);
    report.seen.printerMessage = boundedText(seen.printerMessage);
    bool ended = true;
    switch (seen.jobState) {
    case Completed:
        // RFC 8011 5.3.8: a completed job whose reasons say errors or warnings were met.
        report.outcome = report.seen.jobReasons.contains(QLatin1String("job-completed-with-errors")) ||
                                 report.seen.jobReasons.contains(QLatin1String("job-completed-with-warnings"))
                             ? TVKTestPageJobReport::PrintedWithErrors
                             : TVKTestPageJobReport::Printed;
        break;
    case Canceled:
        report.outcome = TVKTestPageJobReport::Cancelled;
        break;
    case Aborted:
        report.outcome = TVKTestPageJobReport::Aborted;
        break;
    case PendingHeld:
        report.outcome = TVKTestPageJobReport::Held;
        break;
    case ProcessingStopped:
        // The job stopped because its queue (printer) did.
        report.outcome = TVKTestPageJobReport::QueueStopped;
        break;
    default:
        // Pending, processing, or a value no standard names: not printed (yet), unless the queue
        // is stopped, when nothing moves until someone resumes it.
        if (seen.printerState == PrinterStopped) {
            report.outcome = TVKTestPageJobReport::QueueStopped;
        } else {
            report.outcome = TVKTestPageJobReport::NotYetPrinted;
            ended = false;
        }
        break;
    }
    if (final)
        *final = ended;
    return report;
}

// Looks at the job until judgeJob() calls it final, `limit` has passed or `cancel` is set.
// `timeout` bounds one request, `limit` the whole follow. With a null `cancel` the follow cannot
// be cancelled, and with an empty queue name the printer is not asked.
TVKTestPageJobReport TVKTestPagePrinter::followJob(int jobID, const QString &queueName, Seconds limit,
                                                   Seconds timeout,
                                                   std::shared_ptr<const TVKCancellationToken> cancel) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    TVKTestPageJobReport report;
    report.jobID = jobID;
    const QDeadlineTimer deadline(duration_cast<milliseconds>(limit));
    const auto cancelled = [&cancel] { return cancel && cancel->isCancelled(); };
    // Fills the shared report and returns a copy, so a follow lost after some looks still carries
    // the last snapshot in `seen`. `said` is the server's text and `localError` our side's. A
    // status of 0 means there was no error status, and the refusal fields are left alone.
    const auto lost = [&report](TVKTestPageFailure kind, const QString &localError, const QString &said = {},
                                int status = 0) {
        report.outcome = TVKTestPageJobReport::NotFollowed;
        report.failure = kind;
        report.detail = boundedText(said);
        if (status != 0) {
            report.refusal = TVKPrintQueueFailure::refusalOfStatus(status);
            report.refusalKeyword = TVKPrintQueueFailure::keywordOfStatus(status);
        }
        report.localError = boundedText(localError);
        return report;
    };
    const auto stopped = [&] { return lost(TVKTestPageFailure::Stopped, QStringLiteral("The follow was stopped")); };
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    if (!loaded.ok())
        return lost(TVKTestPageFailure::NoPrintLibrary, loaded.error().localizedDescription());
    const CupsLibrary &cups = *loaded.value();
    if (cancelled())
        return stopped();
    // Every wait of a request gives up at the request's deadline or once the follow is cancelled;
    // it looks at both each slice, so a trickling answer cannot hold it.
    struct RequestWatch {
        QDeadlineTimer deadline;
        const TVKCancellationToken *cancel = nullptr;
    } watch;
    // A raw pointer is enough, because the `cancel` parameter owns the token until followJob()
    // returns.
    watch.cancel = cancel.get();
    // Used for the first connection and again after a lost one. The callback gets the address of
    // `watch`, so a new watch.deadline also applies to a connection already open; `watch` is
    // declared before `http` and outlives it.
    const auto connect = [&] {
        auto made = cups.connect(IPPServerSettings::localServerHost(), IPPServerSettings::localServerPort(),
                                 std::min(timeout, limit));
        if (made)
            cups.httpSetTimeout(
                made.get(), kWaitSlice.count(),
                [](http_t *, void *data) -> int {
                    const auto *w = static_cast<const RequestWatch *>(data);
                    return !w->deadline.hasExpired() && !(w->cancel && w->cancel->isCancelled());
                },
                &watch);
        return made;
    };
    auto http = connect();
    if (!http)
        return lost(TVKTestPageFailure::ServerUnreachable, QStringLiteral("The print server cannot be reached"));
    char jobURI[1024];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, jobURI, sizeof jobURI, "ipp", nullptr, "localhost", 0,
                          "/jobs/%d", jobID);
    char printerURI[1024];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, printerURI, sizeof printerURI, "ipp", nullptr, "localhost", 0,
                          "/printers/%s", queueName.toUtf8().constData());
    const QByteArray user = requestingUser();
    static const char *const jobWanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                            "job-printer-state-message"};
    static const char *const printerWanted[] = {"printer-state", "printer-state-reasons",
                                                "printer-state-message"};
    // How one request went: answered well (the response), answered with an error status (the
    // server's status and its own message), or not answered (our side's error text).
    struct Answer {
        ipp_t *response = nullptr;
        // IPP_STATUS_OK together with a null response marks a request that got no answer. The loop
        // below relies on this pair to decide on a second try.
        ipp_status_t status = IPP_STATUS_OK;
        QString said;
        QString localError;
    };
    // Sends one request and sorts its result; libcups frees the request. The caller owns a
    // response that is not null and must delete it, while the response of an error status is
    // deleted here once its text is taken. With a time-out of 15 seconds and 4 left of the follow,
    // the request gets 4.
    const auto ask = [&](ipp_op_t operation, const char *uriName, const char *uri, const char *const *wanted,
                         int count) -> Answer {
        // A new connection that could not be made: no request.
        if (!http)
            return {nullptr, IPP_STATUS_OK, {}, QStringLiteral("The print server cannot be reached")};
        // The whole request ends by its time-out, and never past the follow's bound.
        watch.deadline = std::min(QDeadlineTimer(duration_cast<milliseconds>(timeout)), deadline);
        ipp_t *request = cups.ippNewRequest(operation);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                          user.constData());
        cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count,
                           nullptr, wanted);
        Answer answer;
        ipp_t *response = cups.cupsDoRequest(http.get(), request, "/");
        const ipp_status_t status = cups.cupsLastError();
        const QString text = QString::fromUtf8(cups.cupsLastErrorString());
        if (!response) {
            answer.localError = text;
        } else if (status > IPP_STATUS_OK_CONFLICTING) {
            answer.status = status;
            answer.said = serverWords(status, text);
            cups.ippDelete(response);
        } else {
            answer.response = response;
        }
        return answer;
    };
    // Set once a look has been judged. From then on `report` holds an outcome that can be returned
    // when time runs out inside a later look.
    bool looked = false;
    for (;;) {
        if (cancelled())
            return stopped();
        Answer job = ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", jobURI, jobWanted, int(std::size(jobWanted)));
        // A look that got no answer at all is made once more on a new connection: one request
        // that failed on its connection (a kept connection the server or the machine's load
        // broke) is not yet a lost print server. A server that is gone fails that look too.
        if (!job.response && job.status == IPP_STATUS_OK && !cancelled() && !deadline.hasExpired()) {
            // Replaces the connection for this look and the later ones. If none can be made,
            // `http` is null and ask() returns at once without a request.
            http = connect();
            job = ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", jobURI, jobWanted, int(std::size(jobWanted)));
        }
        if (cancelled()) {
            // A look may be answered just as the follow is cancelled, and its response still has
            // to be freed.
            if (job.response)
                cups.ippDelete(job.response);
            return stopped();
        }
        if (!job.response) {
            // The follow's bound passed inside a look: what was seen last stands.
            if (looked && deadline.hasExpired())
                return report;
            if (job.status == IPP_STATUS_ERROR_NOT_FOUND) {
                // Not found is an answer about the job and not a lost server, so it gets its own
                // outcome in place of the NotFollowed that lost() sets.
                TVKTestPageJobReport gone = lost(TVKTestPageFailure::None, {}, job.said, job.status);
                gone.outcome = TVKTestPageJobReport::JobUnknown;
                return gone;
            }
            if (job.status != IPP_STATUS_OK)
                return lost(TVKTestPageFailure::Refused, {}, job.said, job.status);
            // Reached only when no answer came, after the second try where one was allowed.
            return lost(TVKTestPageFailure::ServerLost, job.localError);
        }
        TVKTestPageJobSnapshot seen;
        seen.jobState = enumOf(cups, job.response, "job-state");
        seen.jobReasons = keywordsOf(cups, job.response, "job-state-reasons");
        seen.jobMessage = textOf(cups, job.response, "job-state-message");
        // The printer's message about the job only stands in when the job has no message of its
        // own.
        if (seen.jobMessage.isEmpty())
            seen.jobMessage = textOf(cups, job.response, "job-printer-state-message");
        // The values were copied into `seen`, so the response can go before the printer is asked.
        cups.ippDelete(job.response);
        // The queue's state: a queue that cannot be read leaves the job's alone to judge.
        if (!queueName.isEmpty() && !deadline.hasExpired()) {
            const Answer printer = ask(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printerURI, printerWanted,
                                       int(std::size(printerWanted)));
            if (printer.response) {
                seen.printerState = enumOf(cups, printer.response, "printer-state");
                seen.printerReasons = keywordsOf(cups, printer.response, "printer-state-reasons");
                seen.printerMessage = textOf(cups, printer.response, "printer-state-message");
                cups.ippDelete(printer.response);
            }
            if (cancelled())
                return stopped();
        }
        bool final = false;
        report = judgeJob(jobID, seen, &final);
        looked = true;
        // Tested after judging, so a look that was answered counts even when the limit passed
        // during it.
        if (final || deadline.hasExpired())
            return report;
        // The pause between looks, cut short by a cancellation.
        const QDeadlineTimer pause(std::min<qint64>(duration_cast<milliseconds>(kJobPollInterval).count(),
                                                    std::max<qint64>(deadline.remainingTime(), 0)));
        // Sleeps at most 50 ms at a time to notice a cancellation soon: with 700 ms left it sleeps
        // 50, with 30 left it sleeps 30. The lower bound of 1 covers a pause that ran out between
        // the test and the sleep. The pause itself is never longer than what was left of the
        // limit.
        while (!pause.hasExpired() && !cancelled())
            QThread::msleep(std::clamp<qint64>(pause.remainingTime(), 1, 50));
    }
}

// Sends the page and follows its job on the calling thread. `limit` starts with the follow, so the
// time spent sending comes on top, and `cancel` is first looked at after the page was sent.
TVKTestPageJobReport TVKTestPagePrinter::printAndFollow(const QString &queueName, const TVKPaper *paper,
                                                        const QString &labelText, const QString &jobTitle,
                                                        Seconds limit,
                                                        std::shared_ptr<const TVKCancellationToken> cancel,
                                                        const std::function<void(int jobID)> &sent) {
    const Result<int> job = print(queueName, paper, labelText, jobTitle);
    if (!job.ok())
        return notSent(job.error());
    // Called on this thread before the first look, so the caller learns the job number without
    // waiting for the outcome. An empty function is skipped.
    if (sent)
        sent(job.value());
    // The 15 seconds bound each request of the follow, not the follow as a whole.
    return followJob(job.value(), queueName, limit, Seconds(15.0), std::move(cancel));
}

// Expects an error made by print(), since the code is cast back to a TVKTestPageFailure without
// looking at the error's domain.
TVKTestPageJobReport TVKTestPagePrinter::notSent(const Error &error) {
    TVKTestPageJobReport report;
    report.outcome = TVKTestPageJobReport::NotSent;
    report.failure = TVKTestPageFailure(error.code);
    // Only a refusal carries the server's own words and status; any other failure's text is ours.
    if (report.failure == TVKTestPageFailure::Refused) {
        report.detail = error.userInfo.value(Error::LocalizedDescriptionKey).toString();
        // Missing for a refusal with a good status but no job number; toInt() then gives 0 and the
        // refusal fields stay unset.
        if (const int status = error.userInfo.value(ServerStatusKey).toInt()) {
            report.refusal = TVKPrintQueueFailure::refusalOfStatus(status);
            report.refusalKeyword = TVKPrintQueueFailure::keywordOfStatus(status);
        }
    } else {
        report.localError = error.localizedDescription();
    }
    return report;
}

// Accepts lower-case ASCII letters, digits, hyphen, underscore and dot: "media-empty-error"
// passes, "Media Empty" and an empty text do not. Accepted text is pure ASCII, so its length in
// characters is also its length in octets.
bool TVKTestPagePrinter::isKeyword(const QString &text) {
    if (text.isEmpty() || text.size() > kMaxKeywordOctets)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.';
    });
}

// Cuts a text to at most `octets` bytes of UTF-8 without splitting a character; a text that fits
// is returned unchanged. Example: "aé" is the bytes 61 C3 A9. With a limit of 2 the cut falls
// before A9, a continuation octet, so it moves back to 1 and "a" is left.
QString TVKTestPagePrinter::boundedText(const QString &text, int octets) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= octets)
        return text;
    int end = octets;
    // Back to the start of the character the cut would split (continuation octets are 10xxxxxx).
    while (end > 0 && (quint8(utf8[end]) & 0xC0) == 0x80)
        --end;
    utf8.truncate(end);
    return QString::fromUtf8(utf8);
}

} // namespace pravon
