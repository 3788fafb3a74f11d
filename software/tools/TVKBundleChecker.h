// Checks a downloaded bundle (a folder holding "resources/Info.json", see Bundle): its signature
// and its identity.
//
// A bundle is signed when its top folder holds the manifest "SHA256SUMS" (the form of the
// sha256sum tool: a line per file, 64 lower- or upper-case hexadecimal digits, a space, a space
// or "*", and the file's path relative to the bundle) and that manifest's detached signature
// "SHA256SUMS.sig" (see TVKDetachedSignature). The signature is valid when the manifest's
// signature holds, every file of the bundle but those two is listed with its hash, every listed
// file exists with that hash, and the bundle holds nothing but folders and regular files (a
// link could lead outside what was signed).
//
// Stateless; any thread (blocking: it reads every file of the bundle). The bundle is outside
// input: the manifest is bounded by MaxManifestBytes and the bundle by MaxEntries.
#pragma once

#include "software/tools/TVKSignatureTrust.h"

#include <QString>

namespace pravon {

class TVKBundleChecker {
public:
    enum SignatureStatus {
        NoCheck = 0,  // empty path, no bundle folder there, or the check could not run
        Unsigned = 1, // no manifest, or a manifest without signature
        Valid = 2,
        Broken = 3,        // the signature fails, or a file is changed, added, missing or no plain file
        NotVerifiable = 4, // the signer does not chain to a trust anchor, or a certificate is expired
        Unsupported = 5,   // the manifest is not of the form above
    };
    static inline const QString ManifestName = QStringLiteral("SHA256SUMS");
    static constexpr qint64 MaxManifestBytes = 4 * 1024 * 1024;
    static constexpr int MaxEntries = 20000;

    // Against the trust anchors of the settings unless given; any trusted signing origin unless
    // one is expected (a null string expects none): a valid signature of another origin is
    // NotVerifiable.
    static SignatureStatus checkSignatureForBundleAtPath(const QString &path);
    static SignatureStatus checkSignatureForBundleAtPath(const QString &path, const TVKSignatureTrust &trust,
                                                         const QString &expectedOrigin = QString());

    // True when neither an identifier nor a version is expected (null strings). Otherwise true
    // only when a bundle folder is at the path whose info values hold the expected identifier
    // ("CFBundleIdentifier") and the expected short version ("CFBundleShortVersionString"),
    // each compared exactly, where one is expected.
    static bool checkCorrectnessOfBundleID(const QString &bundleID, const QString &version,
                                           const QString &path);
};

} // namespace pravon
