// The reminders loader against the simulated listing service, which serves reminder packages
// (zip archives made here, their bundles signed with keys made here): content signed by the
// maker's origin is installed and used, anything else (unsigned, another origin, another root,
// another identity, no bundle, a broken or hostile archive) gives an item without content and
// leaves nothing behind. Installed content is used again without a download, and broken content
// is fetched again.
#include "software/components/TVKSoftwareComponent.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/reminders/TVKRemindersLoader.h"
#include "tests/sim/listing/ListingSimService.h"
#include "tests/software/DownloadTestSupport.h"
#include "tests/software/TestSigning.h"
#include "tests/software/reminders/ReminderContentFixtures.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/RunLoopWait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// This name is used both for the signers made in SetUp and for the signingOrigin in
// configuration(). Two identities carry it, one under each root, so a matching name alone must not
// be enough for content to be accepted.
const QString Maker = QStringLiteral("QZ Content Signing");

// One call of the delegate. `more` is kept as passed, so a test can check that it is true for
// every item but the last.
struct Received {
    TVKReminderItemRef item;
    bool more = false;
};

class RecordingDelegate : public TVKRemindersLoaderDelegate {
public:
    void remindersLoader(TVKRemindersLoader &, const TVKReminderItemRef &item, bool more) override {
        received.push_back({item, more});
    }
    std::vector<Received> received;
};

