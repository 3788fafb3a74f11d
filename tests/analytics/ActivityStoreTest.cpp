#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKActivityStore.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/analytics/ScopedUmask.h"
#include "tests/analytics/StoreProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {
namespace {

std::shared_ptr<TLKActivity> hitAt(double timestamp, const QString &label = {}) {
    auto hit = TLKActivity::eventActivity(QStringLiteral("c"), QStringLiteral("a"), label);
    if (timestamp > 0)
        hit->setTimestamp(timestamp);
    return hit;
}

// A second connection to a store file, as another process would hold it.
class OtherConnection {
public:
    explicit OtherConnection(const QString &path) { sqlite3_open(QFile::encodeName(path).constData(), &db_); }
    ~OtherConnection() { sqlite3_close(db_); }
    int exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // The states of the saved records in order of their time.
    QList<int> states() {
        QList<int> found;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT state FROM activity_request ORDER BY timestamp, id", -1, &s, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                found << sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return found;
    }

private:
    sqlite3 *db_ = nullptr;
};

class ActivityStore : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("Tallykit-test.sqlite")); }
    std::shared_ptr<TLKActivityStore> openStore() { return TLKActivityStore::activityStoreWithURL(path()); }
    // Seen from outside: the store object may hold the file (and its ownership) meanwhile.
    std::uint64_t recordsOnDisk() { return test::storedRecordCount(path()); }

    test::ScopedRecordingKitLogger log;
    QTemporaryDir dir;
    std::shared_ptr<TLKActivityStore> store = openStore();
};

TEST_F(ActivityStore, NothingIsCreatedUntilFirstUse) {
    EXPECT_FALSE(TLKActivityStore::activityStoreWithURL(QString()));
    EXPECT_EQ(log->linesContaining("Invalid arguments").size(), 1);
    EXPECT_FALSE(store->hasStoreData());
    EXPECT_EQ(store->numberOfActivityRequests(), 0u);
    EXPECT_FALSE(store->earliestActivityRequest());
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(log->linesContaining("No exceeded activity requests.").isEmpty());
    EXPECT_FALSE(store->knownNumberOfActivityRequests().has_value());
}

TEST_F(ActivityStore, EarliestAndLatestSurviveARestartWithTheirState) {
    for (double t : {30.0, 10.0, 20.0})
        ASSERT_TRUE(store->addRequest(hitAt(t), QString(), 0));
    EXPECT_TRUE(store->hasChanges());
    ASSERT_TRUE(store->save());
    EXPECT_EQ(store->knownNumberOfActivityRequests(), 3u);
    auto earliest = store->earliestActivityRequest();
    ASSERT_TRUE(earliest);
    EXPECT_EQ(earliest->timestamp, 10.0);
    EXPECT_EQ(store->latestActivityRequest()->timestamp, 30.0);
    store->setState(earliest, TLKActivityRequest::MarkedState);
    ASSERT_TRUE(store->save());
    store.reset(); // the program ends

    auto reopened = openStore();
    auto again = reopened->earliestActivityRequest();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->state, TLKActivityRequest::MarkedState);
    ASSERT_TRUE(again->activity);
    EXPECT_EQ(again->activity->eventCategory(), "c");
    EXPECT_EQ(reopened->numberOfActivityRequests(), 3u);
}

TEST_F(ActivityStore, RecordTimes) {
    const double before = TLKActivity::currentTimestamp();
    auto own = store->addRequest(hitAt(1234.5), QString(), 0);
    auto given = store->addRequest(hitAt(1234.5), QString(), 99);
    auto url = store->addRequest(nullptr, QStringLiteral("https://example.invalid/x"), 0);
    EXPECT_EQ(own->timestamp, 1234.5);
    EXPECT_EQ(given->timestamp, 99.0);
    EXPECT_GE(url->timestamp, before);
    EXPECT_FALSE(store->removeActivityRequestWithTimestamp(5.0));
    EXPECT_TRUE(store->hasChanges()); // removing never saves
}

TEST_F(ActivityStore, CapacityRefusesNewHitsAndKeepsOldOnes) {
    store->setCapacity(60);
    for (int i = 1; i <= 60; ++i)
        ASSERT_TRUE(store->addRequest(hitAt(i), QString(), 0)) << i;
    ASSERT_TRUE(store->save());
    EXPECT_FALSE(store->addRequest(hitAt(61), QString(), 0));
    EXPECT_EQ(log->linesContaining("Unable to add new activity request. Exceeded capacity {capacity: 60}").size(), 1);
    EXPECT_EQ(recordsOnDisk(), 60u);
    EXPECT_EQ(store->earliestActivityRequest()->timestamp, 1.0);

    store->setCapacity(0);
    log->clear();
    ASSERT_TRUE(store->addRequest(hitAt(61), QString(), 0));
    EXPECT_EQ(log->linesContaining("Did insert <").size(), 1);
}

