// Detached signatures made at test time against anchors the settings trust: which files pass,
// which fail and with which reason, as the package and component checkers report them.
#include "software/tools/TVKComponentSignatureChecker.h"
#include "software/tools/TVKDetachedSignature.h"
#include "software/tools/TVKPackageSignatureChecker.h"
#include "software/tools/TVKProgramSignature.h"
#include "tests/software/TestSigning.h"
#include "tests/support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pravon;
using pravon::test::TestSigningIdentity;

namespace {

// The common name the trusted signer carries and the origin the package checks ask for. Impostors
// below use the same name, so a pass can never rest on the name alone.
const QString Maker = QStringLiteral("QZ Software Signing");

// Replaces whatever the file held, since WriteOnly truncates. The file is closed when the function
// returns, so a checker started afterwards reads it from disk.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every test gets its own folder, keys and settings, so no signature or anchor carries over from
// one test to the next.
class SignatureTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can dereference anchor,
    // stranger and maker without checking them again.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        anchor = TestSigningIdentity::authority(QStringLiteral("QZ Root"));
        stranger = TestSigningIdentity::authority(QStringLiteral("Other Root"));
        ASSERT_TRUE(anchor && stranger);
        maker = TestSigningIdentity::signer(Maker, *anchor);
        ASSERT_TRUE(maker);
        ASSERT_TRUE(anchor->writeCertificate(path("anchor.pem")));
        // The settings name the anchor; the other authority is known to nobody.
        defaults = std::make_unique<UserDefaults>(path("settings.ini"));
        // missing.pem is never written. Listing it ahead of the real anchor shows that an
        // unreadable entry does not stop the later ones from being used.
        defaults->setValue(TVKSignatureTrust::TrustAnchorsKey, QStringList{path("missing.pem"), path("anchor.pem")});
        trust = TVKSignatureTrust::fromSettings(*defaults);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A package file signed as the case says.
    QString package(const QString &name) const {
        // The name goes into the content as well as the path, so two packages never have the same
        // bytes and a signature of one cannot fit another. EXPECT is used because gtest's ASSERT
        // macros need a function returning void.
        const QString file = path(name + QStringLiteral(".deb"));
        EXPECT_TRUE(writeFile(file, "!<arch>\ndebian-binary   fixture of " + name.toUtf8() + "\n"));
        return file;
    }

    // A package of some megabytes (the check reads and hashes it in many pieces).
    QString largePackage(const QString &name) const {
        const QString file = package(name);
        // 3145851 bytes, an odd number, so reading the body in pieces of a power of two ends on a
        // short piece.
        QByteArray body(qsizetype(3 * 1024 * 1024 + 123), '\0');
        // Each byte is i * 7 + i / 4096, cut to eight bits. The second term makes neighbouring
        // 4096-byte blocks differ: byte 0 is 0, while byte 4096 is 28673 mod 256 = 1. Blocks
        // swapped or read twice next to each other would therefore change the hash.
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7 + i / 4096);
        // Append keeps the header that package() has already written and closed.
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::Append) && out.write(body) == body.size());
        return file;
    }

    // Declared first and so destroyed last: the folder is still there while the settings object,
    // which works on a file in it, is torn down.
    QTemporaryDir dir;
    std::shared_ptr<TestSigningIdentity> anchor, stranger, maker;
    std::unique_ptr<UserDefaults> defaults;
    TVKSignatureTrust trust;
};

