// Which package database the installer tool installs into, so that the installed versions are
// read from the database the installations write. Pakrun runs its package tool with the command
// of its setting "InstallerCommand" (in Pakrun's own settings, organisation "qz", program
// "Pakrun", which Pakrun reads in the session that starts it); a command that gives dpkg an
// administrative folder ("--admindir", or "--root" and the folder below that root, as dpkg takes
// them) names another database than the system's. Without such a command: the system's.
//
// Threads: any; reads the settings file at each call. Owns nothing.
#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace pravon {

class TVKInstallerPackageDatabase {
public:
    static inline const QString InstallerCommandKey = QStringLiteral("InstallerCommand");
    // The administrative folder below a root given with "--root".
    static inline const QString AdminFolderBelowRoot = QStringLiteral("var/lib/dpkg");

    // The administrative folder a dpkg command line names: the last "--admindir=DIR" or
    // "--admindir DIR", else the folder below the last "--root" (same two forms); empty when it
    // names neither (the system's database). Arguments after "--" are not options.
    static QString adminFolderOfCommand(const QStringList &command);
    // The administrative folder of the installer command in these settings.
    static QString adminFolder(const QSettings &pakrunSettings);
    // The administrative folder of the installer command in Pakrun's settings; empty: the system's.
    static QString adminFolder();
};

} // namespace pravon
