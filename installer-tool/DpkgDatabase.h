// What Pakrun reads of dpkg's world, and the one change it makes there besides installing: a
// package file's own name, version, architecture and Multi-Arch kind (dpkg-deb), every copy of a
// package name the database the package tool writes holds, whatever its architecture (dpkg-query
// with that tool's --root/--admindir, one answer a line), which of those copies a package file
// replaces, Debian's version order, and the package tool's arguments that remove a package a
// failed run left unconfigured. The tools are the ones beside the package
// tool's dpkg; each runs at most a minute, without a shell, and at most MaxToolOutputBytes of its
// output are read.
//
// Threads: Pakrun's main thread (it waits for the tools). Owns nothing.
#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pravon {

class DpkgDatabase {
public:
    static constexpr qint64 MaxToolOutputBytes = 4096;

    // A package as dpkg names it: name, version and architecture ("all" too), and its Multi-Arch
    // kind ("same", "foreign", "allowed"; "no" or empty when it has none).
    struct Identity {
        QString name;
        QString version;
        QString architecture;
        QString multiArch;
        // "<name>:<architecture>": one package of the database, whichever others of that name
        // are installed for other architectures.
        QString qualifiedName() const { return name + QLatin1Char(':') + architecture; }
    };
    // One database answer, a copy of the package for one architecture: that architecture, its
    // Multi-Arch kind, its state ("installed", "unpacked", "half-configured", "config-files" ...)
    // and its version.
    struct Entry {
        QString architecture;
        QString multiArch;
        QByteArray state;
        QString version;
    };

    // `installerCommand`: the package tool (dpkg) and its leading arguments.
    explicit DpkgDatabase(QStringList installerCommand);

    // The package file's identity (a path the tools can read); nullopt when it cannot be read.
    std::optional<Identity> identityOf(const QString &packagePath) const;
    // The database's answers for every copy of the package's name, of any architecture (none when
    // it does not know the name); nullopt when the database cannot be read.
    std::optional<QList<Entry>> entriesOf(const Identity &package) const;
    // Whether installing `offered` puts it in the place of the copy `installed`: dpkg keeps copies
    // of one name for two architectures side by side only when both are Multi-Arch: same, and
    // replaces any other (the same architecture, "all" and a machine's one, two foreign ones).
    static bool replaces(const Identity &offered, const Entry &installed);
    // Whether the copy's files are there: neither unknown, nor removed with only its
    // configuration files left.
    static bool holdsFiles(const Entry &entry);
    // Whether version `a` comes before version `b` in Debian's order (dpkg --compare-versions);
    // nullopt when the package tool cannot tell.
    std::optional<bool> isOlderVersion(const QString &a, const QString &b) const;
    // True when `state` is one a failed run leaves and apt refuses to work past.
    static bool isUnfinishedState(const QByteArray &state);
    // The arguments of the package tool's removal of that package (its configuration files
    // stay): the tool's leading arguments (its root and database), then the removal.
    QStringList removalArguments(const Identity &package) const;

    // The admindir the command's arguments choose: the last of --admindir (its folder) and
    // --root (its var/lib/dpkg), as dpkg takes them; none without either (dpkg's own default).
    static QString adminDirectory(const QStringList &installerCommand);
    // Parses dpkg-deb's "<name>\t<version>\t<architecture>\t<multi-arch>" line; nullopt when a
    // field is not valid.
    static std::optional<Identity> parseIdentity(const QByteArray &output);
    // Parses dpkg-query's "<architecture>\t<multi-arch>\t<state>\t<version>" lines; nullopt
    // when a line is not one.
    static std::optional<QList<Entry>> parseEntries(const QByteArray &output);
    // "dpkg-deb" and "dpkg-query" beside the package tool.
    QString tool(const QString &name) const;
    const QStringList &installerCommand() const { return installerCommand_; }

private:
    QStringList installerCommand_;
};

} // namespace pravon
