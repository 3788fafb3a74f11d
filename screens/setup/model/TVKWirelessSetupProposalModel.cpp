/*
 * Runs a chain of device questions (Wi-Fi configuration support, Ethernet status, Bonjour name),
 * each asked from the previous answer's callback through a port that wraps the engine. An optional
 * flag carries the finding between appearances: unset means ask, true means read just the name
 * again, false means step aside. One single-shot timer bounds the whole round, and the callbacks
 * hold a weak token so that answers to an abandoned round are dropped. viewWillAppear has to run
 * before viewDidAppear, since it sets the phase the deadline handler checks. Results leave as
 * signals, after which nextStep tells the route.
 */
#include "screens/setup/model/TVKWirelessSetupProposalModel.h"

#include "base/core/TVKLocalized.h"
#include "devicekit/vesk/VKVeskError.h"
#include "netconfig/vesk/TVKVeskEngine.h"
#include "platform/foundation/Log.h"
#include "screens/context/TVKModelContext.h"

namespace pravon {

namespace {

// Bounds the walk along underlying errors, so that a very long or circular chain still ends;
// depths 0 to 31 are examined.
constexpr int MaximumCauseDepth = 32;

void logProposal(const QString &message) {
    Log::write(LogLevel::Debug, QStringLiteral("[TVKWirelessSetupProposalViewController] - ") + message);
}

// A transport failure or an inaccessible device, as the kit reports it (itself or as the cause of
// the engine's error).
bool isConnectionError(const Error &error) {
    std::optional<Error> current = error;
    // The first kit error in the chain decides, whatever lies beneath it. For an engine error
    // caused by a kit TransportFailure, depth 0 has another domain and depth 1 answers true; a kit
    // error with a different code answers false at once.
    for (int depth = 0; current && depth < MaximumCauseDepth; ++depth) {
        if (current->domain == VKVeskError::domain())
            return current->code == VKVeskError::TransportFailure || current->code == VKVeskError::DeviceInaccessible;
        current = current->underlyingError();
    }
    return false;
}

class EnginePort final : public TVKWirelessSetupDevicePort {
public:
    explicit EnginePort(std::shared_ptr<TVKVeskEngine> engine) : engine_(std::move(engine)) {}
    // Dropping the port cancels the engine's work even if another owner keeps the engine itself
    // alive.
    ~EnginePort() override { engine_->cancel(); }
    void requestWirelessConfigurationSupport(BoolBlock block) override {
        engine_->scheduleWirelessConfigurationSupportRequest(std::move(block));
    }
    void requestEthernetConnectionStatus(BoolBlock block) override {
        engine_->scheduleRetrievingEthernetConnectionStatus(std::move(block));
    }
    void requestBonjourName(NameBlock block) override {
        // The completion captures the engine weakly, so a stored completion does not keep its own
        // engine alive. It needs the engine again because the name takes two steps: first the
        // info, then the name read from that info.
        std::weak_ptr<TVKVeskEngine> weak = engine_;
        engine_->scheduleRetrievingBonjourNameInfo(
            [weak, block](const TVKVeskBonjourNameInfoPtr &info, const std::optional<Error> &error) {
                const auto engine = weak.lock();
                // An engine that is gone, absent info and an error all end the same way, with a
                // single nullopt answer and no second step.
                if (!engine || !info || error) {
                    block(std::nullopt);
                    return;
                }
                engine->scheduleRetrievingBonjourNameForInfo(info, [block](const QString &name, const std::optional<Error> &) {
                    block(name);
                });
            });
    }
    void cancel() override { engine_->cancel(); }

private:
    std::shared_ptr<TVKVeskEngine> engine_;
};

} // namespace

std::unique_ptr<TVKWirelessSetupDevicePort> TVKWirelessSetupDevicePort::make(std::shared_ptr<TVKVeskEngine> engine) {
    // A null engine gives a null port, which the model reads as Wi-Fi setup not being on offer.
    if (!engine)
        return nullptr;
    return std::make_unique<EnginePort>(std::move(engine));
}

std::unique_ptr<TVKWirelessSetupDevicePort>
TVKWirelessSetupProposalModel::devicePort(const TVKModelContext &models, const std::shared_ptr<ITVKPrinter> &device) {
    const auto &make = models.wirelessSetupPortMaker();
    return make ? make(device) : nullptr;
}

TVKWirelessSetupProposalModel::TVKWirelessSetupProposalModel(std::unique_ptr<TVKWirelessSetupDevicePort> port,
                                                             QString modelName, const QVariantMap &deviceExtendedInfo,
                                                             QObject *parent)
    : QObject(parent), port_(std::move(port)) {
    gatheringTimer_.setSingleShot(true);
    connect(&gatheringTimer_, &QTimer::timeout, this, &TVKWirelessSetupProposalModel::gatheringDeadlinePassed);
    // Without a port the flag is false from the start, so viewDidAppear steps aside and never
    // reaches the request methods, which use port_ without a null check.
    if (!port_) {
        wirelessSetupSupported_ = false;
        deviceBonjourName_.clear();
    }
    if (shouldSuppressWirelessSetupOverUSB(modelName, deviceExtendedInfo))
        wirelessSetupSupported_ = false;
}

TVKWirelessSetupProposalModel::~TVKWirelessSetupProposalModel() {
    *alive_ = false;
    if (port_)
        port_->cancel();
}

bool TVKWirelessSetupProposalModel::shouldSuppressWirelessSetupOverUSB(const QString &modelName,
                                                                       const QVariantMap &deviceExtendedInfo) {
    // A device whose model is unknown cannot be looked up in the table, so it is treated as
    // suppressed.
    if (modelName.isEmpty())
        return true;
    // A model absent from the table yields an empty map and so the default false: Wi-Fi setup
    // stays possible unless the entry sets the key to true.
    const QVariantMap entry = deviceExtendedInfo.value(modelName).toMap();
    return entry.value(QStringLiteral("SuppressWirelessOverUSB"), false).toBool();
}

// Emits even when the value is unchanged, because callers also rely on this signal to announce a
// new phase; they set phase_ before calling.
void TVKWirelessSetupProposalModel::setCanContinue(bool value) {
    canContinue_ = value;
    emit stateChanged();
}

void TVKWirelessSetupProposalModel::startGatheringDeadline() {
    gatheringTimer_.start(gatheringDeadline_);
}

// The device did not answer in time: its outstanding questions are dropped (their late answers
// must not move the screen on from the alert) and the user is asked to try again or cancel.
void TVKWirelessSetupProposalModel::gatheringDeadlinePassed() {
    if (phase_ != Phase::Gathering)
        return;
    logProposal(QStringLiteral("The device did not answer within %1 ms").arg(gatheringDeadline_.count()));
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    if (port_)
        port_->cancel();
    enterConnectionError();
}

// The phase is set before the signals so that listeners read the new one. The request for the
// alert comes last: a slot that answers it at once through connectionErrorEnded can start a new
// round without this method overwriting its phase.
void TVKWirelessSetupProposalModel::enterConnectionError() {
    gatheringTimer_.stop();
    phase_ = Phase::ConnectionError;
    emit stateChanged();
    emit connectionErrorRequested();
}

void TVKWirelessSetupProposalModel::viewWillAppear() {
    phase_ = Phase::Gathering;
    setCanContinue(false);
}

void TVKWirelessSetupProposalModel::viewDidAppear() {
    if (!wirelessSetupSupported_)
        startDetermineWirelessCapabilities();
    else if (*wirelessSetupSupported_)
        startObtainingDeviceBonjourName();
    else
        displayWirelessSetupProposal();
}

void TVKWirelessSetupProposalModel::startDetermineWirelessCapabilities() {
    phase_ = Phase::Gathering;
    setCanContinue(false);
    logProposal(QStringLiteral("Start determining wireless config capability"));
    startGatheringDeadline();
    std::weak_ptr<bool> alive = alive_;
    port_->requestWirelessConfigurationSupport([this, alive](bool supported, const std::optional<Error> &error) {
        if (!alive.lock())
            return;
        // Connection errors are sorted out first because trying again may cure them; any other
        // error gives up on Wi-Fi and takes the USB route.
        if (error && isConnectionError(*error)) {
            logProposal(QStringLiteral("Wireless capability determining connection error: ") + error->toString());
            enterConnectionError();
            return;
        }
        if (error) {
            logProposal(QStringLiteral("Wireless capability determining error: %1, skipping Snapjoin").arg(error->toString()));
            wirelessSetupSupported_ = false;
            deviceBonjourName_.clear();
            displayWirelessSetupProposal();
            return;
        }
        logProposal(QStringLiteral("Wireless capability determined: %1").arg(int(supported)));
        if (!supported) {
            deviceBonjourName_.clear();
            displayWirelessSetupProposal();
            return;
        }
        logProposal(QStringLiteral("Checking Ethernet status"));
        port_->requestEthernetConnectionStatus([this, alive](bool connected, const std::optional<Error> &) {
            if (!alive.lock())
                return;
            if (connected) {
                logProposal(QStringLiteral("Enternet is connected, skipping wireless setup"));
                // Storing false makes a later appearance step aside without asking the device
                // again.
                wirelessSetupSupported_ = false;
                deviceBonjourName_.clear();
                displayWirelessSetupProposal();
                return;
            }
            logProposal(QStringLiteral("Enternet is not connected, continue wireless setup"));
            wirelessSetupSupported_ = true;
            startObtainingDeviceBonjourName();
        });
    });
}

void TVKWirelessSetupProposalModel::startObtainingDeviceBonjourName() {
    logProposal(QStringLiteral("Start obtaining Bonjour name"));
    // Within a full round the timer is already running and is left alone, so the questions share
    // one deadline: if support takes 20 s and Ethernet 15 s of the 60 s, 25 s remain for the name.
    // When the screen reappears with support already known, no timer runs and the name gets the
    // full time.
    if (!gatheringTimer_.isActive())
        startGatheringDeadline();
    std::weak_ptr<bool> alive = alive_;
    port_->requestBonjourName([this, alive](const std::optional<QString> &name) {
        if (!alive.lock())
            return;
        if (name) {
            logProposal(QStringLiteral("Got the device Bonjour name: ") + *name);
            deviceBonjourName_ = *name;
        } else {
            logProposal(QStringLiteral("Cannot obtain device Bonjour name info, continue without it"));
            // A missing name does not hold back the proposal. Clearing it also discards a name
            // read on an earlier appearance.
            deviceBonjourName_.clear();
        }
        displayWirelessSetupProposal();
    });
}

void TVKWirelessSetupProposalModel::displayWirelessSetupProposal() {
    // Besides ending the deadline, this lets the next name request start a fresh one; a timer left
    // running would pass on just its remaining time.
    gatheringTimer_.stop();
    if (wirelessSetupSupported_.value_or(false)) {
        phase_ = Phase::Proposal;
        setCanContinue(true);
        return;
    }
    phase_ = Phase::SteppedAside;
    emit stateChanged();
    emit stepAsideRequested();
}

void TVKWirelessSetupProposalModel::connectionErrorEnded(bool tryAgain) {
    // Trying again repeats the round from the support question, even if the name was the only
    // answer outstanding.
    if (tryAgain)
        startDetermineWirelessCapabilities();
    else
        emit popRequested();
}

void TVKWirelessSetupProposalModel::viewWillBeRemoved() {
    // The model can outlive its place on the stack, and a running timer would then raise the
    // connection error for a screen already gone.
    gatheringTimer_.stop();
    if (port_)
        port_->cancel();
}

TVKWirelessSetupProposalModel::Next TVKWirelessSetupProposalModel::nextStep() const {
    // Both conditions are needed because choice_ starts as Wireless: a device that stepped aside
    // has that choice too, yet must get the USB route with an empty name.
    if (wirelessSetupSupported_.value_or(false) && choice_ == Choice::Wireless)
        return {true, deviceBonjourName_};
    return {false, {}};
}

QString TVKWirelessSetupProposalModel::progressText() {
    return localized(QStringLiteral("Gathering device information..."));
}
QString TVKWirelessSetupProposalModel::proposalTitle() {
    return localized(QStringLiteral("Connect to wireless network"));
}
QString TVKWirelessSetupProposalModel::proposalDescription() {
    return localized(QStringLiteral("Your device supports wireless network connection."));
}
QString TVKWirelessSetupProposalModel::wirelessChoiceTitle() {
    return localized(QStringLiteral("Connect device to the wireless network"));
}
QString TVKWirelessSetupProposalModel::USBChoiceTitle() {
    return localized(QStringLiteral("Continue with USB connection"));
}
QString TVKWirelessSetupProposalModel::connectionErrorTitle() {
    return localized(QStringLiteral("Unable to communicate with the device."));
}
QString TVKWirelessSetupProposalModel::connectionErrorText() {
    // The text quotes the button's label, so its wording has to stay in step with tryAgainTitle().
    return localized(QStringLiteral("To connect the device, complete the following steps. After you complete each step, "
                                    "click \"Try Again\".\n \n1. Make sure all cables are securely connected or that the "
                                    "wireless connection is working properly.\n\n2. Turn the device off, and then turn it "
                                    "on again"));
}
QString TVKWirelessSetupProposalModel::tryAgainTitle() {
    return localized(QStringLiteral("Try Again"));
}
QString TVKWirelessSetupProposalModel::cancelTitle() {
    return localized(QStringLiteral("Cancel"));
}

} // namespace pravon
