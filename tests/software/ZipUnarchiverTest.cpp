// Unpacking zip archives made at test time: a well-formed archive replaces what is in the
// folder, and hostile entries (absolute path, "..", links out of the folder, a huge entry)
// stop the unpacking without anything landing outside.
#include "software/downloads/TVKZipUnarchiver.h"
#include "tests/support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <archive.h>
#include <archive_entry.h>

using namespace pravon;

namespace {

// Builds small zip archives with libarchive and unpacks them into a temporary folder, then looks
// at the file system inside and outside the destination. Archives are described as lists of
// entries, which writeZip turns into files on disk, so a test can store paths and links that an
// ordinary zip tool would not produce. Unpacking is tested in two forms: started on an object that
// reports to a delegate through the event loop, and as a static call that returns a Status
// directly. The fixture gives a test its own temporary folder, with the destination two levels
// down.
struct Entry {
    QString path;
    QByteArray content;  // a file's bytes
    QString linkTarget;  // non-empty: a symbolic link
    bool folder = false;
};

// Returns false when the archive could not be completely written, so callers assert on it before
// unpacking; a broken archive would otherwise look like a refusal by the unarchiver.
bool writeZip(const QString &path, const QList<Entry> &entries) {
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    // Gathers failures over the whole loop. After the first one the && chains skip further headers
    // and data, but the remaining entries are still created and freed.
    bool ok = true;
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_copy_pathname(entry, QFile::encodeName(e.path).constData());
        // The link target is looked at before the folder flag, so an entry with both set becomes a
        // link. With neither, it is a regular file.
        if (!e.linkTarget.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_copy_symlink(entry, QFile::encodeName(e.linkTarget).constData());
            archive_entry_set_perm(entry, 0777);
        } else if (e.folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 04755); // set-id bits never survive
            // The size belongs to the entry's header, so it is set before archive_write_header is
            // called.
            archive_entry_set_size(entry, e.content.size());
        }
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (!e.content.isEmpty())
            ok = ok && archive_write_data(a, e.content.constData(), size_t(e.content.size())) == e.content.size();
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, without which the archive is incomplete. The
    // call stands on the left of && so that it happens even when an earlier step failed.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// A file that cannot be opened and an empty file both give an empty array, so the checks that use
// this compare with text that is not empty.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Recorder : TVKZipUnarchiverDelegate {
    int calls = 0;
    // Empty both before any report and after a successful one, so calls has to be checked first.
    std::optional<Error> error;
    void zipUnarchiverDidFinish(TVKZipUnarchiver *, const std::optional<Error> &e) override {
        ++calls;
        error = e;
    }
};

class ZipUnarchiverTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can take the destination
    // folder as given.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(destination()));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Two levels below the temporary folder, so that ".." entries have somewhere to go.
    QString destination() const { return path(QStringLiteral("cache/unpacked")); }
    // Deleted with everything in it when the fixture goes, including files that landed beside the
    // destination.
    QTemporaryDir dir;
};

