#include "printqueues/testpage/TVKTestPagePrinter.h"

#include "base/core/TVKUserManagement.h"
#include "ipp/IPPServerSettings.h"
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

namespace pravon {

QByteArray TVKTestPagePrinter::makePDF(const TVKPaper *paper, const QString &labelText) {
    const QSizeF pageSize =
        paper ? QSizeF(paper->size().width, paper->size().height) : QSizeF(595.28, 841.89);
    const TVKPaperMargins margins = paper ? paper->margins() : TVKPaperMargins();
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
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
        painter.translate(area.topLeft());
        view.drawRect(painter, view.bounds());
    }
    return pdf;
}

namespace {

Error failure(TVKTestPageFailure kind, const QString &text) {
    return Error::make(TVKTestPagePrinter::ErrorDomain, int(kind), text);
}

// The keywords of an attribute, "none" and empty ones left out, at most the named limit.
QStringList keywordsOf(const CupsLibrary &cups, ipp_t *response, const char *name) {
    QStringList keywords;
    ipp_attribute_t *attr = cups.ippFindAttribute(response, name, IPP_TAG_KEYWORD);
    for (int i = 0; attr && keywords.size() < TVKTestPagePrinter::kMaxJobStateReasons; ++i) {
        const char *value = cups.ippGetString(attr, i, nullptr);
        if (!value)
            break;
        const QString keyword = QString::fromUtf8(value).left(TVKTestPagePrinter::kMaxReasonLength);
        if (!keyword.isEmpty() && keyword != QLatin1String("none"))
            keywords << keyword;
    }
    return keywords;
}

QString textOf(const CupsLibrary &cups, ipp_t *response, const char *name) {
    if (ipp_attribute_t *attr = cups.ippFindAttribute(response, name, IPP_TAG_ZERO))
        if (const char *value = cups.ippGetString(attr, 0, nullptr))
            return QString::fromUtf8(value).left(TVKTestPagePrinter::kMaxReasonLength);
    return {};
}

int enumOf(const CupsLibrary &cups, ipp_t *response, const char *name) {
    if (ipp_attribute_t *attr = cups.ippFindAttribute(response, name, IPP_TAG_ENUM))
        return cups.ippGetInteger(attr, 0);
    return 0;
}

QByteArray requestingUser() {
    return TVKUserManagement::currentUserName().value_or(QStringLiteral("anonymous")).toUtf8();
}

} // namespace

