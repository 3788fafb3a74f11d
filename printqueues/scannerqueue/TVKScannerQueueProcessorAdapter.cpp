/*
 * Translates between two delegate interfaces: calls from the holder go straight to the wrapped
 * processor, and the processor's reports go back with the adapter as the sender. It keeps no state
 * of its own about the work, so order and repetition of calls are left to the processor.
 */
#include "printqueues/scannerqueue/TVKScannerQueueProcessorAdapter.h"

#include "printqueues/creator/TVKDeviceQueueProcessor.h"

namespace pravon {

ITVKScannerQueueProcessor::Factory TVKScannerQueueProcessorAdapter::factory() {
    return [](std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType, std::shared_ptr<TVKICDeviceInfo> scannerInfo,
              QStringList queuesForRemoving) -> std::shared_ptr<ITVKScannerQueueProcessor> {
        return std::make_shared<TVKScannerQueueProcessorAdapter>(std::make_shared<TVKDeviceQueueProcessor>(
            std::move(device), queueType, std::move(scannerInfo), std::move(queuesForRemoving)));
    };
}

TVKScannerQueueProcessorAdapter::TVKScannerQueueProcessorAdapter(std::shared_ptr<TVKDeviceQueueProcessor> processor)
    : processor_(std::move(processor)) {
    // A null processor is accepted: the calls then do nothing and no report ever comes.
    if (processor_)
        processor_->setDelegate(this);
}

TVKScannerQueueProcessorAdapter::~TVKScannerQueueProcessorAdapter() {
    if (processor_) {
        // The processor is shared and may outlive the adapter, so its raw pointer back is cleared,
        // and before stop(), so that stopping cannot call into an object being destroyed.
        processor_->setDelegate(nullptr);
        processor_->stop();
    }
}

void TVKScannerQueueProcessorAdapter::start() {
    if (processor_)
        processor_->start();
}

void TVKScannerQueueProcessorAdapter::stop() {
    if (processor_)
        processor_->stop();
}

void TVKScannerQueueProcessorAdapter::continueWithUsername(const QString &userName, const QString &password) {
    if (processor_)
        processor_->continueWithUsername(userName, password);
}

void TVKScannerQueueProcessorAdapter::deviceQueueProcessorDidFinishWithError(TVKDeviceQueueProcessor &processor,
                                                                             const std::optional<Error> &error,
                                                                             const std::optional<Error> &) {
    // Passes *this because the manager compares the sender's address with the adapter it holds;
    // the second error is dropped.
    if (&processor == processor_.get() && delegate_)
        delegate_->deviceQueueProcessorDidFinishWithError(*this, error);
}

void TVKScannerQueueProcessorAdapter::deviceQueueProcessorDidReceiveAuthenticationChallenge(
    TVKDeviceQueueProcessor &processor) {
    if (&processor == processor_.get() && delegate_)
        delegate_->deviceQueueProcessorDidReceiveAuthenticationChallenge(*this);
}

} // namespace pravon
