// The print system seen from the program: the queues of the local print server, the papers of
// one queue and the text of a queue's PPD. The real backend talks to the configured print server
// through libcups; the simulated one answers from what a test set.
//
// Threads: every method may be called from any thread and blocks the caller while the server
// answers. Owns nothing beyond its own state.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/print/PrintSystemTypes.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <vector>

namespace pravon {

class IPrintSystemBackend {
public:
    // Failures are errors of PrintSystemErrorDomain; the code is the server's IPP or HTTP status
    // where one came back, else -1.
    virtual ~IPrintSystemBackend() = default;

    // Every queue of the local print server; an empty list when it has none.
    virtual Result<std::vector<PrintSystemPrinter>> printers() = 0;
    // The destination names as the library's destination list gives them (the queues, and
    // whatever the library adds to them).
    virtual Result<QStringList> destinationNames() = 0;
    // The papers of one queue, in the server's order.
    virtual Result<QList<PrintSystemPaper>> papers(const QString &identifier) = 0;
    // The PPD that the URL names: a queue's PPD URL (PrintSystemPrinter::ppdURL) or a local file.
    virtual Result<QByteArray> copyPPDData(const QUrl &url) = 0;
    // The PPDs that the URLs name: one answer per URL, in their order, each as copyPPDData gives
    // it. A backend with a server reads them all over one connection; this one asks
    // copyPPDData for each.
    virtual std::vector<Result<QByteArray>> copyPPDDataList(const QList<QUrl> &urls) {
        std::vector<Result<QByteArray>> answers;
        answers.reserve(size_t(urls.size()));
        for (const QUrl &url : urls)
            answers.push_back(copyPPDData(url));
        return answers;
    }
};

} // namespace pravon
