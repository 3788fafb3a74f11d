/*
 * Keeps activity records in an SQLite file and gathers changes in memory until save() writes them
 * in one transaction. Work on the file goes through context(), which takes a lock file, makes the
 * files owner-only, opens and checks the database, and moves damaged or foreign files aside.
 * addRequest(), setState() and removeActivityRequest() fill the pending sets inserted_, updated_
 * and deleted_ and post a change notification; the fetches read saved rows. save() needs an
 * already open connection and empties the sets whether the writing commits or fails.
 * WriteTransaction lets reads and the save() after them share one write lock.
 */
#include "analytics/kit/TLKActivityStore.h"

#include "analytics/kit/SQLiteLibrary.h"
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKActivityToDataTransformer.h"
#include "analytics/kit/TLKLogger.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/foundation/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

namespace {

const QString TLKActivityStoreClassName = QStringLiteral("TLKActivityStore");

void logStoreLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, TLKActivityStoreClassName, receiver, line, message);
}

// AUTOINCREMENT keeps the identifier of a deleted row from being given to a later one, so a held
// TLKActivityRequestID does not come to name another record. The index has the columns of the
// ORDER BY in groupedFetch(), which can walk it in either direction.
const char *const StoreSchemaSql =
    "CREATE TABLE activity_request ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " timestamp REAL NOT NULL,"
    " activity BLOB,"
    " url_string TEXT,"
    " state INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX activity_request_timestamp ON activity_request (timestamp, id);";

// The order is a contract with storeRecordFromRow(), which reads by position, from 0 for id to 4
// for state. fetchOne() has a second list that must keep the same places.
const char *const StoreColumns = "id, timestamp, activity, url_string, state";

