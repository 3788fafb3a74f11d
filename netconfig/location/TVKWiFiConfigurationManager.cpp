/*
 * Runs the switch to the temporary profile and the switch back as jobs on one serial queue, and
 * hands their results to the main queue through onMain(). A start checks and sets the state on the
 * main thread before it queues its job, which makes the blocking backend calls. The outward job
 * records the interface and both profiles; undoSwitch() consumes that record, whether a switch
 * back, a failure, an abandoned switch, shutDown() or the destructor calls it. The job looks at
 * the atomic flags shutDown_ and abandoned_ between its steps, and a mutex guards the
 * authorization id that both threads use.
 */
#include "netconfig/location/TVKWiFiConfigurationManager.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QUuid>

namespace pravon {

namespace {

const QString SwitchFailedLine = QStringLiteral("[TVKWiFiConfigurationManager] - Failed to switch network preferences.");
const QString ApplyFailedLine = QStringLiteral("[TVKWiFiConfigurationManager] - Failed to apply network preferences.");

void logFailure(const QString &line, const std::optional<Error> &cause = std::nullopt) {
    Log::write(LogLevel::Error, cause ? QStringLiteral("%1 (%2)").arg(line, cause->toString()) : line);
}

} // namespace

std::shared_ptr<TVKWiFiConfigurationManager> TVKWiFiConfigurationManager::sharedManager() {
    static const std::shared_ptr<TVKWiFiConfigurationManager> manager = [] {
        auto made = make(INetworkLocationBackend::makeDefault());
        // Quitting is a road out too: the computer is left on its initial profile.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            // Weak, so the connection alone does not keep the manager alive. It is made only if
            // the application object exists at the first call.
            std::weak_ptr<TVKWiFiConfigurationManager> weak = made;
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, [weak] {
                if (auto strong = weak.lock())
                    strong->shutDown();
            });
        }
        return made;
    }();
    return manager;
}

std::shared_ptr<TVKWiFiConfigurationManager>
TVKWiFiConfigurationManager::make(std::shared_ptr<INetworkLocationBackend> backend, Options options) {
    // The constructor is private, so std::make_shared cannot reach it; the shared_ptr is needed
    // for shared_from_this() in the starts.
    return std::shared_ptr<TVKWiFiConfigurationManager>(new TVKWiFiConfigurationManager(std::move(backend), options));
}

TVKWiFiConfigurationManager::TVKWiFiConfigurationManager(std::shared_ptr<INetworkLocationBackend> backend,
                                                         Options options)
    : backend_(std::move(backend)), options_(options), queue_(DispatchQueue::makeSerial(QueueLabel)) {}

TVKWiFiConfigurationManager::~TVKWiFiConfigurationManager() {
    // Every block of the queue holds the manager, so none runs now: the record is ours to undo.
    if (!shutDown_) {
        // With nothing recorded, undoSwitch() makes no backend call.
        const Status undone = undoSwitch();
        if (!undone)
            logFailure(ApplyFailedLine, undone.error());
    }
}

QString TVKWiFiConfigurationManager::applicationName() const {
    return QCoreApplication::applicationName();
}

void TVKWiFiConfigurationManager::setState(int state) {
    state_.set(state);
    busy_.set(state == SwitchingToLocation || state == SwitchingBack);
}

// The flag is tested when the block runs, not when it is posted, so shutDown() also silences
// blocks already waiting. Posting must stay asynchronous: shutDown() blocks the main thread until
// the queue is done, and a job waiting for that thread would deadlock.
void TVKWiFiConfigurationManager::onMain(std::function<void(TVKWiFiConfigurationManager &)> block) {
    std::weak_ptr<TVKWiFiConfigurationManager> weak = weak_from_this();
    DispatchQueue::main()->async([weak, block = std::move(block)] {
        const auto self = weak.lock();
        if (self && !self->shutDown_)
            block(*self);
    });
}

void TVKWiFiConfigurationManager::startSwitchingToAutoconfiguredLocation() {
    if (shutDown_ || state() != Idle)
        return;
    setState(SwitchingToLocation);
    // Cleared before the job is queued; a flag left by an earlier abandoned switch would end this
    // one.
    abandoned_ = false;
    // Stored before the job starts, so abandonSwitchToLocation() and shutDown() have an id to
    // cancel from the outset.
    const QString cancellationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        std::lock_guard lock(authorizationMutex_);
        pendingAuthorization_ = cancellationId;
    }
    // The job holds the manager until it ends, and takes its own copy of the network name, which
    // belongs to the main thread.
    queue_->async([self = shared_from_this(), ssid = setupNetworkName_, cancellationId] {
        self->switchToLocation(ssid, cancellationId);
    });
}

