/*
 * Stands between a configuration processor and the setup screen's model. Calls from the model go
 * straight down to the processor; its delegate reports and the changes of its can-cancel property
 * come back up through model_, which is null while the port is detached. Attachment governs the
 * upward direction only: a detached port still runs, cancels and shuts down its processor. Both
 * factories return null when there is no processor to wrap, so callers must test the result.
 */
#include "screens/setup/model/TVKConfigurationProcessorPort.h"

#include "discovery/setupmode/TVKWirelessPrinter.h"
#include "discovery/usb/TVKUSBPrinter.h"
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"
#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "screens/context/TVKModelContext.h"
#include "screens/setup/model/TVKPrinterConfigurationModel.h"

namespace pravon {

namespace {

// The port over a real processor: forwards its reports to the model until detached.
class ProcessorPort final : public TVKConfigurationProcessorPort, public TVKPrinterConfigurationProcessorDelegate {
public:
    // Becomes the processor's delegate at once, so a port starts attached. The model is a plain
    // pointer that the port does not own: it must stay valid while the port is attached, and for
    // any later setAttached(true).
    ProcessorPort(std::shared_ptr<TVKPrinterConfigurationProcessor> processor, TVKPrinterConfigurationModel *model)
        : processor_(std::move(processor)), model_(model), modelToTell_(model) {
        processor_->setDelegate(this);
        // This observation does not pass through the delegate, so clearing the delegate does not
        // silence it. While detached, the test of model_ is what keeps these changes from the
        // model.
        canCancel_ = processor_->canCancelProperty().observe([this](const auto &) {
            if (model_)
                model_->processorCanCancelChanged();
        });
    }
    // Detaches before the members are destroyed: the processor can outlive the port through other
    // shares and would be left with a pointer to a dead delegate.
    ~ProcessorPort() override { setAttached(false); }

    void run() override { processor_->run(); }
    bool isRunning() const override { return processor_->isRunning(); }
    void startConfiguration(const QString &name, const TVKVeskWirelessNetworkPtr &network,
                            const std::optional<QString> &password) override {
        processor_->startConfiguationForBonjourName(name, network, password);
    }
    void cancelConfiguration() override { processor_->cancelConfiguration(); }
    bool canCancel() const override { return processor_->canCancel(); }
    bool canBeSkipped() const override { return processor_->canBeSkipped(); }
    bool isConfigurationInProgress() const override { return processor_->isConfigurationInProgress(); }
    void removeWEPPasswordCache() override { processor_->removeWEPPasswordCache(); }
    void shutdown(bool restore, std::function<void()> completion) override {
        // The block keeps the processor alive until its shutdown is complete.
        auto processor = processor_;
        processor_->shutdown(restore, [processor, completion = std::move(completion)]() mutable {
            if (completion)
                completion();
            // The share goes only after the completion has returned, and without waiting for the
            // block itself to be destroyed. If the processor stored the block, the two would
            // otherwise keep each other alive.
            processor.reset();
        });
    }
    // Detaching gives up the delegate role only if this port still has it: another delegate may
    // have been set on the same processor since, and that one must stay. Attaching takes the role
    // back whoever holds it. modelToTell_ keeps the model across a detachment, so the caller need
    // not pass it again.
    void setAttached(bool attached) override {
        model_ = attached ? modelToTell_ : nullptr;
        if (attached)
            processor_->setDelegate(this);
        else if (processor_->delegate() == this)
            processor_->setDelegate(nullptr);
    }
    std::optional<QString> initialNetworkName() const override { return processor_->initialNetworkName(); }
    std::shared_ptr<const TVKWirelessNetworkSet> availableNetworks() const override {
        return processor_->availableNetworks();
    }
    QString viewDescription() const override { return processor_->prentViewDescription(); }
    QString connectionNotesFormat() const override { return processor_->connectionNotesFormat(); }
    QString connectionErrorSolvingNotes() const override { return processor_->connectionErrorSolvingNotes(); }
    std::shared_ptr<ITVKPrinter> printer() const override { return processor_->printer(); }

