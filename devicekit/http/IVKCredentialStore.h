// Where stored credentials for a protection space come from: the desktop's Secret Service when
// one runs, nothing otherwise (or an in-memory store that tests fill). Read-only for the HTTP
// client; nothing is ever written in the clear. Implementations are safe to call from any thread;
// a look-up that has to wait (a keyring that asks the user to unlock it) can be abandoned.
#pragma once

#include "devicekit/http/VKURLProtectionSpace.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

struct VKURLCredential {
    QString user;
    QString password;
};

class IVKCredentialStore {
public:
    virtual ~IVKCredentialStore() = default;
    // The first stored credential for the space that has a password; nullopt when none. While
    // the store works, the calling thread's run loop keeps running; once `stop` (when given)
    // answers true, tested after each pass of the loop, the look-up is abandoned at once
    // (a prompt it raised is dismissed) and nullopt answered.
    virtual std::optional<VKURLCredential>
    credentialForProtectionSpace(const VKURLProtectionSpace &space, const std::function<bool()> &stop) = 0;
};

class VKCredentialStore {
public:
    // The Secret Service store when the session bus has a Secret Service, else an empty store.
    static std::shared_ptr<IVKCredentialStore> systemStore();
};

} // namespace pravon
