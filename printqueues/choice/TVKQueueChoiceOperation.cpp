#include "printqueues/choice/TVKQueueChoiceOperation.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/print/PrintSystemTypes.h"

#include <QSet>

namespace pravon {

namespace {

// One worker pool for every choice; a stalled server holds only its own reading.
const std::shared_ptr<DispatchQueue> &choiceWorkers() {
    static const auto *workers = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::makeConcurrent(QStringLiteral("com.qz.queueChoice")));
    return *workers;
}

} // namespace

std::shared_ptr<TVKQueueChoiceOperation>
TVKQueueChoiceOperation::make(TVKQueueChoice::Purpose purpose, TVKQueueMatchingBlock block,
                              std::shared_ptr<IPrintSystemBackend> backend, Seconds timeLimit,
                              TVKQueueChoice::RemovalRule removable) {
    return std::shared_ptr<TVKQueueChoiceOperation>(new TVKQueueChoiceOperation(
        purpose, std::move(block), std::move(backend), timeLimit, std::move(removable)));
}

std::shared_ptr<TVKQueueChoiceOperation>
TVKQueueChoiceOperation::makeForDevice(TVKQueueChoice::Purpose purpose, const ITVKPrinter &device,
                                       std::shared_ptr<IPrintSystemBackend> backend, Seconds timeLimit) {
    return make(purpose, device.queueMatchingBlock(), std::move(backend), timeLimit,
                TVKQueueChoice::removalRuleForDevice(device));
}

TVKQueueChoiceOperation::TVKQueueChoiceOperation(TVKQueueChoice::Purpose purpose, TVKQueueMatchingBlock block,
                                                 std::shared_ptr<IPrintSystemBackend> backend,
                                                 Seconds timeLimit, TVKQueueChoice::RemovalRule removable)
    : purpose_(purpose), block_(std::move(block)), removable_(std::move(removable)),
      backend_(std::move(backend)), timeLimit_(timeLimit) {}

TVKQueueChoiceOperation::~TVKQueueChoiceOperation() {
    if (limitTimer_)
        limitTimer_->invalidate();
}

TVKQueueChoiceOperation::Queues TVKQueueChoiceOperation::readQueues(const std::shared_ptr<IPrintSystemBackend> &backend) {
    Result<std::vector<PrintSystemPrinter>> printers = TVKPrinterQueue::createPrintersList(backend);
    if (!printers)
        return TVKPrintQueueFailure::ofPrintServerError(printers.error());
    QSet<QString> identifiers;
    for (const PrintSystemPrinter &printer : printers.value())
        identifiers.insert(printer.identifier);
    return TVKPrinterQueue::queuesFromPrintersList(printers.value(), identifiers, backend);
}

std::optional<TVKPrintQueueFailure> TVKQueueChoiceOperation::readPPDs(const TVKPrinterQueueSet &needing) {
    const std::optional<Error> error = TVKPrinterQueue::readPPDFacts(needing);
    if (!error)
        return std::nullopt;
    TVKPrintQueueFailure failure = TVKPrintQueueFailure::ofPrintServerError(*error);
    failure.subject = TVKPrintQueueFailureSubject::DriverFiles;
    return failure;
}

TVKQueueChoiceOperation::Outcome
TVKQueueChoiceOperation::readChoice(TVKQueueChoice::Purpose purpose, const TVKQueueMatchingBlock &block,
                                    const std::shared_ptr<IPrintSystemBackend> &backend,
                                    const TVKQueueChoice::RemovalRule &removable) {
    Queues queues = readQueues(backend);
    if (auto *failure = std::get_if<TVKPrintQueueFailure>(&queues))
        return *failure;
    const TVKPrinterQueueSet &listed = std::get<TVKPrinterQueueSet>(queues);
    if (const auto failure = readPPDs(TVKPrinterQueue::queuesNeedingPPDFacts(listed, block)))
        return *failure;
    return TVKQueueChoice::choose(purpose, listed, block, removable);
}

void TVKQueueChoiceOperation::start(Completion completion) {
    if (running_)
        return;
    running_ = true;
    completion_ = std::move(completion);
    const quint64 generation = ++generation_;
    const std::weak_ptr<TVKQueueChoiceOperation> weak = weak_from_this();
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    limitTimer_ = RunLoopTimer::scheduled(
        runLoop, RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(timeLimit_),
        [weak, generation](RunLoopTimer &) {
            const auto self = weak.lock();
            if (!self || self->generation_ != generation || !self->running_)
                return;
            TVKLog(LogLevel::Error, "[TVKQueueChoiceOperation] - The print server gave no queue list within %d s",
                   int(self->timeLimit_.count()));
            TVKPrintQueueFailure failure;
            failure.kind = TVKPrintQueueFailureKind::PrintServerUnreachable;
            failure.error = Error::make(PrintSystemErrorDomain, -1,
                                        QStringLiteral("No answer from the print server within the time limit"));
            self->finish(failure);
        });
    // The worker reads the print server only; the rule, which reads the device's state, runs here.
    choiceWorkers()->async([weak, generation, runLoop, backend = backend_] {
        Queues queues = readQueues(backend);
        runLoop->perform([weak, generation, queues = std::move(queues)] {
            const auto self = weak.lock();
            if (!self || self->generation_ != generation || !self->running_)
                return;
            if (const auto *failure = std::get_if<TVKPrintQueueFailure>(&queues))
                self->finish(*failure);
            else
                self->didListQueues(std::get<TVKPrinterQueueSet>(queues), generation);
        });
    });
}

void TVKQueueChoiceOperation::didListQueues(const TVKPrinterQueueSet &queues, quint64 generation) {
    // The rule reads the device's state: it picks the queues whose PPDs it needs here.
    const TVKPrinterQueueSet needing = TVKPrinterQueue::queuesNeedingPPDFacts(queues, block_);
    if (needing.empty()) {
        finish(TVKQueueChoice::choose(purpose_, queues, block_, removable_));
        return;
    }
    const std::weak_ptr<TVKQueueChoiceOperation> weak = weak_from_this();
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    choiceWorkers()->async([weak, generation, runLoop, queues, needing] {
        const std::optional<TVKPrintQueueFailure> failure = readPPDs(needing);
        runLoop->perform([weak, generation, queues, failure] {
            const auto self = weak.lock();
            if (!self || self->generation_ != generation || !self->running_)
                return;
            if (failure)
                self->finish(*failure);
            else
                self->finish(TVKQueueChoice::choose(self->purpose_, queues, self->block_, self->removable_));
        });
    });
}

void TVKQueueChoiceOperation::cancel() {
    ++generation_;
    running_ = false;
    completion_ = nullptr;
    if (limitTimer_) {
        limitTimer_->invalidate();
        limitTimer_.reset();
    }
}

void TVKQueueChoiceOperation::finish(const Outcome &outcome) {
    const std::shared_ptr<TVKQueueChoiceOperation> keep = shared_from_this();
    Completion completion = std::move(completion_);
    cancel();
    if (completion)
        completion(outcome);
}

} // namespace pravon
