/*
 * Wraps the print server's listed printers as queue objects, fills in what their PPDs say, and
 * selects the queues that belong to a device. Listing comes first, then readPPDFacts, then the
 * predicate or matching block, since the judgement may depend on the facts. Concurrent readers
 * coordinate through one process-wide mutex and condition variable, which guard the claim flag of
 * each queue. Separately, a queue can browse for its own Bonjour service; a found service and a
 * timer both end in reportAccessibility, which reports one result and tears the check down.
 */
#include "printqueues/queue/TVKPrinterQueue.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "platform/dnssd/DNSSDBackend.h"
#include "printqueues/system/TVKPrintSystem.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pravon {

namespace {

std::shared_ptr<IPrintSystemBackend> backendOr(const std::shared_ptr<IPrintSystemBackend> &backend) {
    return backend ? backend : TVKPrintSystem::shared();
}

const QString kClassName = QStringLiteral("TVKPrinterQueue");

} // namespace

TVKPrinterQueueRef TVKPrinterQueue::make(PrintSystemPrinter printer, std::shared_ptr<IPrintSystemBackend> backend,
                                         std::shared_ptr<IDNSSDBackend> dnssd) {
    // The constructor is private, so std::make_shared cannot reach it. The queue must still be
    // owned by a shared_ptr, because the accessibility check calls weak_from_this().
    return TVKPrinterQueueRef(new TVKPrinterQueue(std::move(printer), backendOr(backend), std::move(dnssd)));
}

// The base class is initialised before the members, so it reads name, identifier and device URI
// while the printer is still intact; only then is the printer moved into printer_.
TVKPrinterQueue::TVKPrinterQueue(PrintSystemPrinter printer, std::shared_ptr<IPrintSystemBackend> backend,
                                 std::shared_ptr<IDNSSDBackend> dnssd)
    : TVKQueueFacts(printer.name, printer.identifier, printer.deviceURI), printer_(std::move(printer)),
      backend_(std::move(backend)), dnssd_(std::move(dnssd)) {}

TVKPrinterQueue::PPDFacts TVKPrinterQueue::PPDFacts::fromPPD(const std::optional<QString> &text) {
    const TVKPPDParser parser(text);
    return PPDFacts{parser.modelName(), parser.isFax(), parser.driverOrigin(), parser.iconURL(), parser.scannerUUID()};
}

TVKPrinterQueue::PPDFacts TVKPrinterQueue::factsOfPPD(const PrintSystemPrinter &printer,
                                                      const std::optional<Result<QByteArray>> &data) {
    if (!printer.ppdURL || !data)
        return {};
    // Stays empty when the read failed, which the parser takes as no PPD; readPPDFacts passes on
    // only the failure that means exactly that.
    std::optional<QString> text;
    if (*data)
        text = QString::fromUtf8(data->value());
    PPDFacts facts = PPDFacts::fromPPD(text);
    // The link test below can only turn isFax on, so it is skipped when the PPD already says fax,
    // and when the version or a non-local URL rules it out.
    if (facts.isFax || TVKSystemVersionHelper::systemVersion() >= 3 || !printer.ppdURL->isLocalFile())
        return facts;
    const QFileInfo info(printer.ppdURL->toLocalFile());
    if (!info.isSymLink())
        return facts;
    const QFileInfo target(info.symLinkTarget());
    // The suffix and its dot are cut before the comparison: a target "Office_Fax.ppd" loses four
    // characters, becomes "Office_Fax", and matches in lower case. With the suffix left on, the
    // ending would never be "_fax".
    QString base = target.filePath();
    if (!target.suffix().isEmpty())
        base.chop(target.suffix().size() + 1);
    facts.isFax = base.toLower().endsWith(QLatin1String("_fax"));
    return facts;
}

void TVKPrinterQueue::setFacts(PPDFacts facts) {
    // Once published, the fields are read by other threads without a lock, so they must not be
    // written again. The getters test hasPPDFacts() before touching them for the same reason.
    if (hasPPDFacts())
        return;
    driverOrigin_ = facts.driverOrigin;
    iconURL_ = std::move(facts.iconURL);
    scannerUUID_ = std::move(facts.scannerUUID);
    // Publishes the fields above with its own.
    setPPDFacts(std::move(facts.modelName), facts.isFax);
}