// A prepared statement, finalised on every path.
class StoreStatement {
public:
    // For statements run once, such as the checks during opening. A failed prepare is not reported
    // here, so callers test prepared() before they step.
    StoreStatement(const SQLiteLibrary &sqlite, sqlite3 *db, const char *sql) : sqlite_(sqlite) {
        rc_ = sqlite_.prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    // finalize() accepts null, so a failed prepare needs no case of its own.
    ~StoreStatement() { sqlite_.finalize(stmt_); }
    StoreStatement(const StoreStatement &) = delete;
    StoreStatement &operator=(const StoreStatement &) = delete;
    bool prepared() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    int prepareCode() const { return rc_; }
    sqlite3_stmt *get() const { return stmt_; }

private:
    const SQLiteLibrary &sqlite_;
    sqlite3_stmt *stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

} // namespace

// A statement of the store's cache: prepared once per connection, reset and unbound after
// every use.
class CachedStoreStatement {
public:
    // Looks the SQL up in the store's cache and prepares it on first use. Two live objects with
    // the same SQL would share one sqlite3_stmt, and the first to end would reset it under the
    // other, so keep their scopes apart. An object must also end before closeConnection()
    // finalises the cached statements.
    CachedStoreStatement(TLKActivityStore &store, const char *sql) : sqlite_(*store.sqlite_) {
        // A reference into the cache, null when the SQL is new, so that prepare_v3() writes the
        // handle straight into the entry.
        auto &slot = store.statements_[sql];
        if (!slot) {
            rc_ = sqlite_.prepare_v3(store.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
            if (rc_ != SQLITE_OK) {
                sqlite_.finalize(slot);
                // The entry stays but holds null, so the next use of this SQL prepares it again.
                slot = nullptr;
            }
        }
        stmt_ = slot;
    }
    ~CachedStoreStatement() {
        if (stmt_) {
            // A statement left standing on a row would hold its read transaction open; fetchOne()
            // stops after one row and relies on this reset.
            sqlite_.reset(stmt_);
            // reset() keeps bound values. Clearing them matters to save(), which leaves the
            // parameter of a missing hit or URL unbound and counts on it being NULL, not the value
            // of the previous record.
            sqlite_.clear_bindings(stmt_);
        }
    }
    CachedStoreStatement(const CachedStoreStatement &) = delete;
    CachedStoreStatement &operator=(const CachedStoreStatement &) = delete;
    bool prepared() const { return stmt_ != nullptr; }
    int prepareCode() const { return rc_; }
    sqlite3_stmt *get() const { return stmt_; }

private:
    const SQLiteLibrary &sqlite_;
    sqlite3_stmt *stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

namespace {

// Turns the current row into a new record. A NULL hit leaves activity empty and a NULL URL leaves
// a null string, the same marks a record has before it is saved.
std::shared_ptr<TLKActivityRequest> storeRecordFromRow(const SQLiteLibrary &sqlite, sqlite3_stmt *stmt,
                                                       bool withActivity = true) {
    auto record = std::make_shared<TLKActivityRequest>();
    record->objectID.value = sqlite.column_int64(stmt, 0);
    record->timestamp = sqlite.column_double(stmt, 1);
    if (withActivity && sqlite.column_type(stmt, 2) == SQLITE_BLOB) {
        const auto *bytes = static_cast<const char *>(sqlite.column_blob(stmt, 2));
        const int size = sqlite.column_bytes(stmt, 2);
        // QByteArray copies the bytes here; the pointer from column_blob() is valid only until the
        // statement steps on or is reset.
        record->activity = TLKActivityToDataTransformer::reverseTransformedValue(QByteArray(bytes, size));
    }
    if (sqlite.column_type(stmt, 3) == SQLITE_TEXT)
        record->urlString = QString::fromUtf8(reinterpret_cast<const char *>(sqlite.column_text(stmt, 3)),
                                              sqlite.column_bytes(stmt, 3));
    record->state = static_cast<std::uint16_t>(sqlite.column_int(stmt, 4));
    return record;
}

QVariantMap storeRecordSummary(const TLKActivityRequest &record) {
    return {{QStringLiteral("objectID"), QVariant::fromValue<qint64>(record.objectID.value)},
            {QStringLiteral("state"), int(record.state)},
            {QStringLiteral("timestamp"), record.timestamp}};
}

} // namespace

// Returns null for an empty path. Otherwise no file is touched yet: opening waits for the first
// call that reaches context().
std::shared_ptr<TLKActivityStore> TLKActivityStore::activityStoreWithURL(const QString &storePath) {
    if (storePath.isEmpty()) {
        TLK_LOG(logStoreLine(TLKLogger::Tag::Error, nullptr, __LINE__, QStringLiteral("Invalid arguments")));
        return nullptr;
    }
    return std::make_shared<TLKActivityStore>(storePath);
}

TLKActivityStore::TLKActivityStore(QString storePath) : storePath_(std::move(storePath)) {
    TLKActivityToDataTransformer::registerTransformer();
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, VKFormat("Init {%@}", storePath_)));
}

// Pending changes are not saved here. The connection closes before the lock goes, so another copy
// cannot take the store while this one still has it open.
TLKActivityStore::~TLKActivityStore() {
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc")));
    closeConnection();
    releaseOwnership();
}

QString TLKActivityStore::description() const {
    return VKFormat("<TLKActivityStore: %p> {%@}", static_cast<const void *>(this), storePath_);
}

// With an open connection the text describes its latest failed call, so build the error before
// running more SQL; save() makes its error before the ROLLBACK. Without a connection the text is
// the general one for the code, and without the library it is empty.
Error TLKActivityStore::sqliteError(int code) const {
    const QString text = !sqlite_ ? QString()
                         : db_    ? QString::fromUtf8(sqlite_->errmsg(db_))
                                  : QString::fromUtf8(sqlite_->errstr(code));
    return Error::make(SQLiteErrorDomain, code, text);
}

// Opens and checks the database and gives an empty file its schema. The outcome tells context()
// what to do next: Damaged and OtherSchema have the file moved aside, while Failed leaves it in
// place for a later try.
TLKActivityStore::OpenOutcome TLKActivityStore::openConnection(QString *errorText, int *foundVersion) {
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(storePath_);
    // NOFOLLOW: a symbolic link put at the path after prepareOwnerOnlyFiles() looked at it is
    // refused by the open itself, not followed.
    int rc = sqlite_->open_v2(path.constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        *errorText = QString::fromUtf8(db ? sqlite_->errmsg(db) : sqlite_->errstr(rc));
        // SQLite can hand back a handle even when the open fails, and it must still be closed;
        // close_v2() accepts null.
        sqlite_->close_v2(db);
        return OpenOutcome::Failed;
    }
    sqlite_->busy_timeout(db, busyTimeoutMs_);
    // Keeps results to primary codes, which the comparisons below need. With extended codes a
    // corrupt virtual table would give 267 (11 + 256) and would not equal SQLITE_CORRUPT, 11.
    sqlite_->extended_result_codes(db, 0);
    // For failures outside the transaction. The text is read before the handle goes. The caller's
    // StoreStatement may still be alive at that point; close_v2() allows this and frees the
    // connection once the statement is finalised.
    auto fail = [&](OpenOutcome outcome, int code) {
        *errorText = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite_->errmsg(db)), QString::number(code));
        sqlite_->close_v2(db);
        return outcome;
    };
    // Only these two codes condemn the file. A busy database, a full disk or an I/O error takes
    // the other outcome, so that a passing fault does not cost the stored records.
    auto damagedOr = [](int code, OpenOutcome other) {
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? OpenOutcome::Damaged : other;
    };
    {
        // Damage found by the check arrives as text in a row, not as an error code, so both the
        // code and the text are tested. The argument 1 ends the check at the first problem.
        StoreStatement check(*sqlite_, db, "PRAGMA quick_check(1)");
        if (!check.prepared())
            return fail(damagedOr(check.prepareCode(), OpenOutcome::Failed), check.prepareCode());
        rc = sqlite_->step(check.get());
        if (rc != SQLITE_ROW)
            return fail(damagedOr(rc, OpenOutcome::Failed), rc);
        const QString verdict =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite_->column_text(check.get(), 0)));
        if (verdict != QLatin1String("ok")) {
            *errorText = verdict;
            sqlite_->close_v2(db);
            return OpenOutcome::Damaged;
        }
    }
    {
        StoreStatement wal(*sqlite_, db, "PRAGMA journal_mode=WAL");
        if (!wal.prepared() || sqlite_->step(wal.get()) != SQLITE_ROW)
            return fail(damagedOr(sqlite_->errcode(db), OpenOutcome::Failed), sqlite_->errcode(db));
    }
    // In WAL mode a commit without its own sync survives a crash of the program, only not a
    // power loss; the store trades the last hits before a power loss for a sync per hit.
    sqlite_->exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // The version is read, and a new file given its schema, under the write lock, so that two
    // connections opening a new file at once create the schema once.
    rc = sqlite_->exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(damagedOr(rc, OpenOutcome::Failed), rc);
    // For failures inside the transaction. The text comes in as an argument, so it is taken from
    // the connection before ROLLBACK can replace it.
    auto abandon = [&](OpenOutcome outcome, const QString &text) {
        sqlite_->exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        *errorText = text;
        sqlite_->close_v2(db);
        return outcome;
    };
    int version = 0;
    int tables = 0;
    {
        StoreStatement v(*sqlite_, db, "PRAGMA user_version");
        if (!v.prepared() || sqlite_->step(v.get()) != SQLITE_ROW)
            return abandon(damagedOr(sqlite_->errcode(db), OpenOutcome::Failed),
                           QString::fromUtf8(sqlite_->errmsg(db)));
        version = sqlite_->column_int(v.get(), 0);
        StoreStatement t(*sqlite_, db, "SELECT count(*) FROM sqlite_master");
        if (!t.prepared() || sqlite_->step(t.get()) != SQLITE_ROW)
            return abandon(damagedOr(sqlite_->errcode(db), OpenOutcome::Failed),
                           QString::fromUtf8(sqlite_->errmsg(db)));
        tables = sqlite_->column_int(t.get(), 0);
    }
    *foundVersion = version;
    // Version 0 is also what a brand-new file reports, so the table count decides: version 0 with
    // no tables is new and gets the schema, version 0 with tables belongs to something else and is
    // left unchanged.
    if (version == 0 && tables != 0)
        return abandon(OpenOutcome::OtherSchema, QStringLiteral("a store file of no known schema"));
    if (version != 0 && version != SchemaVersion)
        return abandon(OpenOutcome::OtherSchema, QStringLiteral("a store file of schema version %1").arg(version));
    if (version == 0) {
        // Tables and version number are written in the same transaction. If the program ends
        // halfway, the file still reads as version 0 with no tables, and the next open starts
        // afresh.
        const QByteArray create = QByteArray(StoreSchemaSql) + QByteArray("PRAGMA user_version=") +
                                  QByteArray::number(SchemaVersion) + QByteArray(";");
        char *message = nullptr;
        rc = sqlite_->exec(db, create.constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite_->errstr(rc));
            // exec() allocated the message, so SQLite's own free must release it; the text was
            // copied above.
            sqlite_->free(message);
            return abandon(OpenOutcome::Failed, text);
        }
    }
    rc = sqlite_->exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return abandon(OpenOutcome::Failed, QString::fromUtf8(sqlite_->errmsg(db)));
    {
        // Compiling the query is enough to prove that the table and its columns exist, so it is
        // not stepped. A file with the right version but other columns ends as OtherSchema here
        // instead of failing at later fetches.
        const QByteArray probe = QByteArray("SELECT ") + StoreColumns + " FROM activity_request LIMIT 0";
        StoreStatement p(*sqlite_, db, probe.constData());
        if (!p.prepared())
            return fail(OpenOutcome::OtherSchema, p.prepareCode());
    }
    // Set last, so a non-null db_ means a connection that passed every check above.
    db_ = db;
    return OpenOutcome::Opened;
}

