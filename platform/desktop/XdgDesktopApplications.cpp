/*
 * Finds the installed programs that can open a URL scheme, in order of preference, and starts one
 * of them with a URL. A lookup indexes the desktop files by id, loads the mimeapps.list levels and
 * passes each candidate through usableApplication, which reads the entry and resolves its
 * executable. applicationAt applies the same check to a single file. Levels are numbered by
 * position, config folders first and then applicationFolders(), and the removal rules depend on
 * that numbering staying the same everywhere.
 */
#include "platform/desktop/XdgDesktopApplications.h"

#include "platform/desktop/MimeAppsList.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace pravon {

namespace {

// An empty variable counts as unset, and relative entries are dropped: "/a::b:/c/" gives "/a" and
// "/c".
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

// A relative value is ignored like an unset one, and the default below the home folder is used.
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

// Desktop-file ids to files, the first folder's file winning; `folderOf` gets the index (in
// applicationFolders()) of the folder each id was found in.
QMap<QString, QString> desktopFileIndex(QStringList *order, QHash<QString, int> *folderOf) {
    QMap<QString, QString> index;
    // Counts across all folders together, including files passed over for their depth, so the
    // limit bounds the whole search.
    int seen = 0;
    const QStringList folders = XdgDesktopApplications::applicationFolders();
    for (int f = 0; f < folders.size(); ++f) {
        const QString &folder = folders.at(f);
        const QDir base(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList ids;
        while (it.hasNext() && seen < XdgDesktopApplications::MaximumDesktopFiles) {
            const QString path = it.next();
            ++seen;
            const QString relative = base.relativeFilePath(path);
            // The number of slashes is the number of subfolders: "a/b/c/x.desktop" has 3 and is
            // kept, one folder deeper has 4 and is skipped.
            if (relative.count(QLatin1Char('/')) >= XdgDesktopApplications::MaximumFolderDepth)
                continue;
            QString id = relative;
            // The id joins the subfolders with dashes, so "kde/viewer.desktop" becomes
            // "kde-viewer.desktop", the form that mimeapps.list files use.
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (!index.contains(id)) {
                index.insert(id, path);
                folderOf->insert(id, f);
                ids << id;
            }
        }
        // The directory iterator promises no order, so sorting makes the result repeatable. It is
        // done per folder, which keeps the ids of a more important folder ahead of the rest.
        ids.sort();
        if (order)
            *order += ids;
    }
    return index;
}

// One level of the MIME-applications lookup: a config folder, or a data folder's applications
// folder (which also holds the desktop files of that level). Its desktop-specific lists count for
// their default applications only; added and removed associations come from mimeapps.list.
struct MimeAppsLevel {
    std::vector<MimeAppsList> desktopLists;
    MimeAppsList list;
};

// Lower case because the list files are named that way: "KDE" leads to "kde-mimeapps.list". The
// variable's order is kept, as it ranks the desktops.
QStringList currentDesktops() {
    QStringList desktops;
    for (const QString &name :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << name.toLower();
    return desktops;
}

// The levels, most important first: the config folders, then the applications folders.
std::vector<MimeAppsLevel> mimeAppsLevels() {
    const QStringList desktops = currentDesktops();
    std::vector<MimeAppsLevel> levels;
    auto add = [&](const QString &folder) {
        MimeAppsLevel level;
        for (const QString &desktop : desktops)
            level.desktopLists.push_back(
                MimeAppsList::load(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list")));
        level.list = MimeAppsList::load(folder + QStringLiteral("/mimeapps.list"));
        levels.push_back(std::move(level));
    };
    // The position in the vector is the level number. With 2 config folders and 3 applications
    // folders, levels 0 and 1 are config folders and levels 2 to 4 are applications folders.
    for (const QString &folder : configFolders())
        add(folder);
    for (const QString &folder : XdgDesktopApplications::applicationFolders())
        add(folder);
    return levels;
}

// Follows symbolic links to the real file. The result is empty when the program is not found or
// may not be executed.
QString resolvedProgram(QString program) {
    if (!QDir::isAbsolutePath(program))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return {};
    const QFileInfo info(program);
    return info.isExecutable() ? info.canonicalFilePath() : QString();
}

// The program an Exec line runs and its fixed arguments. "env [OPTION]... [NAME=VALUE]... PROGRAM"
// runs PROGRAM (in the same process); a line env cannot be read through (-S splits a string
// into further words) names no program.
bool executableOf(const DesktopEntry &entry, QString *program, QStringList *arguments) {
    const Result<QStringList> split = DesktopEntry::splitExec(entry.exec());
    if (!split || split.value().isEmpty())
        return false;
    const QStringList &words = split.value();
    qsizetype at = 0;
    // Compares the file name only, so "/usr/bin/env" counts as well. For "env -u LANG A=1 prog
    // --flag %u" the loop skips "-u" with its value and then "A=1", stops at "prog", and the fixed
    // arguments are just "--flag".
    if (QFileInfo(words.first()).fileName() == QLatin1String("env")) {
        ++at;
        bool options = true;
        for (; at < words.size(); ++at) {
            const QString &word = words.at(at);
            if (options && word == QLatin1String("--")) {
                options = false;
            } else if (options && word.startsWith(QLatin1Char('-'))) {
                if (word.startsWith(QLatin1String("-S")) || word.startsWith(QLatin1String("--split-string")))
                    return false;
                // Options that take the next word as their value.
                if (word == QLatin1String("-u") || word == QLatin1String("-C") ||
                    word == QLatin1String("--unset") || word == QLatin1String("--chdir"))
                    ++at;
            } else if (word.contains(QLatin1Char('='))) {
                // After the first assignment env reads no more options, so a later word that
                // starts with a dash is the program.
                options = false;
            } else {
                break;
            }
        }
        // True when env is given no program. An option that wants a value but is the last word
        // moves the index one past the size, hence >= and not ==.
        if (at >= words.size())
            return false;
    }
    *program = resolvedProgram(words.at(at));
    if (program->isEmpty())
        return false;
    arguments->clear();
    // Stops at the first word with a percent sign, because field codes are filled in only on
    // opening. Fixed words after it are left out too: "prog --new %u --last" gives only "--new".
    for (++at; at < words.size() && !words.at(at).contains(QLatin1Char('%')); ++at)
        *arguments << words.at(at);
    return true;
}

// Gives nothing for an entry that cannot be read, is hidden, has no Exec line or is not an
// application; a missing Type is accepted. The id is stored as passed in, not checked against the
// path.
std::optional<DesktopApplication> usableApplication(const QString &id, const QString &path) {
    Result<DesktopEntry> entry = DesktopEntry::load(path);
    if (!entry || entry.value().isHidden() || entry.value().exec().isEmpty())
        return std::nullopt;
    if (!entry.value().type().isEmpty() && entry.value().type() != QLatin1String("Application"))
        return std::nullopt;
    // TryExec names a program whose absence means the application is not really installed, even
    // though its desktop file is there.
    if (const QString tryExec = entry.value().tryExec(); !tryExec.isEmpty()) {
        const QString found =
            QDir::isAbsolutePath(tryExec) ? tryExec : QStandardPaths::findExecutable(tryExec);
        if (found.isEmpty() || !QFileInfo(found).isExecutable())
            return std::nullopt;
    }
    DesktopApplication application{id, path, entry.value(), {}, {}};
    if (!executableOf(entry.value(), &application.executablePath, &application.executableArguments))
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

// Walks the folders and desktops in the same order as mimeAppsLevels, so a change to one has to be
// made in the other. The files named need not exist.
QStringList XdgDesktopApplications::mimeAppsListFiles() {
    const QStringList desktops = currentDesktops();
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
    QHash<QString, int> folderOf;
    const QMap<QString, QString> index = desktopFileIndex(&order, &folderOf);
    const std::vector<MimeAppsLevel> levels = mimeAppsLevels();
    // Turns a folder's index into its level: with 2 config folders, a desktop file from
    // applications folder 1 is on level 3.
    const int firstDataLevel = int(configFolders().size());

    // A removal counts for its own level and the less important ones: the most important level
    // that removes each id.
    QHash<QString, int> removedFrom;
    // Levels are visited from the most important down and only the first removal of an id is
    // stored, so the smallest level number wins.
    for (int l = 0; l < int(levels.size()); ++l)
        for (const QString &id : levels[size_t(l)].list.removedAssociations(mimeType))
            if (!removedFrom.contains(id))
                removedFrom.insert(id, l);
    // An id removed on level 1 is hidden on levels 1, 2 and below, while an association added on
    // level 0 still counts.
    auto removedAt = [&](const QString &id, int level) {
        const auto it = removedFrom.constFind(id);
        return it != removedFrom.constEnd() && it.value() <= level;
    };

    std::vector<DesktopApplication> found;
    QSet<QString> taken;
    // Adds an application at most once and returns true only when it did. An id that is not
    // installed or not usable returns false, which lets the search for a default move on to the
    // next one.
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
    // The default: the first installed one of the most important list that names any (the
    // desktop-specific lists of a level before its mimeapps.list).
    bool haveDefault = false;
    for (const MimeAppsLevel &level : levels) {
        // The pointers refer into levels, which is not changed again and outlives them.
        std::vector<const MimeAppsList *> lists;
        for (const MimeAppsList &list : level.desktopLists)
            lists.push_back(&list);
        lists.push_back(&level.list);
        for (const MimeAppsList *list : lists) {
            for (const QString &id : list->defaultApplications(mimeType))
                if (take(id)) {
                    haveDefault = true;
                    break;
                }
            if (haveDefault)
                break;
        }
        // A break leaves one loop only, so the flag is tested at each depth to stop after a single
        // default. Taken before anything else, that default is first in the result.
        if (haveDefault)
            break;
    }
    for (int l = 0; l < int(levels.size()); ++l)
        for (const QString &id : levels[size_t(l)].list.addedAssociations(mimeType))
            if (!removedAt(id, l))
                take(id);
    // Last come the desktop files that declare the type themselves. Ids already taken or removed
    // are ruled out first, which spares loading their files.
    for (const QString &id : order) {
        if (taken.contains(id) || removedAt(id, firstDataLevel + folderOf.value(id)))
            continue;
        Result<DesktopEntry> entry = DesktopEntry::load(index.value(id));
        if (entry && entry.value().mimeTypes().contains(mimeType, Qt::CaseInsensitive))
            take(id);
    }
    return found;
}

// The id is the bare file name here, without the subfolder prefix that the index would give:
// "kde/viewer.desktop" yields "viewer.desktop".
Result<DesktopApplication> XdgDesktopApplications::applicationAt(const QString &path) {
    std::optional<DesktopApplication> application = usableApplication(QFileInfo(path).fileName(), path);
    if (!application)
        return Error::make(DesktopEntry::errorDomain(), DesktopEntry::Unreadable,
                           QStringLiteral("no usable application at %1").arg(path));
    return *application;
}

Result<qint64> XdgDesktopApplications::openURLWithApplication(const QUrl &url,
                                                              const DesktopApplication &application) {
    // Fully encoded, so spaces and non-ASCII characters reach the program as percent escapes.
    Result<QStringList> arguments =
        application.entry.execArguments(url.toString(QUrl::FullyEncoded), application.desktopFilePath);
    if (!arguments)
        return arguments.error();
    QStringList words = arguments.value();
    // The line's own first word (env, where the line starts through it), found through PATH and
    // started under its own name (a multi-call program reads it).
    QString program = words.takeFirst();
    if (!QDir::isAbsolutePath(program))
        program = QStandardPaths::findExecutable(program);
    qint64 pid = 0;
    // A program that is not found and one that fails to start are both reported as ENOENT. The pid
    // is that of the process started here; a program that hands over to another process and exits
    // leaves it stale.
    if (program.isEmpty() || !QProcess::startDetached(program, words, QString(), &pid))
        return POSIXError::make(ENOENT, QStringLiteral("cannot start %1").arg(application.desktopFilePath));
    return pid;
}

} // namespace pravon
