// One print queue of the local print server: its name, identifier (the server's queue name),
// device URI, the Bonjour service behind a "dnssd" device URI, its PPD facts (read once through
// the PPD reader), papers and default flag. The class operations list the server's queues and
// pick, with a device's queue-matching block, the queues that belong to the device: the class-2
// queues when one of them uses the maker's driver, else class 3, else class 2, else class 1.
//
// A queue's name, device URI and default flag are those of the listing it came from; its papers
// are asked of the server on each read.
//
// Threads: the class operations and reads run on the caller's thread. An accessibility check
// runs on the run loop of the thread that starts it; its completion is called there. Owns the
// printer values, the PPD reader, and the browser and timer of a running check.
#pragma once

#include "discovery/printer/ITVKPrinter.h"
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

class TVKPrinterQueue : public INetServiceBrowserDelegate, public std::enable_shared_from_this<TVKPrinterQueue> {
public:
    using Predicate = std::function<bool(const TVKPrinterQueue &)>;
    using AccessibilityCompletion = std::function<void(bool accessible)>;
    static constexpr Seconds kAccessibilityTimeout{5.0};

    // A null backend is the shared print system (TVKPrintSystem).
    static TVKPrinterQueueRef make(PrintSystemPrinter printer, std::shared_ptr<IPrintSystemBackend> backend = nullptr,
                                   std::shared_ptr<IDNSSDBackend> dnssd = nullptr);
    ~TVKPrinterQueue() override;
    TVKPrinterQueue(const TVKPrinterQueue &) = delete;
    TVKPrinterQueue &operator=(const TVKPrinterQueue &) = delete;

    // The queue with this identifier; null for an empty identifier or one that names no queue.
    static TVKPrinterQueueRef queueWithID(const QString &identifier,
                                          const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);
    // All queues of the server selected with the block; none without a block (then `matchResult`
    // is left untouched).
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
    // The queues of a printer list whose identifiers are in `identifiers`, in the list's order.
    static TVKPrinterQueueSet queuesFromPrintersList(const std::vector<PrintSystemPrinter> &printers,
                                                     const QSet<QString> &identifiers,
                                                     const std::shared_ptr<IPrintSystemBackend> &backend = nullptr);

    QString name() const { return printer_.name; }
    QString identifier() const { return printer_.identifier; }
    std::optional<QString> deviceURI() const { return printer_.deviceURI; }
    // For a "dnssd" device URI, the service type ("_ipp._tcp.") and name of its host
    // ("<name>.<type><domain>"), empty when the host has not that form; none otherwise.
    std::optional<QString> printServiceType() const;
    std::optional<QString> printServiceName() const;
    std::optional<QUrl> PPDURL() const { return printer_.ppdURL; }
    std::optional<QUrl> iconURL() const;
    QList<std::shared_ptr<TVKPaper>> papers() const;
    bool isDefault() const { return printer_.isDefault; }
    bool isFax() const;
    std::optional<QString> printerModelName() const;
    std::optional<QString> ICDeviceUUIDString() const;
    TVKDriverOrigin driverOrigin() const;

    // Whether the queue's Bonjour service can be found now: YES once a service of the queue's
    // type with its exact name is found, NO after kAccessibilityTimeout or at once when the queue
    // has no service type or name. A new check replaces a running one, whose completion is then
    // never called.
    void checkAccessibilityWithCompletion(AccessibilityCompletion completion);
    // Stops a running check without calling its completion.
    void stopAccessibilityCheck();

    // INetServiceBrowserDelegate
    void netServiceBrowserDidFindService(NetServiceBrowser &browser, const std::shared_ptr<NetService> &service,
                                         bool moreComing) override;

private:
    TVKPrinterQueue(PrintSystemPrinter printer, std::shared_ptr<IPrintSystemBackend> backend,
                    std::shared_ptr<IDNSSDBackend> dnssd);
    const TVKPPDParser *ppdParser() const;
    void reportAccessibility(bool accessible);
    // Groups 1 and 2 of the dnssd host, or none.
    std::optional<std::pair<QString, QString>> serviceNameAndType() const;

    PrintSystemPrinter printer_;
    std::shared_ptr<IPrintSystemBackend> backend_;
    std::shared_ptr<IDNSSDBackend> dnssd_;
    mutable std::unique_ptr<TVKPPDParser> parser_;
    AccessibilityCompletion accessibilityCheckingCompletion_;
    std::shared_ptr<NetServiceBrowser> netServiceBrowser_;
    std::shared_ptr<RunLoopTimer> servicesBrowseTimer_;
    QString checkedServiceName_;
};

} // namespace pravon