// Can be called repeatedly. The cached statements are finalised first, because close_v2() would
// otherwise keep the connection alive behind them. Pending changes, the lock and knownCount_ stay
// as they are.
void TLKActivityStore::closeConnection() {
    sharedTransactionOpen_ = false; // closing ends it
    if (!sqlite_)
        return; // never opened
    for (auto &[sql, statement] : statements_)
        sqlite_->finalize(statement);
    statements_.clear();
    if (db_) {
        sqlite_->close_v2(db_);
        db_ = nullptr;
    }
}

// Frees the store path for a new file. The journal files go along, since they belong to the old
// database and must not meet the new one: with suffix ".damaged", "a.db-wal" becomes
// "a.db.damaged-wal".
void TLKActivityStore::moveAside(const QString &suffix) {
    const QString target = storePath_ + suffix;
    for (const QString &tail : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = storePath_ + tail;
        if (!QFileInfo::exists(from))
            continue;
        const QString to = target + tail;
        // QFile::rename() does not overwrite, so an earlier file of that name is removed first;
        // one set-aside copy per suffix is kept.
        QFile::remove(to);
        // If the file cannot be renamed it is deleted, because leaving it would make the next open
        // meet the same damage.
        if (!QFile::rename(from, to))
            QFile::remove(from);
    }
    TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                 VKFormat("Moved the unreadable store aside {%@}", target)));
}