TEST_F(ActivityStore, FailedSaveRollsBackSoARetryStoresTheHitOnce) {
    ASSERT_TRUE(store->addRequest(hitAt(1), QString(), 0));
    ASSERT_TRUE(store->save());
    store->setBusyTimeoutMs(50);
    {
        OtherConnection other(path());
        ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK); // holds the write lock
        ASSERT_TRUE(store->addRequest(hitAt(2), QString(), 0));
        const Status failed = store->save();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().domain, TLKActivityStore::SQLiteErrorDomain);
        EXPECT_FALSE(store->hasChanges());
        EXPECT_EQ(log->linesContaining("Unable to save changes").size(), 1);
        other.exec("ROLLBACK");
    }
    ASSERT_TRUE(store->addRequest(hitAt(2), QString(), 0)); // the retry
    ASSERT_TRUE(store->save());
    EXPECT_EQ(recordsOnDisk(), 2u);
}

TEST_F(ActivityStore, RemovalByIdentifierTakesExactlyThatRecord) {
    auto first = store->addRequest(hitAt(5, QStringLiteral("first")), QString(), 0);
    auto second = store->addRequest(hitAt(5, QStringLiteral("second")), QString(), 0);
    ASSERT_TRUE(store->save());
    EXPECT_TRUE(store->removeExistingObjectWithID(second->objectID));
    ASSERT_TRUE(store->save());
    auto left = store->earliestActivityRequest();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->activity->eventLabel(), "first");
    EXPECT_FALSE(store->removeExistingObjectWithID(second->objectID));
}

TEST_F(ActivityStore, DidSaveListsDeletedRecordsWithTheirState) {
    auto marked = store->addRequest(hitAt(1), QString(), 0);
    auto plain = store->addRequest(hitAt(2), QString(), 0);
    ASSERT_TRUE(store->save());
    store->setState(marked, 1);
    ASSERT_TRUE(store->save());
    QVariantList deleted;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        TLKActivityStore::DidSaveNotification, NotificationObject(store.get()), [&](const Notification &n) {
            deleted = n.userInfo.value(TLKActivityStore::UnderlyingNotificationKey)
                          .toMap()
                          .value(TLKActivityStore::DeletedObjectsKey)
                          .toList();
        });
    store->removeExistingObjectWithID(marked->objectID);
    store->removeExistingObjectWithID(plain->objectID);
    ASSERT_TRUE(store->save());
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(deleted.size(), 2);
    QList<int> states;
    for (const auto &d : deleted)
        states << d.toMap().value("state").toInt();
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, QList<int>({0, 1}));
}

// A record read and marked inside one write transaction: the save commits it, and a scope that
// ends without a save leaves nothing open (another connection can write at once) and keeps its
// changes pending for a later save.
TEST_F(ActivityStore, WriteTransactionEndsWithTheSaveOrWithNothingWritten) {
    const struct {
        const char *name;
        bool saveInside;
    } cases[] = {{"saved inside", true}, {"left without a save", false}};
    for (const auto &c : cases) {
        ASSERT_TRUE(store->addRequest(hitAt(1), QString(), 0)) << c.name;
        ASSERT_TRUE(store->save()) << c.name;
        OtherConnection other(path());
        {
            TLKActivityStore::WriteTransaction transaction(*store);
            auto earliest = store->earliestActivityRequest();
            ASSERT_TRUE(earliest) << c.name;
            store->setState(earliest, TLKActivityRequest::MarkedState);
            if (c.saveInside) {
                ASSERT_TRUE(store->save()) << c.name;
                EXPECT_EQ(other.states(), QList<int>({TLKActivityRequest::MarkedState})) << c.name;
            }
        }
        EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK) << c.name;
        other.exec("ROLLBACK");
        EXPECT_EQ(store->hasChanges(), !c.saveInside) << c.name;
        ASSERT_TRUE(store->save()) << c.name; // what was left pending goes now
        EXPECT_EQ(other.states(), QList<int>({TLKActivityRequest::MarkedState})) << c.name;
        store->removeActivityRequest(store->earliestActivityRequest());
        ASSERT_TRUE(store->save()) << c.name;
    }
    EXPECT_TRUE(log->linesContaining("Unable to save changes").isEmpty());
}

