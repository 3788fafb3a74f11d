// The offline store of one persistent tracker: one SQLite file (WAL journal) holding one record
// per pending hit, with a capacity, fetches of the earliest or latest record, counting, insertion,
// removal and reset. Changes are kept pending, like an unsaved editing context, until save()
// writes them in one transaction; a failed save rolls them back, so a retried insertion never
// stores a hit twice. The connection is opened on first use; a file that is damaged or of
// another schema version is moved aside and a new store is started. An open that fails for any
// other reason (a full disk, an unwritable folder, a lock held past the busy time-out, the file
// owned by another copy) is tried again at the next use. SQLite itself is loaded at the first
// open (SQLiteLibrary); when it cannot be, the open fails as above (logged, tried again at the
// next use, the store unusable meanwhile) and no file is made.
//
// One copy owns the store: opening takes an exclusive lock on "<store>.lock", held until
// close() or the store's end, so two running copies of the program never hand on the same hit.
// A second copy cannot open the store while the first one holds it; its tracker keeps its hits
// in memory and takes the store over at its next write or dispatch after the first copy ended.
// Those hits live only in the second copy's activity queue: if it quits before it could take the
// store over, they are lost.
// The folder the kit makes is owner-only (0700); the store, its lock, journal and shared-memory
// files are created 0600 and existing ones are set to 0600; a symbolic link at the store's path
// is refused. Every save posts
// "TLKActivityStoreWillSaveNotification" and "TLKActivityStoreDidSaveNotification" (the latter
// with the inserted, updated and deleted records under "underlyingNotification"), and every
// change "TLKActivityStoreDidChangeNotification", with the store as object, on the saving thread.
// Commits are not synced one by one (WAL with synchronous=NORMAL): they survive a crash of the
// program, and the last ones may be lost to a power loss. The record count is taken at the open
// and kept up to date by the store's own saves.
//
// Threads: one serial context at a time (the tracker's store queue) for everything except
// knownNumberOfActivityRequests(), hasStoreData(), storePath() and the capacity, which any thread
// may read. Owns: the connection and the pending changes.
#pragma once

#include "analytics/kit/TLKActivityRequest.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pravon {

class TLKActivity;
struct SQLiteLibrary;

class TLKActivityStore {
public:
    static inline const QString DidChangeNotification = QStringLiteral("TLKActivityStoreDidChangeNotification");
    static inline const QString WillSaveNotification = QStringLiteral("TLKActivityStoreWillSaveNotification");
    static inline const QString DidSaveNotification = QStringLiteral("TLKActivityStoreDidSaveNotification");
    static inline const QString UnderlyingNotificationKey = QStringLiteral("underlyingNotification");
    // Keys of the underlying did-save information: lists of maps with "objectID" (qint64),
    // "state" and "timestamp".
    static inline const QString InsertedObjectsKey = QStringLiteral("inserted");
    static inline const QString UpdatedObjectsKey = QStringLiteral("updated");
    static inline const QString DeletedObjectsKey = QStringLiteral("deleted");

    // The schema written into new files (PRAGMA user_version).
    static constexpr int SchemaVersion = 1;
    static inline const QString ErrorDomain = QStringLiteral("TLKActivityStore");
    static inline const QString SQLiteErrorDomain = QStringLiteral("SQLite");

    // Raised by operations that need the connection when none could be opened.
    class MissingContextError : public std::runtime_error {
    public:
        MissingContextError() : std::runtime_error("activity store has no open store file") {}
    };

    // Nullptr (with "Invalid arguments") for an empty path.
    static std::shared_ptr<TLKActivityStore> activityStoreWithURL(const QString &storePath);
    explicit TLKActivityStore(QString storePath);
    ~TLKActivityStore();
    TLKActivityStore(const TLKActivityStore &) = delete;
    TLKActivityStore &operator=(const TLKActivityStore &) = delete;

    // Opens the store (creating the file when missing) unless it is open; false when that failed
    // (tried again at the next call) and after close().
    bool context();
    // Gives up the connection and the ownership lock; the store stays closed.
    void close();
    bool isClosed() const { return closed_; }
    bool hasContext() const { return db_ != nullptr; }
    // An open connection, or else a regular file at the store path.
    bool hasStoreData() const;
    // Whether changes wait to be saved.
    bool hasChanges() const;
    // Writes the pending changes in one transaction. Without a connection: an error of its own
    // (nothing saved). A failed save discards the pending changes (they are rolled back).
    // Inside a WriteTransaction it writes into that transaction and commits it.
    Status save();

    // One write transaction, taken while the store is open, that the fetches made while it lasts
    // and the next save() share: what those fetches read cannot change before that save writes,
    // and they cost no transaction of their own. The save commits it; when the scope ends
    // without one, the transaction ends with nothing written. Taking it waits for another
    // connection's write lock as a save would; when it cannot be had, the fetches read as usual
    // and a save made meanwhile fails at once with that error (it would wait for the same lock).
    // A store that is not open, or already in a transaction, stays in its usual mode. Store
    // thread only.
    class WriteTransaction {
    public:
        explicit WriteTransaction(TLKActivityStore &store);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction &) = delete;
        WriteTransaction &operator=(const WriteTransaction &) = delete;