namespace {

// Who reads which queue's facts: a reader claims the queues that are neither read nor claimed,
// reads them without the lock, and waits for the ones another reader claimed.
std::mutex &factsClaimMutex() {
    // One mutex for all queues, since a single call claims queues across a whole set. It guards
    // ppdFactsClaimed_ and is not held during server reads.
    static std::mutex mutex;
    return mutex;
}

std::condition_variable &factsRead() {
    // Waited on with factsClaimMutex(). A reader signals once, after all the queues it claimed are
    // either read or given up.
    static std::condition_variable read;
    return read;
}

} // namespace

bool TVKPrinterQueue::isNoPPDAnswer(const Error &error) {
    // The print server's "not found" for CUPS-Get-PPD: the queue has no PPD.
    return error.domain == PrintSystemErrorDomain && error.code == 0x0406;
}

// Works in three steps: claim queues under the lock, read them in parallel without it, then wait
// for queues claimed by other calls. Null entries, repeated entries and queues that already have
// facts cost no read.
std::optional<Error> TVKPrinterQueue::readPPDFacts(const TVKPrinterQueueSet &queues) {
    // The queues this reader claims, each once; and those another reader has.
    std::vector<TVKPrinterQueue *> claimed, elsewhere;
    {
        const std::lock_guard lock(factsClaimMutex());
        for (const TVKPrinterQueueRef &queue : queues) {
            // The claim flag stays set after a successful read, so hasPPDFacts() has to be tested
            // before it; otherwise a finished queue would look like one still being read.
            if (!queue || queue->hasPPDFacts())
                continue;
            if (queue->ppdFactsClaimed_) {
                // The claim may be this call's own: for a set holding A twice, the first A is
                // claimed and the second is found in claimed and skipped. Only claims by other
                // calls go to elsewhere.
                if (std::find(claimed.cbegin(), claimed.cend(), queue.get()) == claimed.cend() &&
                    std::find(elsewhere.cbegin(), elsewhere.cend(), queue.get()) == elsewhere.cend())
                    elsewhere.push_back(queue.get());
                continue;
            }
            queue->ppdFactsClaimed_ = true;
            claimed.push_back(queue.get());
        }
    }
    std::vector<TVKPrinterQueue *> toRead;
    for (TVKPrinterQueue *queue : claimed) {
        // Without a PPD URL or a backend there is nothing to ask, so the queue gets default facts
        // at once and counts as known from then on.
        if (!queue->printer_.ppdURL || !queue->backend_)
            queue->setFacts({});
        else
            toRead.push_back(queue);
    }
    // Side by side: a few readers take the queues in turn, each read over its own connection.
    std::mutex failureMutex;
    // First in time, not in the order of the set, because the readers finish in any order.
    // failureMutex guards it while they run.
    std::optional<Error> firstFailure;
    std::atomic<size_t> next{0};
    const auto reader = [&] {
        // The atomic increment gives each index to exactly one reader, so no two threads read or
        // fill the same queue. A slow answer holds up one reader while the others go on.
        for (size_t i = next++; i < toRead.size(); i = next++) {
            TVKPrinterQueue *queue = toRead[i];
            Result<QByteArray> answer = queue->backend_->copyPPDData(*queue->printer_.ppdURL);
            if (!answer && !isNoPPDAnswer(answer.error())) {
                // Unknown: left for a later read, never taken for a queue without a PPD.
                {
                    // This lock ends with its block before the claim mutex is taken, so the two
                    // are never held together.
                    const std::lock_guard lock(failureMutex);
                    if (!firstFailure)
                        firstFailure = answer.error();
                }
                const std::lock_guard lock(factsClaimMutex());
                // Giving the claim back lets a later call read the queue again. If it stayed set
                // without facts, later calls would wait for a reader that no longer exists.
                queue->ppdFactsClaimed_ = false;
                continue;
            }
            // Reached with PPD data or with the answer that the queue has no PPD; both settle the
            // facts for good.
            queue->setFacts(
                factsOfPPD(queue->printer_, std::optional<Result<QByteArray>>(std::move(answer))));
        }
    };
    // The calling thread is one of the readers: ten queues give 4, so three helpers start. One
    // queue starts no helper, and with none the reader below returns at once.
    const size_t threads = std::min<size_t>(toRead.size(), size_t(kParallelPPDReads));
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(reader);
    reader();
    // The helpers use this call's local variables by reference, so all must be joined before it
    // returns. After this, firstFailure can be read without its mutex.
    for (std::thread &helper : helpers)
        helper.join();

    // setFacts publishes without this mutex. Taking it before the signal means a waiter either
    // sees the new facts in its test or is already asleep and gets woken; otherwise the signal
    // could fall between the two.
    std::unique_lock lock(factsClaimMutex());
    if (!claimed.empty())
        factsRead().notify_all();
    // The facts another reader is reading are needed too: it ends, whatever the server does
    // (with the facts, or giving the queue up unread).
    factsRead().wait(lock, [&] {
        // This call's own claims are settled by now, so two calls that each wait for the other's
        // queues cannot block each other. With elsewhere empty the test is true and there is no
        // wait.
        return std::all_of(elsewhere.cbegin(), elsewhere.cend(),
                           [](const TVKPrinterQueue *q) { return q->hasPPDFacts() || !q->ppdFactsClaimed_; });
    });
    // A queue without facts here was given up by its other reader. That call keeps the actual
    // error to itself, so a general one is made, unless this call already has a failure of its
    // own.
    for (const TVKPrinterQueue *queue : elsewhere)
        if (!queue->hasPPDFacts() && !firstFailure)
            firstFailure =
                Error::make(PrintSystemErrorDomain, -1,
                            QStringLiteral("The PPD of queue %1 could not be read").arg(queue->identifier()));
    return firstFailure;
}

