#include "platform/desktop/XdgDesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace pravon {

namespace {

QStringList pathList(const char *variable, const QString &fallback) {
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        value = fallback;
    QStringList folders;
    for (const QString &folder : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    return folders;
}

QString homeFolder(const char *variable, const QString &relative) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + relative;
}

QStringList dataFolders() {
    return QStringList{homeFolder("XDG_DATA_HOME", QStringLiteral(".local/share"))} +
           pathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

QStringList configFolders() {
    return QStringList{homeFolder("XDG_CONFIG_HOME", QStringLiteral(".config"))} +
           pathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

// Desktop-file ids to files, the first folder's file winning.
QMap<QString, QString> desktopFileIndex(QStringList *order) {
    QMap<QString, QString> index;
    int seen = 0;
    for (const QString &folder : XdgDesktopApplications::applicationFolders()) {
        const QDir base(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList ids;
        while (it.hasNext() && seen < XdgDesktopApplications::MaximumDesktopFiles) {
            const QString path = it.next();
            ++seen;
            const QString relative = base.relativeFilePath(path);
            if (relative.count(QLatin1Char('/')) >= XdgDesktopApplications::MaximumFolderDepth)
                continue;
            QString id = relative;
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!index.contains(id)) {
                index.insert(id, path);
                ids << id;
            }
        }
        ids.sort();
        if (order)
            *order += ids;
    }
    return index;
}

QString executableOf(const DesktopEntry &entry) {
    const Result<QStringList> words = DesktopEntry::splitExec(entry.exec());
    if (!words)
        return {};
    QString program = words.value().first();
    if (!QDir::isAbsolutePath(program))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return {};
    const QFileInfo info(program);
    return info.isExecutable() ? info.canonicalFilePath() : QString();
}

std::optional<DesktopApplication> usableApplication(const QString &id, const QString &path) {
    Result<DesktopEntry> entry = DesktopEntry::load(path);
    if (!entry || entry.value().isHidden() || entry.value().exec().isEmpty())
        return std::nullopt;
    if (!entry.value().type().isEmpty() && entry.value().type() != QLatin1String("Application"))
        return std::nullopt;
    if (const QString tryExec = entry.value().tryExec(); !tryExec.isEmpty()) {
        const QString found =
            QDir::isAbsolutePath(tryExec) ? tryExec : QStandardPaths::findExecutable(tryExec);
        if (found.isEmpty() || !QFileInfo(found).isExecutable())
            return std::nullopt;
    }
    DesktopApplication application{id, path, entry.value(), executableOf(entry.value())};
    if (application.executablePath.isEmpty())
        return std::nullopt;
    return application;
}

} // namespace

QStringList XdgDesktopApplications::applicationFolders() {
    QStringList folders;
    for (const QString &folder : dataFolders())
        folders << folder + QStringLiteral("/applications");
    return folders;
}

QStringList XdgDesktopApplications::mimeAppsListFiles() {
    QStringList desktops;
    for (const QString &name :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << name.toLower();
    QStringList files;
    auto add = [&](const QString &folder) {
        for (const QString &desktop : desktops)
            files << folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << folder + QStringLiteral("/mimeapps.list");
    };
    for (const QString &folder : configFolders())
        add(folder);
    for (const QString &folder : applicationFolders())
        add(folder);
    return files;
}

std::vector<DesktopApplication> XdgDesktopApplications::applicationsForScheme(const QString &scheme) {
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    QStringList order;
    const QMap<QString, QString> index = desktopFileIndex(&order);
    std::vector<MimeAppsList> lists;
    for (const QString &file : mimeAppsListFiles())
        lists.push_back(MimeAppsList::load(file));

    QSet<QString> removed;
    for (const MimeAppsList &list : lists)
        for (const QString &id : list.removedAssociations(mimeType))
            removed.insert(id);

    std::vector<DesktopApplication> found;
    QSet<QString> taken;
    auto take = [&](const QString &id) {
        if (taken.contains(id) || !index.contains(id))
            return false;
        std::optional<DesktopApplication> application = usableApplication(id, index.value(id));
        if (!application)
            return false;
        taken.insert(id);
        found.push_back(std::move(*application));
        return true;
    };
    // The default: the first installed one of the most important list that names any.
    bool haveDefault = false;
    for (const MimeAppsList &list : lists) {
        for (const QString &id : list.defaultApplications(mimeType))
            if (take(id)) {
                haveDefault = true;
                break;
            }
        if (haveDefault)
            break;
    }
    for (const MimeAppsList &list : lists)
        for (const QString &id : list.addedAssociations(mimeType))
            if (!removed.contains(id))
                take(id);
    for (const QString &id : order) {
        if (removed.contains(id) || taken.contains(id))
            continue;
        Result<DesktopEntry> entry = DesktopEntry::load(index.value(id));
        if (entry && entry.value().mimeTypes().contains(mimeType, Qt::CaseInsensitive))
            take(id);
    }
    return found;
}

Result<DesktopApplication> XdgDesktopApplications::applicationAt(const QString &path) {
    std::optional<DesktopApplication> application = usableApplication(QFileInfo(path).fileName(), path);
    if (!application)
        return Error::make(DesktopEntry::errorDomain(), DesktopEntry::Unreadable,
                           QStringLiteral("no usable application at %1").arg(path));
    return *application;
}

Status XdgDesktopApplications::openURLWithApplication(const QUrl &url,
                                                      const DesktopApplication &application) {
    Result<QStringList> arguments =
        application.entry.execArguments(url.toString(QUrl::FullyEncoded), application.desktopFilePath);
    if (!arguments)
        return arguments.error();
    QStringList words = arguments.value();
    const QString program = application.executablePath.isEmpty() ? words.first() : application.executablePath;
    words.removeFirst();
    if (!QProcess::startDetached(program, words))
        return POSIXError::make(ENOENT, QStringLiteral("cannot start %1").arg(program));
    return Status::success();
}

} // namespace pravon