TEST_F(SignatureTest, PackagesPassOnlyWhenSignedByTheTrustedMaker) {
    struct Case {
        const char *name;
        // Runs only when the loop reaches the case, not when the table is built, so each file is
        // made and signed just before its check.
        std::function<QString()> make; // the package path
        // Otherwise the TVKDetachedSignature code the rejection must carry. The loop reads 0 as a
        // pass, so a rejection code of 0 could not be expressed here.
        int reason;                    // 0: passes
    };
    const Case cases[] = {
        {"good", [&] {
             const QString p = package(QStringLiteral("good"));
             EXPECT_TRUE(maker->signFile(p, anchor.get()));
             return p;
         }, 0},
        {"signer certificate without its issuer carried", [&] {
             // The signature carries the signer's certificate only. The issuer has to come from
             // the trusted anchors, which must be enough to complete the chain.
             const QString p = package(QStringLiteral("good-bare"));
             EXPECT_TRUE(maker->signFile(p));
             return p;
         }, 0},
        {"wrong signer", [&] {
             // Same common name as the maker and a complete chain in the signature, but it ends at
             // an authority the settings do not name. A root carried by the signature itself must
             // not count as trusted.
             auto other = TestSigningIdentity::signer(Maker, *stranger);
             const QString p = package(QStringLiteral("wrong-signer"));
             EXPECT_TRUE(other->signFile(p, stranger.get()));
             return p;
         }, TVKDetachedSignature::UntrustedSigner},
        {"self-signed signer posing as the maker", [&] {
             // An authority is self-signed, so this certificate bears the maker's name and no
             // anchor stands behind it. The expected reason is the broken trust, not the name,
             // which matches.
             auto impostor = TestSigningIdentity::authority(Maker);
             const QString p = package(QStringLiteral("impostor"));
             EXPECT_TRUE(impostor->signFile(p));
             return p;
         }, TVKDetachedSignature::UntrustedSigner},
        {"trusted signer of another origin", [&] {
             // The chain is good here, and only the common name differs from the origin asked for.
             // This separates OriginMismatch from UntrustedSigner.
             auto colleague = TestSigningIdentity::signer(QStringLiteral("QZ Intern"), *anchor);
             const QString p = package(QStringLiteral("other-origin"));
             EXPECT_TRUE(colleague->signFile(p, anchor.get()));
             return p;
         }, TVKDetachedSignature::OriginMismatch},
        {"tampered after signing", [&] {
             const QString p = package(QStringLiteral("tampered"));
             EXPECT_TRUE(maker->signFile(p, anchor.get()));
             // One byte is added after signing. The QFile closes when the lambda returns, so the
             // byte is on disk before the check opens the package.
             QFile file(p);
             EXPECT_TRUE(file.open(QIODevice::Append));
             file.write("x");
             return p;
         }, TVKDetachedSignature::ContentMismatch},
        {"package of megabytes", [&] {
             const QString p = largePackage(QStringLiteral("large"));
             EXPECT_TRUE(maker->signFile(p, anchor.get()));
             return p;
         }, 0},
        {"package of megabytes changed deep inside after signing", [&] {
             const QString p = largePackage(QStringLiteral("large-changed"));
             EXPECT_TRUE(maker->signFile(p, anchor.get()));
             QFile file(p);
             // ReadWrite keeps the content, and one byte is replaced without changing the size.
             // Offset 2097157 less the 49 header bytes is body index 2097108, whose value 203
             // becomes '!' (33). Only a check that hashes beyond the first two megabytes notices
             // it.
             EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(2 * 1024 * 1024 + 5) && file.write("!") == 1);
             return p;
         }, TVKDetachedSignature::ContentMismatch},
        {"missing signature", [&] { return package(QStringLiteral("unsigned")); },
         TVKDetachedSignature::MissingSignature},
        {"expired certificate", [&] {
             // Valid from 30 days ago until yesterday. Name and issuer are right, so the dates are
             // the only thing that can be refused.
             auto expired = TestSigningIdentity::signer(Maker, *anchor, -30, -1);
             const QString p = package(QStringLiteral("expired"));
             EXPECT_TRUE(expired->signFile(p, anchor.get()));
             return p;
         }, TVKDetachedSignature::ExpiredCertificate},
        {"signature that is no CMS", [&] {
             const QString p = package(QStringLiteral("garbage"));
             // The signature file exists and can be read, so the reason must be its content and
             // not MissingSignature.
             EXPECT_TRUE(writeFile(p + QStringLiteral(".sig"), QByteArray(300, '\x30')));
             return p;
         }, TVKDetachedSignature::MalformedSignature},
        {"FIFO at the signature's path (read without blocking)", [&] {
             const QString p = package(QStringLiteral("fifo"));
             // A plain open of a FIFO for reading waits for a writer, and none ever comes. A
             // blocking check would hang until the wait below gives up; the expected answer treats
             // the FIFO as no signature at all.
             EXPECT_EQ(::mkfifo(QFile::encodeName(p + QStringLiteral(".sig")).constData(), 0600), 0);
             return p;
         }, TVKDetachedSignature::MissingSignature},
        {"signature reached through a link", [&] {
             const QString elsewhere = package(QStringLiteral("elsewhere"));
             EXPECT_TRUE(maker->signFile(elsewhere, anchor.get()));
             const QString p = package(QStringLiteral("linked"));
             // The linked package must have the very bytes that were signed, but package() wrote
             // different ones. QFile::copy and QFile::rename do not overwrite, hence the detour
             // through ".copy" and the removal.
             EXPECT_TRUE(QFile::copy(elsewhere, p + QStringLiteral(".copy")) && QFile::remove(p) &&
                         QFile::rename(p + QStringLiteral(".copy"), p));
             // The link leads to a signature that fits the content. Were it followed the package
             // would pass, so MissingSignature shows that the link itself is refused.
             EXPECT_TRUE(QFile::link(elsewhere + QStringLiteral(".sig"), p + QStringLiteral(".sig")));
             return p;
         }, TVKDetachedSignature::MissingSignature},
        {"signature over the size limit", [&] {
             const QString p = package(QStringLiteral("huge"));
             // One byte more than the limit allows, the smallest file that must be refused for its
             // size.
             EXPECT_TRUE(writeFile(p + QStringLiteral(".sig"),
                                   QByteArray(qsizetype(TVKDetachedSignature::MaxSignatureBytes + 1), '\x30')));
             return p;
         }, TVKDetachedSignature::MalformedSignature},
        {"FIFO at the package's path (opened without blocking)", [&] {
             const QString p = package(QStringLiteral("fifo-package"));
             // Signed while it is still a regular file, because signFile reads the content. The
             // FIFO then takes its place and the signature stays, so the reason can only concern
             // the package.
             EXPECT_TRUE(maker->signFile(p, anchor.get()));
             EXPECT_TRUE(QFile::remove(p));
             EXPECT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
             return p;
         }, TVKDetachedSignature::MissingFile},
        {"signature without its file", [&] {
             const QString p = package(QStringLiteral("gone"));
             EXPECT_TRUE(maker->signFile(p, anchor.get()));
             // The signature stays behind, so the expected reason names the file and not the
             // signature.
             QFile::remove(p);
             return p;
         }, TVKDetachedSignature::MissingFile},
    };
    for (const Case &c : cases) {
        // Adds the case's name to any failure below, which would otherwise point at the same loop
        // lines for every case.
        SCOPED_TRACE(c.name);
        const QString file = c.make();
        TVKPackageSignatureChecker checker(file, Maker, trust);
        // Empty until the completion runs, which keeps "not answered yet" apart from an answer of
        // false.
        std::optional<bool> verdict;
        checker.checkSignatureWithCompletion([&](bool ok) { verdict = ok; });
        ASSERT_TRUE(test::waitFor([&] { return verdict.has_value(); }, test::LongWaitLimitMs));
        EXPECT_EQ(*verdict, c.reason == 0);
        if (c.reason == 0) {
            // A pass must leave no reason behind, so callers can rely on rejection() being set
            // only after a refusal.
            EXPECT_FALSE(checker.rejection().has_value());
            continue;
        }
        ASSERT_TRUE(checker.rejection().has_value());
        // Codes mean something only within their domain, so the domain is compared before the
        // code.
        EXPECT_EQ(checker.rejection()->domain, TVKDetachedSignature::ErrorDomain);
        EXPECT_EQ(checker.rejection()->code, c.reason) << checker.rejection()->toString().toStdString();
        EXPECT_FALSE(checker.rejection()->localizedDescription().isEmpty());
    }
}

