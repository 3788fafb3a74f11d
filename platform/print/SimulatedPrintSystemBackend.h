// A print system without a server, for unit tests: the test sets the queues, their papers and
// their PPD texts, can make every call fail, and reads how often the queue list, the destination
// names and PPDs were asked for.
// PPD URLs of the simulated queues have the scheme "simulated-ppd"; file URLs read the file.
//
// Threads: every method may be called from any thread (one lock). Owns: the queues it was given.
#pragma once

#include "platform/print/IPrintSystemBackend.h"

#include <QHash>
#include <atomic>
#include <functional>
#include <mutex>

namespace pravon {

class SimulatedPrintSystemBackend : public IPrintSystemBackend {
public:
    struct Queue {
        PrintSystemPrinter printer;      // ppdURL is set by addQueue when ppd is given
        QList<PrintSystemPaper> papers;
        std::optional<QByteArray> ppd;   // none: the queue has no PPD
    };

    static QUrl simulatedPPDURL(const QString &identifier);

    // Adds or replaces the queue of the same identifier.
    void addQueue(Queue queue);
    void removeQueue(const QString &identifier);
    void removeAllQueues();
    // While set, every call answers this error.
    void setFailure(std::optional<Error> error);
    // Called at the start of every printers() call, on the caller's thread (a test may hold the
    // caller there); none: nothing.
    void setPrintersGate(std::function<void()> gate);
    // While set, every PPD read of a queue answers this error (the queue list still answers).
    void setPPDFailure(std::optional<Error> error);
    // Called at the start of every PPD read, on the reading thread, with the URL read (a test
    // may hold the reader there); none: nothing.
    void setPPDGate(std::function<void(const QUrl &)> gate);
    int printersCalls() const { return printersCalls_.load(); }
    int destinationNamesCalls() const { return destinationNamesCalls_.load(); }
    // PPDs read (one per URL asked for, alone or in a list), and lists of them asked for.
    int ppdReads() const { return ppdReads_.load(); }
    int ppdListCalls() const { return ppdListCalls_.load(); }

    Result<std::vector<PrintSystemPrinter>> printers() override;
    Result<QStringList> destinationNames() override;
    Result<QList<PrintSystemPaper>> papers(const QString &identifier) override;
    Result<QByteArray> copyPPDData(const QUrl &url) override;
    std::vector<Result<QByteArray>> copyPPDDataList(const QList<QUrl> &urls) override;

private:
    mutable std::mutex mutex_;
    std::vector<Queue> queues_;
    std::optional<Error> failure_;
    std::function<void()> printersGate_;
    std::optional<Error> ppdFailure_;
    std::function<void(const QUrl &)> ppdGate_;
    std::atomic<int> printersCalls_{0};
    std::atomic<int> destinationNamesCalls_{0};
    std::atomic<int> ppdReads_{0};
    std::atomic<int> ppdListCalls_{0};
};

} // namespace pravon
