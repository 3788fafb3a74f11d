// The component installer against real servers in the isolated network, on the default ports of
// a loopback address of its own, so that one download URL gives HTTPS, HTTP and FTP sources: the
// HTTPS source answers 404, the HTTP source delivers; the package lands under a free name in the
// destination folder with its signature beside it, is registered in the download cache and
// handed to the package runner, and the installer passes through its states to "installed". A
// package whose signature is missing or too large fails and is not kept. Too little free space
// fails with code 10; a cancel without error goes back to idle.
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/installation/TVKSoftwareComponentInstallationDelegate.h"
#include "software/installation/TVKSoftwareComponentInstaller.h"
#include "software/installation/TVKSoftwareInstallationError.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/listing/TVKSoftwareComponentsInfoCache.h"
#include "software/components/TVKSoftwareComponent.h"
#include "tests/software/DownloadTestPeers.h"
#include "tests/software/DownloadTestSupport.h"
#include "tests/software/TestSigning.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"
#include "tests/websetup/RecordingUsageTracker.h"

#include <QDirIterator>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::HTTPScriptedResponse;
using test::HTTPTestServer;

const QString Address = QStringLiteral("127.0.46.1");
const QByteArray ErrorPage = "<html>404 NOT FOUND: the page of the HTTPS server</html>";
// The installer only carries the signature; its check is the package runner's.
const QByteArray Signature = "detached signature of qz-driver.deb";

class FixedFreeSpace : public IFreeSpaceProbe {
public:
    explicit FixedFreeSpace(std::optional<quint64> free) : free_(free) {}
    std::optional<quint64> freeSpaceAtPath(const QString &path) const override {
        paths.append(path);
        return free_;
    }
    std::optional<quint64> free_;
    mutable QStringList paths;
};

// A disk of `size` bytes that holds nothing but what lies below `folder`: its free space shrinks
// as the download writes there.
class FillingDisk : public IFreeSpaceProbe {
public:
    FillingDisk(quint64 size, QString folder) : size_(size), folder_(std::move(folder)) {}
    std::optional<quint64> freeSpaceAtPath(const QString &) const override {
        quint64 used = 0;
        QDirIterator walk(folder_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext())
            used += quint64(QFileInfo(walk.next()).size());
        return used < size_ ? size_ - used : 0;
    }

private:
    quint64 size_;
    QString folder_;
};

class RecordingInstallationDelegate : public TVKSoftwareComponentInstallationDelegate {
public:
    void componentInstallerDidFinishDownloading(TVKSoftwareComponentInstaller &) override { ++downloaded; }
    void componentInstallerDidFailToDownoadWithError(TVKSoftwareComponentInstaller &, const Error &e) override {
        downloadError = e;
        ++downloadFailures;
    }
    void componentInstallerDidFinishInstalling(TVKSoftwareComponentInstaller &) override { ++installed; }
    void componentInstallerDidFailToInstallWithError(TVKSoftwareComponentInstaller &, const Error &e) override {
        installError = e;
    }
    int downloaded = 0;
    int downloadFailures = 0;
    int installed = 0;
    std::optional<Error> downloadError, installError;
};

std::shared_ptr<TVKSoftwareComponent> component(const QString &identifier, quint64 size) {
    QJsonObject json{{"Identifier", identifier},
                     {"Version", "3.1"},
                     {"IdentifierType", "OSXPackageMakerPackage"},
                     {"Type", "ESSENTIAL-REQUIRED"},
                     {"Title", identifier},
                     {"FtpURL", QStringLiteral("http://%1/pub/%2.deb").arg(Address, identifier)}};
    auto parsed = TVKSoftwareComponent::softwareComponentWithDorskJSONComponent(json);
    if (!parsed)
        return nullptr;
    auto made = std::make_shared<TVKSoftwareComponent>(*parsed);
    made->setSize(size);
    return made;
}

class ComponentInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(authority_.make(work_.path(), {Address}));
        package_ = test::payload(200 * 1024, 'i');
        const QString ftpRoot = work_.filePath(QStringLiteral("ftp"));
        ASSERT_TRUE(QDir().mkpath(ftpRoot + QStringLiteral("/pub")));

        HTTPTestServer::Options tls;
        tls.tls = true;
        tls.address = QHostAddress(Address);
        tls.port = 443;
        tls.certificateFile = authority_.certificateFile;
        tls.keyFile = authority_.keyFile;
        https_ = std::make_unique<HTTPTestServer>(tls);
        ASSERT_TRUE(https_->start()) << https_->errorString().toStdString();
        HTTPTestServer::Options plain;
        plain.address = QHostAddress(Address);
        plain.port = 80;
        http_ = std::make_unique<HTTPTestServer>(plain);
        ASSERT_TRUE(http_->start()) << http_->errorString().toStdString();
        ASSERT_TRUE(ftp_.start(ftpRoot, Address, 21)) << ftp_.errorOutput().toStdString();
        https_->setHandler([](const test::HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> {
            return HTTPScriptedResponse::status_(404, ErrorPage);
        });
        http_->route("/pub/qz-driver.deb", HTTPScriptedResponse::ok(package_, "application/vnd.debian.binary-package"));
        http_->route("/pub/qz-driver.deb.sig",
                     HTTPScriptedResponse::ok(Signature, "application/pkcs7-signature"));

        cacheFolder_ = work_.filePath(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(cacheFolder_));
        cache_ = std::make_unique<TVKSoftwareDownloadCache>([this]() -> Result<QString> { return cacheFolder_; },
                                                            QStringLiteral("com.qz.pravon.tests"));
    }

    TVKSoftwareComponentInstaller::Dependencies dependencies(std::optional<quint64> freeSpace) {
        TVKSoftwareComponentInstaller::Dependencies d;
        d.downloadCache = cache_.get();
        d.infoCache = &infoCache_;
        d.freeSpace = std::make_shared<FixedFreeSpace>(freeSpace);
        d.usageTracker = &usage_;
        d.trackNetworkSettings = [this](const QString &event) { networkReports_.append(event); };
        d.taskFactory = test::trustingTaskFactory(authority_.authorityFile);
        d.freeSpaceCheckInterval = 50ms;
        d.downloadedReportDelay = 10ms;
        return d;
    }

    // Signs the package as the maker, keeps the maker's root as "anchor.pem" in the work folder
    // and answers the package's detached signature (empty on failure).
    QByteArray signPackage() {
        const auto anchor = test::TestSigningIdentity::authority(QStringLiteral("QZ Root"));
        const auto maker = test::TestSigningIdentity::signer(QStringLiteral("QZ Maker"), *anchor);
        const QString signed_ = work_.filePath(QStringLiteral("qz-driver.deb"));
        QFile packageFile(signed_);
        if (!packageFile.open(QIODevice::WriteOnly) || packageFile.write(package_) != package_.size())
            return {};
        packageFile.close();
        if (!maker->signFile(signed_, anchor.get()) || !anchor->writeCertificate(work_.filePath(QStringLiteral("anchor.pem"))))
            return {};
        QFile signatureFile(signed_ + QStringLiteral(".sig"));
        return signatureFile.open(QIODevice::ReadOnly) ? signatureFile.readAll() : QByteArray();
    }
    // The maker's signature (signPackage()) required of the package.
    TVKPackageSignatureRequirement makersSignature() {
        return {QStringLiteral("QZ Maker"), TVKSignatureTrust({work_.filePath(QStringLiteral("anchor.pem"))})};
    }
    // A component of its own version (nothing of another case is taken from the caches).
    std::shared_ptr<TVKSoftwareComponent> versioned(const QString &version, quint64 size) {
        QJsonObject json{{"Identifier", "qz-driver"},
                         {"Version", version},
                         {"IdentifierType", "OSXPackageMakerPackage"},
                         {"Type", "ESSENTIAL-REQUIRED"},
                         {"Title", "qz-driver"},
                         {"FtpURL", QStringLiteral("http://%1/pub/qz-driver.deb").arg(Address)}};
        auto parsed = TVKSoftwareComponent::softwareComponentWithDorskJSONComponent(json);
        if (!parsed)
            return nullptr;
        auto made = std::make_shared<TVKSoftwareComponent>(*parsed);
        made->setSize(size);
        return made;
    }

    QTemporaryDir work_;
    test::TestCertificateAuthority authority_;
    QByteArray package_;
    std::unique_ptr<HTTPTestServer> https_, http_;
    test::FtpTestServer ftp_;
    QString cacheFolder_;
    std::unique_ptr<TVKSoftwareDownloadCache> cache_;
    TVKSoftwareComponentsInfoCache infoCache_;
    test::RecordingUsageTracker usage_;
    QStringList networkReports_;
};