// A case usually runs stageBundle(), serve(), component() and load() in that order. All files lie
// under `dir`: stage/ for unpacked bundles, zips/ for archives, tmp/ for downloads and caches/ for
// installed content.
class RemindersLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The authorities come first because each signer below is made from one of them. The
        // ASSERT after them ends the set-up before a null pointer could be dereferenced.
        anchor = TestSigningIdentity::authority(QStringLiteral("QZ Root"));
        strangerRoot = TestSigningIdentity::authority(QStringLiteral("Other Root"));
        ASSERT_TRUE(anchor && strangerRoot);
        maker = TestSigningIdentity::signer(Maker, *anchor);
        otherOrigin = TestSigningIdentity::signer(QStringLiteral("Someone Else"), *anchor);
        strangerMaker = TestSigningIdentity::signer(Maker, *strangerRoot);
        ASSERT_TRUE(maker && otherOrigin && strangerMaker);
        // Only this root is written out, and configuration() trusts exactly this file. The other
        // root's certificate is never put there, which is what makes strangerMaker's signatures
        // fail.
        ASSERT_TRUE(anchor->writeCertificate(dir.filePath("anchor.pem")));
        service = std::make_unique<ListingSimService>();
        ASSERT_TRUE(service->start()) << service->errorString().toStdString();
        // The cache takes a function that gives its folder, not a path, and the folder is made
        // when that function runs. The path is captured by value, so the function does not reach
        // into the fixture.
        cache = std::make_unique<TVKSoftwareDownloadCache>(
            [path = dir.filePath("tmp")] {
                QDir().mkpath(path);
                return Result<QString>(path);
            },
            QStringLiteral("downloads"));
    }

    // Each call builds a new configuration, so a test may change its copy. The base folder is the
    // same within a test, so a second load finds what the first one installed. The cache pointer
    // and the factory's `this` belong to the fixture, so no loader may outlive it.
    TVKRemindersLoader::Configuration configuration() {
        TVKRemindersLoader::Configuration c;
        c.signingOrigin = Maker;
        c.trust = TVKSignatureTrust({dir.filePath("anchor.pem")});
        c.baseFolderPath = dir.filePath("caches/Reminders_us_en");
        c.downloadCache = cache.get();
        // The sources of a package's URL: its HTTPS form is the service's; its HTTP form reaches
        // the service's HTTPS port (and fails there) unless the case serves it elsewhere
        // (plainSources, by path); its FTP form has no server (and fails at once).
        c.taskFactory = [this, trusting = trustingTaskFactory(service->certificateFile())](
                            const QUrl &url, const QUrl &folder,
                            TVKFileDownloadTaskDelegate *delegate) -> std::unique_ptr<TVKFileDownloadTask> {
            if (url.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0)
                return nullptr;
            // The lookup goes by path only, so host and port play no part. A path that is not in
            // the table falls through to the plain request below.
            if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
                plainSources.contains(url.path()))
                return trusting(plainSources.value(url.path()), folder, delegate);
            return trusting(url, folder, delegate);
        };
        return c;
    }
    static std::shared_ptr<const ITVKSoftwareComponent>
    component(const QString &identifier, const QUrl &url, const QString &version = QStringLiteral("1.4")) {
        std::optional<TVKSoftwareComponent> made =
            TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
                identifier, version, TVKComponentType::ReminderPackage, TVKSolutionType::ExtraTier,
                QString());
        // The listed title differs on purpose from the AppName that stageBundle() writes.
        // applicationName() therefore shows where an item got its name: "Listed ..." from the
        // component, "Content of ..." from the installed bundle.
        made->setTitle(QStringLiteral("Listed %1").arg(identifier));
        made->setDownloadURL(url);
        return std::make_shared<TVKSoftwareComponent>(*made);
    }
    // A bundle named `name` inside a fresh staging folder `stage`, signed by `signer` (none:
    // unsigned), with the identity given.
    QString stageBundle(const QString &stage, const QString &name, const QString &identifier,
                        const QString &version, const TestSigningIdentity *signer,
                        const TestSigningIdentity *issuer = nullptr) {
        // Bundles made with the same `stage` lie side by side and end up in one archive, which the
        // cases with two bundles rely on.
        const QString bundle = dir.filePath(QStringLiteral("stage/%1/%2").arg(stage, name));
        EXPECT_TRUE(ReminderContentFixtures::makeBundle(
            bundle, identifier, version,
            QJsonObject{{"AppName", QStringLiteral("Content of %1").arg(identifier)}},
            {{"resources/index.html", "<html><body>page</body></html>"}}));
        // Signing comes after all files are written, since the signature has to cover them. A case
        // that wants a broken signature changes a file after this call.
        if (signer) {
            EXPECT_TRUE(ReminderContentFixtures::signBundle(bundle, *signer, issuer));
        }
        return bundle;
    }
    // The staging folder zipped and served as `file`; its URL.
    QUrl serve(const QString &stage, const QString &file) {
        const QString zip = dir.filePath(QStringLiteral("zips/%1").arg(file));
        QDir().mkpath(QFileInfo(zip).path());
        // The archive also stays on disk under zips/, where the test of the short package reads it
        // again to cut it.
        EXPECT_TRUE(ReminderContentFixtures::zipFolder(dir.filePath(QStringLiteral("stage/") + stage), zip));
        QFile bytes(zip);
        EXPECT_TRUE(bytes.open(QIODevice::ReadOnly));
        // Serving a name a second time replaces its bytes while the URL stays the same. The test
        // of installed content uses this to swap a good archive for a bad one and back.
        service->addFile(file, bytes.readAll());
        return service->fileURL(file, true);
    }
    // Serves the bytes as they are, with no staging and no zip, for content that is no archive or
    // only part of one.
    QUrl serveBytes(const QString &file, const QByteArray &bytes) {
        service->addFile(file, bytes);
        return service->fileURL(file, true);
    }
    // Loads the components and waits for every item.
    std::vector<Received> load(const QList<std::shared_ptr<const ITVKSoftwareComponent>> &components,
                               TVKRemindersLoader::Configuration c) {
        // The delegate is declared before the loader, so it is destroyed after it and the loader
        // never holds a dangling delegate.
        RecordingDelegate delegate;
        TVKRemindersLoader loader(components, std::move(c));
        loader.setDelegate(&delegate);
        std::optional<ScopedProgramLogger> log;
        // A logger is installed only if the test has none. A test that counts log lines installs
        // its own first, and a second one here would take those lines away from it.
        if (!Log::logger())
            log.emplace();
        loader.startLoading();
        // The wait ends early once there is one item per component, refused ones included, so a
        // component that is silently dropped shows up as a time-out.
        const bool all =
            spinUntil([&] { return delegate.received.size() == size_t(components.size()); }, 120s);
        EXPECT_TRUE(all) << "the loader's log:\n"
                         <<
            [&] {
                // The lambda runs only if the expectation failed, because the streamed message is
                // not evaluated otherwise. The cast below needs the installed logger to be a
                // RecordingProgramLogger.
                QStringList lines;
                for (const auto &[level, line] :
                     Log::logger() ? static_cast<RecordingProgramLogger &>(*Log::logger()).lines()
                                   : decltype(std::declval<RecordingProgramLogger>().lines()){})
                    lines << line;
                return lines.join('\n').toStdString();
            }();
        EXPECT_FALSE(loader.isLoading());
        return delegate.received;
    }
    // Files left in the download folder (archives must not stay).
    QStringList filesLeftInDownloads() const {
        QStringList files;
        // Hidden files and subfolders are included so that partial downloads are found too. Empty
        // folders do not count, and a folder that was never made gives an empty list.
        QDirIterator walk(cache->tempFolderPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext())
            files << walk.next();
        return files;
    }
    // Where the loader must put accepted content: com.qz.reminder.photo at 1.4 goes to
    // com.qz.reminder.photo_1.4/Content.bundle, whatever the bundle was called in its archive. The
    // folder must match baseFolderPath in configuration().
    QString contentBundle(const QString &identifier, const QString &version = QStringLiteral("1.4")) const {
        return dir.filePath(
            QStringLiteral("caches/Reminders_us_en/%1_%2/Content.bundle").arg(identifier, version));
    }

    // Maps a URL path to the URL fetched in its place when the HTTP form of a package's URL is
    // tried.
    QHash<QString, QUrl> plainSources;
    // Declared before the service and the cache, so both are gone before the temporary folder is
    // deleted.
    QTemporaryDir dir;
    std::shared_ptr<TestSigningIdentity> anchor, strangerRoot, maker, otherOrigin, strangerMaker;
    std::unique_ptr<ListingSimService> service;
    std::unique_ptr<TVKSoftwareDownloadCache> cache;
};