TEST_F(ZipUnarchiverTest, UnpacksAndReplacesWithoutFollowingLinks) {
    // What is already there: an older file, and a link that points outside the folder.
    QFile old(destination() + QStringLiteral("/top.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    QFile secret(path(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    // Bait: if the unarchiver opened victim.txt for writing and followed the link, secret.txt
    // would end up holding "replaced".
    ASSERT_TRUE(QFile::link(path(QStringLiteral("secret.txt")), destination() + QStringLiteral("/victim.txt")));

    const QString zip = path(QStringLiteral("good.zip"));
    // The entries cover a folder of its own, a file in it, a leading "./" that must still hit the
    // existing top.txt, a file in the place of the bait link, and a link whose target stays inside
    // the destination and is therefore allowed.
    ASSERT_TRUE(writeZip(zip, {{QStringLiteral("sub/"), {}, {}, true},
                               {QStringLiteral("sub/file.txt"), "inner", {}},
                               {QStringLiteral("./top.txt"), "new", {}},
                               {QStringLiteral("victim.txt"), "replaced", {}},
                               {QStringLiteral("current"), {}, QStringLiteral("sub")}}));
    TVKZipUnarchiver unarchiver(zip, destination());
    Recorder recorder;
    unarchiver.setDelegate(&recorder);
    unarchiver.startUnarchiving();
    // The running state is set within the call itself, before the event loop turns, which is what
    // lets the second start be ignored.
    EXPECT_TRUE(unarchiver.isRunning());
    unarchiver.startUnarchiving(); // ignored while running
    ASSERT_TRUE(test::waitFor([&] { return recorder.calls > 0; }, test::LongWaitLimitMs));
    EXPECT_EQ(recorder.calls, 1);
    // The streamed text is evaluated only when the check fails, that is when there is an error to
    // dereference.
    EXPECT_FALSE(recorder.error.has_value()) << recorder.error->toString().toStdString();
    EXPECT_FALSE(unarchiver.isRunning());
    EXPECT_EQ(readFile(destination() + QStringLiteral("/sub/file.txt")), "inner");
    EXPECT_EQ(readFile(destination() + QStringLiteral("/top.txt")), "new");
    // Read through the unpacked link: current leads to sub, so this is the same file as
    // sub/file.txt.
    EXPECT_EQ(readFile(destination() + QStringLiteral("/current/file.txt")), "inner");
    // The link itself was replaced by a real file; the new text went there and the file it used to
    // point at is unchanged.
    EXPECT_FALSE(QFileInfo(destination() + QStringLiteral("/victim.txt")).isSymLink());
    EXPECT_EQ(readFile(destination() + QStringLiteral("/victim.txt")), "replaced");
    EXPECT_EQ(readFile(path(QStringLiteral("secret.txt"))), "secret");
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(destination() + QStringLiteral("/top.txt")).constData(), &info), 0);
    // The mask covers the set-user-id, set-group-id and sticky bits. The entry was stored as
    // 04755, so a mode taken over unchanged would leave 04000 here.
    EXPECT_EQ(info.st_mode & 07000, 0u);
}