void TVKWiFiConfigurationManager::startSwitchingBack() {
    if (shutDown_ || state() != OnLocation)
        return;
    setState(SwitchingBack);
    queue_->async([self = shared_from_this()] { self->switchBack(); });
}

void TVKWiFiConfigurationManager::abandonSwitchToLocation() {
    if (shutDown_ || state() != SwitchingToLocation)
        return;
    // Set before the cancel, so a prompt granted at the same moment still leads to a job that sees
    // the flag. Once the id is empty the prompt has been answered, and the flag alone ends the
    // switch.
    abandoned_ = true;
    std::lock_guard lock(authorizationMutex_);
    if (!pendingAuthorization_.isEmpty())
        backend_->cancelAuthorization(pendingAuthorization_);
}

void TVKWiFiConfigurationManager::shutDown() {
    if (shutDown_.exchange(true))
        return;
    {
        // Cancelled before the wait below, which could otherwise last as long as the prompt stays
        // open.
        std::lock_guard lock(authorizationMutex_);
        if (!pendingAuthorization_.isEmpty())
            backend_->cancelAuthorization(pendingAuthorization_);
    }
    // After the work under way, which sees the flag and stops at its next step.
    queue_->sync([this] {
        const Status undone = undoSwitch();
        if (!undone)
            logFailure(ApplyFailedLine, undone.error());
    });
    // Set directly, because blocks posted through onMain() are dropped from now on.
    delegate_ = nullptr;
    setState(Idle);
}

LocationAuthorization TVKWiFiConfigurationManager::requestAuthorization(const QString &cancellationId) {
    // Called without the mutex: the main thread needs it to cancel this very request.
    const LocationAuthorization outcome = backend_->authorize(cancellationId);
    std::lock_guard lock(authorizationMutex_);
    if (pendingAuthorization_ == cancellationId)
        pendingAuthorization_.clear();
    return outcome;
}

bool TVKWiFiConfigurationManager::performAuthorization(const QString &cancellationId) {
    switch (requestAuthorization(cancellationId)) {
    case LocationAuthorization::Authorized:
        return true;
    case LocationAuthorization::Dismissed:
        reportErrorWithCode(AuthorizationCancelledError, nullptr);
        return false;
    case LocationAuthorization::NotAuthorized:
        reportErrorWithCode(AuthorizationDeniedError, nullptr);
        return false;
    case LocationAuthorization::Failed:
        break;
    }
    // Reached by Failed and by any value the switch does not list.
    reportErrorWithCode(ConfigurationFailedError, nullptr);
    return false;
}

void TVKWiFiConfigurationManager::reportErrorWithCode(int code, std::function<void()> cleanUpBlock) {
    onMain([code, cleanUpBlock = std::move(cleanUpBlock)](TVKWiFiConfigurationManager &self) {
        if (cleanUpBlock)
            cleanUpBlock();
        // Idle comes before the delegate call, so the delegate may start a new switch from inside
        // it.
        self.setState(Idle);
        if (self.delegate_)
            self.delegate_->WiFiConfigurationManagerDidFailSwitchToLocation(self, Error(ErrorDomain, code));
    });
}

