// Unpacks a zip archive into a folder, replacing files that are already there, and reports the
// outcome to its delegate. Archives are outside input: an entry with an absolute path, a ".."
// component, a link whose target leaves the folder, or a kind other than file, folder and link
// stops the unpacking (UnsafeEntry). Nothing is written through a link: a link at an entry's
// place, or among the folders of its path, gives way to the entry (a real file or folder). Entries and the whole are bounded (Limits); an
// entry that passes its bound is removed and stops the unpacking (TooLarge). Files get the
// user's default permissions (no owner, no set-id bits). Entries unpacked before a failure stay.
//
// Threads: lives on the thread that makes it (which runs a Qt event loop); the unpacking runs
// on the thread pool and the delegate is called on the owner's thread. One unpacking at a time;
// cancel() (or destruction) stops it and the delegate hears nothing.
#pragma once

#include "platform/foundation/Error.h"
#include "software/downloads/TVKZipUnarchiverDelegate.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

namespace pravon {

class TVKZipUnarchiver : public QObject {
    Q_OBJECT
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.unarchive.zip");
    enum ErrorCode {
        DamagedArchive = 3,  // the archive's data is broken
        CannotOpen = 9,      // no archive, or not a zip archive
        WriteFailed = 50,    // a file or folder could not be written (a full disk, say), or the
                             // system's archive library could not be loaded
        UnsafeEntry = 81,    // an entry would land outside the folder, or is of a refused kind
        TooLarge = 82,       // an entry, the whole, or the number of entries passes its limit
        Cancelled = 83,      // only seen by extract() callers that cancel
    };
    struct Limits {
        qint64 maxEntryBytes = qint64(4) << 30;
        qint64 maxTotalBytes = qint64(16) << 30;
        qint64 maxEntries = 100000;
    };

    // Without a destination the archive is unpacked into the current folder.
    TVKZipUnarchiver(const QString &archivePath, const QString &destinationFolder, QObject *parent = nullptr);
    ~TVKZipUnarchiver() override;

    QString archivePath() const { return archivePath_; }
    QString destinationFolder() const { return destinationFolder_; }
    void setDelegate(TVKZipUnarchiverDelegate *delegate) { delegate_ = delegate; }
    void setLimits(const Limits &limits) { limits_ = limits; }
    bool isRunning() const { return watcher_ != nullptr; }

    // Ignored while running.
    void startUnarchiving();
    void cancel();

    // The unpacking itself, blocking; stops early when `cancelled` becomes true.
    static Status extract(const QString &archivePath, const QString &destinationFolder, const Limits &limits,
                          const std::atomic<bool> &cancelled);

private:
    using Outcome = std::optional<Status>;

    QString archivePath_;
    QString destinationFolder_;
    TVKZipUnarchiverDelegate *delegate_ = nullptr;
    Limits limits_;
    QPointer<QFutureWatcher<Outcome>> watcher_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

} // namespace pravon