TEST_F(ZipUnarchiverTest, HostileEntriesStopTheUnpacking) {
    // Not created by the test, so its mere existence after a case means that an entry escaped.
    const QString outside = path(QStringLiteral("outside"));
    struct Case {
        const char *name;
        QList<Entry> entries;
        int code;
        // An absolute path is checked as it is, a relative one below the destination, and an empty
        // one is not checked.
        QString mustNotExist;
    };
    const QByteArray big(1024 * 1024, '\0');
    // The destination is cache/unpacked in the temporary folder. From there
    // ../../outside-dotdot.txt leads to the temporary folder itself, and a/../../up.txt leaves a,
    // then unpacked, and ends at cache/up.txt. Both places are writable, so a missing file shows a
    // refusal and not a lack of permission.
    const Case cases[] = {
        {"absolute path", {{outside + QStringLiteral("/abs.txt"), "x", {}}}, TVKZipUnarchiver::UnsafeEntry,
         outside + QStringLiteral("/abs.txt")},
        {"dot-dot", {{QStringLiteral("../../outside-dotdot.txt"), "x", {}}}, TVKZipUnarchiver::UnsafeEntry,
         path(QStringLiteral("outside-dotdot.txt"))},
        {"dot-dot inside a path", {{QStringLiteral("a/../../up.txt"), "x", {}}}, TVKZipUnarchiver::UnsafeEntry,
         path(QStringLiteral("cache/up.txt"))},
        {"link that climbs out", {{QStringLiteral("out"), {}, QStringLiteral("../../outside")}},
         TVKZipUnarchiver::UnsafeEntry, QString()},
        {"link to an absolute place", {{QStringLiteral("etc"), {}, QStringLiteral("/etc")}},
         TVKZipUnarchiver::UnsafeEntry, QString()},
        {"huge entry", {{QStringLiteral("huge.bin"), big, {}}}, TVKZipUnarchiver::TooLarge, QStringLiteral("huge.bin")},
    };
    TVKZipUnarchiver::Limits limits;
    // 65536 bytes, against the 1048576 bytes of big. The other entries hold at most one byte, so
    // they are refused for their paths or targets and not for their size.
    limits.maxEntryBytes = 64 * 1024;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = path(QStringLiteral("hostile.zip"));
        QFile::remove(zip);
        ASSERT_TRUE(writeZip(zip, c.entries));
        // The cancel flag of the static form, which runs to its end inside the call. It stays
        // false, so a failure here comes from the entry.
        const std::atomic<bool> never(false);
        const Status status = TVKZipUnarchiver::extract(zip, destination(), limits, never);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().domain, TVKZipUnarchiver::ErrorDomain);
        EXPECT_EQ(status.error().code, c.code) << status.error().toString().toStdString();
        if (!c.mustNotExist.isEmpty()) {
            const QString place = QDir::isAbsolutePath(c.mustNotExist) ? c.mustNotExist : destination() + QLatin1Char('/') + c.mustNotExist;
            // For the huge entry this also means that no partly written huge.bin is left in the
            // destination.
            EXPECT_FALSE(QFileInfo::exists(place)) << place.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(outside));
    }
    // An entry below the archive's own link is not written through the link: the link gives
    // way to a real folder.
    const QString linked = path(QStringLiteral("linked.zip"));
    // The order matters: the link l is unpacked before the entry that uses l as a folder.
    // Followed, the link would put the file at inside/through.txt.
    ASSERT_TRUE(writeZip(linked, {{QStringLiteral("inside/"), {}, {}, true},
                                  {QStringLiteral("l"), {}, QStringLiteral("inside")},
                                  {QStringLiteral("l/through.txt"), "x", {}}}));
    const std::atomic<bool> notCancelled(false);
    EXPECT_TRUE(TVKZipUnarchiver::extract(linked, destination(), limits, notCancelled).ok());
    EXPECT_FALSE(QFileInfo::exists(destination() + QStringLiteral("/inside/through.txt")));
    EXPECT_FALSE(QFileInfo(destination() + QStringLiteral("/l")).isSymLink());
    EXPECT_EQ(readFile(destination() + QStringLiteral("/l/through.txt")), "x");

    // Within its limits the same big entry unpacks.
    const QString zip = path(QStringLiteral("big.zip"));
    ASSERT_TRUE(writeZip(zip, {{QStringLiteral("big.bin"), big, {}}}));
    const std::atomic<bool> never(false);
    // Default limits in place of the 64 KiB used above, which shows that the limit and not the
    // content stopped the huge entry.
    EXPECT_TRUE(TVKZipUnarchiver::extract(zip, destination(), TVKZipUnarchiver::Limits(), never).ok());
    EXPECT_EQ(QFileInfo(destination() + QStringLiteral("/big.bin")).size(), big.size());
}