// Opens the store on demand and returns whether a connection exists. Callers treat false
// differently: addRequest() and groupedFetch() throw MissingContextError, while
// numberOfActivityRequests() and fetchOne() answer with zero or null.
bool TLKActivityStore::context() {
    if (db_)
        return true;
    // After close() the store does not reopen itself.
    if (closed_)
        return false;
    if (!sqlite_) {
        const Result<const SQLiteLibrary *> &library = SQLiteLibrary::load();
        if (!library) {
            TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                                 VKFormat("Failed to add persistent store, error: %@",
                                          library.error().localizedDescription())));
            return false;
        }
        sqlite_ = library.value();
    }
    QString errorText;
    int version = 0;
    OpenOutcome outcome = OpenOutcome::Failed;
    // Ownership comes first: the file modes are changed, and a file possibly moved aside, only
    // while holding the lock.
    if (takeOwnership(&errorText) && prepareOwnerOnlyFiles(&errorText))
        outcome = openConnection(&errorText, &version);
    if (outcome == OpenOutcome::Damaged || outcome == OpenOutcome::OtherSchema) {
        TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                     VKFormat("Failed to add persistent store, error: %@", errorText)));
        moveAside(outcome == OpenOutcome::Damaged ? QStringLiteral(".damaged")
                                                  : QStringLiteral(".schema-%1").arg(version));
        // One more attempt, on the path just freed. The lock is still held from the first attempt.
        // A second failure, whatever its kind, ends in the error below and no further move.
        outcome = prepareOwnerOnlyFiles(&errorText) ? openConnection(&errorText, &version) : OpenOutcome::Failed;
    }
    if (outcome != OpenOutcome::Opened) {
        // Not remembered: the next use tries again (the disk may have room by then, the other
        // copy may have ended).
        TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                     VKFormat("Failed to add persistent store, error: %@", errorText)));
        return false;
    }
    // numberOfActivityRequests() works from this count, so it must be read before context()
    // reports success.
    refreshKnownCount();
    return true;
}

