// One print queue of the local print server: its name, identifier (the server's queue name),
// device URI, the Bonjour service behind a "dnssd" device URI, its PPD facts (read once through
// the PPD reader), papers and default flag. The class operations list the server's queues and
// pick, with a device's queue-matching block, the queues that belong to the device: the class-2
// queues when one of them uses the maker's driver, else class 3, else class 2, else class 1.
//
// A queue's name, device URI and default flag are those of the listing it came from. Its PPD
// facts (model name, fax, driver origin, icon, scanner) are read only when asked for, with
// readPPDFacts, which reads the PPDs of a set of queues side by side (a few connections at once)
// and each queue's at most once; until then those readings answer none, false and no driver,
// and isDriverOriginKnown() is false. A queue whose PPD could not be read (no answer, a refusal
// other than "no such PPD") keeps unknown facts, never those of a queue without a PPD, and is read
// again by the next readPPDFacts; a queue the server says has no PPD gets the facts of none. The
// class operations that judge queues (the matching and passing-test ones, queueWithID) read them
// for the queues they make; queuesFromPrintersList does not. queuesNeedingPPDFacts tells which
// queues a matching block cannot judge without their PPD. Only the papers are asked of the server
// on each read.
//
// Threads: the class operations (which list the queues and read their PPDs), readPPDFacts and
// the papers block the caller's thread (readPPDFacts reads on threads of its own beside it, and
// returns when they are done); queuesNeedingPPDFacts runs the block on the caller's thread; the
// other readings do no I/O and are safe on any thread, also while another thread reads the PPD
// facts. An accessibility check runs on the run loop of
// the thread that starts it; its completion is called there. Owns the printer values, its PPD
// facts, and the browser and timer of a running check.
#pragma once

#include "discovery/printer/ITVKPrinter.h"
#include "discovery/printer/TVKQueueFacts.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/dnssd/NetServiceBrowser.h"
#include "platform/print/IPrintSystemBackend.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "printqueues/queue/TVKPaper.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pravon {

class TVKPrinterQueue;
using TVKPrinterQueueRef = std::shared_ptr<TVKPrinterQueue>;
// A set of queues: each queue once.
using TVKPrinterQueueSet = std::vector<TVKPrinterQueueRef>;