Result<int> TVKTestPagePrinter::print(const QString &queueName, const TVKPaper *paper,
                                      const QString &labelText, const QString &jobTitle, Seconds timeout) {
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    if (!loaded.ok())
        return failure(TVKTestPageFailure::NoPrintLibrary, loaded.error().localizedDescription());
    const CupsLibrary &cups = *loaded.value();
    QTemporaryFile file;
    const QByteArray pdf = makePDF(paper, labelText);
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return failure(TVKTestPageFailure::NotWritten, QStringLiteral("The test page could not be written"));
    const auto http =
        cups.connect(IPPServerSettings::localServerHost(), IPPServerSettings::localServerPort(), timeout);
    if (!http)
        return failure(TVKTestPageFailure::ServerUnreachable,
                       QStringLiteral("The print server cannot be reached"));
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
    ipp_t *response =
        cups.cupsDoFileRequest(http.get(), request, "/", file.fileName().toLocal8Bit().constData());
    const ipp_status_t status = cups.cupsLastError();
    int jobID = 0;
    if (response) {
        if (ipp_attribute_t *job = cups.ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            jobID = cups.ippGetInteger(job, 0);
        cups.ippDelete(response);
    }
    if (status > IPP_STATUS_OK_CONFLICTING || jobID <= 0)
        return failure(TVKTestPageFailure::Refused,
                       QString::fromUtf8(cups.cupsLastErrorString()).left(kMaxReasonLength));
    return jobID;
}

TVKTestPageJobReport TVKTestPagePrinter::judgeJob(int jobID, const TVKTestPageJobSnapshot &seen,
                                                  bool *final) {
    TVKTestPageJobReport report;
    report.jobID = jobID;
    report.seen = seen;
    const auto kept = [](const QStringList &keywords) {
        QStringList out;
        for (const QString &keyword : keywords)
            if (!keyword.isEmpty() && keyword != QLatin1String("none") && out.size() < kMaxJobStateReasons)
                out << keyword.left(kMaxReasonLength);
        return out;
    };
    report.seen.jobReasons = kept(seen.jobReasons);
    report.seen.printerReasons = kept(seen.printerReasons);
    report.seen.jobMessage = seen.jobMessage.left(kMaxReasonLength);
    report.seen.printerMessage = seen.printerMessage.left(kMaxReasonLength);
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

TVKTestPageJobReport TVKTestPagePrinter::followJob(int jobID, const QString &queueName, Seconds limit,
                                                   Seconds timeout) {
    TVKTestPageJobReport report;
    report.jobID = jobID;
    const auto lost = [&report](TVKTestPageFailure kind, const QString &detail) {
        report.outcome = TVKTestPageJobReport::NotFollowed;
        report.failure = kind;
        report.detail = detail.left(kMaxReasonLength);
        return report;
    };
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    if (!loaded.ok())
        return lost(TVKTestPageFailure::NoPrintLibrary, loaded.error().localizedDescription());
    const CupsLibrary &cups = *loaded.value();
    const auto http =
        cups.connect(IPPServerSettings::localServerHost(), IPPServerSettings::localServerPort(), timeout);
    if (!http)
        return lost(TVKTestPageFailure::ServerUnreachable,
                    QStringLiteral("The print server cannot be reached"));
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
    // One request; null (and `why` set) when the server did not answer it well.
    const auto ask = [&](ipp_op_t operation, const char *uriName, const char *uri, const char *const *wanted,
                         int count, QString *why) -> ipp_t * {
        ipp_t *request = cups.ippNewRequest(operation);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                          user.constData());
        cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count,
                           nullptr, wanted);
        ipp_t *response = cups.cupsDoRequest(http.get(), request, "/");
        if (!response || cups.cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
            *why = QString::fromUtf8(cups.cupsLastErrorString());
            if (response)
                cups.ippDelete(response);
            return nullptr;
        }
        return response;
    };
    const QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    for (;;) {
        QString why;
        ipp_t *jobResponse =
            ask(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", jobURI, jobWanted, int(std::size(jobWanted)), &why);
        if (!jobResponse)
            return lost(TVKTestPageFailure::ServerLost, why);
        TVKTestPageJobSnapshot seen;
        seen.jobState = enumOf(cups, jobResponse, "job-state");
        seen.jobReasons = keywordsOf(cups, jobResponse, "job-state-reasons");
        seen.jobMessage = textOf(cups, jobResponse, "job-state-message");
        if (seen.jobMessage.isEmpty())
            seen.jobMessage = textOf(cups, jobResponse, "job-printer-state-message");
        cups.ippDelete(jobResponse);
        // The queue's state: a queue that cannot be read leaves the job's alone to judge.
        if (!queueName.isEmpty()) {
            QString printerWhy;
            if (ipp_t *printerResponse = ask(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printerURI,
                                             printerWanted, int(std::size(printerWanted)), &printerWhy)) {
                seen.printerState = enumOf(cups, printerResponse, "printer-state");
                seen.printerReasons = keywordsOf(cups, printerResponse, "printer-state-reasons");
                seen.printerMessage = textOf(cups, printerResponse, "printer-state-message");
                cups.ippDelete(printerResponse);
            }
        }
        bool final = false;
        report = judgeJob(jobID, seen, &final);
        if (final || deadline.hasExpired())
            return report;
        QThread::msleep(
            std::min<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(kJobPollInterval).count(),
                             std::max<qint64>(deadline.remainingTime(), 0)));
    }
}

TVKTestPageJobReport TVKTestPagePrinter::printAndFollow(const QString &queueName, const TVKPaper *paper,
                                                        const QString &labelText, const QString &jobTitle,
                                                        Seconds limit) {
    const Result<int> job = print(queueName, paper, labelText, jobTitle);
    if (!job.ok()) {
        TVKTestPageJobReport report;
        report.outcome = TVKTestPageJobReport::NotSent;
        report.failure = TVKTestPageFailure(job.error().code);
        report.detail = job.error().localizedDescription();
        return report;
    }
    return followJob(job.value(), queueName, limit);
}

} // namespace pravon