TEST_F(ComponentInstaller, APackageGoesFromItsDownloadThroughEveryStateToInstalled) {
    const auto driver = component(QStringLiteral("qz-driver"), quint64(package_.size()));
    ASSERT_TRUE(driver);
    const QString destination = work_.filePath(QStringLiteral("SoftwareComponentInstallations/session"));
    ASSERT_TRUE(QDir().mkpath(destination));
    QFile taken(QDir(destination).filePath(QStringLiteral("qz-driver.deb")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("an earlier package");
    taken.close();

    auto installer = TVKSoftwareComponentInstaller::installerForComponent(driver, dependencies(quint64(1) << 40));
    RecordingInstallationDelegate delegate;
    installer->setDelegate(&delegate);
    QList<unsigned> states{installer->state()};
    QObject::connect(installer.get(), &TVKSoftwareComponentInstaller::stateChanged,
                     [&](unsigned state) { states.append(state); });

    installer->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTPS"), QStringLiteral("HTTP"), QStringLiteral("FTP")},
                                                      QUrl::fromLocalFile(destination));
    ASSERT_TRUE(test::spinUntil([&] { return delegate.downloaded == 1 || delegate.downloadError; }));
    ASSERT_FALSE(delegate.downloadError) << delegate.downloadError->toString().toStdString();
    EXPECT_EQ(states, (QList<unsigned>{0, 1, 2, 3}));
    // The package from the sources in order, then its signature from the source that delivered
    // it, and from no other.
    ASSERT_EQ(https_->requests().size(), 1);
    EXPECT_EQ(https_->requests()[0].target, QByteArray("/pub/qz-driver.deb"));
    ASSERT_EQ(http_->requests().size(), 2);
    EXPECT_EQ(http_->requests()[0].target, QByteArray("/pub/qz-driver.deb"));
    EXPECT_EQ(http_->requests()[1].target, QByteArray("/pub/qz-driver.deb.sig"));

    // In place under a free name with its signature beside it, the earlier package untouched,
    // nothing else anywhere.
    const QString placed = QDir(destination).filePath(QStringLiteral("qz-driver (2).deb"));
    EXPECT_EQ(installer->packagePath(), placed);
    EXPECT_EQ(installer->downloadedPackageURL(), QUrl::fromLocalFile(placed));
    const auto files = test::filesBelow(destination);
    EXPECT_EQ(files.size(), 3);
    EXPECT_EQ(files.value(QStringLiteral("qz-driver (2).deb")), package_);
    EXPECT_EQ(files.value(QStringLiteral("qz-driver (2).deb.sig")), Signature);
    EXPECT_EQ(files.value(QStringLiteral("qz-driver.deb")), QByteArray("an earlier package"));
    const auto leftovers = test::filesBelow(cacheFolder_);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.keys().join(' ').toStdString();
    for (const QByteArray &contents : leftovers)
        EXPECT_NE(contents, ErrorPage);

    // Registered, measured, and the failed scheme dropped for the next component.
    EXPECT_EQ(cache_->downloadedFileForComponent(*driver), placed);
    const auto info = infoCache_.componentInfoForIdentifier(QStringLiteral("qz-driver"), QStringLiteral("3.1"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->size, quint64(package_.size()));
    EXPECT_EQ(info->downloadURL, QUrl(QStringLiteral("http://%1/pub/qz-driver.deb").arg(Address)));
    EXPECT_EQ(installer->supportedFallbackURLSchemes(), (QStringList{QStringLiteral("HTTP"), QStringLiteral("FTP")}));
    EXPECT_EQ(installer->bytesDownloaded(), quint64(package_.size()));
    EXPECT_EQ(installer->totalBytes(), quint64(package_.size()));
    ASSERT_EQ(usage_.events.size(), 1u);
    EXPECT_EQ(usage_.events.front().action, QStringLiteral("SoftwareDownloadCompleted"));
    EXPECT_EQ(usage_.events.front().label,
              QStringLiteral("http://%1/pub/qz-driver.deb Err:HTTPS(-1011 NSURLED)").arg(Address));

    // Handed to the installation pipeline, and followed there.
    TVKInstallationPackageRunner runner({});
    EXPECT_FALSE(installer->addTaskToPackageRunner(runner)) << "handed over before it was pending";
    installer->markInstallationPending();
    ASSERT_TRUE(installer->addTaskToPackageRunner(runner));
    EXPECT_EQ(runner.packages(), QStringList{placed});
    installer->installationPackageRunnerDidStart(runner);
    installer->installationPackageRunnerDidReportProgress(runner, 40.0f);
    EXPECT_DOUBLE_EQ(installer->installationProgress(), 0.4);
    installer->installationPackageRunnerDidFinish(runner);
    EXPECT_EQ(delegate.installed, 1);
    EXPECT_EQ(states, (QList<unsigned>{0, 1, 2, 3, 4, 5, 6}));
    installer->cancelDownloading(true);
    EXPECT_EQ(installer->state(), 6u) << "a cancel after the download changes nothing";

    // A later installer for the same component finds the package and downloads nothing.
    auto again = TVKSoftwareComponentInstaller::installerForComponent(driver, dependencies(quint64(1) << 40));
    RecordingInstallationDelegate againDelegate;
    again->setDelegate(&againDelegate);
    again->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTP")}, QUrl::fromLocalFile(destination));
    EXPECT_EQ(again->state(), 3u);
    EXPECT_EQ(againDelegate.downloaded, 1);
    EXPECT_EQ(http_->requests().size(), 2);

    // A cached package that lost its signature is fetched again, with the signature.
    ASSERT_TRUE(QFile::remove(placed + QStringLiteral(".sig")));
    auto afresh =
        TVKSoftwareComponentInstaller::installerForComponent(driver, dependencies(quint64(1) << 40));
    RecordingInstallationDelegate afreshDelegate;
    afresh->setDelegate(&afreshDelegate);
    afresh->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTP")},
                                                   QUrl::fromLocalFile(destination));
    ASSERT_TRUE(
        test::spinUntil([&] { return afreshDelegate.downloaded == 1 || afreshDelegate.downloadError; }));
    ASSERT_FALSE(afreshDelegate.downloadError) << afreshDelegate.downloadError->toString().toStdString();
    EXPECT_EQ(http_->requests().size(), 4);
    EXPECT_TRUE(QFileInfo(afresh->packagePath() + QStringLiteral(".sig")).isFile());
}

// Without its signature a package would be refused by the runner: the download fails (code 9,
// saying so, over the signature download's error) and leaves no package behind.
TEST_F(ComponentInstaller, APackageWithoutASignatureItCanUseFailsAndIsNotKept) {
    const struct {
        const char *name;
        std::optional<QByteArray> signature; // none: not found
    } cases[] = {
        {"no signature at any source", std::nullopt},
        {"a signature larger than the limit",
         QByteArray(qsizetype(TVKSoftwareComponentInstaller::MaxSignatureBytes) + 1, 's')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signature)
            http_->route("/pub/qz-driver.deb.sig",
                         HTTPScriptedResponse::ok(*c.signature, "application/pkcs7-signature"));
        else
            http_->route("/pub/qz-driver.deb.sig", HTTPScriptedResponse::status_(404, ErrorPage));
        const auto driver = component(QStringLiteral("qz-driver"), quint64(package_.size()));
        const QString destination = work_.filePath(QStringLiteral("unsigned/") + QString::fromLatin1(c.name));
        auto installer =
            TVKSoftwareComponentInstaller::installerForComponent(driver, dependencies(quint64(1) << 40));
        RecordingInstallationDelegate delegate;
        installer->setDelegate(&delegate);
        installer->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTPS"), QStringLiteral("HTTP")},
                                                          QUrl::fromLocalFile(destination));
        ASSERT_TRUE(test::spinUntil([&] { return delegate.downloaded == 1 || delegate.downloadError; }));
        ASSERT_TRUE(delegate.downloadError.has_value());
        EXPECT_EQ(delegate.downloaded, 0);
        EXPECT_EQ(delegate.downloadError->domain, QStringLiteral("com.qz.software_installation"));
        EXPECT_EQ(delegate.downloadError->code, 9);
        EXPECT_TRUE(delegate.downloadError->localizedDescription().contains(QStringLiteral("signature")))
            << delegate.downloadError->localizedDescription().toStdString();
        EXPECT_TRUE(delegate.downloadError->underlyingError().has_value());
        EXPECT_EQ(installer->state(), 7u);
        EXPECT_EQ(installer->packagePath(), QString());
        test::spinFor(200ms);
        const auto left = test::filesBelow(destination);
        EXPECT_TRUE(left.isEmpty()) << left.keys().join(' ').toStdString();
        EXPECT_TRUE(test::filesBelow(cacheFolder_).isEmpty());
        EXPECT_EQ(cache_->downloadedFileForComponent(*driver), QString());
    }
}