// While another connection holds the write lock the transaction cannot be taken: the fetches
// still read, a save inside fails with the lock's error and drops its changes, and once the
// scope is over the store saves as usual.
TEST_F(ActivityStore, WriteTransactionThatCannotBeTakenStillReadsAndFailsItsSave) {
    ASSERT_TRUE(store->addRequest(hitAt(1, QStringLiteral("first")), QString(), 0));
    ASSERT_TRUE(store->save());
    store->setBusyTimeoutMs(50);
    OtherConnection other(path());
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    {
        TLKActivityStore::WriteTransaction transaction(*store);
        auto earliest = store->earliestActivityRequest();
        ASSERT_TRUE(earliest);
        EXPECT_EQ(earliest->activity->eventLabel(), "first");
        store->setState(earliest, TLKActivityRequest::MarkedState);
        const Status failed = store->save();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().domain, TLKActivityStore::SQLiteErrorDomain);
        EXPECT_EQ(failed.error().code, SQLITE_BUSY);
        EXPECT_FALSE(store->hasChanges());
    }
    EXPECT_EQ(log->linesContaining("Unable to save changes").size(), 1);
    other.exec("ROLLBACK");
    EXPECT_EQ(other.states(), QList<int>({0}));
    store->setState(store->earliestActivityRequest(), TLKActivityRequest::MarkedState);
    ASSERT_TRUE(store->save());
    EXPECT_EQ(other.states(), QList<int>({TLKActivityRequest::MarkedState}));
}

TEST_F(ActivityStore, UnreadableFilesAreMovedAsideAndANewStoreStarts) {
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        QString aside;
    } cases[] = {
        {"not a database",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'x'));
         },
         ".damaged"},
        {"another schema version",
         [](const QString &p) {
             OtherConnection c(p);
             c.exec("CREATE TABLE activity_request (id INTEGER PRIMARY KEY, stuff TEXT); PRAGMA user_version=7;");
         },
         ".schema-7"},
        {"someone else's database",
         [](const QString &p) {
             OtherConnection c(p);
             c.exec("CREATE TABLE t (x);");
         },
         ".schema-0"},
    };
    for (const auto &c : cases) {
        QFile::remove(path());
        c.make(path());
        auto damaged = openStore();
        ASSERT_TRUE(damaged->addRequest(hitAt(1), QString(), 0)) << c.name;
        ASSERT_TRUE(damaged->save()) << c.name;
        EXPECT_TRUE(QFileInfo::exists(path() + c.aside)) << c.name;
        damaged.reset();
        EXPECT_EQ(recordsOnDisk(), 1u) << c.name;
    }
}

TEST_F(ActivityStore, FileThatCannotBeMadeLeavesTheStoreWithoutContext) {
    auto nowhere = TLKActivityStore::activityStoreWithURL(dir.filePath(QStringLiteral("missing/dir/x.sqlite")));
    EXPECT_THROW(nowhere->addRequest(hitAt(1), QString(), 0), TLKActivityStore::MissingContextError);
    EXPECT_EQ(log->linesContaining("Failed to add persistent store").size(), 1);
    EXPECT_FALSE(nowhere->save());
    EXPECT_EQ(nowhere->numberOfActivityRequests(), 0u);
}

TEST_F(ActivityStore, ResetDeletesTheFileAndTheNextInsertStartsAnew) {
    ASSERT_TRUE(store->addRequest(hitAt(1), QString(), 0));
    ASSERT_TRUE(store->save());
    EXPECT_TRUE(store->resetDataStore());
    EXPECT_FALSE(QFileInfo::exists(path()));
    ASSERT_TRUE(store->addRequest(hitAt(2), QString(), 0));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(recordsOnDisk(), 1u);
}

} // namespace
} // namespace pravon

