// Stored network passwords from the desktop's Secret Service (libsecret, the network-password
// schema: server, port, protocol, user). Looks items up and never writes.
// The client library is loaded by the first look-up (VKSecretLibrary); without it no look-up
// finds anything.
//
// Threads: any thread may look up. A look-up runs asynchronously on the process's Secret Service
// thread (a GLib main context of its own, started on first use and kept for the life of the
// process); the caller spins its run loop until the answer arrives or its stop block answers
// true, which cancels the look-up at once (libsecret then dismisses an unlock prompt it raised)
// without waiting for the service. Owns nothing per store: the thread is shared.
#pragma once

#include "devicekit/http/IVKCredentialStore.h"

namespace pravon {

class VKSecretServiceCredentialStore : public IVKCredentialStore {
public:
    // Whether a Secret Service runs on the session bus now (no service is started for asking).
    static bool isAvailable();
    std::optional<VKURLCredential> credentialForProtectionSpace(const VKURLProtectionSpace &space,
                                                                const std::function<bool()> &stop) override;
};

} // namespace pravon
