/*
 * Fills a table of OpenSSL function pointers by opening libssl, then libcrypto, under their
 * runtime names and looking each function up by its exported name. The lookups run one after
 * another without a check between them, and each library is asked for its error once, after its
 * last lookup. An empty optional from the loading function means the table is complete.
 */
#include "platform/net/OpenSslLibrary.h"

#include "platform/foundation/OpenSslRuntime.h"
#include "platform/foundation/SharedLibrary.h"

#include <optional>

namespace pravon {

namespace {

// The runtime names of the TLS libraries whose headers we build against (Debian 12: OpenSSL 3),
// the ones libcurl itself is linked with.
constexpr const char *kSslSoname = "libssl.so.3";
constexpr const char *kCryptoSoname = "libcrypto.so.3";

} // namespace

const Result<const OpenSslLibrary *> &OpenSslLibrary::load() {
    return loadLibraryTable<OpenSslLibrary>([](OpenSslLibrary &table) -> std::optional<Error> {
        OpenSslRuntime::keepStateThroughExit(); // before the library starts libcrypto
        SharedLibrary ssl(kSslSoname);
        ssl.resolve(table.SSL_CTX_set_ex_data, "SSL_CTX_set_ex_data");
        ssl.resolve(table.SSL_CTX_get_ex_data, "SSL_CTX_get_ex_data");
        ssl.resolve(table.SSL_CTX_get_verify_mode, "SSL_CTX_get_verify_mode");
        ssl.resolve(table.SSL_CTX_set_verify, "SSL_CTX_set_verify");
        ssl.resolve(table.SSL_get_SSL_CTX, "SSL_get_SSL_CTX");
        ssl.resolve(table.SSL_get_ex_data_X509_STORE_CTX_idx, "SSL_get_ex_data_X509_STORE_CTX_idx");
        // Asked before libcrypto is opened, so a fault in libssl is the one reported and the
        // libcrypto members then stay null.
        if (std::optional<Error> failed = ssl.error())
            return failed;
        SharedLibrary crypto(kCryptoSoname);
        crypto.resolve(table.CRYPTO_get_ex_new_index, "CRYPTO_get_ex_new_index");
        crypto.resolve(table.EVP_sha256, "EVP_sha256");
        crypto.resolve(table.X509_digest, "X509_digest");
        crypto.resolve(table.X509_STORE_CTX_get_ex_data, "X509_STORE_CTX_get_ex_data");
        crypto.resolve(table.X509_STORE_CTX_get0_cert, "X509_STORE_CTX_get0_cert");
        crypto.resolve(table.X509_STORE_CTX_set_error, "X509_STORE_CTX_set_error");
        // Faults of libcrypto are passed on as they are, without a separate test.
        return crypto.error();
    });
}

} // namespace pravon
