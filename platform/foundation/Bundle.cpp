/*
 * Locates the resources folder, reads the info values from it once at construction, and looks up
 * files and strings. The folder and the info values then stay fixed, while pathForResource() asks
 * the disk at each call. A missing folder, file or info value gives an empty result, not an error.
 * Strings come from Qt's installed translators and do not depend on the folder.
 */
#include "platform/foundation/Bundle.h"

#include "buildpaths/FoundationPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace pravon {

namespace {

// The info file is our own resource, but a damaged one must not take much memory.
constexpr qint64 MaxInfoFileSize = 1024 * 1024;

QVariantMap readInfo(const QString &resourcePath) {
    // QDir takes an empty path as the working directory, so without this test an unrelated
    // Info.json there could be read.
    if (resourcePath.isEmpty())
        return {};
    QFile file(QDir(resourcePath).filePath(Bundle::InfoFileName));
    // A missing file has size 0, passes the size test and fails to open. A file of 1048576 bytes
    // is still read; one byte more gives an empty map.
    if (file.size() > MaxInfoFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}

bool isDir(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

Bundle::Bundle(const QString &bundlePath, const QString &resourcePath)
    : bundlePath_(bundlePath), resourcePath_(resourcePath), info_(readInfo(resourcePath)) {}

QString Bundle::findResourcePath(const QString &executableDir) {
    QStringList candidates;
    // An unset variable adds an empty entry, which isDir() turns away, so the search moves on to
    // the next candidate.
    candidates << qEnvironmentVariable("PRAVON_RESOURCE_DIR");
    if (!executableDir.isEmpty()) {
        candidates << QDir(executableDir).filePath(QStringLiteral("resources"))
                   << QDir(executableDir).filePath(QStringLiteral("../share/pravon/resources"));
    }
    candidates << QString::fromUtf8(buildpaths::sourceResourceDir());
    for (const QString &c : candidates) {
        if (isDir(c))
            return QFileInfo(c).absoluteFilePath();
    }
    return {};
}

const Bundle &Bundle::mainBundle() {
    // Runs once, at the first call; a later change of PRAVON_RESOURCE_DIR has no effect on the
    // main bundle.
    static const Bundle bundle = [] {
        const QString exeDir = QCoreApplication::instance()
                                   ? QCoreApplication::applicationDirPath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        return Bundle(exeDir, findResourcePath(exeDir));
    }();
    return bundle;
}

QString Bundle::pathForResource(const QString &name, const QString &type, const QString &subdirectory) const {
    if (resourcePath_.isEmpty() || name.isEmpty())
        return {};
    QString fileName = name;
    // The dot is optional in `type`: "icon" with "png" or ".png" gives "icon.png".
    if (!type.isEmpty())
        fileName += (type.startsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + type;
    QDir dir(resourcePath_);
    if (!subdirectory.isEmpty())
        dir.setPath(dir.filePath(subdirectory));
    const QFileInfo info(dir.filePath(fileName));
    if (!info.exists())
        return {};
    return info.absoluteFilePath();
}

QUrl Bundle::urlForResource(const QString &name, const QString &type, const QString &subdirectory) const {
    const QString path = pathForResource(name, type, subdirectory);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString Bundle::localizedString(const QString &key, const QString &value, const QString &table) const {
    // Named variables keep the bytes alive while translate() reads them through the raw pointers.
    const QByteArray context = (table.isEmpty() ? DefaultStringsTable : table).toUtf8();
    const QByteArray source = key.toUtf8();
    const QString translated = QCoreApplication::translate(context.constData(), source.constData());
    // Qt returns the source text when it finds no translation, so a result equal to the key counts
    // as untranslated.
    if (translated == key && !value.isEmpty())
        return value;
    return translated;
}

} // namespace pravon
