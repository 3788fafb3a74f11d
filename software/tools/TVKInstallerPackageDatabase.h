// Which package database the installer tool installs into, so that the installed versions are
// read from the database the installations write. Pakrun runs its package tool with the command
// of its setting "InstallerCommand" (in Pakrun's own settings, organisation "qz", program
// "Pakrun"); a command that gives dpkg an administrative folder ("--admindir", or "--root" and
// the folder below that root, as dpkg takes them) names another database than the system's.
// Pakrun reads its settings in the environment its elevation gives it: this program's own only
// when the elevation keeps it (the simulated one, or a direct start when this program is already
// root). Through pkexec it runs with root's environment and reads root's settings, which this
// program does not read; the database is then taken as the system's.
//
// Threads: any; reads the settings file at each call. Owns nothing.
#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace pravon {

class IElevationBackend;

class TVKInstallerPackageDatabase {
public:
    static inline const QString InstallerCommandKey = QStringLiteral("InstallerCommand");
    // The administrative folder below a root given with "--root".
    static inline const QString AdminFolderBelowRoot = QStringLiteral("var/lib/dpkg");

    // The administrative folder a dpkg command line names. "--admindir=DIR" (or "--admindir
    // DIR") names DIR, "--root=DIR" (or "--root DIR") the folder below DIR; as with dpkg, the
    // last of them counts. Empty when it names neither, or the last one has an empty value (the
    // system's database). Arguments after "--" are not options.
    static QString adminFolderOfCommand(const QStringList &command);
    // The administrative folder of the installer command in these settings.
    static QString adminFolder(const QSettings &pakrunSettings);
    // The administrative folder Pakrun installs into when `pakrunElevation` starts it: that of
    // the installer command in this program's Pakrun settings when the elevation keeps this
    // program's environment; empty (the system's) otherwise.
    static QString adminFolder(const IElevationBackend &pakrunElevation);
};

} // namespace pravon
