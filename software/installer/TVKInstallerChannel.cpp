/*
 * Builds the texts, names and paths that both ends of the installer channel must agree on. No
 * state is kept between calls: markers, nonces and service names are random and new each time, and
 * the socket folder is worked out again on every call.
 */
#include "software/installer/TVKInstallerChannel.h"

#include "platform/foundation/UserFolders.h"

#include <QDir>
#include <QRandomGenerator>
#include <QUuid>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

QString TVKInstallerChannel::packageListText(const QString &startMarker, const QString &privateFolder,
                                             const QStringList &packagePaths) {
    // Nothing separates the start marker from the folder, so a reader has to know the marker to
    // split them: marker M, folder /t and packages /t/a and /t/b give "M/t;/t/a;/t/b". A path that
    // held the separator would read as two.
    return startMarker + privateFolder + PackageSeparator + packagePaths.join(PackageSeparator);
}

Result<QString> TVKInstallerChannel::privateFolder() { return UserFolders::temporaryFolder(); }

QString TVKInstallerChannel::packageMarker(const QString &packagePath) {
    return PackageMarkerFormat.arg(packagePath);
}

QString TVKInstallerChannel::makeStartMarker() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray TVKInstallerChannel::makeReadyNonce() {
    // QRandomGenerator::system() reads the operating system's cryptographic source.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex().toUpper();
}

QByteArray TVKInstallerChannel::startMarkerPayload(const QByteArray &nonce, const QString &startMarker) {
    return nonce + startMarker.toUtf8();
}

QString TVKInstallerChannel::makeServiceName(const QString &bundleIdentifier) {
    return QStringLiteral("%1-%2").arg(bundleIdentifier, makeStartMarker());
}

Result<QString> TVKInstallerChannel::runtimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat st {};
        // lstat does not follow a symbolic link, so a link fails S_ISDIR. With the right owner,
        // mode 0700 passes, while 0770 falls back to the temporary folder.
        if (::lstat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
            return QDir(QString::fromLocal8Bit(runtime)).absolutePath();
    }
    return UserFolders::temporaryFolder();
}

Result<QString> TVKInstallerChannel::socketPathForServiceName(const QString &serviceName) {
    const Result<QString> folder = runtimeFolder();
    if (!folder)
        return folder.error();
    return QDir(folder.value()).filePath(serviceName);
}

} // namespace pravon