// All cases are loaded in one run, so the test also shows that a refused package does not stop the
// ones after it.
TEST_F(RemindersLoaderTest, OnlyContentSignedByTheMakerIsInstalled) {
    struct Case {
        const char *name;
        // The identifier passed in also names the staging folder and the archive, which keeps the
        // cases from touching each other's files.
        std::function<QUrl(const QString &identifier)> package;
        bool content;
    };
    const Case cases[] = {
        {"signed by the maker",
         [&](const QString &id) {
             stageBundle(id, "Photo.bundle", id, "1.4", maker.get(), anchor.get());
             return serve(id, id + ".zip");
         },
         true},
        {"unsigned",
         [&](const QString &id) {
             stageBundle(id, "Photo.bundle", id, "1.4", nullptr);
             return serve(id, id + ".zip");
         },
         false},
        {"signed by another origin under the same root",
         [&](const QString &id) {
             // The chain leads to the trusted root here, so only the signer's name can cause the
             // refusal. The next case is the reverse: the right name under a root that is not
             // trusted.
             stageBundle(id, "Photo.bundle", id, "1.4", otherOrigin.get(), anchor.get());
             return serve(id, id + ".zip");
         },
         false},
        {"signed with the maker's name under another root",
         [&](const QString &id) {
             stageBundle(id, "Photo.bundle", id, "1.4", strangerMaker.get(), strangerRoot.get());
             return serve(id, id + ".zip");
         },
         false},
        {"another version",
         [&](const QString &id) {
             // The signature is valid, but the component lists 1.4. A genuine bundle must still be
             // refused when it is not the one that was asked for.
             stageBundle(id, "Photo.bundle", id, "1.5", maker.get(), anchor.get());
             return serve(id, id + ".zip");
         },
         false},
        {"another identifier",
         [&](const QString &id) {
             stageBundle(id, "Photo.bundle", "com.qz.reminder.other", "1.4", maker.get(), anchor.get());
             return serve(id, id + ".zip");
         },
         false},
        {"changed after signing",
         [&](const QString &id) {
             // The signature stays in the bundle while a file it covers changes, so checking who
             // signed is not enough; the contents must be checked too.
             const QString bundle = stageBundle(id, "Photo.bundle", id, "1.4", maker.get(), anchor.get());
             ReminderContentFixtures::writeFile(bundle + "/resources/index.html", "<html>changed</html>");
             return serve(id, id + ".zip");
         },
         false},
        {"two bundles: the first by name ignoring case",
         [&](const QString &id) {
             // By character code "B" (66) sorts before "a" (97), which would pick the unsigned
             // bundle. Only an order that ignores case picks the signed one.
             stageBundle(id, "a.bundle", id, "1.4", maker.get(), anchor.get());
             stageBundle(id, "B.bundle", id, "1.4", nullptr);
             return serve(id, id + ".zip");
         },
         true},
        {"two bundles: the first is unsigned",
         [&](const QString &id) {
             // Here the unsigned bundle is first in either order. The signed one behind it must
             // not be used as a fallback.
             stageBundle(id, "A.bundle", id, "1.4", nullptr);
             stageBundle(id, "b.bundle", id, "1.4", maker.get(), anchor.get());
             return serve(id, id + ".zip");
         },
         false},
        {"Content.bundle at the top is used in place",
         [&](const QString &id) {
             stageBundle(id, "Content.bundle", id, "1.4", maker.get(), anchor.get());
             return serve(id, id + ".zip");
         },
         true},
        {"no bundle inside",
         [&](const QString &id) {
             ReminderContentFixtures::writeFile(dir.filePath("stage/" + id + "/readme.txt"), "nothing");
             return serve(id, id + ".zip");
         },
         false},
        {"not a zip archive",
         [&](const QString &id) { return serveBytes(id + ".zip", "this is no archive"); }, false},
        {"no download URL", [](const QString &) { return QUrl(); }, false},
    };
    QList<std::shared_ptr<const ITVKSoftwareComponent>> components;
    int n = 0;
    for (const Case &c : cases) {
        // The identifiers run from case0 to case12 in table order, so cases[i], components[i] and
        // items[i] belong together in the checks below.
        const QString id = QStringLiteral("com.qz.reminder.case%1").arg(n++);
        components << component(id, c.package(id));
    }
    // Installed before load() so that its lines are still there for the count at the end.
    ScopedProgramLogger log;
    const std::vector<Received> items = load(components, configuration());
    ASSERT_EQ(items.size(), std::size(cases));
    for (size_t i = 0; i < items.size(); ++i) {
        const Case &c = cases[i];
        const Received &r = items[i];
        const QString id = components[int(i)]->packageIdentifier();
        EXPECT_EQ(r.item->componentDescription(), components[int(i)])
            << c.name << ": in the order of the list";
        // With 13 cases, `more` must be true for items 0 to 11 and false for item 12.
        EXPECT_EQ(r.more, i + 1 < items.size()) << c.name;
        if (c.content) {
            EXPECT_EQ(r.item->resourcesPath(), contentBundle(id)) << c.name;
            EXPECT_EQ(r.item->applicationName(), QStringLiteral("Content of %1").arg(id)) << c.name;
            EXPECT_FALSE(r.item->presentationPath().isEmpty()) << c.name;
        } else {
            // A refused component still gives an item: no path, no bundle, and the listed title as
            // its name.
            EXPECT_EQ(r.item->resourcesPath(), QString()) << c.name;
            EXPECT_EQ(r.item->resourcesBundle(), nullptr) << c.name;
            EXPECT_EQ(r.item->applicationName(), QStringLiteral("Listed %1").arg(id)) << c.name;
            EXPECT_FALSE(QFileInfo::exists(contentBundle(id))) << c.name << ": refused content is deleted";
        }
    }
    // This is a lower bound, not an exact count. Seven of the refused cases hold a bundle that
    // fails a check.
    EXPECT_GE(log->count(7, QStringLiteral("RemindersLoader - Component is corrupted in")), 5);
    EXPECT_EQ(filesLeftInDownloads(), QStringList()) << "downloaded and moved archives are deleted";
}