namespace pravon {
namespace {

// Writes beyond `bytes` in any file fail (EFBIG), as on a full disk, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

mode_t modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST_F(ActivityStore, OpenThatFailedIsTriedAgainAtTheNextUse) {
    const QString folder = dir.filePath(QStringLiteral("later"));
    const QString inFolder = folder + QStringLiteral("/store.sqlite");
    std::shared_ptr<TLKActivityStore> owner;
    std::unique_ptr<OtherConnection> locker;
    std::unique_ptr<FileSizeLimit> full;
    const struct {
        const char *name;
        QString path;
        std::function<void()> cause;
        std::function<void()> cure;
    } cases[] = {
        {"folder missing", inFolder, [] {}, [&] { ASSERT_TRUE(QDir().mkpath(folder)); }},
        {"another copy owns the store", path(),
         [&] {
             owner = openStore();
             ASSERT_TRUE(owner->context());
         },
         [&] { owner.reset(); }},
        {"write lock held past the busy time-out", path(),
         [&] {
             locker = std::make_unique<OtherConnection>(path());
             ASSERT_EQ(locker->exec("BEGIN IMMEDIATE"), SQLITE_OK);
         },
         [&] { locker.reset(); }},
        {"full disk", path(), [&] { full = std::make_unique<FileSizeLimit>(0); }, [&] { full.reset(); }},
    };
    for (const auto &c : cases) {
        QFile::remove(path());
        QFile::remove(path() + "-wal");
        QFile::remove(path() + "-shm");
        c.cause();
        auto store = TLKActivityStore::activityStoreWithURL(c.path);
        store->setBusyTimeoutMs(50);
        EXPECT_THROW(store->addRequest(hitAt(1), QString(), 0), TLKActivityStore::MissingContextError) << c.name;
        EXPECT_FALSE(store->hasContext()) << c.name;
        c.cure();
        ASSERT_TRUE(store->addRequest(hitAt(2, QStringLiteral("kept")), QString(), 0)) << c.name;
        ASSERT_TRUE(store->save()) << c.name;
        EXPECT_EQ(test::storedLabels(c.path), QStringList({"kept"})) << c.name;
    }
}

TEST_F(ActivityStore, StoreFilesAreOwnerOnly) {
    const test::ScopedUmask mask(022);
    const struct {
        const char *name;
        std::function<void()> before;
    } cases[] = {
        {"new store", [] {}},
        {"store of an earlier version, readable by all",
         [&] {
             auto earlier = openStore();
             ASSERT_TRUE(earlier->addRequest(hitAt(1, QStringLiteral("old")), QString(), 0));
             ASSERT_TRUE(earlier->save());
             earlier.reset();
             ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
         }},
    };
    for (const auto &c : cases) {
        for (const char *tail : {"", "-wal", "-shm", ".lock"})
            QFile::remove(path() + tail);
        c.before();
        auto s = openStore();
        ASSERT_TRUE(s->addRequest(hitAt(2), QString(), 0)) << c.name;
        ASSERT_TRUE(s->save()) << c.name;
        for (const char *tail : {"", "-wal", "-shm", ".lock"}) {
            ASSERT_TRUE(QFileInfo::exists(path() + tail)) << c.name << tail;
            EXPECT_EQ(modeOf(path() + tail), 0600u) << c.name << tail;
        }
    }
}

TEST_F(ActivityStore, SymbolicLinkInPlaceOfTheStoreIsRefused) {
    const QString target = dir.filePath(QStringLiteral("elsewhere.sqlite"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ::chmod(QFile::encodeName(target).constData(), 0644);
    ASSERT_TRUE(QFile::link(target, path()));
    EXPECT_THROW(store->addRequest(hitAt(1), QString(), 0), TLKActivityStore::MissingContextError);
    EXPECT_EQ(QFileInfo(target).size(), 0);
    EXPECT_EQ(modeOf(target), 0644u);
}

// Stands in for another process that puts a symbolic link at the store's path after the store's
// own checks of the path and before SQLite opens it: registered as the default VFS, it swaps the
// link in when SQLite resolves the store's path name, then lets the real VFS go on.
class LinkSwappingVfs {
public:
    LinkSwappingVfs(const QString &storePath, const QString &target)
        : storePath_(QFile::encodeName(storePath)), target_(QFile::encodeName(target)) {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_; // pAppData stays the real one's: the real VFS reads it
        vfs_.zName = "link-swapping";
        vfs_.xFullPathname = &fullPathname;
        current_ = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~LinkSwappingVfs() {
        sqlite3_vfs_unregister(&vfs_);
        current_ = nullptr;
    }
    LinkSwappingVfs(const LinkSwappingVfs &) = delete;
    LinkSwappingVfs &operator=(const LinkSwappingVfs &) = delete;
    bool swapped() const { return swapped_; }

private:
    static int fullPathname(sqlite3_vfs *, const char *name, int size, char *out) {
        LinkSwappingVfs *self = current_;
        if (!self->swapped_ && self->storePath_ == name) {
            self->swapped_ = ::unlink(name) == 0 && ::symlink(self->target_.constData(), name) == 0;
        }
        return self->real_->xFullPathname(self->real_, name, size, out);
    }

    static inline LinkSwappingVfs *current_ = nullptr;
    const QByteArray storePath_;
    const QByteArray target_;
    sqlite3_vfs *real_ = nullptr;
    sqlite3_vfs vfs_{};
    bool swapped_ = false;
};

TEST_F(ActivityStore, SymbolicLinkSwappedInAfterTheChecksIsNotFollowed) {
    const QString target = dir.filePath(QStringLiteral("elsewhere.sqlite"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        LinkSwappingVfs swapping(path(), target);
        EXPECT_THROW(store->addRequest(hitAt(1), QString(), 0), TLKActivityStore::MissingContextError);
        ASSERT_TRUE(swapping.swapped());
    }
    EXPECT_EQ(QFileInfo(target).size(), 0);
    for (const char *tail : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(target + tail)) << tail;
    EXPECT_EQ(QFileInfo(path()).symLinkTarget(), target);
}

} // namespace
} // namespace pravon
