#include "software/tools/TVKCryptoLibrary.h"

#include "platform/foundation/OpenSslRuntime.h"
#include "platform/foundation/SharedLibrary.h"

#include <optional>

namespace pravon {

namespace {

// The soname of the cryptography library of the supported system (Debian 12: OpenSSL 3); the
// headers we build against declare the same interface.
constexpr const char *CryptoSoname = "libcrypto.so.3";

} // namespace

const Result<const TVKCryptoLibrary *> &TVKCryptoLibrary::load() {
    return loadLibraryTable<TVKCryptoLibrary>([](TVKCryptoLibrary &table) {
        OpenSslRuntime::keepStateThroughExit(); // before the library starts libcrypto
        SharedLibrary library(CryptoSoname);
        library.resolve(table.CRYPTO_free, "CRYPTO_free");
        library.resolve(table.ERR_clear_error, "ERR_clear_error");
        library.resolve(table.OPENSSL_sk_num, "OPENSSL_sk_num");
        library.resolve(table.OPENSSL_sk_value, "OPENSSL_sk_value");
        library.resolve(table.OPENSSL_sk_free, "OPENSSL_sk_free");
        library.resolve(table.OPENSSL_sk_pop_free, "OPENSSL_sk_pop_free");
        library.resolve(table.OBJ_obj2nid, "OBJ_obj2nid");
        library.resolve(table.ASN1_STRING_to_UTF8, "ASN1_STRING_to_UTF8");
        library.resolve(table.BIO_new_fp, "BIO_new_fp");
        library.resolve(table.BIO_free, "BIO_free");
        library.resolve(table.BIO_set_callback_ex, "BIO_set_callback_ex");
        library.resolve(table.d2i_CMS_ContentInfo, "d2i_CMS_ContentInfo");
        library.resolve(table.CMS_ContentInfo_free, "CMS_ContentInfo_free");
        library.resolve(table.CMS_get0_type, "CMS_get0_type");
        library.resolve(table.CMS_is_detached, "CMS_is_detached");
        library.resolve(table.CMS_get0_SignerInfos, "CMS_get0_SignerInfos");
        library.resolve(table.CMS_verify, "CMS_verify");
        library.resolve(table.CMS_get0_signers, "CMS_get0_signers");
        library.resolve(table.CMS_get1_certs, "CMS_get1_certs");
        library.resolve(table.X509_free, "X509_free");
        library.resolve(table.X509_get_subject_name, "X509_get_subject_name");
        library.resolve(table.X509_NAME_get_index_by_NID, "X509_NAME_get_index_by_NID");
        library.resolve(table.X509_NAME_get_entry, "X509_NAME_get_entry");
        library.resolve(table.X509_NAME_ENTRY_get_data, "X509_NAME_ENTRY_get_data");
        library.resolve(table.X509_STORE_new, "X509_STORE_new");
        library.resolve(table.X509_STORE_free, "X509_STORE_free");
        library.resolve(table.X509_STORE_load_file, "X509_STORE_load_file");
        library.resolve(table.X509_STORE_CTX_new, "X509_STORE_CTX_new");
        library.resolve(table.X509_STORE_CTX_free, "X509_STORE_CTX_free");
        library.resolve(table.X509_STORE_CTX_init, "X509_STORE_CTX_init");
        library.resolve(table.X509_STORE_CTX_set_purpose, "X509_STORE_CTX_set_purpose");
        library.resolve(table.X509_STORE_CTX_get_error, "X509_STORE_CTX_get_error");
        library.resolve(table.X509_verify_cert, "X509_verify_cert");
        library.resolve(table.X509_verify_cert_error_string, "X509_verify_cert_error_string");
        return library.error();
    });
}

} // namespace pravon
