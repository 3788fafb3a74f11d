// What the Wi-Fi configuration screen hears from a configuration processor while it moves one
// device onto the user's Wi-Fi network: scans, progress steps, credential requests, the found
// device, an error, and (USB only) the message asking to unplug the device.
//
// Threads: every call comes on the main thread; the first argument is always the processor.
// The operations whose absence changes what the processor does (the password and credentials
// requests, the message display) have defaults that do what an implementer without them means:
// the password request gives up, the credentials challenge is cancelled, no message is shown.
#pragma once

#include "devicekit/http/VKURLAuthenticationChallenge.h"
#include "netconfig/wifi/TVKVeskWirelessNetwork.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKPrinterConfigurationProcessor;

class TVKPrinterConfigurationProcessorDelegate {
public:
    using PasswordHandler = std::function<void(const std::optional<QString> &password)>;

    virtual ~TVKPrinterConfigurationProcessorDelegate() = default;

    virtual void configurationProcessorDidStartNetworksUpdate(TVKPrinterConfigurationProcessor &) {}
    virtual void configurationProcessorDidChangeAvailableNetworks(TVKPrinterConfigurationProcessor &) {}
    // The configuration failed; the processor no longer runs and has cancelled everything.
    virtual void configurationProcessorDidReportError(TVKPrinterConfigurationProcessor &, const Error &) {}
    virtual void configurationProcessorDidStartConfiguredPrinterSearch(TVKPrinterConfigurationProcessor &) {}
    virtual void configurationProcessorDidStartConnectingToDeviceNetwork(TVKPrinterConfigurationProcessor &) {}
    virtual void configurationProcessorDidStartDeviceSetup(TVKPrinterConfigurationProcessor &) {}
    virtual void configurationProcessorDidStartRestoringInitialConnection(TVKPrinterConfigurationProcessor &) {}
    // Success: the device as the configured-printer search found it; the processor no longer runs.
    virtual void configurationProcessorDidFindConfiguredPrinter(TVKPrinterConfigurationProcessor &,
                                                                const std::shared_ptr<ITVKPrinter> &) {}
    virtual void configurationProcessorDidStartResolveNetworkCredentials(TVKPrinterConfigurationProcessor &) {}
    // No password was given, cached or stored: ask the user and call the handler exactly once,
    // with the password, or with nullopt to give up (the configuration then ends silently).
    virtual void configurationProcessorDidRequestPasswordForNetwork(TVKPrinterConfigurationProcessor &,
                                                                    const TVKVeskWirelessNetworkPtr &,
                                                                    const PasswordHandler &handler) {
        handler(std::nullopt);
    }
    virtual void configurationProcessorDidFinishResolveNetworkCredentials(TVKPrinterConfigurationProcessor &) {}
    // The device asks for credentials: complete or cancel the challenge; the request resumes.
    virtual void configurationProcessorDidRequestAuthentication(TVKPrinterConfigurationProcessor &,
                                                                const VKURLAuthenticationChallengeRef &challenge,
                                                                quint64 numberOfRetry) {
        if (challenge)
            challenge->cancellChallenge();
    }
    // USB only: show the message; call `completion` once the user has dismissed it. Without an
    // implementation nothing is shown and the completion is never called.
    virtual void configurationProcessorDidRequestToDisplayMessage(TVKPrinterConfigurationProcessor &,
                                                                  const QString &message, const QString &informativeText,
                                                                  const std::function<void()> &completion) {}
    // USB only: the message shown is no longer true; remove it.
    virtual void configurationProcessorDidRequestToHideMessage(TVKPrinterConfigurationProcessor &) {}
};

} // namespace pravon