// Makes this store the single user of the file by locking a separate ".lock" file. Once held, the
// lock lasts across failed opens and resetDataStore() until releaseOwnership(). If the program
// dies, the system drops it, so a leftover lock file does not block the next start.
bool TLKActivityStore::takeOwnership(QString *errorText) {
    if (lockFd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(storePath_ + QStringLiteral(".lock"));
    // O_CLOEXEC keeps the descriptor out of programs started from this one, which would otherwise
    // hold the lock on after this store has let it go.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *errorText = QStringLiteral("cannot open the store's lock: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting for the
    // other copy to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        *errorText = err == EWOULDBLOCK ? QStringLiteral("the store is in use by another copy")
                                        : QStringLiteral("cannot lock the store: %1")
                                              .arg(QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    ::fchmod(fd, 0600);
    lockFd_ = fd;
    return true;
}

void TLKActivityStore::releaseOwnership() {
    if (lockFd_ >= 0)
        ::close(lockFd_); // ends the lock
    lockFd_ = -1;
}

// Call it only while db_ is null, as context() does: closing a descriptor of the database file
// drops the POSIX locks that SQLite holds on it in this process.
bool TLKActivityStore::prepareOwnerOnlyFiles(QString *errorText) {
    // SQLite gives the journal and shared-memory files the mode of the store file, so the store
    // file is made (or set) 0600 before SQLite opens it.
    for (const QString &tail : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QByteArray path = QFile::encodeName(storePath_ + tail);
        // Only the store file itself is created. An empty file is a valid new database to SQLite,
        // and openConnection() then gives it the schema. Journal files are SQLite's to make, so a
        // missing one is skipped below.
        const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (tail.isEmpty() ? O_CREAT : 0);
        const int fd = ::open(path.constData(), flags, 0600);
        if (fd < 0) {
            if (errno == ENOENT && !tail.isEmpty())
                continue;
            *errorText = QStringLiteral("cannot open %1: %2")
                             .arg(storePath_ + tail, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // The mode given to open() affects new files only and is cut by the umask; fchmod() sets
        // 0600 on existing files too.
        const bool moded = ::fchmod(fd, 0600) == 0;
        ::close(fd);
        if (!moded) {
            *errorText = QStringLiteral("cannot make %1 owner-only").arg(storePath_ + tail);
            return false;
        }
    }
    return true;
}

// Drops unsaved changes, so call save() first to keep them. The lock is released after the
// connection is closed, and closed_ then stops context() from opening the file again.
void TLKActivityStore::close() {
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Close.")));
    rollback();
    closeConnection();
    releaseOwnership();
    closed_ = true;
}

// Stored for later connections, which openConnection() sets up with it, and applied at once to a
// connection already open.
void TLKActivityStore::setBusyTimeoutMs(int ms) {
    busyTimeoutMs_ = ms;
    if (db_)
        sqlite_->busy_timeout(db_, ms);
}

// Lets reads and removals on a store that was never written return early, since context() would
// create the file.
bool TLKActivityStore::hasStoreData() const {
    if (db_)
        return true;
    const QFileInfo info(storePath_);
    return info.exists() && info.isFile();
}

bool TLKActivityStore::hasChanges() const {
    return !inserted_.empty() || !updated_.empty() || !deleted_.empty();
}

// Needs an open connection. Counts rows as this connection sees them, without pending changes; a
// failed query is logged and gives 0.
std::uint64_t TLKActivityStore::countSavedRecords() {
    StoreStatement s(*sqlite_, db_, "SELECT count(*) FROM activity_request");
    if (!s.prepared() || sqlite_->step(s.get()) != SQLITE_ROW) {
        TLK_LOG(logStoreLine(
            TLKLogger::Tag::Error, this, __LINE__,
            VKFormat("Failed to execute fetch requests. %@", sqliteError(sqlite_->errcode(db_)).toString())));
        return 0;
    }
    return std::uint64_t(sqlite_->column_int64(s.get(), 0));
}

void TLKActivityStore::refreshKnownCount() {
    if (db_)
        knownCount_.store(std::int64_t(countSavedRecords()));
}

// Answers without opening the file or looking at pending changes. A negative value stands for an
// unknown count, as after a reset that could not remove the files, and gives nullopt.
std::optional<std::uint64_t> TLKActivityStore::knownNumberOfActivityRequests() const {
    const std::int64_t known = knownCount_.load();
    if (known < 0)
        return std::nullopt;
    return std::uint64_t(known);
}

// The count as it will be after the next successful save: with 10 saved rows, 2 pending deletes
// and 3 pending inserts it gives 10 - 2 + 3 = 11.
std::uint64_t TLKActivityStore::numberOfActivityRequests() {
    if (!hasStoreData() || !context())
        return 0;
    // The count kept since the open: only this store writes the file (it owns it).
    const std::uint64_t saved = std::uint64_t(std::max<std::int64_t>(knownCount_.load(), 0));
    const std::uint64_t pendingInserts = inserted_.size();
    // Bounded by the saved count, because the unsigned subtraction below would otherwise wrap
    // round to a huge number.
    const std::uint64_t pendingDeletes = std::min<std::uint64_t>(deleted_.size(), saved);
    return saved - pendingDeletes + pendingInserts;
}

void TLKActivityStore::postChange() {
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Activity context objects did change.")));
    NotificationCenter::defaultCenter().post(DidChangeNotification, NotificationObject(this));
}

// Queues a record under a provisional identifier; nothing reaches the file until save(). Returns
// null when the store is full and throws MissingContextError when it cannot be opened.
std::shared_ptr<TLKActivityRequest> TLKActivityStore::addRequest(const std::shared_ptr<TLKActivity> &activity,
                                                                 const QString &urlString, double timestamp) {
    TLKLogger::IndentScope indent;
    const std::uint64_t limit = capacity();
    std::optional<std::uint64_t> amount;
    // A capacity of 0 means no limit, and the count is then skipped. Pending inserts count too:
    // with a limit of 100, a store of 98 saved and 2 pending records refuses the next one.
    if (limit != 0) {
        amount = numberOfActivityRequests();
        if (*amount >= limit) {
            TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                         VKFormat("Unable to add new activity request. Exceeded capacity {capacity: %zd}", limit)));
            return nullptr;
        }
    }
    if (!context())
        throw MissingContextError();
    auto record = std::make_shared<TLKActivityRequest>();
    // Counts down, so unsaved records differ from one another and cannot clash with the positive
    // row identifiers.
    record->objectID.value = nextTemporaryId_--;
    // A positive time from the caller wins, then the hit's own timestamp if it has one, then the
    // current time.
    if (timestamp > 0)
        record->timestamp = timestamp;
    else if (activity && activity->valueForProperty(QStringLiteral("timestamp")).isValid())
        record->timestamp = activity->timestamp();
    else
        record->timestamp = TLKActivity::currentTimestamp();
    record->activity = activity;
    record->urlString = urlString;
    inserted_.push_back(record);
    if (amount)
        TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__,
                     VKFormat("Did insert {amount: %zd, %@} ", *amount + 1, record->description())));
    else
        TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, VKFormat("Did insert %@", record->description())));
    postChange();
    return record;
}

// Setting the state a record already has does nothing and posts no notification.
void TLKActivityStore::setState(const std::shared_ptr<TLKActivityRequest> &record, std::uint16_t state) {
    if (!record || record->state == state)
        return;
    record->state = state;
    // An unsaved record needs no entry in updated_: its INSERT will write the state it has by
    // then.
    if (!record->objectID.isTemporary())
        updated_[record->objectID.value] = record;
    postChange();
}

