#include "platform/foundation/OpenSslRuntime.h"

#include <dlfcn.h>
#include <mutex>
#include <openssl/crypto.h>

namespace pravon {

namespace {

// The runtime name of the libcrypto whose headers we build against (Debian 12: OpenSSL 3).
constexpr const char *kCryptoSoname = "libcrypto.so.3";

} // namespace

void OpenSslRuntime::keepStateThroughExit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: the library stays for the life of the process, as its loaders keep it.
        void *library = dlopen(kCryptoSoname, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        if (auto init = reinterpret_cast<decltype(&::OPENSSL_init_crypto)>(dlsym(library, "OPENSSL_init_crypto")))
            init(OPENSSL_INIT_NO_ATEXIT, nullptr);
    });
}

} // namespace pravon
