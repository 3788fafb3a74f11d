/*
 * Unpacks a zip archive into a folder with libarchive, refusing entries that would land elsewhere,
 * are of another kind than file, folder or link, or pass the limits. startUnarchiving() copies
 * what the work needs and hands extract() to a background check, whose second function clears the
 * running state and tells the delegate. The object and the work share only the cancelled flag.
 * extract() takes one entry at a time: it checks name, kind and size, turns the path into an
 * absolute one, then writes header and data. The first error ends the run, and entries already
 * unpacked stay on disk.
 */
#include "software/downloads/TVKZipUnarchiver.h"

#include "software/downloads/TVKArchiveLibrary.h"
#include "software/tools/TVKBackgroundCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pravon {

namespace {

// The free functions are reached through the library object, so each deleter carries a pointer to
// it; that object must outlive the handles.
struct ReaderDeleter {
    const TVKArchiveLibrary *lib;
    void operator()(archive *a) const { lib->read_free(a); }
};
struct WriterDeleter {
    const TVKArchiveLibrary *lib;
    void operator()(archive *a) const { lib->write_free(a); }
};

Error failure(TVKZipUnarchiver::ErrorCode code, const QString &reason) {
    return Error::make(TVKZipUnarchiver::ErrorDomain, code, reason);
}

// Copies the text, which belongs to the handle, so the result stays valid after the handle is
// freed. libarchive gives null when no message is set.
QString archiveMessage(const TVKArchiveLibrary &lib, archive *a) {
    const char *message = lib.error_string(a);
    return message ? QString::fromUtf8(message) : QStringLiteral("unknown error");
}

// The components of an entry path; empty when it is absolute, empty or holds "..".
QStringList safeComponents(const QString &path) {
    // "a//./b/" gives "a" and "b". "a/../b" gives nothing although it would stay inside, and so
    // does "./", where no component is left; extract() refuses both.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return {};
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") || part.contains(QChar(0)))
            return {};
        parts << part;
    }
    return parts;
}

