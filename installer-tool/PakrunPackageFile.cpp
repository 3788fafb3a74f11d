#include "installer-tool/PakrunPackageFile.h"

#include "platform/foundation/UserFolders.h"
#include "software/tools/TVKDetachedSignature.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pravon {

namespace {

Error fileError(int code, const QString &text) {
    return Error::make(PakrunPackageFile::ErrorDomain, code, text);
}

// A folder of the owner's; the private folder itself may not even be entered by anyone else
// (UserFolders makes it 0700), so whatever the modes of the folders below it (a umask of 002
// gives them group write), nobody else reaches them.
bool isOwnersFolder(int fd, uid_t owner, bool privateFolder) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner &&
           (!privateFolder || (st.st_mode & (S_IRWXG | S_IRWXO)) == 0);
}

} // namespace

PakrunDescriptor::~PakrunDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

PakrunDescriptor::PakrunDescriptor(PakrunDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PakrunDescriptor &PakrunDescriptor::operator=(PakrunDescriptor &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int PakrunDescriptor::release() {
    return std::exchange(fd_, -1);
}

Result<PakrunPackageFile> PakrunPackageFile::locate(const QString &path, uid_t owner, const QString &privateFolder) {
    const QByteArray native = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(privateFolder);
    auto isPlainPath = [](const QByteArray &text) {
        if (!text.startsWith('/') || text.size() >= PATH_MAX || text.contains('\0'))
            return false;
        for (const QByteArray &name : text.mid(1).split('/'))
            if (name.isEmpty() || name == "." || name == "..")
                return false;
        return true;
    };
    if (!isPlainPath(native))
        return fileError(Outside, QStringLiteral("%1 is not a plain absolute path").arg(path));
    // The one private folder the parent downloads into, by the name that folder has.
    const QByteArray privateName = QFile::encodeName(UserFolders::temporaryFolderName(owner));
    if (!isPlainPath(folder) || folder.mid(folder.lastIndexOf('/') + 1) != privateName)
        return fileError(Outside, QStringLiteral("%1 is not a private folder %2 of user %3")
                                      .arg(privateFolder, QFile::decodeName(privateName), QString::number(owner)));
    const QList<QByteArray> names = native.mid(1).split('/');
    const qsizetype privateIndex = folder.count('/') - 1;
    // The file lies below the private folder, at most MaxDepth names down.
    if (!native.startsWith(folder + '/') || names.size() - 1 - privateIndex > MaxDepth)
        return fileError(Outside, QStringLiteral("%1 is not inside the private folder %2 of user %3")
                                      .arg(path, privateFolder, QString::number(owner)));

    QByteArray base = "/";
    for (qsizetype i = 0; i < privateIndex; ++i)
        base += names.at(i) + '/';
    PakrunDescriptor above(::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.isValid())
        return fileError(
            Unreadable,
            QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(base), qt_error_string(errno)));

    PakrunPackageFile located;
    located.owner_ = owner;
    std::shared_ptr<PakrunDescriptor> container;
    auto current = std::make_shared<PakrunDescriptor>(std::move(above));
    QByteArray currentName;
    for (qsizetype i = privateIndex; i < names.size() - 1; ++i) {
        auto next = std::make_shared<PakrunDescriptor>(::openat(
            current->get(), names.at(i).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int openError = errno;
        const QString shown =
            QFile::decodeName(base + names.mid(privateIndex, i - privateIndex + 1).join('/'));
        if (!next->isValid())
            return fileError(
                openError == ELOOP || openError == ENOTDIR ? NotRegular : Unreadable,
                QStringLiteral("cannot open the folder %1: %2").arg(shown, qt_error_string(openError)));
        if (!isOwnersFolder(next->get(), owner, i == privateIndex))
            return fileError(NotOwned,
                             QStringLiteral("the folder %1 is not user %2's alone").arg(shown, QString::number(owner)));
        // The private folder's own folder is never one the package's removal may empty.
        container = i == privateIndex ? nullptr : current;
        current = std::move(next);
        currentName = names.at(i);
    }
    located.container_ = std::move(container);
    located.folder_ = std::move(current);
    located.folderName_ = currentName;
    located.name_ = names.last();
    return located;
}

Result<PakrunDescriptor> PakrunPackageFile::openEntry(const QByteArray &name) const {
    const QString shown = QFile::decodeName(name);
    // An O_PATH descriptor opens nothing (no device's open runs, no FIFO waits) and does not
    // follow a link at the name: what it names is looked at first.
    PakrunDescriptor handle(::openat(folder_->get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const int openError = errno;
    if (!handle.isValid())
        return fileError(Unreadable,
                         QStringLiteral("cannot find %1: %2").arg(shown, qt_error_string(openError)));
    struct stat looked {};
    if (::fstat(handle.get(), &looked) != 0)
        return fileError(Unreadable,
                         QStringLiteral("cannot look at %1: %2").arg(shown, qt_error_string(errno)));
    if (!S_ISREG(looked.st_mode))
        return fileError(NotRegular, QStringLiteral("%1 is not a regular file").arg(shown));
    if (looked.st_uid != owner_)
        return fileError(
            NotOwned,
            QStringLiteral("%1 belongs to user %2, not %3")
                .arg(shown, QString::number(looked.st_uid), QString::number(owner_)));
    // Reopened through the checked descriptor itself (the magic link of /proc/self/fd names the
    // open file, not a path): the very file looked at, as the comparison below confirms.
    PakrunDescriptor file(::open(QStringLiteral("/proc/self/fd/%1").arg(handle.get()).toLatin1().constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file.isValid() || ::fstat(file.get(), &opened) != 0 || opened.st_dev != looked.st_dev ||
        opened.st_ino != looked.st_ino || !S_ISREG(opened.st_mode))
        return fileError(Unreadable, QStringLiteral("cannot open %1").arg(shown));
    return file;
}

void PakrunPackageFile::remove() const {
    auto removeOwned = [this](const QByteArray &name) {
        struct stat st {};
        if (::fstatat(folder_->get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == owner_)
            ::unlinkat(folder_->get(), name.constData(), 0);
    };
    removeOwned(name_);
    removeOwned(name_ + QFile::encodeName(TVKDetachedSignature::SignatureSuffix));
    if (!container_)
        return;
    // The folder goes when it is empty now (removing one that is not fails by itself), and only
    // when the entry removed is still the folder just emptied.
    struct stat folder {};
    struct stat entry {};
    if (::fstat(folder_->get(), &folder) == 0 &&
        ::fstatat(container_->get(), folderName_.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        entry.st_dev == folder.st_dev && entry.st_ino == folder.st_ino)
        ::unlinkat(container_->get(), folderName_.constData(), AT_REMOVEDIR);
}

bool PakrunPackageFile::isRootOnlyPath(const QString &path, QString *why) {
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    if (!native.startsWith('/'))
        return refuse(QStringLiteral("%1 is not an absolute path").arg(path));
    const QList<QByteArray> names = native.split('/');
    QByteArray current = "/";
    // Entry 0 is "/", each further one the next name below it; the last one is `path` itself.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) {
            if (names.at(i).isEmpty())
                continue;
            if (names.at(i) == "." || names.at(i) == "..")
                return refuse(QStringLiteral("%1 is not a resolved path").arg(path));
            current += (current.endsWith('/') ? QByteArray() : QByteArray("/")) + names.at(i);
        }
        const QString shown = QFile::decodeName(current);
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0)
            return refuse(QStringLiteral("cannot look at %1").arg(shown));
        const bool last = i == names.size() - 1;
        if (S_ISLNK(st.st_mode) || (!last && !S_ISDIR(st.st_mode)))
            return refuse(QStringLiteral("%1 is a link or not a folder").arg(shown));
        if (st.st_uid != 0)
            return refuse(QStringLiteral("%1 does not belong to root").arg(shown));
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool sharedSticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
        if (othersWrite && !sharedSticky)
            return refuse(QStringLiteral("%1 may be changed by other users").arg(shown));
    }
    return true;
}

} // namespace pravon