TEST_F(SignatureTest, WithoutTrustedAnchorsNothingPasses) {
    const QString p = package(QStringLiteral("good"));
    ASSERT_TRUE(maker->signFile(p, anchor.get()));
    // Three ways to end up without an anchor: default trust, a list whose only file does not
    // exist, and settings that never had the key. The package is properly signed, so the lack of
    // anchors is the sole cause.
    for (const TVKSignatureTrust &none :
         {TVKSignatureTrust(), TVKSignatureTrust({path("missing.pem")}), TVKSignatureTrust::fromSettings(UserDefaults(path("empty.ini")))}) {
        const Result<QString> outcome = TVKDetachedSignature::verify(p, none, Maker);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().code, TVKDetachedSignature::NoTrustAnchors);
    }
    // One path instead of a list is read as a list of one.
    defaults->setValue(TVKSignatureTrust::TrustAnchorsKey, path("anchor.pem"));
    // The trust is read from the settings again, because the fixture's own was made before the
    // value changed.
    EXPECT_TRUE(TVKDetachedSignature::verify(p, TVKSignatureTrust::fromSettings(*defaults), Maker).ok());
}

// This checker is given no expected origin. It reports who signed and leaves the comparison to its
// caller, unlike the package checker, which is told the maker's name.
TEST_F(SignatureTest, ComponentCheckerDeliversTheOriginOrRejects) {
    const QString good = package(QStringLiteral("program"));
    ASSERT_TRUE(maker->signFile(good, anchor.get()));
    const QString bad = package(QStringLiteral("unsigned-program"));

    TVKComponentSignatureChecker checker(good, trust);
    // The outer optional says whether the completion has run, the inner one whether it brought a
    // map. Assigning an empty map argument still fills the outer one, so a rejection ends the
    // wait.
    std::optional<std::optional<QVariantMap>> info;
    checker.obtainSignatureInfoWithCompletion([&](std::optional<QVariantMap> map) { info = map; });
    ASSERT_TRUE(test::waitFor([&] { return info.has_value(); }, test::LongWaitLimitMs));
    ASSERT_TRUE(info->has_value());
    EXPECT_EQ((**info).value(TVKComponentSignatureChecker::OriginatorKey).toString(), Maker);
    EXPECT_TRUE((**info).value(TVKComponentSignatureChecker::VerdictKey).toBool());

    // A rejection is a rejection: nothing is delivered but the reason.
    TVKComponentSignatureChecker rejecting(bad, trust);
    // Without the reset the wait below would return at once on the previous checker's answer.
    info.reset();
    rejecting.obtainSignatureInfoWithCompletion([&](std::optional<QVariantMap> map) { info = map; });
    ASSERT_TRUE(test::waitFor([&] { return info.has_value(); }, test::LongWaitLimitMs));
    EXPECT_FALSE(info->has_value());
    ASSERT_TRUE(rejecting.rejection().has_value());
    EXPECT_EQ(rejecting.rejection()->code, TVKDetachedSignature::MissingSignature);

    // No path: answered at once.
    TVKComponentSignatureChecker empty(QString(), trust);
    info.reset();
    empty.obtainSignatureInfoWithCompletion([&](std::optional<QVariantMap> map) { info = map; });
    // No wait here: the completion must have run before the call returned.
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->has_value());
}

