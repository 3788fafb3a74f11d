// The functions of the TLS library (libssl, and libcrypto under it) that the HTTP stream's
// certificate check calls on the TLS context libcurl makes, looked up when the first stream opens
// rather than bound at program start (libcrypto alone is one of the largest libraries to
// relocate, and the first window never needs it). Loaded once, on whichever thread asks first;
// the table is read-only afterwards and shared by every thread. Owns nothing: both libraries stay
// loaded (libcurl loads the same copies for its own TLS).
//
// Members carry the libraries' own names, and only real exported functions: the names the code
// used to write that are macros over them (SSL_CTX_get_ex_new_index) are spelt out at the call.
#pragma once

#include "platform/foundation/Error.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace pravon {

struct OpenSslLibrary {
    // libssl
    decltype(&::SSL_CTX_set_ex_data) SSL_CTX_set_ex_data = nullptr;
    decltype(&::SSL_CTX_get_ex_data) SSL_CTX_get_ex_data = nullptr;
    decltype(&::SSL_CTX_get_verify_mode) SSL_CTX_get_verify_mode = nullptr;
    decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify = nullptr;
    decltype(&::SSL_get_SSL_CTX) SSL_get_SSL_CTX = nullptr;
    decltype(&::SSL_get_ex_data_X509_STORE_CTX_idx) SSL_get_ex_data_X509_STORE_CTX_idx = nullptr;
    // libcrypto
    decltype(&::CRYPTO_get_ex_new_index) CRYPTO_get_ex_new_index = nullptr;
    decltype(&::EVP_sha256) EVP_sha256 = nullptr;
    decltype(&::X509_digest) X509_digest = nullptr;
    decltype(&::X509_STORE_CTX_get_ex_data) X509_STORE_CTX_get_ex_data = nullptr;
    decltype(&::X509_STORE_CTX_get0_cert) X509_STORE_CTX_get0_cert = nullptr;
    decltype(&::X509_STORE_CTX_set_error) X509_STORE_CTX_set_error = nullptr;

    // The table with every function set, or why either library or one of its functions is
    // missing. The first call loads them (thread-safe); later calls return the same answer.
    static const Result<const OpenSslLibrary *> &load();
};

} // namespace pravon