class TVKPrinterQueue : public TVKQueueFacts,
                        public INetServiceBrowserDelegate,
                        public std::enable_shared_from_this<TVKPrinterQueue> {
public:
    using Predicate = std::function<bool(const TVKPrinterQueue &)>;
    using AccessibilityCompletion = std::function<void(bool accessible)>;
    static constexpr Seconds kAccessibilityTimeout{5.0};

    // What the queue's PPD says.
    struct PPDFacts {
        std::optional<QString> modelName;
        bool isFax = false;
        TVKDriverOrigin driverOrigin = TVKDriverOriginNone;
        std::optional<QUrl> iconURL;
        std::optional<QString> scannerUUID;

        // The facts of a PPD's text (none: no PPD).
        static PPDFacts fromPPD(const std::optional<QString> &text);
    };

    // The queue of a listed printer, without its PPD facts; the PPD is read through the backend
    // (a null backend is the shared print system, TVKPrintSystem) by readPPDFacts.
    static TVKPrinterQueueRef make(PrintSystemPrinter printer, std::shared_ptr<IPrintSystemBackend> backend = nullptr,
                                   std::shared_ptr<IDNSSDBackend> dnssd = nullptr);
    ~TVKPrinterQueue() override;
    TVKPrinterQueue(const TVKPrinterQueue &) = delete;
    TVKPrinterQueue &operator=(const TVKPrinterQueue &) = delete;

    // How many PPDs readPPDFacts reads at once (each over a connection of its own).
    static constexpr int kParallelPPDReads = 4;

    // Reads the PPD facts of the queues that have none yet, through each queue's backend, up to
    // kParallelPPDReads at once. Answers the first failure to read one (the queue's facts stay
    // unknown), none when every queue has its facts. Blocks while the server answers (each read
    // within the backend's own time-out); a queue that another thread is reading at the same time
    // is not read twice: this call waits for it.
    static std::optional<Error> readPPDFacts(const TVKPrinterQueueSet &queues);
    // The queues without PPD facts that `block` cannot judge without them: those it grades as
    // the device's (or of its model) whose driver then matters, those whose grading read the PPD
    // facts (fax, model name), and those on the device URI of a graded queue (a fax twin beside
    // an AirPrint queue). Runs the block once per queue, on the caller's thread.
    static TVKPrinterQueueSet queuesNeedingPPDFacts(const TVKPrinterQueueSet &queues,
                                                    const TVKQueueMatchingBlock &block);

    // The queue with this identifier, with its PPD facts; null for an empty identifier or one
    // that names no queue.
    static TVKPrinterQueueRef queueWithID(const QString &identifier,
                                          const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);
    // All queues of the server selected with the block; none without a block (then `matchResult`
    // is left untouched). These and the passing-test operations read the PPD facts of every queue
    // they list before judging it.
    static std::optional<TVKPrinterQueueSet>
    printerQueuesWithMatchingBlock(const TVKQueueMatchingBlock &block, TVKQueueMatchResult *matchResult,
                                   const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);
    // The same over the queues with the given identifiers; identifiers that name no queue are
    // skipped.
    static std::optional<TVKPrinterQueueSet>
    queuesWithIDsMatchingBlock(const QSet<QString> &identifiers, const TVKQueueMatchingBlock &block,
                               TVKQueueMatchResult *matchResult,
                               const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);
    // The selection itself: none and class 0 when no queue matches.
    static std::optional<TVKPrinterQueueSet> selectQueuesFromSet(const TVKPrinterQueueSet &queues,
                                                                 const TVKQueueMatchingBlock &block,
                                                                 TVKQueueMatchResult *matchResult);
    static TVKPrinterQueueSet printersPassingTest(const Predicate &predicate,
                                                  const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);
    static TVKPrinterQueueSet queuesWithIDsPassingTest(const QSet<QString> &identifiers, const Predicate &predicate,
                                                       const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);
    // The server's printer list.
    static Result<std::vector<PrintSystemPrinter>>
    createPrintersList(const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);
    // The queues of a printer list whose identifiers are in `identifiers`, in the list's order,
    // without their PPD facts.
    static TVKPrinterQueueSet queuesFromPrintersList(const std::vector<PrintSystemPrinter> &printers,
                                                     const QSet<QString> &identifiers,
                                                     const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);

    // name, identifier, deviceURI, printServiceType/Name, printerModelName and isFax: TVKQueueFacts.
    std::optional<QUrl> PPDURL() const { return printer_.ppdURL; }
    // The PPD facts of this class: none and TVKDriverOriginNone until they are read (hasPPDFacts).
    std::optional<QUrl> iconURL() const { return hasPPDFacts() ? iconURL_ : std::nullopt; }
    QList<std::shared_ptr<TVKPaper>> papers() const;
    bool isDefault() const { return printer_.isDefault; }
    std::optional<QString> ICDeviceUUIDString() const { return hasPPDFacts() ? scannerUUID_ : std::nullopt; }
    TVKDriverOrigin driverOrigin() const { return hasPPDFacts() ? driverOrigin_ : TVKDriverOriginNone; }
    // Whether the PPD facts (driver origin, fax, model name) were read: false until then, and
    // while the queue's PPD could not be read.
    bool isDriverOriginKnown() const { return hasPPDFacts(); }

    // Whether the queue's Bonjour service can be found now: YES once a service of the queue's
    // type with its exact name is found, NO after `timeout` or at once when the queue has no
    // service type or name. A new check replaces a running one, whose completion is then never
    // called.
    void checkAccessibilityWithCompletion(AccessibilityCompletion completion,
                                          Seconds timeout = kAccessibilityTimeout);
    // Stops a running check without calling its completion.
    void stopAccessibilityCheck();

    // INetServiceBrowserDelegate
    void netServiceBrowserDidFindService(NetServiceBrowser &browser, const std::shared_ptr<NetService> &service,
                                         bool moreComing) override;

private:
    TVKPrinterQueue(PrintSystemPrinter printer, std::shared_ptr<IPrintSystemBackend> backend,
                    std::shared_ptr<IDNSSDBackend> dnssd);
    // The facts of the printer's PPD from what reading it answered (none: the printer has no PPD
    // URL). Older systems name a fax queue's PPD by a link whose target ends in "_fax".
    static PPDFacts factsOfPPD(const PrintSystemPrinter &printer, const std::optional<Result<QByteArray>> &data);
    // Whether reading a PPD answered that the queue has none (as against no answer).
    static bool isNoPPDAnswer(const Error &error);
    // Sets the facts once (the first call wins).
    void setFacts(PPDFacts facts);
    void reportAccessibility(bool accessible);

    PrintSystemPrinter printer_;
    std::shared_ptr<IPrintSystemBackend> backend_;
    std::shared_ptr<IDNSSDBackend> dnssd_;
    TVKDriverOrigin driverOrigin_ = TVKDriverOriginNone;
    std::optional<QUrl> iconURL_;
    std::optional<QString> scannerUUID_;
    // Whether a readPPDFacts call has taken on reading this queue's facts (under its lock).
    bool ppdFactsClaimed_ = false;
    AccessibilityCompletion accessibilityCheckingCompletion_;
    std::shared_ptr<NetServiceBrowser> netServiceBrowser_;
    std::shared_ptr<RunLoopTimer> servicesBrowseTimer_;
    QString checkedServiceName_;
};

} // namespace pravon