TVKPrinterQueueSet TVKPrinterQueue::queuesNeedingPPDFacts(const TVKPrinterQueueSet &queues,
                                                          const TVKQueueMatchingBlock &block) {
    TVKPrinterQueueSet needing;
    if (!block)
        return needing;
    QSet<QString> gradedURIs;
    for (const TVKPrinterQueueRef &queue : queues) {
        if (!queue)
            continue;
        // Taken before the block runs, so it tells whether the grading was made with or without
        // the facts.
        const bool known = queue->hasPPDFacts();
        // Cleared just before the block and checked just after, so the mark shows whether this
        // grading asked for PPD facts and not some earlier reading.
        queue->clearPPDFactsAsked();
        const TVKQueueMatchResult match = block(*queue);
        // A queue whose facts are known still adds its URI, because another queue on the same URI
        // may be unread.
        if (match != TVKQueueMatchNone && queue->deviceURI())
            gradedURIs.insert(*queue->deviceURI());
        if (!known && (match != TVKQueueMatchNone || queue->ppdFactsAsked()))
            needing.push_back(queue);
    }
    // The queues beside them on the same device URI (an AirPrint queue's fax twin).
    for (const TVKPrinterQueueRef &queue : queues)
        if (queue && !queue->hasPPDFacts() && queue->deviceURI() &&
            gradedURIs.contains(*queue->deviceURI()) &&
            std::find(needing.cbegin(), needing.cend(), queue) == needing.cend())
            needing.push_back(queue);
    return needing;
}

TVKPrinterQueue::~TVKPrinterQueue() {
    // The browser has this object as its delegate, so the delegate must be cleared before the
    // object goes away.
    stopAccessibilityCheck();
}

// ---- class operations

Result<std::vector<PrintSystemPrinter>>
TVKPrinterQueue::createPrintersList(const std::shared_ptr<IPrintSystemBackend> &backend) {
    return backendOr(backend)->printers();
}

TVKPrinterQueueSet TVKPrinterQueue::queuesFromPrintersList(const std::vector<PrintSystemPrinter> &printers,
                                                           const QSet<QString> &identifiers,
                                                           const std::shared_ptr<IPrintSystemBackend> &backend) {
    const std::shared_ptr<IPrintSystemBackend> system = backendOr(backend);
    TVKPrinterQueueSet queues;
    for (const PrintSystemPrinter &printer : printers)
        if (identifiers.contains(printer.identifier))
            queues.push_back(make(printer, system));
    return queues;
}

TVKPrinterQueueRef TVKPrinterQueue::queueWithID(const QString &identifier,
                                                const std::shared_ptr<IPrintSystemBackend> &backend) {
    if (identifier.isEmpty())
        return nullptr;
    const std::shared_ptr<IPrintSystemBackend> system = backendOr(backend);
    Result<std::vector<PrintSystemPrinter>> printers = system->printers();
    if (!printers)
        return nullptr;
    for (const PrintSystemPrinter &printer : printers.value())
        if (printer.identifier == identifier) {
            TVKPrinterQueueRef queue = make(printer, system);
            // The result is dropped on purpose of the return value: a queue whose PPD could not be
            // read is still returned, with isDriverOriginKnown() false.
            readPPDFacts({queue});
            return queue;
        }
    return nullptr;
}

