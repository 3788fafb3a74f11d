/*
 * Builds the per-user log, cache and temporary paths and creates the folders behind them. Logs and
 * caches share one route: an XDG variable or a default under the home folder gives the base, the
 * application name is appended, and the result is created and resolved, with no error returned.
 * The temporary folder takes a stricter route, made by mkdir and then checked through an open
 * descriptor, and its failures come back as an Error.
 */
#include "platform/foundation/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

namespace {

// An empty name would make the base folder itself the result, so the literal is the last resort
// after the given name and Qt's.
QString applicationName(const QString &given) {
    if (!given.isEmpty())
        return given;
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("pravon") : name;
}

// Creation has to come first: canonicalFilePath() is empty for a path that does not exist. That is
// also how a failed mkpath shows here, and the cleaned but unresolved path is returned.
QString resolved(const QString &path) {
    QDir().mkpath(path);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

Error folderError(int code, const QString &description) {
    return Error::make(UserFolders::ErrorDomain, code, description);
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString UserFolders::xdgFolder(const char *variable, const QString &fallbackUnderHome,
                               const QString &appName) {
    // Relative values of the XDG variables are ignored, as the base-directory rules say.
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
    // With XDG_CACHE_HOME unset, home /home/u and the name demo, this gives /home/u/.cache/demo.
    return QDir(base).filePath(applicationName(appName));
}

QString UserFolders::logsFolder(const QString &appName) {
    return resolved(xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"), appName));
}

QString UserFolders::cachesFolder(const QString &appName) {
    return resolved(xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"), appName));
}

QString UserFolders::temporaryFolderName(uid_t uid) {
    return QStringLiteral("pravon-%1").arg(uid);
}

Result<QString> UserFolders::temporaryFolder() {
    // The effective user is the one a new directory belongs to, so it is the id to compare with
    // st_uid below.
    const uid_t uid = ::geteuid();
    const QString path = QDir(QDir::tempPath()).filePath(temporaryFolderName(uid));
    const QByteArray native = QFile::encodeName(path);

    // Two rounds: the second follows the removal of a stale entry of our own.
    for (int round = 0; round < 2; ++round) {
        // EEXIST is no failure: the entry may be the folder of an earlier run, and the checks
        // below decide whether it can be used.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return folderError(CannotCreate, QStringLiteral("Cannot create %1: %2").arg(path, errnoText()));

        // Examine what is there through a descriptor that cannot follow a link, so that the
        // checks and the mode change apply to the same directory.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The open fails on a link, on a non-directory and on a directory we may not read. lstat
        // looks at the entry itself, not at a link's target, to learn whose it is.
        if (fd < 0) {
            struct stat st {};
            if (::lstat(native.constData(), &st) != 0)
                return folderError(CannotCreate, QStringLiteral("Cannot open %1: %2").arg(path, errnoText()));
            if (st.st_uid != uid)
                return folderError(NotTrusted, QStringLiteral("%1 belongs to another user.").arg(path));
            // A link or file of our own: replace it with the directory.
            if (round == 0 && ::unlink(native.constData()) == 0)
                continue;
            return folderError(CannotCreate, QStringLiteral("Cannot replace %1: %2").arg(path, errnoText()));
        }
        struct stat st {};
        const bool statOk = ::fstat(fd, &st) == 0;
        if (!statOk || st.st_uid != uid) {
            ::close(fd);
            return folderError(NotTrusted, QStringLiteral("%1 belongs to another user.").arg(path));
        }
        // The mask includes the setuid, setgid and sticky bits, so a mode of 02700 is also reset
        // to 0700.
        if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
            // Taken before close(), which may overwrite errno.
            const QString reason = errnoText();
            ::close(fd);
            return folderError(NotTrusted, QStringLiteral("Cannot make %1 private: %2").arg(path, reason));
        }
        ::close(fd);
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? path : canonical;
    }
    return folderError(CannotCreate, QStringLiteral("Cannot create %1.").arg(path));
}

} // namespace pravon