// A package cut short at its first source (its connection closed early: shorter than its listed
// size, or, with none listed, an archive whose end is missing) fails that source, and the
// content comes from the next one.
TEST_F(RemindersLoaderTest, APackageCutShortAtItsFirstSourceComesFromTheNext) {
    for (const bool sizeListed : {true, false}) {
        SCOPED_TRACE(sizeListed ? "size listed" : "no size listed");
        // The flag gives cut1 and then cut0. With one shared identifier, the second pass would
        // find the content installed by the first and download nothing.
        const QString id = QStringLiteral("com.qz.reminder.cut%1").arg(sizeListed);
        stageBundle(id, "Photo.bundle", id, "1.4", maker.get(), anchor.get());
        const QUrl whole = serve(id, id + ".zip");
        QFile zip(dir.filePath(QStringLiteral("zips/%1.zip").arg(id)));
        ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
        const QByteArray bytes = zip.readAll();
        // The first source ends the archive early; the next one has all of it.
        const QUrl cut = serveBytes(id + "-cut.zip", bytes.left(bytes.size() * 2 / 3));
        // The component lists only the short archive. The HTTP form of that URL has the same path,
        // so this entry leads it to the whole archive.
        plainSources.insert(cut.path(), service->fileURL(id + ".zip", false));
        ASSERT_NE(whole, cut);
        std::shared_ptr<const ITVKSoftwareComponent> listed = component(id, cut);
        if (sizeListed) {
            // component() returns a pointer to const, so the size is set on a copy. It is the size
            // of the whole archive: with 900 bytes listed and 600 served, the shortfall shows
            // without opening the file.
            auto sized = std::make_shared<TVKSoftwareComponent>(
                static_cast<const TVKSoftwareComponent &>(*listed));
            sized->setSize(quint64(bytes.size()));
            listed = sized;
        }
        const std::vector<Received> items = load({listed}, configuration());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items.front().item->resourcesPath(), contentBundle(id)) << "the next source was not tried";
        EXPECT_EQ(items.front().item->applicationName(), QStringLiteral("Content of %1").arg(id));
        // This covers the partial file of the failed source as well as the archive that was used.
        EXPECT_EQ(filesLeftInDownloads(), QStringList());
    }
}