// Reads the file, so unsaved inserts do not appear. Take a hit at time 1, a hit at time 2 and a
// URL record at time 3: earliest gives the records of times 1 and 3, latest those of times 3 and
// 2. Offset and length count groups, not rows.
std::vector<std::shared_ptr<TLKActivityRequest>> TLKActivityStore::groupedFetch(bool earliest, std::uint64_t offset,
                                                                                std::uint64_t length) {
    std::vector<std::shared_ptr<TLKActivityRequest>> result;
    if (!hasStoreData())
        return result;
    if (!context())
        throw MissingContextError();
    // isLogging() is tested first to spare the extra count query when nothing would be logged.
    if (TLKLogger::isLogging() && offset >= countSavedRecords())
        TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("No exceeded activity requests.")));
    // One record per URL string (hits have none and form one group): the group's earliest
    // (latest) record, groups in the order of those times; equal times in order of insertion.
    // The first group's record is the earliest (latest) record of all: the read filter's fetch
    // of one record takes the index alone instead of ranking every record.
    const QByteArray order = earliest ? "timestamp ASC, id ASC" : "timestamp DESC, id DESC";
    // Both forms take the limit as ?1 and the offset as ?2, so the binding below serves either.
    // The direction is part of the text, which gives the forms separate cache entries.
    const QByteArray sql =
        offset == 0 && length == 1
            ? QByteArray("SELECT ") + StoreColumns + " FROM activity_request ORDER BY " + order + " LIMIT ?1 OFFSET ?2"
            : QByteArray("SELECT ") + StoreColumns + " FROM (SELECT *, row_number() OVER (PARTITION BY " +
                  "url_string ORDER BY " + order + ") AS rank_in_group FROM activity_request) " +
                  "WHERE rank_in_group = 1 ORDER BY " + order + " LIMIT ?1 OFFSET ?2";
    CachedStoreStatement s(*this, sql.constData());
    if (!s.prepared()) {
        TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                     VKFormat("Unable to fetch exceeded activity requests. %@", sqliteError(s.prepareCode()).toString())));
        return result;
    }
    // SQLite takes a negative LIMIT as no limit, so a length too large for int64 becomes -1. An
    // offset that large is cut to the int64 maximum instead.
    const std::int64_t limit = length > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                   ? -1
                                   : std::int64_t(length);
    sqlite_->bind_int64(s.get(), 1, limit);
    sqlite_->bind_int64(
        s.get(), 2, std::int64_t(std::min<std::uint64_t>(offset, std::numeric_limits<std::int64_t>::max())));
    int rc;
    while ((rc = sqlite_->step(s.get())) == SQLITE_ROW)
        result.push_back(storeRecordFromRow(*sqlite_, s.get()));
    if (rc != SQLITE_DONE)
        TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                     VKFormat("Unable to fetch exceeded activity requests. %@", sqliteError(rc).toString())));
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, VKFormat("Found %zd object(s)", result.size())));
    // A record marked but not yet saved keeps its pending state.
    for (auto &record : result) {
        // The pending object itself replaces the fresh copy, so the caller works on the same
        // record that save() will write.
        auto it = updated_.find(record->objectID.value);
        if (it != updated_.end())
            record = it->second;
    }
    return result;
}

std::vector<std::shared_ptr<TLKActivityRequest>> TLKActivityStore::earliestActivityRequests(std::uint64_t offset,
                                                                                            std::uint64_t length) {
    return groupedFetch(true, offset, length);
}

std::vector<std::shared_ptr<TLKActivityRequest>> TLKActivityStore::latestActivityRequests(std::uint64_t offset,
                                                                                          std::uint64_t length) {
    return groupedFetch(false, offset, length);
}

std::shared_ptr<TLKActivityRequest> TLKActivityStore::earliestActivityRequest() {
    auto records = earliestActivityRequests(0, 1);
    return records.empty() ? nullptr : records.front();
}

std::shared_ptr<TLKActivityRequest> TLKActivityStore::latestActivityRequest() {
    auto records = latestActivityRequests(0, 1);
    return records.empty() ? nullptr : records.front();
}

// Finds the first saved record, by identifier, that meets the condition, or null. The condition
// becomes part of the SQL and so of the cache key: pass fixed text with a single parameter ?1, not
// text with values in it, or the cache would grow with each value.
std::shared_ptr<TLKActivityRequest> TLKActivityStore::fetchOne(const char *where, double timestamp, std::int64_t id,
                                                               RecordContent content) {
    if (!hasStoreData() || !context())
        return nullptr;
    const bool withActivity = content == RecordContent::WithActivity;
    // Without the hit, its column is not even read (NULL in its place).
    const char *columns = withActivity ? StoreColumns : "id, timestamp, NULL, url_string, state";
    const QByteArray sql = QByteArray("SELECT ") + columns + " FROM activity_request WHERE " + where +
                           " ORDER BY id LIMIT 1";
    CachedStoreStatement s(*this, sql.constData());
    if (!s.prepared())
        return nullptr;
    // An id of 0 selects the timestamp for ?1. activityRequestWithID() turns 0 away beforehand, so
    // an identifier lookup does not end up comparing with a time.
    if (id != 0)
        sqlite_->bind_int64(s.get(), 1, id);
    else
        sqlite_->bind_double(s.get(), 1, timestamp);
    if (sqlite_->step(s.get()) != SQLITE_ROW)
        return nullptr;
    return storeRecordFromRow(*sqlite_, s.get(), withActivity);
}

// Compares times exactly. This works for a value taken from a record, as SQLite's REAL keeps a
// double unchanged. Among equal times the lowest identifier wins.
std::shared_ptr<TLKActivityRequest> TLKActivityStore::activityRequestWithTimestamp(double timestamp) {
    return fetchOne("timestamp = ?1", timestamp, 0, RecordContent::WithActivity);
}

// An unsaved record is looked up in inserted_ and comes back as the same object, with its hit
// whatever content asks for. A saved one is read from the file into a new object.
std::shared_ptr<TLKActivityRequest> TLKActivityStore::activityRequestWithID(TLKActivityRequestID id,
                                                                            RecordContent content) {
    if (id.isTemporary()) {
        for (const auto &r : inserted_)
            if (r->objectID == id)
                return r;
        return nullptr;
    }
    if (!id.isValid())
        return nullptr;
    return fetchOne("id = ?1", 0, id.value, content);
}

