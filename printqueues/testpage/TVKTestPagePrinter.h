// Prints the test page on a queue of the local print server: the test-page view drawn into a PDF
// page of the paper's size (inside its margins, the view's frame the printable area; without a
// paper, A4 with no margins), sent as one Print-Job to the queue on the configured server
// (IPPServerSettings) under the job name given, without collation. Answers the job's identifier.
//
// Threads: print() blocks on the print server (for at most the time-out) and runs on a worker
// thread; the drawing uses only QPainter over a PDF writer, which any thread may use once the
// program's QGuiApplication exists (the label's fonts). Owns the temporary PDF while printing.
#pragma once

#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"
#include "printqueues/queue/TVKPaper.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pravon {

class TVKTestPagePrinter {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.TestPagePrinter");

    // The test page as a one-page PDF.
    static QByteArray makePDF(const TVKPaper *paper, const QString &labelText);
    // Prints it on the queue of that name; the job's identifier.
    static Result<int> print(const QString &queueName, const TVKPaper *paper, const QString &labelText,
                             const QString &jobTitle, Seconds timeout = Seconds(60.0));
};

} // namespace pravon