// With the maker's signature required, each source's file is checked before it counts: its size
// against the listed one, else against its own announced length, and its signature. A file that
// fails either fails its source; the next one (plain HTTP, the whole package) is tried, and the
// user hears nothing until every source has failed. The HTTPS source here serves what each case
// names; its signature is the package's real one unless the case says otherwise. A file's
// signature comes from the source that delivered the file: one the first source cannot give, or
// gives too large, fails that source only.
TEST_F(ComponentInstaller, AShortOrDamagedPackageFromTheFirstSourceIsFetchedFromTheNext) {
    const QByteArray signature = signPackage();
    ASSERT_FALSE(signature.isEmpty());
    http_->route("/pub/qz-driver.deb.sig", HTTPScriptedResponse::ok(signature, "application/pkcs7-signature"));
    QByteArray damaged = package_;
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x20);

    HTTPScriptedResponse cutWithoutLength = HTTPScriptedResponse::ok(package_.left(package_.size() / 3));
    cutWithoutLength.framing = HTTPScriptedResponse::Framing::Close;
    HTTPScriptedResponse cutWithinLength = HTTPScriptedResponse::ok(package_);
    cutWithinLength.dropAfterBytes = int(cutWithinLength.serialize().size() - 2 * package_.size() / 3);
    const QByteArray htmlPage = "<html><body>Welcome to the host of the downloads</body></html>";
    // A length of 100 MB announced, the package's bytes sent, and then nothing.
    HTTPScriptedResponse announcesFarMore = HTTPScriptedResponse::ok(package_);
    announcesFarMore.framing = HTTPScriptedResponse::Framing::AsIs;
    announcesFarMore.header("Content-Length", QByteArray::number(100 * 1024 * 1024));
    announcesFarMore.splitAt = {1000};
    announcesFarMore.pauseMs = 600000;
    const quint64 roomForThePackageOnly =
        quint64(package_.size()) + TVKSoftwareComponentInstaller::FreeSpaceMargin + 64 * 1024;
    const struct {
        const char *name;
        quint64 listedSize; // 0: the listing could not measure it
        HTTPScriptedResponse first;
        bool everySource;   // every source serves it: the user is told, once
        std::optional<HTTPScriptedResponse> firstSignature = std::nullopt; // none: the real one
        quint64 freeSpace = quint64(1) << 40;
    } cases[] = {
        {"size unknown, body cut to a third without its own length", 0, cutWithoutLength, false},
        {"size unknown, body cut to a third within its own length", 0, cutWithinLength, false},
        {"body longer than listed", quint64(package_.size()), HTTPScriptedResponse::ok(package_ + "trailing bytes"),
         false},
        {"a damaged file of the listed size fails its signature", quint64(package_.size()),
         HTTPScriptedResponse::ok(damaged), false},
        {"size unknown, a damaged file at every source", 0, HTTPScriptedResponse::ok(damaged), true},
        {"size unknown, the first source answers every path, the signature's too, with an HTML page", 0,
         HTTPScriptedResponse::ok(htmlPage, "text/html"), false, HTTPScriptedResponse::ok(htmlPage, "text/html")},
        {"the first source's signature is larger than the limit", quint64(package_.size()),
         HTTPScriptedResponse::ok(package_),
         false,
         HTTPScriptedResponse::ok(QByteArray(qsizetype(TVKSoftwareComponentInstaller::MaxSignatureBytes) + 1, 's'))},
        {"the first source announces 100 MB, on a disk with room for the listed size only", quint64(package_.size()),
         announcesFarMore, false, std::nullopt, roomForThePackageOnly},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        https_->setHandler([&](const test::HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
            if (request.target == "/pub/qz-driver.deb.sig")
                return c.firstSignature ? *c.firstSignature
                                        : HTTPScriptedResponse::ok(signature, "application/pkcs7-signature");
            return c.first;
        });
        http_->route("/pub/qz-driver.deb", c.everySource ? HTTPScriptedResponse::ok(damaged)
                                                         : HTTPScriptedResponse::ok(package_));
        const auto versioned = this->versioned(QStringLiteral("4.%1").arg(++n), c.listedSize);
        ASSERT_TRUE(versioned);
        const QString destination = work_.filePath(QStringLiteral("checked/%1").arg(n));
        auto deps = dependencies(c.freeSpace);
        deps.packageSignature = makersSignature();
        auto installer = TVKSoftwareComponentInstaller::installerForComponent(versioned, deps);
        RecordingInstallationDelegate delegate;
        installer->setDelegate(&delegate);
        installer->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTPS"), QStringLiteral("HTTP")},
                                                          QUrl::fromLocalFile(destination));
        ASSERT_TRUE(test::spinUntil([&] { return delegate.downloaded == 1 || delegate.downloadError; },
                                    std::chrono::seconds(120)));
        test::spinFor(200ms);
        if (c.everySource) {
            ASSERT_TRUE(delegate.downloadError.has_value());
            EXPECT_EQ(delegate.downloadFailures, 1);
            EXPECT_EQ(delegate.downloaded, 0);
            EXPECT_EQ(delegate.downloadError->code, 9);
            EXPECT_TRUE(delegate.downloadError->localizedDescription().contains(QStringLiteral("signature")))
                << delegate.downloadError->localizedDescription().toStdString();
            EXPECT_EQ(installer->state(), 7u);
            EXPECT_TRUE(test::filesBelow(destination).isEmpty());
            EXPECT_EQ(cache_->downloadedFileForComponent(*versioned), QString());
        } else {
            ASSERT_FALSE(delegate.downloadError.has_value()) << delegate.downloadError->toString().toStdString();
            EXPECT_EQ(delegate.downloaded, 1);
            const auto files = test::filesBelow(destination);
            ASSERT_EQ(files.size(), 2) << files.keys().join(' ').toStdString();
            EXPECT_TRUE(files.value(QStringLiteral("qz-driver.deb")) == package_) << "the package kept is not whole";
            EXPECT_TRUE(files.value(QStringLiteral("qz-driver.deb.sig")) == signature);
            EXPECT_EQ(installer->packagePath(), QDir(destination).filePath(QStringLiteral("qz-driver.deb")));
        }
        const auto leftovers = test::filesBelow(cacheFolder_);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.keys().join(' ').toStdString();
    }
}

