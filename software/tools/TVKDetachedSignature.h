// The check of a file's detached signature: "<file>.sig" beside the file holds a CMS signed-data
// structure (DER) without the content. The file counts as signed when that structure has
// exactly one signer, its signature matches the file's bytes, and the signer's certificate
// chains (through certificates the structure carries) to one of the trust anchors and is valid
// now. The signing origin is the common name of the signer's certificate; when an origin is
// expected, any other origin is a rejection.
//
// Stateless; any thread (blocking: it reads the whole file). The signature file is outside
// input and bounded by MaxSignatureBytes.
#pragma once

#include "platform/foundation/Error.h"
#include "software/tools/TVKSignatureTrust.h"

#include <QString>

namespace pravon {

class TVKDetachedSignature {
public:
    static inline const QString ErrorDomain = QStringLiteral("pravon.Signature");
    enum ErrorCode {
        NoTrustAnchors = 1,      // no anchor is configured or none could be read
        MissingSignature = 2,    // no "<file>.sig"
        MalformedSignature = 3,  // unreadable, too large, not detached signed data, not one signer
        MissingFile = 4,         // the signed file cannot be read
        ContentMismatch = 5,     // the signature does not match the file (changed after signing)
        UntrustedSigner = 6,     // the signer does not chain to an anchor
        ExpiredCertificate = 7,  // a certificate of the chain is expired (or not yet valid)
        OriginMismatch = 8,      // the signer's common name is not the expected origin (or has none)
    };
    static constexpr qint64 MaxSignatureBytes = 1024 * 1024;
    static inline const QString SignatureSuffix = QStringLiteral(".sig");

    // The signing origin, or the reason of the rejection (its description says why). The bytes
    // checked are read from `contentPath` when one is given (an open file's /proc/self/fd path,
    // so that the bytes checked are those of a file already open), else from `filePath`; the
    // signature is always "<filePath>.sig".
    static Result<QString> verify(const QString &filePath, const TVKSignatureTrust &trust,
                                  const QString &expectedOrigin = QString(), const QString &contentPath = QString());
    // The same check with the signature read from `signaturePath` (a program's signature, which
    // an installation keeps apart from the program: TVKProgramSignature).
    static Result<QString> verifyWithSignature(const QString &filePath, const QString &signaturePath,
                                               const TVKSignatureTrust &trust,
                                               const QString &expectedOrigin = QString(),
                                               const QString &contentPath = QString());
};

} // namespace pravon
