// The logic of the wireless setup proposal screen, without widgets: for a device on USB it asks
// the device over Vesk (through the USB transport) whether it can be moved onto Wi-Fi, whether
// it is already on a wired network, and its Bonjour name; then either offers the choice between
// Wi-Fi setup and the USB connection, or steps aside for the USB route at once. A transport
// failure or an inaccessible device asks the user to try again (or to cancel); so does a device
// that has not answered every question within the gathering deadline (60 s), since the USB
// transport's own time-outs and retries run to minutes. Models can be
// kept from the offer by the "SuppressWirelessOverUSB" setting of the device table.
//
// Main thread only; owns its device port (and through it the engine). Completions of requests
// cancelled by cancel() or by the model's end do not reach it.
#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKModelContext;
class TVKVeskEngine;

// The device's answers as the screen asks them. The real port wraps a TVKVeskEngine on the
// device's Vesk URL; tests give a scripted one.
class TVKWirelessSetupDevicePort {
public:
    using BoolBlock = std::function<void(bool value, const std::optional<Error> &error)>;
    // nullopt: no name could be read (no information, or an error).
    using NameBlock = std::function<void(const std::optional<QString> &name)>;
    virtual ~TVKWirelessSetupDevicePort() = default;
    static std::unique_ptr<TVKWirelessSetupDevicePort> make(std::shared_ptr<TVKVeskEngine> engine);

    virtual void requestWirelessConfigurationSupport(BoolBlock block) = 0;
    virtual void requestEthernetConnectionStatus(BoolBlock block) = 0;
    virtual void requestBonjourName(NameBlock block) = 0;
    virtual void cancel() = 0;
};

class TVKWirelessSetupProposalModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { Gathering, Proposal, ConnectionError, SteppedAside };
    enum class Choice { Wireless = 0, USB = 1 };
    struct Next {
        bool wireless = false;
        QString bonjourName; // empty: none (the configuration screen uses the readable name)
    };

    // `port` null: the device has no Vesk URL (Wi-Fi setup is not offered). `deviceExtendedInfo`:
    // the device table's per-model settings.
    TVKWirelessSetupProposalModel(std::unique_ptr<TVKWirelessSetupDevicePort> port, QString modelName,
                                  const QVariantMap &deviceExtendedInfo, QObject *parent = nullptr);
    // The device's port from the context's maker (null without a maker or for a device without
    // one): the model's worker is made on the model's side, never by the screen.
    static std::unique_ptr<TVKWirelessSetupDevicePort> devicePort(const TVKModelContext &models,
                                                                  const std::shared_ptr<ITVKPrinter> &device);
    ~TVKWirelessSetupProposalModel() override;

    static bool shouldSuppressWirelessSetupOverUSB(const QString &modelName, const QVariantMap &deviceExtendedInfo);
    const std::optional<bool> &wirelessSetupSupported() const { return wirelessSetupSupported_; }
    const QString &deviceBonjourName() const { return deviceBonjourName_; }
    Phase phase() const { return phase_; }
    bool canContinue() const { return canContinue_; }
    Choice choice() const { return choice_; }
    void setChoice(Choice choice) { choice_ = choice; }
    // How long the questions may take together before the device counts as unreachable (the
    // connection error). 60 s; tests shorten it. Applies from the next question round on.
    static constexpr std::chrono::milliseconds DefaultGatheringDeadline{60000};
    void setGatheringDeadline(std::chrono::milliseconds deadline) { gatheringDeadline_ = deadline; }
    // Where Continue (or stepping aside) leads.
    Next nextStep() const;

    // The screen appeared: finds out, reads the name again, or steps aside.
    void viewDidAppear();
    void viewWillAppear();
    // The user's answer to the connection error: Try Again (true) or Cancel.
    void connectionErrorEnded(bool tryAgain);
    // The screen leaves the stack: the device's requests are cancelled.
    void viewWillBeRemoved();

    static QString progressText();
    static QString proposalTitle();
    static QString proposalDescription();
    static QString wirelessChoiceTitle();
    static QString USBChoiceTitle();
    static QString connectionErrorTitle();
    static QString connectionErrorText();
    static QString tryAgainTitle();
    static QString cancelTitle();

signals:
    void stateChanged();
    // Wi-Fi setup is not offered: the next screen replaces this one.
    void stepAsideRequested();
    void connectionErrorRequested();
    // Cancel on the connection error: back to device selection.
    void popRequested();

private:
    void startDetermineWirelessCapabilities();
    void startObtainingDeviceBonjourName();
    void displayWirelessSetupProposal();
    void setCanContinue(bool value);
    void startGatheringDeadline();
    void gatheringDeadlinePassed();
    void enterConnectionError();

    std::unique_ptr<TVKWirelessSetupDevicePort> port_;
    std::optional<bool> wirelessSetupSupported_;
    QString deviceBonjourName_;
    Phase phase_ = Phase::Gathering;
    bool canContinue_ = false;
    Choice choice_ = Choice::Wireless;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::chrono::milliseconds gatheringDeadline_ = DefaultGatheringDeadline;
    QTimer gatheringTimer_;
};

} // namespace pravon