TVKPrinterQueueSet TVKPrinterQueue::printersPassingTest(const Predicate &predicate,
                                                        const std::shared_ptr<IPrintSystemBackend> &backend) {
    const std::shared_ptr<IPrintSystemBackend> system = backendOr(backend);
    TVKPrinterQueueSet queues;
    Result<std::vector<PrintSystemPrinter>> printers = system->printers();
    // A failed listing gives an empty set, which the caller cannot tell from a server without
    // queues.
    if (!printers)
        return queues;
    TVKPrinterQueueSet all;
    for (const PrintSystemPrinter &printer : printers.value())
        all.push_back(make(printer, system));
    // One call for the whole set lets the PPDs be read in parallel, and it must come before the
    // predicate, which may look at fax, model or driver. An empty predicate accepts every queue.
    readPPDFacts(all);
    for (TVKPrinterQueueRef &queue : all)
        if (!predicate || predicate(*queue))
            queues.push_back(std::move(queue));
    return queues;
}

TVKPrinterQueueSet TVKPrinterQueue::queuesWithIDsPassingTest(const QSet<QString> &identifiers,
                                                             const Predicate &predicate,
                                                             const std::shared_ptr<IPrintSystemBackend> &backend) {
    TVKPrinterQueueSet queues;
    // No identifiers means no result, so the server is not asked at all.
    if (identifiers.isEmpty())
        return queues;
    const std::shared_ptr<IPrintSystemBackend> system = backendOr(backend);
    Result<std::vector<PrintSystemPrinter>> printers = system->printers();
    if (!printers)
        return queues;
    TVKPrinterQueueSet listed = queuesFromPrintersList(printers.value(), identifiers, system);
    readPPDFacts(listed);
    for (TVKPrinterQueueRef &queue : listed)
        if (!predicate || predicate(*queue))
            queues.push_back(std::move(queue));
    return queues;
}

std::optional<TVKPrinterQueueSet>
TVKPrinterQueue::printerQueuesWithMatchingBlock(const TVKQueueMatchingBlock &block, TVKQueueMatchResult *matchResult,
                                                const std::shared_ptr<IPrintSystemBackend> &backend) {
    // Checked before listing, so a missing block costs no server request or PPD read.
    if (!block)
        return std::nullopt;
    return selectQueuesFromSet(printersPassingTest({}, backend), block, matchResult);
}

std::optional<TVKPrinterQueueSet>
TVKPrinterQueue::queuesWithIDsMatchingBlock(const QSet<QString> &identifiers, const TVKQueueMatchingBlock &block,
                                            TVKQueueMatchResult *matchResult,
                                            const std::shared_ptr<IPrintSystemBackend> &backend) {
    if (!block)
        return std::nullopt;
    return selectQueuesFromSet(queuesWithIDsPassingTest(identifiers, {}, backend), block, matchResult);
}

// Sorts the queues by the block's grade and returns a single grade, never a mixture. For example,
// A graded TVKQueueMatchThisDevice and B graded TVKQueueMatchThisDeviceRedo give B, unless A's
// driver origin is TVKDriverOriginQZ, which gives A.
std::optional<TVKPrinterQueueSet> TVKPrinterQueue::selectQueuesFromSet(const TVKPrinterQueueSet &queues,
                                                                       const TVKQueueMatchingBlock &block,
                                                                       TVKQueueMatchResult *matchResult) {
    if (!block)
        return std::nullopt;
    TVKPrinterQueueSet byClass[4];
    bool classTwoOnMakersDriver = false;
    for (const TVKPrinterQueueRef &queue : queues) {
        if (!queue)
            continue;
        const int match = block(*queue);
        // Also keeps the index within byClass; a grade outside the range drops the queue.
        if (match < TVKQueueMatchSameModel || match > TVKQueueMatchThisDeviceRedo)
            continue;
        byClass[match].push_back(queue);
        // One such driver is enough to favour the whole group, including its queues with other
        // drivers. driverOrigin() is TVKDriverOriginNone until the facts are read, so an unread
        // queue cannot tip the choice.
        if (match == TVKQueueMatchThisDevice && !classTwoOnMakersDriver &&
            queue->driverOrigin() == TVKDriverOriginQZ)
            classTwoOnMakersDriver = true;
    }
    TVKQueueMatchResult chosen = TVKQueueMatchNone;
    if (!byClass[TVKQueueMatchThisDevice].empty() &&
        (classTwoOnMakersDriver || byClass[TVKQueueMatchThisDeviceRedo].empty()))
        chosen = TVKQueueMatchThisDevice;
    else if (!byClass[TVKQueueMatchThisDeviceRedo].empty())
        chosen = TVKQueueMatchThisDeviceRedo;
    else if (!byClass[TVKQueueMatchSameModel].empty())
        chosen = TVKQueueMatchSameModel;
    // Written before the early return, so the caller also receives TVKQueueMatchNone when nothing
    // matched.
    if (matchResult)
        *matchResult = chosen;
    if (chosen == TVKQueueMatchNone)
        return std::nullopt;
    return byClass[chosen];
}