// The listed size is one host's answer to a size request, kept for the process's life. When every
// source serves a file of another size (here the whole, signed package against a measured 1234
// bytes), the measurement goes from the cache, so that the next listing measures again; with the
// maker's signature required the sources are tried once more at their own lengths and the
// signature decides, so the whole package is taken, while a body cut short is still never taken.
TEST_F(ComponentInstaller, AMeasuredSizeNoSourceHasIsForgottenAndTheSignatureDecides) {
    const QByteArray signature = signPackage();
    ASSERT_FALSE(signature.isEmpty());
    HTTPScriptedResponse cutWithinLength = HTTPScriptedResponse::ok(package_);
    cutWithinLength.dropAfterBytes = int(cutWithinLength.serialize().size() - 2 * package_.size() / 3);
    HTTPScriptedResponse cutWithoutLength = HTTPScriptedResponse::ok(package_.left(2 * package_.size() / 3));
    cutWithoutLength.framing = HTTPScriptedResponse::Framing::Close;
    const struct {
        const char *name;
        bool signatureRequired;
        HTTPScriptedResponse everySource;
        bool taken;
    } cases[] = {
        {"no signature required: the download fails", false, HTTPScriptedResponse::ok(package_), false},
        {"the signature required: the whole package at its own length is taken", true,
         HTTPScriptedResponse::ok(package_), true},
        {"the signature required, every body cut short within its own length", true, cutWithinLength, false},
        {"the signature required, every body cut short without a length", true, cutWithoutLength, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto handler = [&](const test::HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
            if (request.target == "/pub/qz-driver.deb.sig")
                return HTTPScriptedResponse::ok(signature, "application/pkcs7-signature");
            return c.everySource;
        };
        https_->setHandler(handler);
        http_->setHandler(handler);
        const QString version = QStringLiteral("5.%1").arg(++n);
        const QUrl listed(QStringLiteral("http://%1/pub/qz-driver.deb").arg(Address));
        infoCache_.setSize(1234, listed, QStringLiteral("qz-driver"), version);
        const auto measured = versioned(version, 1234);
        ASSERT_TRUE(measured);
        const QString destination = work_.filePath(QStringLiteral("measured/%1").arg(n));
        auto deps = dependencies(quint64(1) << 40);
        if (c.signatureRequired)
            deps.packageSignature = makersSignature();
        auto installer = TVKSoftwareComponentInstaller::installerForComponent(measured, deps);
        RecordingInstallationDelegate delegate;
        installer->setDelegate(&delegate);
        installer->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTPS"), QStringLiteral("HTTP")},
                                                          QUrl::fromLocalFile(destination));
        ASSERT_TRUE(test::spinUntil([&] { return delegate.downloaded == 1 || delegate.downloadError; },
                                    std::chrono::seconds(120)));
        test::spinFor(200ms);
        const auto info = infoCache_.componentInfoForIdentifier(QStringLiteral("qz-driver"), version);
        if (c.taken) {
            ASSERT_FALSE(delegate.downloadError.has_value()) << delegate.downloadError->toString().toStdString();
            const auto files = test::filesBelow(destination);
            EXPECT_TRUE(files.value(QStringLiteral("qz-driver.deb")) == package_) << "the package kept is not whole";
            EXPECT_TRUE(files.value(QStringLiteral("qz-driver.deb.sig")) == signature);
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->size, std::optional<quint64>(quint64(package_.size())));
            // A size in doubt is no fault of the schemes: the next component gets them all.
            EXPECT_EQ(installer->supportedFallbackURLSchemes(),
                      (QStringList{QStringLiteral("HTTPS"), QStringLiteral("HTTP")}));
        } else {
            ASSERT_TRUE(delegate.downloadError.has_value());
            EXPECT_EQ(delegate.downloadFailures, 1);
            EXPECT_EQ(delegate.downloaded, 0);
            EXPECT_EQ(installer->state(), 7u);
            EXPECT_TRUE(test::filesBelow(destination).isEmpty());
            EXPECT_FALSE(info && info->size) << "the measured size is kept: " << info->size.value_or(0);
        }
        const auto leftovers = test::filesBelow(cacheFolder_);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.keys().join(' ').toStdString();
    }
}