// A check begun before its checker exists (the program's own, begun before the window is built):
// only a checker of the same file and anchors takes its outcome, and only the first one; any other
// checks for itself, so a file changed since is seen changed.
TEST_F(SignatureTest, AnEarlyCheckIsTakenOnceByACheckerOfTheSameFileAndAnchors) {
    const QString p = package(QStringLiteral("early"));
    ASSERT_TRUE(maker->signFile(p, anchor.get()));
    // Runs one checker to its end and returns its map, or nothing if it was rejected. A check that
    // never answers also returns nothing, but the EXPECT has then already failed the test.
    const auto check = [](TVKComponentSignatureChecker &checker) {
        std::optional<std::optional<QVariantMap>> info;
        checker.obtainSignatureInfoWithCompletion([&](std::optional<QVariantMap> map) { info = map; });
        EXPECT_TRUE(test::waitFor([&] { return info.has_value(); }, test::LongWaitLimitMs));
        return info.value_or(std::nullopt);
    };
    TVKComponentSignatureChecker::startEarly(p, trust);

    // Other anchors: not the early check's outcome.
    TVKComponentSignatureChecker strangers(p, TVKSignatureTrust(QStringList{path("missing.pem")}));
    // Asked while the early outcome is still untaken. Handing it over by file alone would deliver
    // the maker's name here, although this checker has no usable anchor.
    EXPECT_FALSE(check(strangers).has_value());
    ASSERT_TRUE(strangers.rejection().has_value());
    EXPECT_EQ(strangers.rejection()->code, TVKDetachedSignature::NoTrustAnchors);

    // Same file and same anchors as startEarly was given, so this is the checker that may take the
    // early outcome.
    TVKComponentSignatureChecker taking(p, trust);
    const std::optional<QVariantMap> accepted = check(taking);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->value(TVKComponentSignatureChecker::OriginatorKey).toString(), Maker);

    // Taken once: the file changed since is checked again, and rejected.
    ASSERT_TRUE(writeFile(p, "!<arch>\ndebian-binary   changed after signing\n"));
    // Has the same file path and anchors as the early check, so an outcome kept after the first
    // taking would still say accepted. ContentMismatch proves that the new bytes were read.
    TVKComponentSignatureChecker later(p, trust);
    EXPECT_FALSE(check(later).has_value());
    ASSERT_TRUE(later.rejection().has_value());
    EXPECT_EQ(later.rejection()->code, TVKDetachedSignature::ContentMismatch);
}

