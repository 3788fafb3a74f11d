// One queue choice (TVKQueueChoice) against the print server: lists the server's queues once, on a
// worker, then reads, side by side on a worker, the PPDs of the queues the device's matching rule
// cannot judge without them (TVKPrinterQueue::queuesNeedingPPDFacts), so that the caller's thread
// never waits on the server; the rule is applied back on the caller's thread. The answer comes on
// the run loop of the thread that started it, once: the choice, or the failure (the print server
// could not be read, did not give a needed PPD (subject DriverFiles: no choice is made from a
// queue of unknown driver), or gave no answer within the time limit; an answer that comes after
// the limit is dropped).
//
// Threads: started, cancelled and answered on one thread (the main thread in the program); the
// listing and the PPDs are read on the concurrent queue "com.qz.queueChoice". The device's
// matching rule runs on the starting thread only: it reads the device's discovered services,
// which that thread updates, as the queue search's calls of it do. Owned by a
// std::shared_ptr held by its caller; releasing it or cancel() drops the answer (a read already
// under way ends on the worker by itself, within the print system's own connection time-out).
// Owns the time-limit timer.
#pragma once

#include "discovery/printer/ITVKPrinter.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/foundation/Duration.h"
#include "platform/print/IPrintSystemBackend.h"
#include "printqueues/choice/TVKQueueChoice.h"
#include "printqueues/failure/TVKPrintQueueFailure.h"

#include <functional>
#include <memory>
#include <variant>

namespace pravon {

class TVKQueueChoiceOperation : public std::enable_shared_from_this<TVKQueueChoiceOperation> {
public:
    // The longest the caller waits for the print server's answer.
    static constexpr Seconds kDefaultTimeLimit{20.0};
    using Outcome = std::variant<TVKQueueChoice, TVKPrintQueueFailure>;
    using Completion = std::function<void(const Outcome &outcome)>;

    // A null backend is the shared print system (TVKPrintSystem).
    // `removable`: TVKQueueChoice's removal rule (TVKQueueChoice::removalRuleForDevice).
    static std::shared_ptr<TVKQueueChoiceOperation>
    make(TVKQueueChoice::Purpose purpose, TVKQueueMatchingBlock block,
         std::shared_ptr<IPrintSystemBackend> backend = nullptr, Seconds timeLimit = kDefaultTimeLimit,
         TVKQueueChoice::RemovalRule removable = {});
    // The same for a device: its matching block and its removal rule.
    static std::shared_ptr<TVKQueueChoiceOperation>
    makeForDevice(TVKQueueChoice::Purpose purpose, const ITVKPrinter &device,
                  std::shared_ptr<IPrintSystemBackend> backend = nullptr,
                  Seconds timeLimit = kDefaultTimeLimit);
    ~TVKQueueChoiceOperation();
    TVKQueueChoiceOperation(const TVKQueueChoiceOperation &) = delete;
    TVKQueueChoiceOperation &operator=(const TVKQueueChoiceOperation &) = delete;

    // Starts the reading; the completion is called once, unless cancelled. Nothing while running.
    void start(Completion completion);
    void cancel();
    bool isRunning() const { return running_; }

    // The choice from what the print server listed, with the queues' PPD facts read (blocks on
    // the server; the worker's part, here for tests of the whole reading).
    static Outcome readChoice(TVKQueueChoice::Purpose purpose, const TVKQueueMatchingBlock &block,
                              const std::shared_ptr<IPrintSystemBackend> &backend,
                              const TVKQueueChoice::RemovalRule &removable = {});
    // The worker's first part: the print server's queues without their PPD facts, or its failure.
    using Queues = std::variant<TVKPrinterQueueSet, TVKPrintQueueFailure>;
    static Queues readQueues(const std::shared_ptr<IPrintSystemBackend> &backend);
    // The worker's second part: reads the PPDs of `needing`; the print server's failure (subject
    // DriverFiles) when one could not be read.
    static std::optional<TVKPrintQueueFailure> readPPDs(const TVKPrinterQueueSet &needing);

private:
    TVKQueueChoiceOperation(TVKQueueChoice::Purpose purpose, TVKQueueMatchingBlock block,
                            std::shared_ptr<IPrintSystemBackend> backend, Seconds timeLimit,
                            TVKQueueChoice::RemovalRule removable);
    void finish(const Outcome &outcome);
    // Back on the starting thread with the listed queues: reads the PPDs the rule needs.
    void didListQueues(const TVKPrinterQueueSet &queues, quint64 generation);

    TVKQueueChoice::Purpose purpose_;
    TVKQueueMatchingBlock block_;
    TVKQueueChoice::RemovalRule removable_;
    std::shared_ptr<IPrintSystemBackend> backend_;
    Seconds timeLimit_;
    Completion completion_;
    std::shared_ptr<RunLoopTimer> limitTimer_;
    bool running_ = false;
    // Counts starts and cancels: a worker's answer for an older one is dropped.
    quint64 generation_ = 0;
};

} // namespace pravon