// Names from the archive (and the archive's own name) reach the message as they are: a "%1" or
// "%2" in them takes none of the figures that follow.
TEST_F(ZipUnarchiverTest, NamesWithPlaceholdersReachTheMessageAsTheyAre) {
    struct Case {
        const char *name;
        QString archiveName;
        QList<Entry> entries;
        QString expected; // the whole message
    };
    const QByteArray big(128 * 1024, 'b');
    const Case cases[] = {
        {"an entry larger than its limit", QStringLiteral("big.zip"), {{QStringLiteral("huge %1%2.bin"), big, {}}},
         QStringLiteral("The entry \"huge %1%2.bin\" is larger than 65536 bytes")},
        {"an archive of more entries than its limit", QStringLiteral("many %2 %1.zip"),
         {{QStringLiteral("a.txt"), "a", {}}, {QStringLiteral("b.txt"), "b", {}}, {QStringLiteral("c.txt"), "c", {}}},
         path(QStringLiteral("many %2 %1.zip")) + QStringLiteral(" has more than 2 entries")},
    };
    TVKZipUnarchiver::Limits limits;
    // The two limits do not get in each other's way: the first archive has one entry of 131072
    // bytes, over the 65536 allowed, and the second has three entries of one byte, over the count
    // of 2.
    limits.maxEntryBytes = 64 * 1024;
    limits.maxEntries = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = path(c.archiveName);
        ASSERT_TRUE(writeZip(zip, c.entries));
        const std::atomic<bool> never(false);
        const Status status = TVKZipUnarchiver::extract(zip, destination(), limits, never);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, TVKZipUnarchiver::TooLarge);
        // Compared as a whole, so a placeholder filled in anywhere in the name would change the
        // text and fail.
        EXPECT_EQ(status.error().localizedDescription(), c.expected);
    }
}

TEST_F(ZipUnarchiverTest, ArchivesThatCannotBeReadAndCancelledUnpackings) {
    QFile text(path(QStringLiteral("not-a-zip.zip")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("just some text, no archive\n") > 0);
    text.close();
    // A file that is no archive and a file that does not exist give the same code, CannotOpen, and
    // both report it through the delegate after a normal start.
    for (const QString &archive : {path(QStringLiteral("not-a-zip.zip")), path(QStringLiteral("missing.zip"))}) {
        SCOPED_TRACE(archive.toStdString());
        TVKZipUnarchiver unarchiver(archive, destination());
        Recorder recorder;
        unarchiver.setDelegate(&recorder);
        unarchiver.startUnarchiving();
        ASSERT_TRUE(test::waitFor([&] { return recorder.calls > 0; }, test::LongWaitLimitMs));
        ASSERT_TRUE(recorder.error.has_value());
        // The domain is spelled out here and not taken from ErrorDomain, so a change to its text
        // is noticed.
        EXPECT_EQ(recorder.error->domain, QStringLiteral("com.qz.tarvik.unarchive.zip"));
        EXPECT_EQ(recorder.error->code, TVKZipUnarchiver::CannotOpen);
    }

    // Cancelled: the delegate never hears of it; the same unarchiver runs again afterwards.
    const QString zip = path(QStringLiteral("small.zip"));
    ASSERT_TRUE(writeZip(zip, {{QStringLiteral("a.txt"), "a", {}}}));
    TVKZipUnarchiver unarchiver(zip, destination());
    Recorder cancelled;
    unarchiver.setDelegate(&cancelled);
    unarchiver.startUnarchiving();
    // No event loop turn lies between start and cancel, so nothing has been reported yet, and the
    // unarchiver must be idle as soon as this returns.
    unarchiver.cancel();
    EXPECT_FALSE(unarchiver.isRunning());
    Recorder again;
    // The second run reports to a new recorder, so a call can be told apart by run. The wait below
    // gives a late report time to arrive before cancelled.calls is read.
    unarchiver.setDelegate(&again);
    unarchiver.startUnarchiving();
    ASSERT_TRUE(test::waitFor([&] { return again.calls > 0; }, test::LongWaitLimitMs));
    EXPECT_FALSE(again.error.has_value());
    EXPECT_EQ(cancelled.calls, 0);
    // The static form stops at once when asked to.
    const std::atomic<bool> stop(true);
    // The same archive has just been unpacked without error, so this failure comes from the flag.
    // Unlike cancel(), which leaves the delegate without a report, the static form returns an
    // error with the code Cancelled.
    const Status stopped = TVKZipUnarchiver::extract(zip, destination(), TVKZipUnarchiver::Limits(), stop);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().code, TVKZipUnarchiver::Cancelled);
}

} // namespace
