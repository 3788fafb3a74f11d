#include "software/tools/TVKDetachedSignature.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace pravon {

namespace {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T *p) const {
        Free(p);
    }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;

void freeCertStack(STACK_OF(X509) *certs) { sk_X509_pop_free(certs, X509_free); }
void freeSignerStack(STACK_OF(X509) *certs) { sk_X509_free(certs); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<freeCertStack>>;
using SignerStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<freeSignerStack>>;

Error rejection(TVKDetachedSignature::ErrorCode code, const QString &reason) {
    ERR_clear_error();
    return Error::make(TVKDetachedSignature::ErrorDomain, code, reason);
}

// The certificate's common name as UTF-8 text; null when it has none (or several).
QString commonName(X509 *certificate) {
    const X509_NAME *name = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0 || X509_NAME_get_index_by_NID(name, NID_commonName, index) >= 0)
        return QString();
    const ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return QString();
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    // A name with an embedded NUL could pose as another.
    return text.contains(QChar(0)) ? QString() : text;
}

// A store with the anchors that could be read; nullptr when none could.
StorePtr loadAnchors(const TVKSignatureTrust &trust) {
    StorePtr store(X509_STORE_new());
    if (!store)
        return nullptr;
    int loaded = 0;
    for (const QString &path : trust.anchorPaths()) {
        const QByteArray file = QFile::encodeName(path);
        if (X509_STORE_load_file(store.get(), file.constData()) == 1)
            ++loaded;
    }
    ERR_clear_error();
    return loaded > 0 ? std::move(store) : nullptr;
}

} // namespace

Result<QString> TVKDetachedSignature::verify(const QString &filePath, const TVKSignatureTrust &trust,
                                             const QString &expectedOrigin) {
    StorePtr store = loadAnchors(trust);
    if (!store)
        return rejection(NoTrustAnchors, QStringLiteral("No trust anchor is configured or readable (setting %1)")
                                             .arg(TVKSignatureTrust::TrustAnchorsKey));
    const QString signaturePath = filePath + SignatureSuffix;
    const QFileInfo signatureInfo(signaturePath);
    if (filePath.isEmpty() || !signatureInfo.isFile())
        return rejection(MissingSignature, QStringLiteral("%1 has no signature (%2)").arg(filePath, signaturePath));
    if (signatureInfo.size() > MaxSignatureBytes)
        return rejection(MalformedSignature,
                         QStringLiteral("The signature %1 is larger than %2 bytes").arg(signaturePath).arg(MaxSignatureBytes));
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly))
        return rejection(MalformedSignature, QStringLiteral("The signature %1 cannot be read").arg(signaturePath));
    const QByteArray der = signatureFile.read(MaxSignatureBytes + 1);
    if (der.size() > MaxSignatureBytes)
        return rejection(MalformedSignature,
                         QStringLiteral("The signature %1 is larger than %2 bytes").arg(signaturePath).arg(MaxSignatureBytes));
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, long(der.size())));
    if (!cms || cursor != reinterpret_cast<const unsigned char *>(der.constData()) + der.size())
        return rejection(MalformedSignature, QStringLiteral("The signature %1 is no DER-coded CMS structure").arg(signaturePath));
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1)
        return rejection(MalformedSignature, QStringLiteral("The signature %1 is no detached signed data").arg(signaturePath));
    if (sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1)
        return rejection(MalformedSignature, QStringLiteral("The signature %1 does not have exactly one signer").arg(signaturePath));

    const QByteArray contentPath = QFile::encodeName(filePath);
    BioPtr content(BIO_new_file(contentPath.constData(), "rb"));
    if (!content)
        return rejection(MissingFile, QStringLiteral("The signed file %1 cannot be read").arg(filePath));
    // First the signature over the bytes; the signer's certificate is checked below, where the
    // reason of a failure can be told apart.
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return rejection(ContentMismatch,
                         QStringLiteral("The signature %1 does not match the file (changed after signing, or a "
                                        "certificate that did not make it)")
                             .arg(signaturePath));
    SignerStackPtr signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        return rejection(MalformedSignature, QStringLiteral("The signature %1 does not have exactly one signer").arg(signaturePath));
    X509 *signer = sk_X509_value(signers.get(), 0);

    CertStackPtr carried(CMS_get1_certs(cms.get()));
    StoreCtxPtr context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), signer, carried.get()) != 1)
        return rejection(UntrustedSigner, QStringLiteral("The signer of %1 cannot be checked").arg(filePath));
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SMIME_SIGN);
    if (X509_verify_cert(context.get()) != 1) {
        const int error = X509_STORE_CTX_get_error(context.get());
        const bool expired = error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID;
        return rejection(expired ? ExpiredCertificate : UntrustedSigner,
                         QStringLiteral("The signer of %1 is not trusted: %2")
                             .arg(filePath, QString::fromUtf8(X509_verify_cert_error_string(error))));
    }
    const QString origin = commonName(signer);
    if (origin.isEmpty())
        return rejection(OriginMismatch, QStringLiteral("The signer of %1 has no single common name").arg(filePath));
    if (!expectedOrigin.isNull() && origin != expectedOrigin)
        return rejection(OriginMismatch,
                         QStringLiteral("%1 is signed by \"%2\", not by \"%3\"").arg(filePath, origin, expectedOrigin));
    ERR_clear_error();
    return origin;
}

} // namespace pravon