// ---- properties

QList<std::shared_ptr<TVKPaper>> TVKPrinterQueue::papers() const {
    QList<std::shared_ptr<TVKPaper>> result;
    Result<QList<PrintSystemPaper>> papers = backend_->papers(printer_.identifier);
    // A failed request gives an empty list, the same as a queue without papers.
    if (!papers)
        return result;
    for (const PrintSystemPaper &paper : papers.value())
        result.append(std::make_shared<TVKPaper>(paper));
    return result;
}

// ---- accessibility

void TVKPrinterQueue::checkAccessibilityWithCompletion(AccessibilityCompletion completion, Seconds timeout) {
    const QString name = printServiceName().value_or(QString());
    const QString type = printServiceType().value_or(QString());
    if (name.isEmpty() || type.isEmpty()) {
        // Called directly, before this method returns, so callers must be ready for the completion
        // to run inside their own call.
        if (completion)
            completion(false);
        return;
    }
    TVKLog(LogLevel::Debug, "[%@] - Start checking the accessibility of service with neme = %@, type = %@", kClassName, name,
           type);
    accessibilityCheckingCompletion_ = std::move(completion);
    checkedServiceName_ = name;
    if (netServiceBrowser_) {
        // The delegate is cleared before stopping, so the replaced browser cannot report a service
        // for the new check.
        netServiceBrowser_->setDelegate(nullptr);
        netServiceBrowser_->stop();
    }
    if (!dnssd_)
        dnssd_ = DNSSDBackend::shared();
    netServiceBrowser_ = NetServiceBrowser::make(dnssd_);
    // Delegate and run loop are set before the search starts, so that results have a receiver from
    // the beginning.
    netServiceBrowser_->setDelegate(this);
    netServiceBrowser_->scheduleInRunLoop(RunLoop::current());
    netServiceBrowser_->searchForServicesOfType(type, QStringLiteral("local"));
    if (servicesBrowseTimer_)
        servicesBrowseTimer_->invalidate();
    // The queue owns the timer, so a strong reference in its callback would form a cycle and keep
    // the queue alive. If the queue is gone when the timer fires, nothing happens.
    std::weak_ptr<TVKPrinterQueue> weak = weak_from_this();
    servicesBrowseTimer_ = RunLoopTimer::scheduled(
        RunLoop::current(),
        RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(timeout),
        [weak](RunLoopTimer &) {
            if (const auto self = weak.lock())
                self->reportAccessibility(false);
        });
}

void TVKPrinterQueue::netServiceBrowserDidFindService(NetServiceBrowser &, const std::shared_ptr<NetService> &service,
                                                      bool) {
    // Browsing finds every service of the type, so others are ignored and the search goes on. Only
    // the timer reports false.
    if (service && service->name() == checkedServiceName_)
        reportAccessibility(true);
}

void TVKPrinterQueue::reportAccessibility(bool accessible) {
    TVKLog(LogLevel::Debug, "[%@] - Service %@%@ is %@", kClassName, checkedServiceName_, printServiceType().value_or(QString()),
           accessible ? QStringLiteral("accessible") : QStringLiteral("not accessible"));
    // Moved to a local first, since the completion is called last and the member must be free for
    // a new check by then. A moved-from std::function has no specified state, hence the explicit
    // null.
    AccessibilityCompletion completion = std::move(accessibilityCheckingCompletion_);
    accessibilityCheckingCompletion_ = nullptr;
    // This may run inside the browser's or the timer's own callback: they are released only
    // once the run loop is back in control.
    if (netServiceBrowser_ || servicesBrowseTimer_)
        RunLoop::current()->perform([browser = netServiceBrowser_, timer = servicesBrowseTimer_] {});
    // Must precede the completion: a completion that starts another check would otherwise have its
    // new browser and timer removed here.
    stopAccessibilityCheck();
    if (completion)
        completion(accessible);
}

// Removes both routes to reportAccessibility, the delegate and the timer. With no check running
// both blocks are skipped, so repeated calls do no harm.
void TVKPrinterQueue::stopAccessibilityCheck() {
    if (netServiceBrowser_) {
        netServiceBrowser_->setDelegate(nullptr);
        netServiceBrowser_->stop();
        netServiceBrowser_.reset();
    }
    if (servicesBrowseTimer_) {
        servicesBrowseTimer_->invalidate();
        servicesBrowseTimer_.reset();
    }
}

} // namespace pravon
