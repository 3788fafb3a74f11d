#include "printqueues/testpage/TVKTestPagePrinter.h"

#include "base/core/TVKUserManagement.h"
#include "ipp/IPPServerSettings.h"
#include "platform/print/CupsLibrary.h"
#include "printqueues/testpage/TVKTestPageView.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

namespace pravon {

QByteArray TVKTestPagePrinter::makePDF(const TVKPaper *paper, const QString &labelText) {
    const QSizeF pageSize = paper ? QSizeF(paper->size().width, paper->size().height) : QSizeF(595.28, 841.89);
    const TVKPaperMargins margins = paper ? paper->margins() : TVKPaperMargins();
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(pageSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF(),
                                         QPageLayout::Point));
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

Result<int> TVKTestPagePrinter::print(const QString &queueName, const TVKPaper *paper, const QString &labelText,
                                      const QString &jobTitle, Seconds timeout) {
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    if (!loaded.ok())
        return loaded.error();
    const CupsLibrary &cups = *loaded.value();
    QTemporaryFile file;
    const QByteArray pdf = makePDF(paper, labelText);
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return Error::make(ErrorDomain, 1, QStringLiteral("The test page could not be written"));
    const auto http = cups.connect(IPPServerSettings::localServerHost(), IPPServerSettings::localServerPort(), timeout);
    if (!http)
        return Error::make(ErrorDomain, 2, QStringLiteral("The print server cannot be reached"));
    char uri[1024];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                          queueName.toUtf8().constData());
    ipp_t *request = cups.ippNewRequest(IPP_OP_PRINT_JOB);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    const QByteArray user = TVKUserManagement::currentUserName().value_or(QStringLiteral("anonymous")).toUtf8();
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, user.constData());
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobTitle.toUtf8().constData());
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/pdf");
    cups.ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "multiple-document-handling", nullptr,
                      "separate-documents-uncollated-copies");
    ipp_t *response = cups.cupsDoFileRequest(http.get(), request, "/", file.fileName().toLocal8Bit().constData());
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

} // namespace pravon