TEST_F(ComponentInstaller, TooLittleFreeSpaceFailsWithCode10AndACancelWithoutErrorGoesBackToIdle) {
    const auto driver = component(QStringLiteral("qz-driver"), 10 * 1024 * 1024);
    const QString destination = work_.filePath(QStringLiteral("installations"));
    ASSERT_TRUE(QDir().mkpath(destination));

    // 10 MB to come and only 10 MB free: less than the package and the margin.
    auto full = TVKSoftwareComponentInstaller::installerForComponent(driver, dependencies(10 * 1024 * 1024));
    RecordingInstallationDelegate delegate;
    full->setDelegate(&delegate);
    full->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTP")}, QUrl::fromLocalFile(destination));
    ASSERT_TRUE(test::spinUntil([&] { return delegate.downloadError.has_value(); }));
    EXPECT_EQ(delegate.downloadError->domain, QStringLiteral("com.qz.software_installation"));
    EXPECT_EQ(delegate.downloadError->code, 10);
    EXPECT_EQ(full->state(), 7u);
    EXPECT_EQ(full->fileDownload(), nullptr);
    test::spinFor(200ms);
    EXPECT_TRUE(test::filesBelow(destination).isEmpty());
    EXPECT_TRUE(test::filesBelow(cacheFolder_).isEmpty());
    EXPECT_EQ(cache_->downloadedFileForComponent(*driver), QString());

    // Room for the package and the margin: the download goes ahead until it is cancelled.
    auto roomy = TVKSoftwareComponentInstaller::installerForComponent(
        driver, dependencies(10 * 1024 * 1024 + TVKSoftwareComponentInstaller::FreeSpaceMargin));
    RecordingInstallationDelegate roomyDelegate;
    roomy->setDelegate(&roomyDelegate);
    HTTPScriptedResponse stalls =
        HTTPScriptedResponse::ok(test::payload(10 * 1024 * 1024, 'i'), "application/octet-stream");
    stalls.splitAt = {1000};
    stalls.pauseMs = 600000;
    http_->route("/pub/qz-driver.deb", stalls);
    roomy->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTP")}, QUrl::fromLocalFile(destination));
    ASSERT_TRUE(test::spinUntil([&] { return roomy->bytesDownloaded() > 0; }));
    EXPECT_EQ(roomy->state(), 2u);
    roomy->cancelDownloading(false);
    EXPECT_EQ(roomy->state(), 0u);
    test::spinFor(200ms);
    EXPECT_FALSE(roomyDelegate.downloadError.has_value());
    EXPECT_TRUE(test::filesBelow(cacheFolder_).isEmpty()) << "the partial download was kept";
}