// A link target stays inside the folder only when it is relative and never climbs: with no ".."
// anywhere, every link leads to a place at or below its own folder, however links chain.
bool isContainedLinkTarget(const QString &target) {
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    for (const QString &part : target.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

TVKZipUnarchiver::TVKZipUnarchiver(const QString &archivePath, const QString &destinationFolder, QObject *parent)
    : QObject(parent), archivePath_(archivePath), destinationFolder_(destinationFolder) {}

TVKZipUnarchiver::~TVKZipUnarchiver() { cancel(); }

void TVKZipUnarchiver::startUnarchiving() {
    // watcher_ is non-null while a run is under way; a second call is then ignored.
    if (watcher_)
        return;
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    // Everything is captured by value, so the work never touches this object, and limits changed
    // later do not affect a run already started. The flag is shared by ownership and stays valid
    // for the work after cancel() has let go of it.
    const QString archive = archivePath_;
    const QString destination = destinationFolder_.isEmpty() ? QDir::currentPath() : destinationFolder_;
    const Limits limits = limits_;
    const std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    watcher_ = TVKBackgroundCheck<Outcome>(
        this, [archive, destination, limits, cancelled] { return Outcome(extract(archive, destination, limits, *cancelled)); },
        [this](Outcome outcome) {
            // Cleared before the delegate is called, so that it can start another run from its
            // callback.
            watcher_ = nullptr;
            cancelled_.reset();
            if (delegate_)
                delegate_->zipUnarchiverDidFinish(this, outcome->ok() ? std::nullopt : std::optional<Error>(outcome->error()));
        });
}

void TVKZipUnarchiver::cancel() {
    // extract() reads the flag before each entry and each data block, so a run stops at the next
    // of these and not at once.
    if (cancelled_)
        cancelled_->store(true);
    cancelled_.reset();
    TVKDropBackgroundCheck(watcher_);
}

Status TVKZipUnarchiver::extract(const QString &archivePath, const QString &destinationFolder, const Limits &limits,
                                 const std::atomic<bool> &cancelled) {
    if (!QDir().mkpath(destinationFolder))
        return failure(WriteFailed, QStringLiteral("The folder %1 cannot be made").arg(destinationFolder));
    // Links in the folder's own path are resolved, so that the check against writing through
    // links applies only to what the archive makes.
    const QString root = QFileInfo(destinationFolder).canonicalFilePath();
    if (root.isEmpty())
        return failure(WriteFailed, QStringLiteral("The folder %1 cannot be used").arg(destinationFolder));

    const Result<const TVKArchiveLibrary *> &loaded = TVKArchiveLibrary::load();
    if (!loaded)
        return failure(WriteFailed, loaded.error().localizedDescription());
    const TVKArchiveLibrary &lib = *loaded.value();
    std::unique_ptr<archive, ReaderDeleter> reader(lib.read_new(), ReaderDeleter{&lib});
    std::unique_ptr<archive, WriterDeleter> writer(lib.write_disk_new(), WriterDeleter{&lib});
    if (!reader || !writer)
        return failure(WriteFailed, QStringLiteral("Out of memory"));
    lib.read_support_format_zip(reader.get());
    // UNLINK replaces an existing file instead of writing into it, and with SECURE_SYMLINKS also
    // removes a link found on the way to a target rather than following it. The option that
    // refuses absolute paths must not be added: every path given to the writer below is absolute.
    // Without ARCHIVE_EXTRACT_PERM, file modes are subject to the umask.
    lib.write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_UNLINK);
    const QByteArray archiveName = QFile::encodeName(archivePath);
    if (lib.read_open_filename(reader.get(), archiveName.constData(), 64 * 1024) != ARCHIVE_OK)
        return failure(CannotOpen, QStringLiteral("%1 is no readable zip archive: %2").arg(archivePath, archiveMessage(lib, reader.get())));

    qint64 entries = 0;
    qint64 total = 0;
    bool first = true;
    for (;;) {
        if (cancelled.load())
            return failure(Cancelled, QStringLiteral("Cancelled"));
        archive_entry *entry = nullptr;
        const int next = lib.read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as trouble grows (OK 0, WARN -20, FAILED -25, FATAL -30), so
        // this test and the ones like it let warnings pass. An error on the first header means the
        // file is no usable archive; a later one means it is damaged.
        if (next < ARCHIVE_WARN)
            return failure(first ? CannotOpen : DamagedArchive,
                           QStringLiteral("%1 cannot be read: %2").arg(archivePath, archiveMessage(lib, reader.get())));
        first = false;
        // Counted before the comparison: a limit of 3 lets three entries through and fails on the
        // fourth.
        if (++entries > limits.maxEntries)
            return failure(TooLarge, QStringLiteral("%1 has more than %2 entries").arg(archivePath, QString::number(limits.maxEntries)));

        const char *rawName = lib.entry_pathname(entry);
        const QString name = rawName ? QFile::decodeName(rawName) : QString();
        const QStringList parts = safeComponents(name);
        if (parts.isEmpty())
            return failure(UnsafeEntry, QStringLiteral("The entry \"%1\" would land outside the folder").arg(name));
        const mode_t type = lib.entry_filetype(entry);
        const char *hardlink = lib.entry_hardlink(entry);
        // Tested before the type, because a hard link entry can carry the type of a regular file.
        if (hardlink) {
            const QStringList target = safeComponents(QFile::decodeName(hardlink));
            if (target.isEmpty())
                return failure(UnsafeEntry, QStringLiteral("The link \"%1\" leads outside the folder").arg(name));
            // A hard link names its target from the top of the archive, so it gets the same root
            // prefix as the entry paths. A symbolic link is relative to its own folder, and its
            // text is only checked, not changed.
            lib.entry_copy_hardlink(entry, QFile::encodeName(root + QLatin1Char('/') + target.join(QLatin1Char('/'))).constData());
        } else if (type == AE_IFLNK) {
            const char *target = lib.entry_symlink(entry);
            if (!target || !isContainedLinkTarget(QFile::decodeName(target)))
                return failure(UnsafeEntry, QStringLiteral("The link \"%1\" leads outside the folder").arg(name));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            // Devices, pipes and sockets end here.
            return failure(UnsafeEntry, QStringLiteral("The entry \"%1\" is of a refused kind").arg(name));
        }
        // Refuses an oversized entry before anything of it is written. The size may be absent or
        // differ from the data, so the loop below counts again.
        if (lib.entry_size_is_set(entry) && lib.entry_size(entry) > limits.maxEntryBytes)
            return failure(TooLarge, QStringLiteral("The entry \"%1\" is larger than %2 bytes").arg(name, QString::number(limits.maxEntryBytes)));

        const QString target = root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        lib.entry_copy_pathname(entry, QFile::encodeName(target).constData());
        if (lib.write_header(writer.get(), entry) < ARCHIVE_WARN)
            return failure(type == AE_IFLNK || hardlink ? UnsafeEntry : WriteFailed,
                           QStringLiteral("The entry \"%1\" cannot be written: %2").arg(name, archiveMessage(lib, writer.get())));
        // Folders and links have no data to copy.
        if (type == AE_IFREG && !hardlink) {
            qint64 written = 0;
            for (;;) {
                if (cancelled.load())
                    return failure(Cancelled, QStringLiteral("Cancelled"));
                const void *block = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                const int read = lib.read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    return failure(DamagedArchive,
                                   QStringLiteral("The entry \"%1\" cannot be read: %2").arg(name, archiveMessage(lib, reader.get())));
                // written is the furthest end reached, so gaps between blocks count as well.
                // Blocks of 100 bytes at offset 0 and 50 at offset 300 give ends of 100 and 350,
                // and total grows by 100 and then 250. A block that lies wholly before written
                // adds 0.
                const qint64 end = qint64(offset) + qint64(size);
                total += std::max<qint64>(0, end - written);
                written = std::max(written, end);
                if (written > limits.maxEntryBytes || total > limits.maxTotalBytes) {
                    // The limit is tested before the block is written, so the excess never reaches
                    // the disk. The entry is finished first to close the file, then the partial
                    // file is removed.
                    lib.write_finish_entry(writer.get());
                    QFile::remove(target);
                    return failure(TooLarge, QStringLiteral("The entry \"%1\" or the whole archive passes its size limit").arg(name));
                }
                if (lib.write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    return failure(WriteFailed,
                                   QStringLiteral("The entry \"%1\" cannot be written: %2").arg(name, archiveMessage(lib, writer.get())));
            }
        }
        if (lib.write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return failure(WriteFailed,
                           QStringLiteral("The entry \"%1\" cannot be finished: %2").arg(name, archiveMessage(lib, writer.get())));
    }
    // libarchive puts off some folder attributes, such as times, until the close. It is called
    // here because the deleter would discard its error.
    if (lib.write_close(writer.get()) < ARCHIVE_WARN)
        return failure(WriteFailed, QStringLiteral("The unpacked files cannot be finished: %1").arg(archiveMessage(lib, writer.get())));
    return Status::success();
}

} // namespace pravon
