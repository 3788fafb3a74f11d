// Downloaded bundles: their signature (a signed SHA256SUMS manifest made with the standard
// sha256sum tool) checked against the trusted anchor, with every way the bundle can differ from
// what was signed, and their identity (identifier and short version of their info values).
#include "software/tools/TVKBundleChecker.h"
#include "tests/software/TestSigning.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace pravon;
using pravon::test::TestSigningIdentity;

namespace {

// Checks how signed bundles are judged, against real files, real sha256sum output and certificates
// made for the run. The fixture builds two authorities and one signer and trusts only the first
// authority; makeBundle() lays out a bundle with its manifest, and sign() then signs that
// manifest. The signature tests start from a bundle signed this way, change one thing or the
// signer, and compare the resulting status. The identity test needs no signature and compares the
// values in Info.json with those expected. The manifest has to be complete before it is signed,
// since the signature covers its bytes.
bool writeBundleFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Paths relative to the bundle, used both to create the files and as sha256sum's arguments. The
// name with a space and the hidden file make sure that the manifest's parsing and the search for
// unlisted files cope with both.
const QStringList BundleFiles{QStringLiteral("resources/Info.json"), QStringLiteral("resources/page.html"),
                              QStringLiteral("resources/images/icon file.png"), QStringLiteral(".hidden-by-maker")};

class BundleCheckerTest : public ::testing::Test {
protected:
    // The maker is issued by the anchor, whose certificate alone goes into the trust; the
    // stranger's is not added, so whatever it issues has no trusted root. The ASSERTs stop a test
    // before it would use a null identity.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        anchor = TestSigningIdentity::authority(QStringLiteral("QZ Root"));
        stranger = TestSigningIdentity::authority(QStringLiteral("Other Root"));
        ASSERT_TRUE(anchor && stranger);
        maker = TestSigningIdentity::signer(QStringLiteral("QZ Content Signing"), *anchor);
        ASSERT_TRUE(maker);
        ASSERT_TRUE(anchor->writeCertificate(dir.filePath("anchor.pem")));
        trust = TVKSignatureTrust({dir.filePath("anchor.pem")});
    }

    // A bundle with its files and, unless told otherwise, a manifest of them made by sha256sum.
    QString makeBundle(const QString &name, bool withManifest = true) {
        const QString bundle = dir.filePath(name);
        for (const QString &file : BundleFiles)
            EXPECT_TRUE(writeBundleFile(QDir(bundle).filePath(file), "content of " + file.toUtf8()));
        // Replaces the placeholder text the loop has just written, and must come before sha256sum
        // runs, or the manifest would hold the placeholder's digest.
        EXPECT_TRUE(writeBundleFile(QDir(bundle).filePath("resources/Info.json"),
                              R"({"CFBundleIdentifier": "com.qz.reminder.photo", "CFBundleShortVersionString": "1.4"})"));
        // sha256sum lists files, so this folder is not in the manifest; the "as signed" case
        // thereby also requires that an empty folder does not break a bundle.
        QDir(bundle).mkpath(QStringLiteral("resources/empty folder"));
        if (withManifest) {
            QProcess sha256sum;
            // Run inside the bundle, the tool writes names relative to it, such as
            // "resources/page.html", which still hold wherever the bundle lies.
            sha256sum.setWorkingDirectory(bundle);
            sha256sum.start(QStringLiteral("/usr/bin/sha256sum"), BundleFiles);
            EXPECT_TRUE(sha256sum.waitForFinished(60000));
            EXPECT_EQ(sha256sum.exitCode(), 0);
            EXPECT_TRUE(writeBundleFile(QDir(bundle).filePath("SHA256SUMS"), sha256sum.readAllStandardOutput()));
        }
        return bundle;
    }
    // Signs the manifest rather than the files, which are covered through their digests; the
    // signature lies beside it as SHA256SUMS.sig. A case that rewrites the manifest calls this
    // again to get a matching signature.
    bool sign(const QString &bundle, const TestSigningIdentity &signer, const TestSigningIdentity *issuer) {
        return signer.signFile(QDir(bundle).filePath("SHA256SUMS"), issuer);
    }

    QTemporaryDir dir;
    std::shared_ptr<TestSigningIdentity> anchor, stranger, maker;
    TVKSignatureTrust trust;
};