TEST_F(SignatureTest, OneCheckAtATimeAndCancelledChecksNeverComplete) {
    const QString p = package(QStringLiteral("good"));
    ASSERT_TRUE(maker->signFile(p, anchor.get()));
    TVKPackageSignatureChecker checker(p, Maker, trust);
    // One counter per call, so that a completion delivered to the wrong call or delivered twice
    // shows up.
    int first = 0, second = 0, third = 0;
    checker.checkSignatureWithCompletion([&](bool) { ++first; });
    // Cancelled before the test waits on anything. The checker must be free again at once, or the
    // next call would be ignored as a second one.
    checker.cancel();
    EXPECT_FALSE(checker.isChecking());
    // Started again after the cancel; a call while it runs does nothing.
    checker.checkSignatureWithCompletion([&](bool ok) {
        EXPECT_TRUE(ok);
        ++second;
    });
    // This completion is dropped, not queued: third is still 0 after the running check has
    // finished.
    checker.checkSignatureWithCompletion([&](bool) { ++third; });
    ASSERT_TRUE(test::waitFor([&] { return second == 1; }, test::LongWaitLimitMs));
    EXPECT_FALSE(checker.isChecking());
    // Looked at only after the second check has completed, which gave a stale answer from the
    // cancelled one time to arrive.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(third, 0);

    // A checker destroyed while its check runs never calls back.
    int orphan = 0;
    {
        // The checker goes out of scope at the closing brace, directly after starting. Its
        // completion refers to a local of this test, so a late call would be counted in orphan.
        TVKComponentSignatureChecker component(p, trust);
        component.obtainSignatureInfoWithCompletion([&](std::optional<QVariantMap>) { ++orphan; });
    }
    // A complete check of the same file, run so that the abandoned one has time to call back
    // before orphan is compared.
    TVKComponentSignatureChecker later(p, trust);
    bool done = false;
    later.obtainSignatureInfoWithCompletion([&](std::optional<QVariantMap>) { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }, test::LongWaitLimitMs));
    EXPECT_EQ(orphan, 0);
}

