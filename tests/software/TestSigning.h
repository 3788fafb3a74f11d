// Keys, certificates and detached signatures made at test time: an anchor (a self-signed
// certificate authority), signers issued by it (with a chosen common name and validity), and
// "<file>.sig" signatures of files. Nothing of it is kept between runs.
// Test thread only.
#pragma once

#include <QString>
#include <memory>

namespace pravon::test {

class TestSigningIdentity {
public:
    // A self-signed authority with the common name.
    static std::shared_ptr<TestSigningIdentity> authority(const QString &commonName);
    // A signer certificate issued by `issuer`, valid from `notBeforeDays` to `notAfterDays`
    // days from now.
    static std::shared_ptr<TestSigningIdentity> signer(const QString &commonName, const TestSigningIdentity &issuer,
                                                       int notBeforeDays = -1, int notAfterDays = 30);
    ~TestSigningIdentity();

    // Writes the certificate as PEM; false on failure.
    bool writeCertificate(const QString &path) const;
    // Writes "<path>.sig": a detached CMS signature (DER) of the file by this identity, carrying
    // its certificate and, when given, the issuer's.
    bool signFile(const QString &path, const TestSigningIdentity *issuer = nullptr) const;

    struct Keys;

private:
    TestSigningIdentity() = default;
    std::unique_ptr<Keys> keys_;
};

} // namespace pravon::test