    private:
        TLKActivityStore &store_;
        bool began_ = false;
    };
    // Forgets the pending changes.
    void rollback();
    bool resetDataStore();
    bool removeAllActivityRequests() { return resetDataStore(); }

    std::uint64_t numberOfActivityRequests();
    // The number of saved records as last seen on the store's own thread, without touching the
    // connection; nullopt until the store was opened. Any thread.
    std::optional<std::uint64_t> knownNumberOfActivityRequests() const;

    // Inserts a pending record when the capacity allows (nullptr otherwise). A time of 0 or less
    // takes the hit's own time stamp, else the current time. Throws MissingContextError.
    std::shared_ptr<TLKActivityRequest> addRequest(const std::shared_ptr<TLKActivity> &activity,
                                                   const QString &urlString, double timestamp);
    // Marks a saved record (pending until saved).
    void setState(const std::shared_ptr<TLKActivityRequest> &record, std::uint16_t state);

    // Records in order of their time (ties by identifier): groups of equal URL string, each by
    // its earliest (latest) record, from `offset`, at most `length`. Nullopt-free: empty when none.
    std::vector<std::shared_ptr<TLKActivityRequest>>
    earliestActivityRequests(std::uint64_t offset, std::uint64_t length = 1);
    std::vector<std::shared_ptr<TLKActivityRequest>>
    latestActivityRequests(std::uint64_t offset, std::uint64_t length = 1);
    std::shared_ptr<TLKActivityRequest> earliestActivityRequest();
    std::shared_ptr<TLKActivityRequest> latestActivityRequest();
    std::shared_ptr<TLKActivityRequest> activityRequestWithTimestamp(double timestamp);
    // Whether a fetched record carries its hit (decoded from the store) or only its identifier,
    // time, URL string and state.
    enum class RecordContent { WithActivity, WithoutActivity };
    std::shared_ptr<TLKActivityRequest> activityRequestWithID(TLKActivityRequestID id,
                                                              RecordContent content = RecordContent::WithActivity);

    bool removeActivityRequestWithTimestamp(double timestamp);
    void removeActivityRequest(const std::shared_ptr<TLKActivityRequest> &record);
    bool removeExistingObjectWithID(TLKActivityRequestID id);

    QString storePath() const { return storePath_; }
    std::uint64_t capacity() const { return capacity_.load(); }
    void setCapacity(std::uint64_t capacity) { capacity_.store(capacity); }
    // How long a save waits for another connection's write lock before it fails.
    int busyTimeoutMs() const { return busyTimeoutMs_; }
    void setBusyTimeoutMs(int ms);

    QString description() const;

private:
    enum class OpenOutcome { Opened, Damaged, OtherSchema, Failed };
    OpenOutcome openConnection(QString *errorText, int *foundVersion);
    bool takeOwnership(QString *errorText);
    void releaseOwnership();
    bool prepareOwnerOnlyFiles(QString *errorText);
    void closeConnection();
    void moveAside(const QString &suffix);
    std::uint64_t countSavedRecords();
    void refreshKnownCount();
    std::vector<std::shared_ptr<TLKActivityRequest>> groupedFetch(bool earliest, std::uint64_t offset,
                                                                  std::uint64_t length);
    std::shared_ptr<TLKActivityRequest> fetchOne(const char *sql, double timestamp, std::int64_t id,
                                                 RecordContent content);
    // Steps a statement of the cache that yields no rows (a transaction's begin or end).
    int runCachedStatement(const char *sql);
    Error sqliteError(int code) const;
    void postChange();

    const QString storePath_;
    // The library's functions, from the first open that found them on.
    const SQLiteLibrary *sqlite_ = nullptr;
    sqlite3 *db_ = nullptr;
    // The connection's prepared statements of the per-hit work, by their text; finalised when
    // the connection closes.
    std::map<std::string, sqlite3_stmt *> statements_;
    friend class CachedStoreStatement;
    int lockFd_ = -1;
    bool closed_ = false;
    std::atomic<std::uint64_t> capacity_{0};
    std::atomic<std::int64_t> knownCount_{-1};
    int busyTimeoutMs_ = 5000;

    // The WriteTransaction in progress: its transaction is open (until a save commits it), or
    // the error that taking it ended with.
    bool sharedTransactionOpen_ = false;
    std::optional<Error> sharedTransactionError_;

    // Pending changes.
    std::vector<std::shared_ptr<TLKActivityRequest>> inserted_;
    std::map<std::int64_t, std::shared_ptr<TLKActivityRequest>> updated_;
    std::map<std::int64_t, std::shared_ptr<TLKActivityRequest>> deleted_;
    std::int64_t nextTemporaryId_ = -1;
};

} // namespace pravon