// A program's signature: beside it in a build tree, in the installation's data folder for a program
// in an installed program folder, whatever the installation's root. The folder decides, not which
// file exists: a signature put beside an installed program is never read.
TEST(ProgramSignature, AnInstalledProgramsSignatureLiesInTheDataFolder) {
    // Paths only; the test creates none of these files. For "/usr/libexec/pravon/pakrun" the two
    // folders "libexec/pravon" are taken off, leaving the prefix "/usr", and
    // "lib/pravon/pakrun.sig" is put below it.
    const struct {
        const char *program;
        // Empty and "/" differ: "/bin/pravon" belongs to an installation at the root, and its
        // signature path must not start with two slashes.
        const char *prefix; // empty: no installation
        const char *signature;
    } cases[] = {
        {"/usr/bin/pravon", "/usr", "/usr/lib/pravon/pravon.sig"},
        {"/usr/libexec/pravon/pakrun", "/usr", "/usr/lib/pravon/pakrun.sig"},
        {"/usr/local/bin/pravon", "/usr/local", "/usr/local/lib/pravon/pravon.sig"},
        {"/tmp/root/fs/usr/libexec/pravon/pakrun", "/tmp/root/fs/usr",
         "/tmp/root/fs/usr/lib/pravon/pakrun.sig"},
        {"/bin/pravon", "/", "/lib/pravon/pravon.sig"},
        {"/home/me/pravon/build/run/app/pravon", "", "/home/me/pravon/build/run/app/pravon.sig"},
        {"/home/me/pravon/build/test/installer-tool/pakrun", "",
         "/home/me/pravon/build/test/installer-tool/pakrun.sig"},
        // Only the tools' own folder below libexec, and only a folder named exactly bin.
        {"/usr/libexec/other/pakrun", "", "/usr/libexec/other/pakrun.sig"},
        {"/usr/sbin/pravon", "", "/usr/sbin/pravon.sig"},
        {"/home/me/bin-old/pravon", "", "/home/me/bin-old/pravon.sig"},
    };
    for (const auto &c : cases) {
        const QString program = QString::fromLatin1(c.program);
        EXPECT_EQ(TVKProgramSignature::installationPrefix(program), QString::fromLatin1(c.prefix))
            << c.program;
        EXPECT_EQ(TVKProgramSignature::signaturePath(program), QString::fromLatin1(c.signature)) << c.program;
    }
    // No program gives no path, rather than a bare ".sig" that would be looked up in the current
    // folder.
    EXPECT_TRUE(TVKProgramSignature::signaturePath(QString()).isEmpty());
}

TEST_F(SignatureTest, ProgramsAreCheckedAgainstTheSignatureWhereTheLayoutPutsIt) {
    // An installation below the test's folder, and a program of a build tree.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("usr/bin")));
    // Made beforehand because QFile::rename, used below to move the signature here, does not
    // create folders.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("usr/lib/pravon")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("build/app")));
    const QString installed = path(QStringLiteral("usr/bin/pravon"));
    const QString built = path(QStringLiteral("build/app/pravon"));
    // Both programs get the same bytes and a good signature beside them, so only the folder they
    // lie in can make their results differ.
    for (const QString &program : {installed, built}) {
        ASSERT_TRUE(writeFile(program, "program bytes"));
        ASSERT_TRUE(maker->signFile(program, anchor.get())); // "<program>.sig" beside it
    }
    // Signed beside it only: the installed program's signature is missing.
    Result<QString> outcome = TVKProgramSignature::verify(installed, trust, Maker);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().code, TVKDetachedSignature::MissingSignature);
    EXPECT_TRUE(TVKProgramSignature::verify(built, trust, Maker).ok());
    // Moved to the data folder, it holds; the component checker finds it there too.
    ASSERT_TRUE(
        QFile::rename(installed + QStringLiteral(".sig"), path(QStringLiteral("usr/lib/pravon/pravon.sig"))));
    outcome = TVKProgramSignature::verify(installed, trust, Maker);
    ASSERT_TRUE(outcome.ok()) << outcome.error().toString().toStdString();
    EXPECT_EQ(outcome.value(), Maker);
    // Given the program's path alone, it must work out the data folder by itself; nothing here
    // tells it where the signature lies.
    TVKComponentSignatureChecker checker(installed, trust);
    std::optional<std::optional<QVariantMap>> info;
    checker.obtainSignatureInfoWithCompletion([&](std::optional<QVariantMap> map) { info = map; });
    ASSERT_TRUE(test::waitFor([&] { return info.has_value(); }, test::LongWaitLimitMs));
    ASSERT_TRUE(info->has_value());
    EXPECT_EQ((**info).value(TVKComponentSignatureChecker::OriginatorKey).toString(), Maker);
    // The data folder's signature is of another file: rejected, whatever lies beside the program.
    ASSERT_TRUE(writeFile(installed, "changed program bytes"));
    // Puts a fitting signature of the new bytes beside the program, while the data folder keeps
    // the one of the old bytes. Falling back to the nearer file would pass, so ContentMismatch
    // shows that it is not consulted.
    ASSERT_TRUE(maker->signFile(installed, anchor.get()));
    outcome = TVKProgramSignature::verify(installed, trust, Maker);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().code, TVKDetachedSignature::ContentMismatch);
}

