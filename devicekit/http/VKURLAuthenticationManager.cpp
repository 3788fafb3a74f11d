/*
 * Supplies credentials for authentication cycles that run one at a time. A cycle starts with
 * beginAuthenticationUntil, calls challengeForProtectionSpace for each refusal, and must finish
 * with endAuthentication, which caches an accepted answer and admits the next waiter. Within a
 * cycle the sources are tried in order: the cache, the credential store, then the credentials
 * block.
 */
#include "devicekit/http/VKURLAuthenticationManager.h"

#include "devicekit/runloop/VKLog.h"
#include "platform/foundation/LogSecrets.h"

#include <mutex>

namespace pravon {

VKURLAuthenticationManager::VKURLAuthenticationManager(ObtainCredentialsBlock block,
                                                       std::shared_ptr<IVKCredentialStore> store)
    : obtainCredentialsBlock_(std::move(block)), store_(std::move(store)),
      busyCondition_(std::make_unique<VKRunLoopCondition>()) {}

QString VKURLAuthenticationManager::identifierForProtectionSpace(const std::optional<VKURLProtectionSpace> &space) {
    if (!space)
        return {};
    // The multi-argument arg() fills all places in one pass, so a realm that itself contains "%1"
    // is left as it is.
    return QStringLiteral("%1-%2-%3-%4").arg(space->protocol, space->host, space->authenticationMethod, space->realm);
}

bool VKURLAuthenticationManager::isBusy() const {
    std::lock_guard lock(*busyCondition_);
    return busy_;
}

bool VKURLAuthenticationManager::beginAuthenticationUntil(const std::function<bool()> &stop) {
    std::unique_lock lock(*busyCondition_);
    while (busy_) {
        // On false the cycle belongs to someone else, so the caller must not call
        // endAuthentication, which would clear that cycle's state and its busy flag.
        if (!busyCondition_->waitUntil(stop))
            return false;
    }
    busy_ = true;
    return true;
}

std::optional<VKURLCredential>
VKURLAuthenticationManager::storedCredentialForProtectionSpace(const VKURLProtectionSpace &space,
                                                               const std::function<bool()> &stop) const {
    return store_ ? store_->credentialForProtectionSpace(space, stop) : std::nullopt;
}

VKURLAuthenticationChallengeRef VKURLAuthenticationManager::challengeForProtectionSpace(
    const VKURLProtectionSpace &space, const QString &operationName, const std::function<bool()> &stop) {
    if (numberOfRetry_ == 9223372036854775807ULL)
        return nullptr;
    const QString identifier = identifierForProtectionSpace(space);
    bool refusedCache = false;
    if (auto cached = obtainedCredentials_.value(identifier)) {
        // The first request in a cycle gets the cached challenge; the same identifier coming back
        // means it was refused. lastChallenge_ is not set here, so a successful end simply leaves
        // the cache entry in place.
        if (cachedIdentifierInUse_ != identifier) {
            cachedIdentifierInUse_ = identifier;
            lastRequestedProtectionSpace_ = space;
            return cached;
        }
        // The device answered 401 to the cached credentials: forget them and ask once more.
        VKLog(LogLevel::Warning, "[VKURLAuthenticationManager] - Cached credentials were refused for %@", identifier);
        obtainedCredentials_.remove(identifier);
        refusedCache = true;
        if (!lastChallenge_)
            lastChallenge_ = cached;
    }
    auto challenge = std::make_shared<VKURLAuthenticationChallenge>(
        lastChallenge_ ? lastChallenge_->userName() : QString(), operationName);
    std::optional<VKURLCredential> stored;
    // The store is asked only for the first challenge of a cycle. A second refusal finds
    // lastChallenge_ set and goes straight to the prompt, so refused stored credentials are not
    // offered again.
    if (!lastChallenge_ && !refusedCache) {
        stored = storedCredentialForProtectionSpace(space, stop);
        if (!stored && stop && stop())
            return nullptr;
    }
    lastRequestedProtectionSpace_ = space;
    lastChallenge_ = challenge;
    if (stored) {
        // The keyring's password is as secret as a typed one: no log may carry it.
        LogSecrets::registerSecret(stored->password, stored->user);
        challenge->completeChallengeWithUserName(stored->user, stored->password);
        return challenge;
    }
    // Counts prompts only, not cached or stored answers, and is not reset between cycles. The
    // first prompt gets number 1.
    ++numberOfRetry_;
    if (!obtainCredentialsBlock_)
        return nullptr;
    obtainCredentialsBlock_(challenge, numberOfRetry_);
    return challenge;
}

void VKURLAuthenticationManager::endAuthentication(bool success) {
    // A null password means the challenge was cancelled or no password was given, so there is
    // nothing to cache.
    if (success && lastRequestedProtectionSpace_ && lastChallenge_ && !lastChallenge_->password().isNull()) {
        obtainedCredentials_.insert(identifierForProtectionSpace(lastRequestedProtectionSpace_), lastChallenge_);
    }
    // The cycle's state is cleared before busy_ is released; the other way round, the next cycle
    // could start and have its own state wiped.
    lastRequestedProtectionSpace_.reset();
    lastChallenge_.reset();
    cachedIdentifierInUse_.clear();
    std::lock_guard lock(*busyCondition_);
    busy_ = false;
    busyCondition_->signal();
}

} // namespace pravon