TEST_F(RemindersLoaderTest, InstalledContentIsUsedAgainAndBrokenContentFetchedAgain) {
    const QString id = QStringLiteral("com.qz.reminder.photo");
    stageBundle(id, "Photo.bundle", id, "1.4", maker.get(), anchor.get());
    const QUrl url = serve(id, id + ".zip");
    ASSERT_FALSE(load({component(id, url)}, configuration()).front().item->resourcesPath().isEmpty());

    // Served no more as an archive: content still comes, from the caches folder.
    serveBytes(id + ".zip", "no archive any more");
    EXPECT_EQ(load({component(id, url)}, configuration()).front().item->resourcesPath(), contentBundle(id));

    // Broken in the caches folder: deleted and fetched again.
    serve(id, id + ".zip");
    ASSERT_TRUE(ReminderContentFixtures::writeFile(contentBundle(id) + "/resources/index.html", "tampered"));
    const std::vector<Received> again = load({component(id, url)}, configuration());
    EXPECT_EQ(again.front().item->resourcesPath(), contentBundle(id));
    // The path is the same before and after, so only the page's text proves that the files were
    // replaced.
    QFile page(contentBundle(id) + "/resources/index.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), QByteArray("<html><body>page</body></html>"));

    // Without an origin to hold signatures to, nothing counts as the maker's.
    TVKRemindersLoader::Configuration noOrigin = configuration();
    // The served archive and the installed content are both good at this point, so the cleared
    // origin alone decides the result.
    noOrigin.signingOrigin.clear();
    EXPECT_EQ(load({component(id, url)}, noOrigin).front().item->resourcesPath(), QString());
}

TEST_F(RemindersLoaderTest, OutsideIdentityCannotLeadOutOfTheBaseFolder) {
    // The base folder is caches/Reminders_us_en, so this file lies beside it, within reach of a
    // path that climbs one level.
    ReminderContentFixtures::writeFile(dir.filePath("caches/victim/Content.bundle/keep"), "keep me");
    // The folder name is built from identifier and version, so each of them gets a component that
    // tries to climb out. Both must still give an item, only without content.
    const std::vector<Received> items =
        load({component(QStringLiteral("../victim"), serveBytes("v.zip", "x"), QStringLiteral("1")),
              component(QStringLiteral("com.qz.reminder.photo"), QUrl(), QStringLiteral("../../x"))},
             configuration());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].item->resourcesPath(), QString());
    EXPECT_EQ(items[1].item->resourcesPath(), QString());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("caches/victim/Content.bundle/keep")));
}

