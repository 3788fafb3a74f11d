// What the configuration processors' tests share: a delegate that records every call in order
// (and answers the password and message requests as told), access points for the simulated and
// the mocked radio, the target network in the device's terms, and an engine factory with an
// in-memory credential store and a short association check. Main thread only.
#pragma once

#include "devicekit/http/VKMemoryCredentialStore.h"
#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"
#include "netconfig/state/TVKWirelessInterface.h"
#include "platform/wifi/WifiTypes.h"
#include "tests/support/RunLoopWait.h"

#include <QByteArray>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pravon::test {

class ProcessorRecorder : public TVKPrinterConfigurationProcessorDelegate {
public:
    QStringList events;
    std::optional<Error> error;
    std::shared_ptr<ITVKPrinter> found;
    int shown = 0;
    int hidden = 0;
    // The password request: answered at once with `password` unless `holdPasswordRequest`, in
    // which case the handler is kept for the test.
    std::optional<QString> password;
    bool holdPasswordRequest = false;
    PasswordHandler heldPasswordHandler;
    // The message display: dismissed at once unless `holdMessage`.
    bool holdMessage = false;
    std::function<void()> heldMessageCompletion;

    bool ended() const { return error.has_value() || found != nullptr; }
    int count(const QString &event) const { return int(events.count(event)); }

    void configurationProcessorDidStartNetworksUpdate(TVKPrinterConfigurationProcessor &) override {}
    void configurationProcessorDidChangeAvailableNetworks(TVKPrinterConfigurationProcessor &) override {
        events.append(QStringLiteral("networks"));
    }
    void configurationProcessorDidReportError(TVKPrinterConfigurationProcessor &, const Error &e) override {
        events.append(QStringLiteral("error"));
        error = e;
    }
    void configurationProcessorDidStartConfiguredPrinterSearch(TVKPrinterConfigurationProcessor &) override {
        events.append(QStringLiteral("search"));
    }
    void configurationProcessorDidStartConnectingToDeviceNetwork(TVKPrinterConfigurationProcessor &) override {
        events.append(QStringLiteral("connecting"));
    }
    void configurationProcessorDidStartDeviceSetup(TVKPrinterConfigurationProcessor &) override {
        events.append(QStringLiteral("setup"));
    }
    void configurationProcessorDidStartRestoringInitialConnection(TVKPrinterConfigurationProcessor &) override {
        events.append(QStringLiteral("returning"));
    }
    void configurationProcessorDidFindConfiguredPrinter(TVKPrinterConfigurationProcessor &,
                                                        const std::shared_ptr<ITVKPrinter> &printer) override {
        events.append(QStringLiteral("found"));
        found = printer;
    }
    void configurationProcessorDidStartResolveNetworkCredentials(TVKPrinterConfigurationProcessor &) override {
        events.append(QStringLiteral("credentials"));
    }
    void configurationProcessorDidRequestPasswordForNetwork(TVKPrinterConfigurationProcessor &,
                                                            const TVKVeskWirelessNetworkPtr &,
                                                            const PasswordHandler &handler) override {
        events.append(QStringLiteral("password?"));
        if (holdPasswordRequest)
            heldPasswordHandler = handler;
        else
            handler(password);
    }
    void configurationProcessorDidFinishResolveNetworkCredentials(TVKPrinterConfigurationProcessor &) override {
        events.append(QStringLiteral("password"));
    }
    void configurationProcessorDidRequestToDisplayMessage(TVKPrinterConfigurationProcessor &, const QString &message,
                                                          const QString &, const std::function<void()> &completion) override {
        events.append(QStringLiteral("show:") + message);
        ++shown;
        if (holdMessage)
            heldMessageCompletion = completion;
        else
            completion();
    }
    void configurationProcessorDidRequestToHideMessage(TVKPrinterConfigurationProcessor &) override {
        events.append(QStringLiteral("hide"));
        ++hidden;
    }
};

// "Home" as the device is asked to join it (WPA2).
inline TVKVeskWirelessNetworkPtr veskNetworkNamed(const QString &name, const QString &encryption = QStringLiteral("WPA2")) {
    return std::make_shared<TVKVeskWirelessNetwork>(QString::fromLatin1(name.toUtf8().toHex().toUpper()), QString(), 0.6,
                                                    encryption, QStringLiteral("infrastructure"), true);
}

inline WifiAccessPoint accessPointNamed(const QString &ssid, int frequency, const QString &bssid,
                                        const QStringList &rsnKeyManagement = {QStringLiteral("wpa-psk")}) {
    WifiAccessPoint ap;
    ap.ssid = ssid.toUtf8();
    ap.bssid = bssid;
    ap.frequencyMHz = frequency;
    ap.rssi = -50;
    ap.privacy = !rsnKeyManagement.isEmpty();
    ap.rsnKeyManagement = rsnKeyManagement;
    return ap;
}

inline TVKWirelessNetworkPtr wirelessNetworkOf(const WifiAccessPoint &ap) {
    return std::make_shared<const TVKWirelessNetwork>(TVKWirelessInterface::scanRecordOfAccessPoint(ap));
}

// Engines with no stored credentials and an association check every 200 ms up to `checkTimeout`.
inline TVKPrinterConfigurationProcessor::EngineFactory
quickEngineFactory(std::chrono::milliseconds checkTimeout = std::chrono::seconds(60)) {
    return [checkTimeout](const QUrl &url, quint64 retries, TVKVeskEngine::CredentialsResolveBlock block) {
        auto engine = TVKVeskEngine::make(url, retries, std::move(block), std::make_shared<VKMemoryCredentialStore>());
        engine->setAssociationCheckTiming(std::chrono::milliseconds(200), checkTimeout);
        return engine;
    };
}

} // namespace pravon::test