TEST_F(ComponentInstaller, WhenEverySourceFailsTheDownloadsOwnErrorIsReportedAndTracked) {
    const auto missing = component(QStringLiteral("qz-missing"), 4096);
    auto installer = TVKSoftwareComponentInstaller::installerForComponent(missing, dependencies(quint64(1) << 40));
    RecordingInstallationDelegate delegate;
    installer->setDelegate(&delegate);
    const QString destination = work_.filePath(QStringLiteral("installations"));
    installer->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTPS"), QStringLiteral("HTTP"), QStringLiteral("FTP")},
                                                      QUrl::fromLocalFile(destination));
    ASSERT_TRUE(test::spinUntil([&] { return delegate.downloadError.has_value(); }));
    EXPECT_EQ(installer->state(), 7u);
    // The last source's error as the download gave it: code 9 over the FTP server's refusal.
    EXPECT_EQ(delegate.downloadError->code, 9);
    ASSERT_TRUE(delegate.downloadError->underlyingError().has_value());
    EXPECT_EQ(delegate.downloadError->underlyingError()->code, 78);
    EXPECT_TRUE(installer->supportedFallbackURLSchemes().isEmpty());
    ASSERT_EQ(usage_.events.size(), 1u);
    EXPECT_EQ(usage_.events.front().action, QStringLiteral("SoftwareDownloadFailed"));
    EXPECT_EQ(usage_.events.front().label,
              QStringLiteral("ftp://%1/pub/qz-missing.deb Err:HTTPS(-1011 NSURLED)HTTP(-1011 NSURLED)FTP(78 pravon.net.curl)")
                  .arg(Address));
    EXPECT_EQ(networkReports_, QStringList{QStringLiteral("SoftwareDownloadFailed")});
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_TRUE(test::filesBelow(cacheFolder_).isEmpty());
}