    // TVKPrinterConfigurationProcessorDelegate
    using P = TVKPrinterConfigurationProcessor;
    void configurationProcessorDidStartNetworksUpdate(P &) override {
        if (model_)
            model_->processorDidStartNetworksUpdate();
    }
    void configurationProcessorDidChangeAvailableNetworks(P &) override {
        if (model_)
            model_->processorDidChangeAvailableNetworks();
    }
    void configurationProcessorDidReportError(P &, const Error &error) override {
        if (model_)
            model_->processorDidReportError(error);
    }
    void configurationProcessorDidStartConfiguredPrinterSearch(P &) override {
        if (model_)
            model_->processorDidStartConfiguredPrinterSearch();
    }
    void configurationProcessorDidStartConnectingToDeviceNetwork(P &) override {
        if (model_)
            model_->processorDidStartConnectingToDeviceNetwork();
    }
    void configurationProcessorDidStartDeviceSetup(P &) override {
        if (model_)
            model_->processorDidStartDeviceSetup();
    }
    void configurationProcessorDidStartRestoringInitialConnection(P &) override {
        if (model_)
            model_->processorDidStartRestoringInitialConnection();
    }
    void configurationProcessorDidFindConfiguredPrinter(P &, const std::shared_ptr<ITVKPrinter> &printer) override {
        if (model_)
            model_->processorDidFindConfiguredPrinter(printer);
    }
    void configurationProcessorDidStartResolveNetworkCredentials(P &) override {
        if (model_)
            model_->processorDidStartResolveNetworkCredentials();
    }
    // The request carries a handler that waits for an answer. With no model to ask, it gets
    // std::nullopt, so that the request is not left open.
    void configurationProcessorDidRequestPasswordForNetwork(P &, const TVKVeskWirelessNetworkPtr &network,
                                                            const PasswordHandler &handler) override {
        if (model_)
            model_->processorDidRequestPassword(network, handler);
        else
            handler(std::nullopt);
    }
    void configurationProcessorDidFinishResolveNetworkCredentials(P &) override {
        if (model_)
            model_->processorDidFinishResolveNetworkCredentials();
    }
    // A challenge that cannot be put to the model is cancelled, not dropped. It may be null, hence
    // the test; an attached model gets it unchecked. The last argument is not passed on.
    void configurationProcessorDidRequestAuthentication(P &, const VKURLAuthenticationChallengeRef &challenge,
                                                        quint64) override {
        if (model_)
            model_->processorDidRequestAuthentication(challenge);
        else if (challenge)
            challenge->cancellChallenge();
    }
    void configurationProcessorDidRequestToDisplayMessage(P &, const QString &message, const QString &informativeText,
                                                          const std::function<void()> &completion) override {
        if (model_)
            model_->processorDidRequestToDisplayMessage(message, informativeText, completion);
    }
    void configurationProcessorDidRequestToHideMessage(P &) override {
        if (model_)
            model_->processorDidRequestToHideMessage();
    }

private:
    std::shared_ptr<TVKPrinterConfigurationProcessor> processor_;
    TVKPrinterConfigurationModel *model_;
    TVKPrinterConfigurationModel *const modelToTell_;
    // Declared last and so destroyed first, while processor_, whose property it observes, is still
    // held.
    Observation canCancel_;
};

} // namespace

std::unique_ptr<TVKConfigurationProcessorPort>
TVKConfigurationProcessorPort::make(std::shared_ptr<TVKPrinterConfigurationProcessor> processor,
                                    TVKPrinterConfigurationModel *model) {
    if (!processor)
        return nullptr;
    return std::make_unique<ProcessorPort>(std::move(processor), model);
}

std::unique_ptr<TVKConfigurationProcessorPort>
TVKConfigurationProcessorPort::makeForDevice(const TVKModelContext &context, const std::shared_ptr<ITVKPrinter> &printer,
                                             TVKPrinterConfigurationModel *model) {
    // Stays null when the printer is null or neither cast succeeds, and make() then returns a null
    // port. The wireless cast comes first, so a device of both types would get the wireless
    // processor.
    std::shared_ptr<TVKPrinterConfigurationProcessor> processor;
    if (auto wireless = std::dynamic_pointer_cast<TVKWirelessPrinter>(printer))
        processor = context.makeWirelessConfigurationProcessor(wireless);
    else if (auto usb = std::dynamic_pointer_cast<TVKUSBPrinter>(printer))
        processor = context.makeUSBConfigurationProcessor(usb);
    return make(std::move(processor), model);
}

} // namespace pravon
