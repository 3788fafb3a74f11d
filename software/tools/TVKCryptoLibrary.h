// The functions of the system's cryptography library (libcrypto) that the detached-signature
// check calls, looked up when the first signature is checked rather than bound at program start
// (it is one of the largest libraries to relocate, and the first window checks nothing).
//
// Threads: load() is safe from any thread (the table is filled once) and the table is read-only
// afterwards. Owns nothing: the library stays loaded for the life of the process.
//
// Members carry the library's own names, and only real exported functions: what the code used
// to write as macros over them (the typed stack operations sk_X509_*, OPENSSL_free) is spelt out
// at the calls.
#pragma once

#include "platform/foundation/Error.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/stack.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace pravon {

struct TVKCryptoLibrary {
    // The table, or why the library or one of its functions is missing; the same answer for
    // the life of the process.
    static const Result<const TVKCryptoLibrary *> &load();

    decltype(&::CRYPTO_free) CRYPTO_free = nullptr;
    decltype(&::ERR_clear_error) ERR_clear_error = nullptr;
    decltype(&::OPENSSL_sk_num) OPENSSL_sk_num = nullptr;
    decltype(&::OPENSSL_sk_value) OPENSSL_sk_value = nullptr;
    decltype(&::OPENSSL_sk_free) OPENSSL_sk_free = nullptr;
    decltype(&::OPENSSL_sk_pop_free) OPENSSL_sk_pop_free = nullptr;
    decltype(&::OBJ_obj2nid) OBJ_obj2nid = nullptr;
    decltype(&::ASN1_STRING_to_UTF8) ASN1_STRING_to_UTF8 = nullptr;
    decltype(&::BIO_new_fp) BIO_new_fp = nullptr;
    decltype(&::BIO_free) BIO_free = nullptr;
    decltype(&::BIO_set_callback_ex) BIO_set_callback_ex = nullptr;
    decltype(&::d2i_CMS_ContentInfo) d2i_CMS_ContentInfo = nullptr;
    decltype(&::CMS_ContentInfo_free) CMS_ContentInfo_free = nullptr;
    decltype(&::CMS_get0_type) CMS_get0_type = nullptr;
    decltype(&::CMS_is_detached) CMS_is_detached = nullptr;
    decltype(&::CMS_get0_SignerInfos) CMS_get0_SignerInfos = nullptr;
    decltype(&::CMS_verify) CMS_verify = nullptr;
    decltype(&::CMS_get0_signers) CMS_get0_signers = nullptr;
    decltype(&::CMS_get1_certs) CMS_get1_certs = nullptr;
    decltype(&::X509_free) X509_free = nullptr;
    decltype(&::X509_get_subject_name) X509_get_subject_name = nullptr;
    decltype(&::X509_NAME_get_index_by_NID) X509_NAME_get_index_by_NID = nullptr;
    decltype(&::X509_NAME_get_entry) X509_NAME_get_entry = nullptr;
    decltype(&::X509_NAME_ENTRY_get_data) X509_NAME_ENTRY_get_data = nullptr;
    decltype(&::X509_STORE_new) X509_STORE_new = nullptr;
    decltype(&::X509_STORE_free) X509_STORE_free = nullptr;
    decltype(&::X509_STORE_load_file) X509_STORE_load_file = nullptr;
    decltype(&::X509_STORE_CTX_new) X509_STORE_CTX_new = nullptr;
    decltype(&::X509_STORE_CTX_free) X509_STORE_CTX_free = nullptr;
    decltype(&::X509_STORE_CTX_init) X509_STORE_CTX_init = nullptr;
    decltype(&::X509_STORE_CTX_set_purpose) X509_STORE_CTX_set_purpose = nullptr;
    decltype(&::X509_STORE_CTX_get_error) X509_STORE_CTX_get_error = nullptr;
    decltype(&::X509_verify_cert) X509_verify_cert = nullptr;
    decltype(&::X509_verify_cert_error_string) X509_verify_cert_error_string = nullptr;
};

} // namespace pravon