bool TLKActivityStore::removeActivityRequestWithTimestamp(double timestamp) {
    auto record = activityRequestWithTimestamp(timestamp);
    if (!record)
        return false;
    removeActivityRequest(record);
    return true;
}

// Queues the removal for save() and posts a change. Without a store file there is nothing to
// remove and it returns silently.
void TLKActivityStore::removeActivityRequest(const std::shared_ptr<TLKActivityRequest> &record) {
    if (!record || !hasStoreData())
        return;
    if (record->objectID.isTemporary()) {
        // Matches by pointer. The record was not written, so dropping it from the pending inserts
        // is enough.
        std::erase(inserted_, record);
    } else {
        auto pendingUpdate = updated_.find(record->objectID.value);
        if (pendingUpdate != updated_.end())
            updated_.erase(pendingUpdate);
        // Keyed by identifier, so removing the same row twice lowers the expected count once. Its
        // pending update was dropped above, as the row is about to go.
        deleted_[record->objectID.value] = record;
    }
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, VKFormat("Did remove %@", record->description())));
    postChange();
}

bool TLKActivityStore::removeExistingObjectWithID(TLKActivityRequestID id) {
    if (!id.isValid())
        return false;
    // The removal needs the identifier and the few fields of the summary, so the hit is neither
    // read nor decoded.
    auto record = activityRequestWithID(id, RecordContent::WithoutActivity);
    if (!record) {
        TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                     VKFormat("Unable to remove object {id: %@}", id.toString())));
        return false;
    }
    removeActivityRequest(record);
    return true;
}

// Forgets the pending changes in memory and runs no SQL. save() uses it after a commit as well as
// after a failure; ending a database transaction is separate.
void TLKActivityStore::rollback() {
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
}

// For statements without parameters, such as BEGIN, COMMIT and ROLLBACK. DONE and ROW both become
// SQLITE_OK, so callers have one value to compare with.
int TLKActivityStore::runCachedStatement(const char *sql) {
    CachedStoreStatement s(*this, sql);
    if (!s.prepared())
        return s.prepareCode();
    const int rc = sqlite_->step(s.get());
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Writes inserts, then state updates, then deletes, in one transaction, so either the whole set
// reaches the file or none of it. It does not open the store: without a connection it returns an
// error and leaves the pending changes in place.
Status TLKActivityStore::save() {
    TLKLogger::IndentScope indent;
    if (!db_)
        return Error::make(ErrorDomain, 1, QStringLiteral("The store has no open store file."));
    if (!hasChanges())
        return Status::success();
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Activity context will save.")));
    NotificationCenter::defaultCenter().post(WillSaveNotification, NotificationObject(this),
                                             {{UnderlyingNotificationKey, QVariantMap()}});
    // A shared transaction ends with this save, committed or not. SQLite may have ended it by
    // itself (a read in it that failed for want of memory or on an I/O error rolls it back): the
    // save then writes in a transaction of its own, never statement by statement.
    const bool inSharedTransaction = sharedTransactionOpen_ && !sqlite_->get_autocommit(db_);
    // Cleared before writing, so that the WriteTransaction destructor does not try to roll back
    // what this save ends. A second save in the same scope begins its own transaction.
    sharedTransactionOpen_ = false;
    // Common exit for failures. inTransaction says whether there is a transaction to roll back.
    // Identifiers of inserted records go to 0, also those that already had a row number, since
    // their rows are gone; the count is then read afresh.
    auto failed = [this](const Error &error, bool inTransaction) -> Status {
        if (inTransaction)
            runCachedStatement("ROLLBACK");
        // The changes are dropped with the failed transaction: a retry makes them again, once.
        for (const auto &r : inserted_)
            r->objectID.value = 0;
        rollback();
        refreshKnownCount();
        TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__, VKFormat("Unable to save changes: %@", error.toString())));
        return error;
    };
    // The shared BEGIN failed earlier, and this is where its error reaches the caller. No
    // transaction was begun, hence false.
    if (sharedTransactionError_)
        return failed(*sharedTransactionError_, false);
    // IMMEDIATE takes the write lock now, so a wait for another connection, up to the busy
    // timeout, comes before the first change and not halfway through.
    int rc = inSharedTransaction ? SQLITE_OK : runCachedStatement("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return failed(sqliteError(rc), false);
    QVariantList insertedInfo, updatedInfo, deletedInfo;
    for (const auto &record : inserted_) {
        CachedStoreStatement s(*this, "INSERT INTO activity_request (timestamp, activity, url_string, state) "
                              "VALUES (?1, ?2, ?3, ?4)");
        if (!s.prepared())
            return failed(sqliteError(s.prepareCode()), true);
        sqlite_->bind_double(s.get(), 1, record->timestamp);
        const auto bytes = TLKActivityToDataTransformer::transformedValue(record->activity);
        // Without bytes the parameter stays unbound and the column becomes NULL.
        if (bytes)
            sqlite_->bind_blob(s.get(), 2, bytes->constData(), int(bytes->size()), SQLITE_TRANSIENT);
        if (!record->urlString.isNull()) {
            const QByteArray url = record->urlString.toUtf8();
            // url ends with this block, before the step, so SQLITE_TRANSIENT is needed to make
            // SQLite take its own copy.
            sqlite_->bind_text(s.get(), 3, url.constData(), int(url.size()), SQLITE_TRANSIENT);
        }
        sqlite_->bind_int(s.get(), 4, record->state);
        rc = sqlite_->step(s.get());
        if (rc != SQLITE_DONE)
            return failed(sqliteError(rc), true);
        // The caller's record gets its lasting identifier here, for instance 42 in place of -3.
        record->objectID.value = sqlite_->last_insert_rowid(db_);
        insertedInfo << storeRecordSummary(*record);
    }
    for (const auto &[id, record] : updated_) {
        CachedStoreStatement s(*this, "UPDATE activity_request SET state = ?1 WHERE id = ?2");
        if (!s.prepared())
            return failed(sqliteError(s.prepareCode()), true);
        sqlite_->bind_int(s.get(), 1, record->state);
        sqlite_->bind_int64(s.get(), 2, id);
        rc = sqlite_->step(s.get());
        if (rc != SQLITE_DONE)
            return failed(sqliteError(rc), true);
        updatedInfo << storeRecordSummary(*record);
    }
    for (const auto &[id, record] : deleted_) {
        CachedStoreStatement s(*this, "DELETE FROM activity_request WHERE id = ?1");
        if (!s.prepared())
            return failed(sqliteError(s.prepareCode()), true);
        sqlite_->bind_int64(s.get(), 1, id);
        rc = sqlite_->step(s.get());
        if (rc != SQLITE_DONE)
            return failed(sqliteError(rc), true);
        // A row that was already gone is not an error, but it is left out of deletedInfo, whose
        // size lowers the known count below.
        if (sqlite_->changes(db_) > 0)
            deletedInfo << storeRecordSummary(*record);
    }
    rc = runCachedStatement("COMMIT");
    // A failed COMMIT can leave the transaction open, as when the database is busy, or SQLite may
    // have rolled it back already. Autocommit 0 means it is still open and needs the ROLLBACK.
    if (rc != SQLITE_OK)
        return failed(sqliteError(rc), sqlite_->get_autocommit(db_) == 0);
    rollback();
    // Kept by arithmetic instead of another query: 10 known, 3 inserted and 2 rows really deleted
    // give 11.
    knownCount_.store(std::max<std::int64_t>(knownCount_.load(), 0) + insertedInfo.size() - deletedInfo.size());
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Activity context did save.")));
    const QVariantMap underlying{{InsertedObjectsKey, insertedInfo},
                                 {UpdatedObjectsKey, updatedInfo},
                                 {DeletedObjectsKey, deletedInfo}};
    NotificationCenter::defaultCenter().post(DidSaveNotification, NotificationObject(this),
                                             {{UnderlyingNotificationKey, underlying}});
    return Status::success();
}

