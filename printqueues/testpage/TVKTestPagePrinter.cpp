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

Result<int> TVKTestPagePrinter::print(const QString &queueName, const TVKPaper *paper,
                                      const QString &labelText, const QString &jobTitle, Seconds timeout) {
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    if (!loaded.ok())
        return loaded.error();
    const CupsLibrary &cups = *loaded.value();
    QTemporaryFile file;
    const QByteArray pdf = makePDF(paper, labelText);
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return Error::make(ErrorDomain, 1, QStringLiteral("The test page could not be written"));
    const auto http =
        cups.connect(IPPServerSettings::localServerHost(), IPPServerSettings::localServerPort(), timeout);
    if (!http)
        return Error::make(ErrorDomain, 2, QStringLiteral("The print server cannot be reached"));
    char uri[1024];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                          "/printers/%s", queueName.toUtf8().constData());
    ipp_t *request = cups.ippNewRequest(IPP_OP_PRINT_JOB);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    const QByteArray user =
        TVKUserManagement::currentUserName().value_or(QStringLiteral("anonymous")).toUtf8();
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
        return Error::make(ErrorDomain, 3,
                           QStringLiteral("The print server refused the test page: %1")
                               .arg(QString::fromUtf8(cups.cupsLastErrorString())));
    return jobID;
}

TVKTestPageJobReport TVKTestPagePrinter::judgeJob(int jobID, int jobState, const QStringList &reasons,
                                                  const QString &message, bool *final) {
    TVKTestPageJobReport report;
    report.jobID = jobID;
    QStringList kept;
    for (const QString &reason : reasons)
        if (!reason.isEmpty() && reason != QLatin1String("none") && kept.size() < kMaxJobStateReasons)
            kept << reason;
    report.reason = (message.isEmpty() ? kept.join(QStringLiteral(", ")) : message).left(kMaxReasonLength);
    bool ended = true;
    switch (jobState) {
    case Completed:
        report.outcome = TVKTestPageJobReport::Printed;
        break;
    case PendingHeld:
    case ProcessingStopped:
    case Canceled:
    case Aborted:
        report.outcome = TVKTestPageJobReport::Failed;
        break;
    default:
        // Pending, processing, or a value no standard names: not printed (yet).
        report.outcome = TVKTestPageJobReport::NotYetPrinted;
        ended = false;
        break;
    }
    if (final)
        *final = ended;
    return report;
}

Result<TVKTestPageJobReport> TVKTestPagePrinter::followJob(int jobID, Seconds limit, Seconds timeout) {
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    if (!loaded.ok())
        return loaded.error();
    const CupsLibrary &cups = *loaded.value();
    const auto http =
        cups.connect(IPPServerSettings::localServerHost(), IPPServerSettings::localServerPort(), timeout);
    if (!http)
        return Error::make(ErrorDomain, 2, QStringLiteral("The print server cannot be reached"));
    char uri[1024];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d",
                          jobID);
    const QByteArray user =
        TVKUserManagement::currentUserName().value_or(QStringLiteral("anonymous")).toUtf8();
    static const char *const wanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                         "job-printer-state-message"};
    const QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    TVKTestPageJobReport report;
    report.jobID = jobID;
    for (;;) {
        ipp_t *request = cups.ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                          user.constData());
        cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                           int(std::size(wanted)), nullptr, wanted);
        ipp_t *response = cups.cupsDoRequest(http.get(), request, "/");
        if (!response || cups.cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
            const QString why = QString::fromUtf8(cups.cupsLastErrorString());
            if (response)
                cups.ippDelete(response);
            return Error::make(
                ErrorDomain, 4,
                QStringLiteral("The print server does not tell the test page's state: %1").arg(why));
        }
        int state = 0;
        QStringList reasons;
        QString message;
        if (ipp_attribute_t *attr = cups.ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
            state = cups.ippGetInteger(attr, 0);
        if (ipp_attribute_t *attr = cups.ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD))
            for (int i = 0; i < kMaxJobStateReasons; ++i) {
                const char *value = cups.ippGetString(attr, i, nullptr);
                if (!value)
                    break;
                reasons << QString::fromUtf8(value);
            }
        for (const char *name : {"job-state-message", "job-printer-state-message"}) {
            if (!message.isEmpty())
                break;
            if (ipp_attribute_t *attr = cups.ippFindAttribute(response, name, IPP_TAG_ZERO))
                if (const char *value = cups.ippGetString(attr, 0, nullptr))
                    message = QString::fromUtf8(value).left(kMaxReasonLength);
        }
        cups.ippDelete(response);
        bool final = false;
        report = judgeJob(jobID, state, reasons, message, &final);
        if (final || deadline.hasExpired())
            return report;
        QThread::msleep(
            std::min<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(kJobPollInterval).count(),
                             std::max<qint64>(deadline.remainingTime(), 0)));
    }
}

Result<TVKTestPageJobReport> TVKTestPagePrinter::printAndFollow(const QString &queueName,
                                                                const TVKPaper *paper,
                                                                const QString &labelText,
                                                                const QString &jobTitle, Seconds limit) {
    const Result<int> job = print(queueName, paper, labelText, jobTitle);
    if (!job.ok())
        return job.error();
    return followJob(job.value(), limit);
}

} // namespace pravon