TEST_F(BundleCheckerTest, SignatureStatusOfBundles) {
    using Status = TVKBundleChecker::SignatureStatus;
    // change receives a freshly signed bundle, alters it and returns the path to check, which need
    // not be the bundle itself.
    struct Case {
        const char *name;
        std::function<QString(const QString &bundle)> change; // returns the path to check
        Status status;
    };
    // Adds to the end and keeps the existing bytes, unlike writeBundleFile(), which replaces the
    // content.
    const auto append = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
    };
    const Case cases[] = {
        {"as signed", [](const QString &b) { return b; }, TVKBundleChecker::Valid},
        {"a file changed after signing",
         [&](const QString &b) {
             EXPECT_TRUE(append(QDir(b).filePath("resources/page.html"), "<script>"));
             return b;
         },
         TVKBundleChecker::Broken},
        {"a file added after signing",
         [](const QString &b) {
             // The listed files and the manifest still agree here; the status must come from
             // finding a file that the manifest does not name.
             EXPECT_TRUE(writeBundleFile(QDir(b).filePath("resources/extra.js"), "x"));
             return b;
         },
         TVKBundleChecker::Broken},
        {"a hidden file added after signing",
         [](const QString &b) {
             EXPECT_TRUE(writeBundleFile(QDir(b).filePath("resources/.extra"), "x"));
             return b;
         },
         TVKBundleChecker::Broken},
        {"a listed file removed",
         [](const QString &b) {
             EXPECT_TRUE(QFile::remove(QDir(b).filePath("resources/images/icon file.png")));
             return b;
         },
         TVKBundleChecker::Broken},
        {"a listed file replaced by a link to the same content elsewhere",
         [](const QString &b) {
             // The content moves out of the bundle and a link takes its place. Reading through the
             // link would give the signed digest, so the expected status depends on the link being
             // noticed as such.
             const QString file = QDir(b).filePath("resources/page.html");
             EXPECT_TRUE(QFile::rename(file, b + ".elsewhere"));
             EXPECT_TRUE(QFile::link(b + ".elsewhere", file));
             return b;
         },
         TVKBundleChecker::Broken},
        {"a link added",
         [](const QString &b) {
             EXPECT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), QDir(b).filePath("resources/passwd")));
             return b;
         },
         TVKBundleChecker::Broken},
        {"the manifest changed after signing",
         [&](const QString &b) {
             // One empty line names no file and changes no digest, but the signature is over the
             // manifest's exact bytes.
             EXPECT_TRUE(append(QDir(b).filePath("SHA256SUMS"), "\n"));
             return b;
         },
         TVKBundleChecker::Broken},
        {"the manifest gone, its signature left",
         [](const QString &b) {
             // A signature without its manifest counts as damage, whereas in the two cases below,
             // where the signature is gone, the bundle counts as unsigned, with or without a
             // manifest.
             EXPECT_TRUE(QFile::remove(QDir(b).filePath("SHA256SUMS")));
             return b;
         },
         TVKBundleChecker::Broken},
        {"the signature gone",
         [](const QString &b) {
             EXPECT_TRUE(QFile::remove(QDir(b).filePath("SHA256SUMS.sig")));
             return b;
         },
         TVKBundleChecker::Unsigned},
        {"neither manifest nor signature",
         [](const QString &b) {
             EXPECT_TRUE(QFile::remove(QDir(b).filePath("SHA256SUMS.sig")));
             EXPECT_TRUE(QFile::remove(QDir(b).filePath("SHA256SUMS")));
             return b;
         },
         TVKBundleChecker::Unsigned},
        {"signed by an authority nobody trusts",
         [&](const QString &b) {
             // The signer has the maker's name and the files are untouched; only the root differs.
             // The expected status is therefore NotVerifiable, not Broken.
             auto other = TestSigningIdentity::signer(QStringLiteral("QZ Content Signing"), *stranger);
             EXPECT_TRUE(other && sign(b, *other, stranger.get()));
             return b;
         },
         TVKBundleChecker::NotVerifiable},
        {"signed with an expired certificate",
         [&](const QString &b) {
             // Issued by the trusted anchor under the maker's name, with a validity that lies
             // wholly in the past, so that expiry is the one reason to refuse it.
             auto expired = TestSigningIdentity::signer(QStringLiteral("QZ Content Signing"), *anchor, -30, -1);
             EXPECT_TRUE(expired && sign(b, *expired, anchor.get()));
             return b;
         },
         TVKBundleChecker::NotVerifiable},
        {"a signed manifest of another form",
         [&](const QString &b) {
             // Signed again after the change, so the signature fits and the refusal is about the
             // line's form, which is not the digest, two spaces and name that sha256sum writes by
             // default.
             EXPECT_TRUE(writeBundleFile(QDir(b).filePath("SHA256SUMS"), "SHA256 (resources/page.html) = 00\n"));
             EXPECT_TRUE(sign(b, *maker, anchor.get()));
             return b;
         },
         TVKBundleChecker::Unsupported},
        {"a signed manifest naming a file outside the bundle",
         [&](const QString &b) {
             // 64 hexadecimal digits make a well-formed SHA-256 digest, which leaves the name
             // leading out of the bundle as the reason for the status.
             EXPECT_TRUE(writeBundleFile(QDir(b).filePath("SHA256SUMS"), QByteArray(64, 'a') + "  ../outside\n"));
             EXPECT_TRUE(sign(b, *maker, anchor.get()));
             return b;
         },
         TVKBundleChecker::Unsupported},
        {"a plain file", [&](const QString &b) { return QDir(b).filePath("resources/page.html"); }, TVKBundleChecker::NoCheck},
        {"nothing there", [&](const QString &b) { return b + "-missing"; }, TVKBundleChecker::NoCheck},
        {"no path", [](const QString &) { return QString(); }, TVKBundleChecker::NoCheck},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, b0.bundle, b1.bundle and so on, so one case's
        // changes cannot reach the next.
        const QString bundle = makeBundle(QStringLiteral("b%1.bundle").arg(index++));
        ASSERT_TRUE(sign(bundle, *maker, anchor.get()));
        EXPECT_EQ(TVKBundleChecker::checkSignatureForBundleAtPath(c.change(bundle), trust), c.status);
    }
}