// Takes the write lock early, so that what is read in this scope still holds when save() writes.
// Failure to begin is not reported here; it is kept for save() to return.
TLKActivityStore::WriteTransaction::WriteTransaction(TLKActivityStore &store) : store_(store) {
    // Without a connection, or inside another transaction, the object does nothing: began_ stays
    // false and the destructor leaves the outer transaction alone.
    if (!store_.db_ || store_.sharedTransactionOpen_ || store_.sharedTransactionError_ ||
        !store_.sqlite_->get_autocommit(store_.db_))
        return;
    began_ = true;
    const int rc = store_.runCachedStatement("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK)
        store_.sharedTransactionOpen_ = true;
    else
        store_.sharedTransactionError_ = store_.sqliteError(rc);
}

// Rolls back only if no save has ended the transaction and the connection is still open and inside
// it. Clearing the stored error lets later saves work again.
TLKActivityStore::WriteTransaction::~WriteTransaction() {
    if (!began_)
        return;
    // Nothing was written in it unless a save committed it: there is nothing to keep.
    if (store_.sharedTransactionOpen_ && store_.db_ && !store_.sqlite_->get_autocommit(store_.db_))
        store_.runCachedStatement("ROLLBACK");
    store_.sharedTransactionOpen_ = false;
    store_.sharedTransactionError_.reset();
}

// Empties the store by deleting its files, and drops pending changes. It needs an open connection
// and returns false without one. The lock is kept and closed_ is not set, so the next context()
// makes a new file, in which row identifiers start over.
bool TLKActivityStore::resetDataStore() {
    if (!db_)
        return false;
    TLK_LOG(logStoreLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Reset.")));
    rollback();
    closeConnection();
    bool worked = true;
    // The store file goes last, so a run cut short does not leave journal files without their
    // database. A failed removal does not stop the others.
    for (const QString &tail : {QStringLiteral("-wal"), QStringLiteral("-shm"), QString()}) {
        const QString path = storePath_ + tail;
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            TLK_LOG(logStoreLine(TLKLogger::Tag::Error, this, __LINE__,
                         VKFormat("Unable to remove persistent store file. %@", path)));
            worked = false;
        }
    }
    // -1 marks the count as unknown until the next open reads it again.
    knownCount_.store(worked ? 0 : -1);
    return worked;
}

} // namespace pravon
