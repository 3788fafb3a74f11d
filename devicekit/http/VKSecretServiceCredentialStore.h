// Stored network passwords from the desktop's Secret Service (libsecret, the network-password
// schema: server, port, protocol, user). Looks items up and never writes. Any thread (each call
// is a synchronous D-Bus round trip; callers run on operation threads, never the main thread).
#pragma once

#include "devicekit/http/IVKCredentialStore.h"

namespace pravon {

class VKSecretServiceCredentialStore : public IVKCredentialStore {
public:
    // Whether a Secret Service runs on the session bus now (no service is started for asking).
    static bool isAvailable();
    std::optional<VKURLCredential> credentialForProtectionSpace(const VKURLProtectionSpace &space) override;
};

} // namespace pravon
