/*
 * Stands in for the system's network service by keeping Wi-Fi profiles in a list and the active
 * one as a path into that list, so no real network is touched. One mutex guards the state. The
 * interface's calls note their name before checking anything, so failed calls are recorded too,
 * while the scripting methods leave no record. A test scripts outcomes, runs its code, then reads
 * back copies of the profiles and calls. Authorization is the one call made to block: it waits on
 * a condition variable that a release or a cancellation signals.
 */
#include "platform/netlocation/SimulatedLocationBackend.h"

namespace pravon {

namespace {

Error simulatedFailure(const QString &what) {
    return Error::make(QStringLiteral("pravon.platform.netlocation.simulated"), 1, what);
}

} // namespace

SimulatedLocationBackend::SimulatedLocationBackend(QString interfaceName) : interfaceName_(std::move(interfaceName)) {}

Result<QString> SimulatedLocationBackend::wifiInterfaceName() {
    std::lock_guard lock(mutex_);
    calls_.append(QStringLiteral("wifiInterfaceName"));
    if (serviceFails_)
        return simulatedFailure(QStringLiteral("the network service does not answer"));
    return interfaceName_;
}

// Sleeps only while holding is on and this id is not cancelled. The wait gives up the mutex, so
// other threads can release, cancel or query meanwhile. The condition is tested before sleeping,
// so a cancellation that came first ends the call at once.
LocationAuthorization SimulatedLocationBackend::authorize(const QString &cancellationId) {
    std::unique_lock lock(mutex_);
    calls_.append(QStringLiteral("authorize"));
    waiting_ = true;
    authorizationChanged_.wait(lock, [&] { return !holding_ || cancelled_.contains(cancellationId); });
    waiting_ = false;
    // Removing the id uses the cancellation up, so a later request with the same id is not
    // dismissed by it. This test comes before the scripted answer, so a cancellation wins even
    // when nothing was held.
    if (cancelled_.remove(cancellationId))
        return LocationAuthorization::Dismissed;
    return authorization_;
}

void SimulatedLocationBackend::cancelAuthorization(const QString &cancellationId) {
    {
        std::lock_guard lock(mutex_);
        calls_.append(QStringLiteral("cancelAuthorization"));
        cancelled_.insert(cancellationId);
    }
    // Wakes all waiters because each one waits for its own id; waking a single one could pick
    // another request, which would sleep again and leave the cancelled one blocked.
    authorizationChanged_.notify_all();
}

std::optional<NetworkProfile> SimulatedLocationBackend::activeProfile(const QString &interfaceName) {
    std::lock_guard lock(mutex_);
    calls_.append(QStringLiteral("activeProfile"));
    if (interfaceName != interfaceName_ || !activePath_)
        return std::nullopt;
    for (const ProfileState &state : profiles_)
        if (state.profile.path == *activePath_)
            return state.profile;
    return std::nullopt;
}

// Only stores the profile; it becomes active through a separate activateProfile() call.
Result<NetworkProfile> SimulatedLocationBackend::addTemporaryProfile(const QString &interfaceName, const QString &name,
                                                                     const QByteArray &ssid) {
    std::lock_guard lock(mutex_);
    calls_.append(QStringLiteral("addTemporaryProfile"));
    if (addFails_ || interfaceName != interfaceName_ || ssid.isEmpty())
        return simulatedFailure(QStringLiteral("the profile cannot be added"));
    ProfileState state;
    // Braces evaluate left to right, so the second text sees the counter already raised: the first
    // profile gets "/simulated/0" and "uuid-1", the next "/simulated/1" and "uuid-2". The counter
    // never goes down, so a deleted profile's path is not given out again.
    state.profile = {QStringLiteral("/simulated/%1").arg(nextPath_++), QStringLiteral("uuid-%1").arg(nextPath_), name, ssid};
    state.ipv4Method = QStringLiteral("auto");
    state.inMemory = true;
    profiles_.append(state);
    return state.profile;
}

// Finds the stored profile by path alone. A wrong interface or an unknown path leaves the current
// connection up, whereas a scripted failure of a known profile leaves nothing active.
Status SimulatedLocationBackend::activateProfile(const NetworkProfile &profile, const QString &interfaceName) {
    std::lock_guard lock(mutex_);
    calls_.append(QStringLiteral("activateProfile"));
    if (interfaceName != interfaceName_)
        return simulatedFailure(QStringLiteral("no such interface"));
    for (const ProfileState &state : profiles_) {
        if (state.profile.path != profile.path)
            continue;
        // As the real service does it: the connection that was up goes down first.
        activePath_.reset();
        if (activationFailures_.contains(state.profile.id))
            return simulatedFailure(QStringLiteral("the profile cannot be activated"));
        activePath_ = profile.path;
        return Status::success();
    }
    return simulatedFailure(QStringLiteral("no such profile"));
}

// A path that is not in the list still counts as success. Deleting the active profile also clears
// the active path, so activeProfile() and ipv4Method() then report nothing.
Status SimulatedLocationBackend::deleteProfile(const NetworkProfile &profile) {
    std::lock_guard lock(mutex_);
    calls_.append(QStringLiteral("deleteProfile"));
    if (deleteFails_)
        return simulatedFailure(QStringLiteral("the profile cannot be deleted"));
    for (qsizetype i = 0; i < profiles_.size(); ++i) {
        if (profiles_.at(i).profile.path == profile.path) {
            profiles_.removeAt(i);
            if (activePath_ == profile.path)
                activePath_.reset();
            break;
        }
    }
    return Status::success();
}

std::optional<QString> SimulatedLocationBackend::ipv4Method(const QString &interfaceName) {
    std::lock_guard lock(mutex_);
    calls_.append(QStringLiteral("ipv4Method"));
    if (interfaceName != interfaceName_ || !activePath_)
        return std::nullopt;
    for (const ProfileState &state : profiles_)
        if (state.profile.path == *activePath_)
            return state.ipv4Method;
    return std::nullopt;
}

// Ignores the scripted add and activation failures. inMemory keeps its default of false, which
// tells these profiles from the temporary ones.
NetworkProfile SimulatedLocationBackend::addSavedProfile(const QString &id, const QByteArray &ssid,
                                                         const QString &ipv4Method, bool active) {
    std::lock_guard lock(mutex_);
    ProfileState state;
    state.profile = {QStringLiteral("/simulated/%1").arg(nextPath_++), QStringLiteral("uuid-%1").arg(nextPath_), id, ssid};
    state.ipv4Method = ipv4Method;
    profiles_.append(state);
    if (active)
        activePath_ = state.profile.path;
    return state.profile;
}

// authorize() reads the answer after its wait, so it can still be changed while a request is held.
void SimulatedLocationBackend::setAuthorization(LocationAuthorization outcome) {
    std::lock_guard lock(mutex_);
    authorization_ = outcome;
}

void SimulatedLocationBackend::holdAuthorization() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void SimulatedLocationBackend::releaseAuthorization() {
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    authorizationChanged_.notify_all();
}

// The flag is set under the mutex, so true is seen only once authorize() has let go of it inside
// its wait; a test can poll this before releasing or cancelling.
bool SimulatedLocationBackend::isAuthorizationWaiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void SimulatedLocationBackend::setAddFailure(bool fail) {
    std::lock_guard lock(mutex_);
    addFails_ = fail;
}

void SimulatedLocationBackend::setActivationFailure(const QString &profileId, bool fail) {
    std::lock_guard lock(mutex_);
    if (fail)
        activationFailures_.insert(profileId);
    else
        activationFailures_.remove(profileId);
}

void SimulatedLocationBackend::setDeleteFailure(bool fail) {
    std::lock_guard lock(mutex_);
    deleteFails_ = fail;
}

void SimulatedLocationBackend::setServiceFailure(bool fail) {
    std::lock_guard lock(mutex_);
    serviceFails_ = fail;
}

QList<SimulatedLocationBackend::ProfileState> SimulatedLocationBackend::profiles() const {
    std::lock_guard lock(mutex_);
    return profiles_;
}

// Unlike activeProfile(), needs no interface name and adds nothing to the recorded calls.
std::optional<NetworkProfile> SimulatedLocationBackend::active() const {
    std::lock_guard lock(mutex_);
    for (const ProfileState &state : profiles_)
        if (activePath_ && state.profile.path == *activePath_)
            return state.profile;
    return std::nullopt;
}

QStringList SimulatedLocationBackend::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace pravon