void TVKWiFiConfigurationManager::switchToLocation(const QByteArray &ssid, const QString &cancellationId) {
    if (shutDown_)
        return;
    const Result<QString> interfaceName = backend_->wifiInterfaceName();
    if (!interfaceName) {
        logFailure(SwitchFailedLine, interfaceName.error());
        reportErrorWithCode(ConfigurationFailedError, nullptr);
        return;
    }
    // An empty name is a successful answer meaning no interface, hence code 4 and no log line; a
    // failed query above gives code 1.
    if (interfaceName.value().isEmpty()) {
        reportErrorWithCode(NoWiFiInterfaceError, nullptr);
        return;
    }
    // Nothing to make a profile for: fail before the user is asked.
    if (ssid.isEmpty()) {
        logFailure(SwitchFailedLine, Error::make(ErrorDomain, ConfigurationFailedError,
                                                 QStringLiteral("no setup network named")));
        reportErrorWithCode(ConfigurationFailedError, nullptr);
        return;
    }
    // No profile has been added yet, so there is nothing to undo, and a refusal has already been
    // reported.
    if (!performAuthorization(cancellationId) || shutDown_)
        return;
    if (abandoned_) {
        onMain([](TVKWiFiConfigurationManager &self) { self.setState(Idle); });
        return;
    }
    // Read before the activation, which replaces it. Without an active profile, undoing only
    // deletes the temporary one.
    const std::optional<NetworkProfile> initial = backend_->activeProfile(interfaceName.value());
    const Result<NetworkProfile> added = backend_->addTemporaryProfile(interfaceName.value(), LocationName, ssid);
    if (!added) {
        logFailure(SwitchFailedLine, added.error());
        reportErrorWithCode(ConfigurationFailedError, nullptr);
        return;
    }
    // Recorded before the activation, so that a failed one can be undone as well.
    interfaceName_ = interfaceName.value();
    initialProfile_ = initial;
    temporaryProfile_ = added.value();
    const Status applied = backend_->activateProfile(added.value(), interfaceName_);
    if (!applied) {
        // Added but not applied: the interface may have left its initial profile already.
        logFailure(SwitchFailedLine, applied.error());
        const Status undone = undoSwitch();
        if (!undone)
            logFailure(ApplyFailedLine, undone.error());
        reportErrorWithCode(ConfigurationFailedError, nullptr);
        return;
    }
    // Waits in 20 ms steps, about 50 for the default 1000 ms, so that shutDown() or an abandonment
    // is noticed within about one step.
    const auto settled = std::chrono::steady_clock::now() + options_.settleDelay;
    while (!shutDown_ && !abandoned_ && std::chrono::steady_clock::now() < settled)
        QThread::msleep(20);
    if (abandoned_) {
        // Its owner went away while the switch ran: nobody would ever switch back.
        const Status undone = undoSwitch();
        if (!undone)
            logFailure(ApplyFailedLine, undone.error());
        onMain([](TVKWiFiConfigurationManager &self) { self.setState(Idle); });
        return;
    }
    // After a shutdown this block is dropped, and the undo queued by shutDown() clears the record.
    onMain([](TVKWiFiConfigurationManager &self) {
        // Must precede startSwitchingBack(), which ignores any state but OnLocation.
        self.setState(OnLocation);
        if (self.abandoned_) {
            // Abandoned after the queue's last look: back at once.
            self.startSwitchingBack();
            return;
        }
        if (self.delegate_)
            self.delegate_->WiFiConfigurationManagerDidSwitchToLocation(self);
    });
}

void TVKWiFiConfigurationManager::switchBack() {
    if (shutDown_)
        return;
    const Status undone = undoSwitch();
    std::optional<Error> error;
    if (!undone) {
        logFailure(ApplyFailedLine, undone.error());
        // The delegate gets code 1; the backend's own error goes to the log only.
        error = Error(ErrorDomain, ConfigurationFailedError);
    }
    onMain([error](TVKWiFiConfigurationManager &self) {
        // Idle even after a failure, since undoSwitch() has emptied the record and a retry would
        // find nothing to undo.
        self.setState(Idle);
        if (self.delegate_)
            self.delegate_->WiFiConfigurationManagerDidSwitchBack(self, error);
    });
}

Status TVKWiFiConfigurationManager::undoSwitch() {
    Status result;
    if (temporaryProfile_) {
        const Status deleted = backend_->deleteProfile(*temporaryProfile_);
        if (!deleted)
            result = deleted;
        // Dropped even if the deletion failed, so a later call does not try again.
        temporaryProfile_.reset();
    }
    if (initialProfile_) {
        const std::optional<NetworkProfile> active = backend_->activeProfile(interfaceName_);
        // Activates only when another profile or none is active. If both deletion and activation
        // fail, the deletion's error is the one returned.
        if (!active || active->path != initialProfile_->path) {
            const Status restored = backend_->activateProfile(*initialProfile_, interfaceName_);
            if (!restored && result.ok())
                result = restored;
        }
        initialProfile_.reset();
    }
    interfaceName_.clear();
    return result;
}

} // namespace pravon
