#include "software/tools/TVKDetachedSignature.h"

#include "software/tools/TVKCryptoLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace pravon {

namespace {

// Frees through the library's table: Free is the table's free function, or a function of the
// table and the pointer.
template <auto Free>
struct Deleter {
    const TVKCryptoLibrary *crypto = nullptr;
    template <typename T>
    void operator()(T *p) const {
        if constexpr (std::is_member_object_pointer_v<decltype(Free)>)
            (crypto->*Free)(p);
        else
            Free(*crypto, p);
    }
};
using BioPtr = std::unique_ptr<BIO, Deleter<&TVKCryptoLibrary::BIO_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<&TVKCryptoLibrary::CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<&TVKCryptoLibrary::X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<&TVKCryptoLibrary::X509_STORE_CTX_free>>;

// The typed stack operations (sk_X509_pop_free, sk_X509_free, sk_X509_num, sk_X509_value) are
// macros over the library's untyped ones, with the headers' type checks around the arguments.
void freeCertStack(const TVKCryptoLibrary &crypto, STACK_OF(X509) *certs) {
    crypto.OPENSSL_sk_pop_free(ossl_check_X509_sk_type(certs),
                               ossl_check_X509_freefunc_type(crypto.X509_free));
}
void freeSignerStack(const TVKCryptoLibrary &crypto, STACK_OF(X509) *certs) {
    crypto.OPENSSL_sk_free(ossl_check_X509_sk_type(certs));
}
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<freeCertStack>>;
using SignerStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<freeSignerStack>>;

// A file opened for reading without blocking (a FIFO or device put at its path would stall the
// check forever): its descriptor only when it is a regular file. `extraFlags` adds open flags.
struct RegularFile {
    int fd = -1;             // the caller closes it
    bool notRegular = false; // opened, but no regular file (closed again)
    off_t size = 0;
};
RegularFile openRegularFile(const QByteArray &path, int extraFlags) {
    RegularFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return file;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        file.notRegular = true;
        return file;
    }
    file.fd = fd;
    file.size = st.st_size;
    return file;
}

Error rejection(const TVKCryptoLibrary &crypto, TVKDetachedSignature::ErrorCode code, const QString &reason) {
    crypto.ERR_clear_error();
    return Error::make(TVKDetachedSignature::ErrorDomain, code, reason);
}

// The certificate's common name as UTF-8 text; null when it has none (or several).
QString commonName(const TVKCryptoLibrary &crypto, X509 *certificate) {
    const X509_NAME *name = crypto.X509_get_subject_name(certificate);
    const int index = crypto.X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0 || crypto.X509_NAME_get_index_by_NID(name, NID_commonName, index) >= 0)
        return QString();
    const ASN1_STRING *data = crypto.X509_NAME_ENTRY_get_data(crypto.X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    const int length = crypto.ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return QString();
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    crypto.CRYPTO_free(utf8, OPENSSL_FILE, OPENSSL_LINE); // OPENSSL_free
    // A name with an embedded NUL could pose as another.
    return text.contains(QChar(0)) ? QString() : text;
}

// A store with the anchors that could be read; nullptr when none could.
StorePtr loadAnchors(const TVKCryptoLibrary &crypto, const TVKSignatureTrust &trust) {
    StorePtr store(crypto.X509_STORE_new(), {&crypto});
    if (!store)
        return nullptr;
    int loaded = 0;
    for (const QString &path : trust.anchorPaths()) {
        const QByteArray file = QFile::encodeName(path);
        if (crypto.X509_STORE_load_file(store.get(), file.constData()) == 1)
            ++loaded;
    }
    crypto.ERR_clear_error();
    return loaded > 0 ? std::move(store) : nullptr;
}

// Hashing a file of megabytes keeps a processor busy for milliseconds. A thread woken on that
// processor in the meantime (the display server answering the window being built, say) may
// otherwise wait until the hashing thread's time slice ends, so the check lets such a thread go
// first after every YieldEveryBytes it has read.
constexpr size_t YieldEveryBytes = 256 * 1024;