TEST_F(BundleCheckerTest, ExpectedOriginRefusesOtherSigners) {
    using Status = TVKBundleChecker::SignatureStatus;
    // Issued by the same anchor as the maker, so both chains are trusted and the signer's name
    // alone tells the two bundles apart.
    const auto other = TestSigningIdentity::signer(QStringLiteral("Other Signing"), *anchor);
    ASSERT_TRUE(other);
    const QString byMaker = makeBundle(QStringLiteral("maker.bundle"));
    ASSERT_TRUE(sign(byMaker, *maker, anchor.get()));
    const QString byOther = makeBundle(QStringLiteral("other.bundle"));
    ASSERT_TRUE(sign(byOther, *other, anchor.get()));
    const QString origin = QStringLiteral("QZ Content Signing");
    EXPECT_EQ(TVKBundleChecker::checkSignatureForBundleAtPath(byMaker, trust, origin), Status::Valid);
    // The same bundle is Valid without the origin, so the name is an added condition, and failing
    // it gives the status of an untrusted signer.
    EXPECT_EQ(TVKBundleChecker::checkSignatureForBundleAtPath(byOther, trust, origin), Status::NotVerifiable);
    // Without an expected origin any trusted signer will do.
    EXPECT_EQ(TVKBundleChecker::checkSignatureForBundleAtPath(byOther, trust), Status::Valid);
}

TEST_F(BundleCheckerTest, IdentityOfBundles) {
    // Made without a manifest: identity is read from Info.json alone and has to work on an
    // unsigned bundle.
    const QString bundle = makeBundle(QStringLiteral("Content.bundle"), false);
    const QString bare = dir.filePath("bare.bundle");
    // This bundle has no identifier, and its version is a JSON number, not a string; the case
    // expecting "1.4" must fail even though the number reads the same.
    ASSERT_TRUE(writeBundleFile(QDir(bare).filePath("resources/Info.json"), R"({"CFBundleShortVersionString": 1.4})"));
    struct Case {
        const char *name;
        QString identifier, version, path;
        bool correct;
    };
    // A null QString() in the identifier or version column means that nothing is expected of that
    // value. With both null even a missing bundle passes; once a value is expected, a missing
    // bundle or a null path fails. Values are compared whole: "1" does not match "1.4".
    const Case cases[] = {
        {"nothing expected, nothing there", QString(), QString(), dir.filePath("missing"), true},
        {"both as expected", "com.qz.reminder.photo", "1.4", bundle, true},
        {"only the identifier expected", "com.qz.reminder.photo", QString(), bundle, true},
        {"only the version expected", QString(), "1.4", bundle, true},
        {"another version", "com.qz.reminder.photo", "1.5", bundle, false},
        {"a version that only begins the same", QString(), "1", bundle, false},
        {"another identifier", "com.qz.reminder.other", "1.4", bundle, false},
        {"identifier compared exactly", "COM.QZ.REMINDER.PHOTO", QString(), bundle, false},
        {"an empty identifier expected, none there", "", QString(), bare, false},
        {"a version that is no text", QString(), "1.4", bare, false},
        {"nothing there", "com.qz.reminder.photo", QString(), dir.filePath("missing"), false},
        {"no path", "com.qz.reminder.photo", QString(), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVKBundleChecker::checkCorrectnessOfBundleID(c.identifier, c.version, c.path), c.correct);
    }
}

} // namespace
