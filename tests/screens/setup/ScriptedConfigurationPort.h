// A configuration processor as the Wi-Fi configuration screen drives it, scripted by the test: it
// records what the screen asks (runs, starts with their network and password, cancels, shutdowns
// with their restore flag) and answers what the test set. The test plays the processor's reports
// by calling the model's processor-side methods. Main thread only.
#pragma once

#include "screens/setup/model/TVKPrinterConfigurationModel.h"

#include <QList>
#include <functional>
#include <optional>

namespace pravon::test {

struct ScriptedPort : TVKConfigurationProcessorPort {
    struct Start {
        QString name;
        TVKVeskWirelessNetworkPtr network;
        std::optional<QString> password;
    };
    bool running = false;
    bool attached = true;
    bool skippable = false;
    bool cancellable = true;
    bool inProgress = false;
    int runs = 0;
    int cancels = 0;
    int WEPCacheRemovals = 0;
    QList<Start> starts;
    QList<bool> shutdowns; // the restore flag of each
    std::function<void()> shutdownCompletion;
    std::optional<QString> initialName;
    std::shared_ptr<const TVKWirelessNetworkSet> networks;

    void run() override {
        ++runs;
        running = true;
    }
    bool isRunning() const override { return running; }
    void startConfiguration(const QString &name, const TVKVeskWirelessNetworkPtr &network,
                            const std::optional<QString> &password) override {
        starts.append({name, network, password});
        inProgress = true;
    }
    void cancelConfiguration() override {
        ++cancels;
        inProgress = false;
    }
    bool canCancel() const override { return cancellable; }
    bool canBeSkipped() const override { return skippable; }
    bool isConfigurationInProgress() const override { return inProgress; }
    void removeWEPPasswordCache() override { ++WEPCacheRemovals; }
    void shutdown(bool restore, std::function<void()> completion) override {
        shutdowns.append(restore);
        running = false;
        shutdownCompletion = std::move(completion);
    }
    void setAttached(bool value) override { attached = value; }
    std::optional<QString> initialNetworkName() const override { return initialName; }
    std::shared_ptr<const TVKWirelessNetworkSet> availableNetworks() const override { return networks; }
    QString viewDescription() const override { return QStringLiteral("Description"); }
    QString connectionNotesFormat() const override { return {}; }
    QString connectionErrorSolvingNotes() const override { return QStringLiteral("Notes"); }
    std::shared_ptr<ITVKPrinter> printer() const override { return nullptr; }
};

} // namespace pravon::test