// A package of unknown size (none listed, a body that ends with the connection) is held to the
// free space as its bytes come and to the largest package the package runner takes: a source that
// fills the disk fails with code 10, one that streams on past the largest package with code 9,
// each before the body ends and with nothing kept.
TEST_F(ComponentInstaller, ADownloadOfUnknownSizeIsHeldToTheFreeSpaceAndTheLargestPackage) {
    constexpr int MiB = 1024 * 1024;
    const struct {
        const char *name;
        quint64 disk;            // free before the download
        quint64 largestPackage;  // the installer's bound
        int code;
    } cases[] = {
        {"little free space", 4 * MiB, TVKInstallationPackageRunner::MaxPackageBytes, 10},
        {"an endless body", quint64(1) << 40, 2 * MiB, 9},
    };
    // 48 MiB framed by the connection's close, in pieces a while apart: as good as endless here.
    HTTPScriptedResponse endless = HTTPScriptedResponse::ok(test::payload(48 * MiB, 'u'), "application/octet-stream");
    endless.framing = HTTPScriptedResponse::Framing::Close;
    for (int offset = MiB / 4; offset < 48 * MiB; offset += MiB / 4)
        endless.splitAt << offset;
    endless.pauseMs = 20;
    http_->route("/pub/qz-driver.deb", endless);
    const QString destination = work_.filePath(QStringLiteral("installations"));
    ASSERT_TRUE(QDir().mkpath(destination));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Unknown size; a version of its own, so that nothing of another case is reused.
        const auto driver = versioned(QStringLiteral("7.%1").arg(n++), 0);
        auto deps = dependencies(std::nullopt);
        deps.freeSpace = std::make_shared<FillingDisk>(c.disk, cacheFolder_);
        deps.maxPackageBytes = c.largestPackage;
        auto installer = TVKSoftwareComponentInstaller::installerForComponent(driver, deps);
        RecordingInstallationDelegate delegate;
        installer->setDelegate(&delegate);
        installer->startDownloadingWithFallbackURLSchemes({QStringLiteral("HTTP")}, QUrl::fromLocalFile(destination));
        ASSERT_TRUE(test::spinUntil([&] { return delegate.downloadError.has_value() || delegate.downloaded > 0; }, 120s));
        EXPECT_EQ(delegate.downloaded, 0) << "downloaded";
        ASSERT_TRUE(delegate.downloadError.has_value());
        EXPECT_EQ(delegate.downloadError->domain, QStringLiteral("com.qz.software_installation"));
        EXPECT_EQ(delegate.downloadError->code, c.code) << delegate.downloadError->toString().toStdString();
        EXPECT_EQ(installer->state(), 7u);
        EXPECT_TRUE(test::spinUntil([&] { return test::filesBelow(cacheFolder_).isEmpty(); }, 60s))
            << "the partial package was kept";
    }
}

TEST(SoftwareInstallationError, TheNotEnoughSpaceErrorNamesBothSizes) {
    const Error error = TVKSoftwareInstallationError::com_qz_tarvik_notEnoughRequiredSpaceErrorWithSize(
        5000000, 1000000, QUrl::fromLocalFile(QStringLiteral("/tmp/x")));
    EXPECT_EQ(error.domain, QStringLiteral("com.qz.software_installation"));
    EXPECT_EQ(error.code, 11);
    EXPECT_EQ(error.userInfo.value(QStringLiteral("TVKRequiredSize")).toULongLong(), 5000000u);
    EXPECT_EQ(error.userInfo.value(QStringLiteral("TVKFreeSize")).toULongLong(), 1000000u);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("5.0 MB"))) << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("1.0 MB")));
    const Error unknown = TVKSoftwareInstallationError::com_qz_tarvik_notEnoughRequiredSpaceErrorWithSize(std::nullopt, std::nullopt);
    EXPECT_FALSE(unknown.userInfo.contains(QStringLiteral("TVKRequiredSize")));
    EXPECT_FALSE(unknown.userInfo.contains(QStringLiteral("TVKFreeSize")));
}

} // namespace
} // namespace pravon
