// What the Wi-Fi configuration screen's model drives of a configuration processor
// (TVKPrinterConfigurationProcessor), and the real port over one: it forwards the processor's
// delegate reports to the model while attached. Tests give a scripted port instead.
// Main thread only; the real port owns a share of its processor (the shutdown's completion holds
// another until the shutdown is complete).
#pragma once

#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"
#include "netconfig/wifi/TVKWirelessNetworkSet.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKModelContext;
class TVKPrinterConfigurationModel;

// The processor as the screen drives it. The real port (TVKConfigurationProcessorPort::make)
// wraps a TVKPrinterConfigurationProcessor and forwards its delegate calls to the model; tests
// give a scripted one and call the model's processor-side methods themselves.
class TVKConfigurationProcessorPort {
public:
    virtual ~TVKConfigurationProcessorPort() = default;
    // Wraps the processor; its reports go to `model` while attached (from the start).
    static std::unique_ptr<TVKConfigurationProcessorPort> make(std::shared_ptr<TVKPrinterConfigurationProcessor> processor,
                                                               TVKPrinterConfigurationModel *model);
    // The port over the processor the context makes for the device: the setup-mode processor for
    // a device in Wi-Fi setup mode, the USB processor for one on USB; null for any other device
    // or without a maker.
    static std::unique_ptr<TVKConfigurationProcessorPort> makeForDevice(const TVKModelContext &context,
                                                                        const std::shared_ptr<ITVKPrinter> &printer,
                                                                        TVKPrinterConfigurationModel *model);

    virtual void run() = 0;
    virtual bool isRunning() const = 0;
    virtual void startConfiguration(const QString &bonjourName, const TVKVeskWirelessNetworkPtr &network,
                                    const std::optional<QString> &password) = 0;
    virtual void cancelConfiguration() = 0;
    virtual bool canCancel() const = 0;
    virtual bool canBeSkipped() const = 0;
    virtual bool isConfigurationInProgress() const = 0;
    virtual void removeWEPPasswordCache() = 0;
    // The completion holds the processor, not the model, and may run after the model is gone.
    virtual void shutdown(bool restore, std::function<void()> completion) = 0;
    // Whether the processor's reports reach the model (off while the screen is not shown).
    virtual void setAttached(bool attached) = 0;
    virtual std::optional<QString> initialNetworkName() const = 0;
    virtual std::shared_ptr<const TVKWirelessNetworkSet> availableNetworks() const = 0;
    virtual QString viewDescription() const = 0;
    virtual QString connectionNotesFormat() const = 0;
    virtual QString connectionErrorSolvingNotes() const = 0;
    virtual std::shared_ptr<ITVKPrinter> printer() const = 0;
};

} // namespace pravon
