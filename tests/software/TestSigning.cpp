/*
 * Makes P-256 keys and X.509 certificates in memory with OpenSSL and signs files with them.
 * Authorities and signers come from the same routine, which signs a certificate with the issuer's
 * key or, without an issuer, with its own; an authority must therefore exist before its signers.
 * The certificate can be written out to serve as an anchor, and signatures are written beside the
 * signed file. Serial numbers come from one unlocked counter shared by all identities.
 */
#include "tests/software/TestSigning.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace pravon::test {

// Owns both objects. The OpenSSL free functions accept null, so a half-built pair can be dropped
// on an early return.
struct TestSigningIdentity::Keys {
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    ~Keys() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

namespace {

long serial = 1;

// X509_add_ext stores a copy, so the extension made here is freed whether or not adding it worked.
bool addExtension(X509 *certificate, X509 *issuer, int nid, const char *value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

std::unique_ptr<TestSigningIdentity::Keys> makeKeys(const QString &commonName, const TestSigningIdentity::Keys *issuer,
                                                    int notBeforeDays, int notAfterDays, bool authority) {
    auto keys = std::make_unique<TestSigningIdentity::Keys>();
    keys->key = EVP_EC_gen("P-256");
    keys->certificate = X509_new();
    if (!keys->key || !keys->certificate)
        return nullptr;
    X509 *cert = keys->certificate;
    // The encoded value 2 means X.509 version 3, the version that allows the extensions added
    // below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Days become seconds from now: -1 gives -86400, so the certificate is already valid when it
    // is used.
    X509_gmtime_adj(X509_getm_notBefore(cert), long(notBeforeDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), long(notAfterDays) * 86400);
    X509_set_pubkey(cert, keys->key);
    X509_NAME *name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()), -1,
                               -1, 0);
    // The subject must be filled in by now, since a self-signed certificate copies it as its
    // issuer name.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->certificate) : name);
    X509 *issuerCert = issuer ? issuer->certificate : cert;
    if (authority) {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
    }
    // Signing comes last because it covers all the fields and extensions set above; a later change
    // would break the signature.
    if (X509_sign(cert, issuer ? issuer->key : keys->key, EVP_sha256()) <= 0)
        return nullptr;
    return keys;
}

} // namespace

TestSigningIdentity::~TestSigningIdentity() = default;

std::shared_ptr<TestSigningIdentity> TestSigningIdentity::authority(const QString &commonName) {
    // The constructor is private, so std::make_shared cannot be used here.
    std::shared_ptr<TestSigningIdentity> identity(new TestSigningIdentity);
    identity->keys_ = makeKeys(commonName, nullptr, -1, 365, true);
    return identity->keys_ ? identity : nullptr;
}

std::shared_ptr<TestSigningIdentity> TestSigningIdentity::signer(const QString &commonName,
                                                                 const TestSigningIdentity &issuer, int notBeforeDays,
                                                                 int notAfterDays) {
    std::shared_ptr<TestSigningIdentity> identity(new TestSigningIdentity);
    identity->keys_ = makeKeys(commonName, issuer.keys_.get(), notBeforeDays, notAfterDays, false);
    return identity->keys_ ? identity : nullptr;
}

bool TestSigningIdentity::writeCertificate(const QString &path) const {
    BIO *out = BIO_new_file(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    const bool written = PEM_write_bio_X509(out, keys_->certificate) == 1;
    BIO_free(out);
    return written;
}

bool TestSigningIdentity::signFile(const QString &path, const TestSigningIdentity *issuer) const {
    BIO *in = BIO_new_file(QFile::encodeName(path).constData(), "rb");
    if (!in)
        return false;
    // The stack only borrows the issuer's certificate: pushing takes no reference, and
    // sk_X509_free releases the stack alone.
    STACK_OF(X509) *extra = sk_X509_new_null();
    if (issuer)
        sk_X509_push(extra, issuer->keys_->certificate);
    // CMS_BINARY signs the bytes as they are, without converting line ends, and CMS_DETACHED
    // leaves the content out of the signature.
    CMS_ContentInfo *cms = CMS_sign(keys_->certificate, keys_->key, extra, in, CMS_BINARY | CMS_DETACHED);
    sk_X509_free(extra);
    BIO_free(in);
    if (!cms)
        return false;
    BIO *out = BIO_new_file(QFile::encodeName(path + QStringLiteral(".sig")).constData(), "wb");
    const bool written = out && i2d_CMS_bio(out, cms) == 1;
    BIO_free(out);
    CMS_ContentInfo_free(cms);
    return written;
}

} // namespace pravon::test