TEST_F(RemindersLoaderTest, CancelStopsTheDownloadAndNothingMoreArrives) {
    const QString id = QStringLiteral("com.qz.reminder.photo");
    stageBundle(id, "Photo.bundle", id, "1.4", maker.get(), anchor.get());
    const QUrl url = serve(id, id + ".zip");
    // The delay keeps the answer outstanding while loading is cancelled. The checks up to the
    // cancel run without turning the event loop, so the download must exist as soon as
    // startLoading() returns.
    service->setRequestDelayMs(3000);
    RecordingDelegate delegate;
    TVKRemindersLoader loader(
        {component(id, url), component(QStringLiteral("com.qz.reminder.second"), QUrl())}, configuration());
    loader.setDelegate(&delegate);
    loader.startLoading();
    ASSERT_TRUE(loader.isLoading());
    ASSERT_NE(loader.download(), nullptr);
    loader.cancelLoading();
    EXPECT_FALSE(loader.isLoading());
    EXPECT_EQ(loader.download(), nullptr);
    // Longer than the answer takes: nothing arrives, nothing is installed.
    spinFor(6s);
    EXPECT_TRUE(delegate.received.empty());
    EXPECT_FALSE(QFileInfo::exists(contentBundle(id)));
    // Started again, it loads both.
    service->setRequestDelayMs(0);
    loader.startLoading();
    // Nothing was received before the restart, so a count of two means both items come from the
    // second run.
    EXPECT_TRUE(spinUntil([&] { return delegate.received.size() == 2; }, 120s));
    EXPECT_EQ(delegate.received.front().item->resourcesPath(), contentBundle(id));
}

TEST_F(RemindersLoaderTest, EachLocaleHasItsOwnBaseFolder) {
    const QString us =
        TVKRemindersLoader::baseFolderPathForLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString de =
        TVKRemindersLoader::baseFolderPathForLocale(QLocale(QLocale::German, QLocale::Germany));
    // The region comes before the language, which only this path shows, since "de_de" reads the
    // same either way.
    EXPECT_TRUE(us.endsWith(QStringLiteral("/Reminders_us_en"))) << us.toStdString();
    EXPECT_TRUE(de.endsWith(QStringLiteral("/Reminders_de_de"))) << de.toStdString();
    EXPECT_EQ(QFileInfo(us).path(), QFileInfo(de).path());
    const std::shared_ptr<const ITVKSoftwareComponent> photo =
        component(QStringLiteral("com.qz.reminder.photo"), QUrl());
    TVKRemindersLoader::Configuration german = configuration();
    // configuration() sets a folder, so it is cleared here to make the loader derive one from the
    // locale.
    german.baseFolderPath.clear();
    german.locale = QLocale(QLocale::German, QLocale::Germany);
    // The loader is never started: its paths depend on the configuration and the component alone,
    // not on installed files.
    const TVKRemindersLoader loader({photo}, german);
    EXPECT_EQ(loader.baseFolderPath(), de);
    EXPECT_EQ(loader.contentBundlePath(*photo),
              de + QStringLiteral("/com.qz.reminder.photo_1.4/Content.bundle"));
}

} // namespace