// The content stream's callback: counts the bytes each read returns and yields the processor
// after every YieldEveryBytes; changes no read's outcome.
long yieldWhileReading(BIO *, int operation, const char *, size_t, int, long, int result, size_t *processed) {
    thread_local size_t sinceYield = 0;
    if (operation == (BIO_CB_READ | BIO_CB_RETURN) && result > 0 && processed) {
        sinceYield += *processed;
        if (sinceYield >= YieldEveryBytes) {
            sinceYield = 0;
            sched_yield();
        }
    }
    return result;
}

} // namespace

Result<QString> TVKDetachedSignature::verify(const QString &filePath, const TVKSignatureTrust &trust,
                                             const QString &expectedOrigin, const QString &contentPath) {
    return verifyWithSignature(filePath, filePath + SignatureSuffix, trust, expectedOrigin, contentPath);
}

Result<QString> TVKDetachedSignature::verifyWithSignature(const QString &filePath,
                                                          const QString &signaturePath,
                                                          const TVKSignatureTrust &trust,
                                                          const QString &expectedOrigin,
                                                          const QString &contentPath) {
    // Without the library nothing can be checked: the file counts as unsigned.
    const Result<const TVKCryptoLibrary *> &library = TVKCryptoLibrary::load();
    if (!library.ok())
        return Error::make(ErrorDomain, UntrustedSigner, library.error().localizedDescription(),
                           library.error());
    const TVKCryptoLibrary &crypto = *library.value();
    StorePtr store = loadAnchors(crypto, trust);
    if (!store)
        return rejection(crypto, NoTrustAnchors,
                         QStringLiteral("No trust anchor is configured or readable (setting %1)")
                             .arg(TVKSignatureTrust::TrustAnchorsKey));
    // The signature is opened once and read from that descriptor: never through a link, never
    // blocking (a FIFO or device put at its path would stall a root caller forever), and only
    // when the open file is a regular one of bounded size.
    const RegularFile signature = filePath.isEmpty() || signaturePath.isEmpty()
                                      ? RegularFile{}
                                      : openRegularFile(QFile::encodeName(signaturePath), O_NOFOLLOW);
    if (signature.notRegular)
        return rejection(crypto, MissingSignature,
                         QStringLiteral("%1 has no signature (%2 is no regular file)").arg(filePath, signaturePath));
    if (signature.fd < 0)
        return rejection(crypto, MissingSignature,
                         QStringLiteral("%1 has no signature (%2)").arg(filePath, signaturePath));
    const int fd = signature.fd;
    const std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *p) {
        ::close(*p);
        delete p;
    });
    const auto tooLarge = [&] {
        return rejection(crypto, MalformedSignature,
                         QStringLiteral("The signature %1 is larger than %2 bytes").arg(signaturePath, QString::number(MaxSignatureBytes)));
    };
    if (signature.size > MaxSignatureBytes)
        return tooLarge();
    QByteArray der;
    der.resize(qsizetype(MaxSignatureBytes + 1));
    qsizetype got = 0;
    while (got < der.size()) {
        const ssize_t n = ::read(fd, der.data() + got, size_t(der.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return rejection(crypto, MalformedSignature,
                             QStringLiteral("The signature %1 cannot be read").arg(signaturePath));
        if (n == 0)
            break;
        got += n;
    }
    if (got > MaxSignatureBytes)
        return tooLarge();
    der.truncate(got);
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    CmsPtr cms(crypto.d2i_CMS_ContentInfo(nullptr, &cursor, long(der.size())), {&crypto});
    if (!cms || cursor != reinterpret_cast<const unsigned char *>(der.constData()) + der.size())
        return rejection(crypto, MalformedSignature,
                         QStringLiteral("The signature %1 is no DER-coded CMS structure").arg(signaturePath));
    if (crypto.OBJ_obj2nid(crypto.CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
        crypto.CMS_is_detached(cms.get()) != 1)
        return rejection(crypto, MalformedSignature,
                         QStringLiteral("The signature %1 is no detached signed data").arg(signaturePath));
    if (crypto.OPENSSL_sk_num(
            ossl_check_const_CMS_SignerInfo_sk_type(crypto.CMS_get0_SignerInfos(cms.get()))) != 1)
        return rejection(
            crypto, MalformedSignature,
            QStringLiteral("The signature %1 does not have exactly one signer").arg(signaturePath));

    // The signed file is read only when it is a regular file (through links, unlike the signature).
    const RegularFile contentFile =
        openRegularFile(QFile::encodeName(contentPath.isEmpty() ? filePath : contentPath), 0);
    if (contentFile.notRegular)
        return rejection(crypto, MissingFile,
                         QStringLiteral("The signed file %1 is no regular file").arg(filePath));
    FILE *contentStream = contentFile.fd >= 0 ? ::fdopen(contentFile.fd, "rb") : nullptr;
    if (contentFile.fd >= 0 && !contentStream)
        ::close(contentFile.fd);
    BioPtr content(contentStream ? crypto.BIO_new_fp(contentStream, BIO_CLOSE) : nullptr, {&crypto});
    if (contentStream && !content)
        std::fclose(contentStream);
    if (!content)
        return rejection(crypto, MissingFile,
                         QStringLiteral("The signed file %1 cannot be read").arg(filePath));
    // Read through the stream's own buffer of a page: a buffer of a megabyte made the program's
    // own check at every start (some megabytes hashed) slower, not faster.
    // Between reads the hashing yields its processor now and then (yieldWhileReading).
    crypto.BIO_set_callback_ex(content.get(), yieldWhileReading);
    // First the signature over the bytes; the signer's certificate is checked below, where the
    // reason of a failure can be told apart.
    if (crypto.CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                          CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return rejection(
            crypto, ContentMismatch,
            QStringLiteral("The signature %1 does not match the file (changed after signing, or a "
                           "certificate that did not make it)")
                .arg(signaturePath));
    SignerStackPtr signers(crypto.CMS_get0_signers(cms.get()), {&crypto});
    if (!signers || crypto.OPENSSL_sk_num(ossl_check_const_X509_sk_type(signers.get())) != 1)
        return rejection(
            crypto, MalformedSignature,
            QStringLiteral("The signature %1 does not have exactly one signer").arg(signaturePath));
    X509 *signer =
        static_cast<X509 *>(crypto.OPENSSL_sk_value(ossl_check_const_X509_sk_type(signers.get()), 0));

    CertStackPtr carried(crypto.CMS_get1_certs(cms.get()), {&crypto});
    StoreCtxPtr context(crypto.X509_STORE_CTX_new(), {&crypto});
    if (!context || crypto.X509_STORE_CTX_init(context.get(), store.get(), signer, carried.get()) != 1)
        return rejection(crypto, UntrustedSigner,
                         QStringLiteral("The signer of %1 cannot be checked").arg(filePath));
    crypto.X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SMIME_SIGN);
    if (crypto.X509_verify_cert(context.get()) != 1) {
        const int error = crypto.X509_STORE_CTX_get_error(context.get());
        const bool expired = error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID;
        return rejection(crypto, expired ? ExpiredCertificate : UntrustedSigner,
                         QStringLiteral("The signer of %1 is not trusted: %2")
                             .arg(filePath, QString::fromUtf8(crypto.X509_verify_cert_error_string(error))));
    }
    const QString origin = commonName(crypto, signer);
    if (origin.isEmpty())
        return rejection(crypto, OriginMismatch,
                         QStringLiteral("The signer of %1 has no single common name").arg(filePath));
    if (!expectedOrigin.isNull() && origin != expectedOrigin)
        return rejection(
            crypto, OriginMismatch,
            QStringLiteral("%1 is signed by \"%2\", not by \"%3\"").arg(filePath, origin, expectedOrigin));
    crypto.ERR_clear_error();
    return origin;
}

} // namespace pravon
