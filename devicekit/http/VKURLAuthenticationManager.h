// Credentials for one Vesk session: lets one authentication cycle run at a time, answers a
// challenge from the credentials that worked before in this session, from the stored credentials
// of the system, or by asking (the session's credentials block), and caches what was accepted.
// A cached credential that the device refuses is dropped and the user is asked once more.
// Threads: the session's operation thread calls everything but the block's answer; the busy
// condition serialises cycles between operations. Owns its cache (memory only, never written out).
#pragma once

#include "devicekit/http/IVKCredentialStore.h"
#include "devicekit/http/VKURLAuthenticationChallenge.h"
#include "devicekit/http/VKURLProtectionSpace.h"
#include "devicekit/runloop/VKRunLoopCondition.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class VKURLAuthenticationManager {
public:
    using ObtainCredentialsBlock = std::function<void(const VKURLAuthenticationChallengeRef &, quint64 promptNumber)>;

    // The store defaults to the system's (Secret Service when one runs, none otherwise).
    explicit VKURLAuthenticationManager(ObtainCredentialsBlock block,
                                        std::shared_ptr<IVKCredentialStore> store = VKCredentialStore::systemStore());

    // Waits (spinning the run loop) until no other cycle runs, then starts one; false when
    // `stop` answered true first.
    bool beginAuthenticationUntil(const std::function<bool()> &stop);
    // The challenge for this and every further 401 of the current cycle; null when nobody can
    // be asked, or when `stop` answered true while the stored credentials were looked up.
    VKURLAuthenticationChallengeRef challengeForProtectionSpace(const VKURLProtectionSpace &space,
                                                                const QString &operationName,
                                                                const std::function<bool()> &stop = {});
    // Ends the cycle; with success the last challenge's credentials are cached for its space.
    void endAuthentication(bool success);

    // The store's credential (see IVKCredentialStore for `stop`).
    std::optional<VKURLCredential>
    storedCredentialForProtectionSpace(const VKURLProtectionSpace &space,
                                       const std::function<bool()> &stop = {}) const;
    // "protocol-host-method-realm".
    static QString identifierForProtectionSpace(const std::optional<VKURLProtectionSpace> &space);

    bool isBusy() const;
    quint64 numberOfRetry() const { return numberOfRetry_; }
    const QHash<QString, VKURLAuthenticationChallengeRef> &obtainedCredentials() const { return obtainedCredentials_; }
    std::optional<VKURLProtectionSpace> lastRequestedProtectionSpace() const { return lastRequestedProtectionSpace_; }
    VKURLAuthenticationChallengeRef lastChallenge() const { return lastChallenge_; }
    VKRunLoopCondition &busyCondition() { return *busyCondition_; }

private:
    ObtainCredentialsBlock obtainCredentialsBlock_;
    std::shared_ptr<IVKCredentialStore> store_;
    bool busy_ = false;
    std::unique_ptr<VKRunLoopCondition> busyCondition_;
    std::optional<VKURLProtectionSpace> lastRequestedProtectionSpace_;
    VKURLAuthenticationChallengeRef lastChallenge_;
    // The cached challenge handed out in the current cycle (its identifier); a further 401 in the
    // same cycle means the device refused it.
    QString cachedIdentifierInUse_;
    QHash<QString, VKURLAuthenticationChallengeRef> obtainedCredentials_;
    quint64 numberOfRetry_ = 0;
};

} // namespace pravon