// The default anchor: the certificate installed with a program, found from the program's own
// folder whatever the installation's root; the build tree's certificate only for a program that
// runs inside that build tree, never for an installed one whose certificate is missing.
TEST(DefaultTrustAnchor, AnInstalledProgramTrustsTheCertificateInstalledWithIt) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir r(root.path());
    // The last entry makes a folder with the certificate's own name. "folder/bin" is not made, so
    // the answer for that case cannot depend on the program's folder existing.
    for (const char *folder : {"usr/bin", "usr/libexec/pravon", "usr/share/pravon", "build/app", "build-other/app",
                               "opt/bin", "folder/share/pravon/trust-anchor.pem"})
        ASSERT_TRUE(r.mkpath(QString::fromLatin1(folder)));
    const QString installed = r.filePath(QStringLiteral("usr/share/pravon/trust-anchor.pem"));
    // Not a real certificate: the function under test returns a path, and the cases compare
    // nothing else.
    ASSERT_TRUE(writeFile(installed, "certificate"));
    const QString buildTree = r.filePath(QStringLiteral("build"));
    const QString buildTreeAnchor = r.filePath(QStringLiteral("build/signing/development-certificate.pem"));
    ASSERT_TRUE(r.mkpath(QStringLiteral("build/signing")));
    ASSERT_TRUE(writeFile(buildTreeAnchor, "certificate"));
    const struct {
        const char *why;
        const char *programFolder;
        // Relative to the program's folder: "usr/libexec/pravon" with
        // "../../share/pravon/trust-anchor.pem" gives "usr/share/pravon/trust-anchor.pem".
        const char *installedAnchor;
        // Where no certificate is found and the program is outside the build tree, this is still
        // the installed place, not an empty path and not the build tree's certificate.
        QString expected;
    } cases[] = {
        {"the program in bin", "usr/bin", "../share/pravon/trust-anchor.pem", installed},
        {"the tool in libexec", "usr/libexec/pravon", "../../share/pravon/trust-anchor.pem", installed},
        {"a program in its build tree", "build/app", "../share/pravon/trust-anchor.pem", buildTreeAnchor},
        {"an installed program whose certificate is missing", "opt/bin", "../share/pravon/trust-anchor.pem",
         r.filePath(QStringLiteral("opt/share/pravon/trust-anchor.pem"))},
        {"a folder whose name only starts like the build tree", "build-other/app", "../share/pravon/trust-anchor.pem",
         r.filePath(QStringLiteral("build-other/share/pravon/trust-anchor.pem"))},
        {"a folder where the certificate should be", "folder/bin", "../share/pravon/trust-anchor.pem",
         r.filePath(QStringLiteral("folder/share/pravon/trust-anchor.pem"))},
    };
    for (const auto &c : cases) {
        // The build tree is passed without a trailing slash, so "build-other" begins with the same
        // text. Comparing plain prefixes would wrongly give that program the development
        // certificate.
        EXPECT_EQ(TVKSignatureTrust::defaultAnchorPath(r.filePath(QString::fromLatin1(c.programFolder)),
                                                       QString::fromLatin1(c.installedAnchor), buildTreeAnchor, buildTree),
                  c.expected)
            << c.why;
    }
}

} // namespace
