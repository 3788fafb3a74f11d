// A throw-away world for Pakrun's tests: private configuration and runtime folders for the
// processes the test starts (Pakrun reads its settings there and keeps its lock there), a
// signing authority whose signer carries the development origin, signed packages (real .deb
// files for a throw-away dpkg root, or scripts for the stand-in package tool), and the settings
// that point Pakrun at one or the other. Test thread only.
#pragma once

#include "software/tools/TVKSignatureTrust.h"
#include "tests/software/TestSigning.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>

namespace pravon::test {

class PakrunTestbed {
public:
    PakrunTestbed();
    ~PakrunTestbed();
    PakrunTestbed(const PakrunTestbed &) = delete;
    PakrunTestbed &operator=(const PakrunTestbed &) = delete;

    // The build tree's pakrun, or the one PRAVON_TEST_PAKRUN names (an installed copy).
    static QString pakrunPath();
    static QString origin();

    bool isValid() const { return valid_; }
    QString path(const QString &relative) const { return dir_.filePath(relative); }
    // The test process's download folder, where Pakrun takes packages from: inside its private
    // temporary folder ("tmp/pravon-<uid>/downloads"), as Pravon's download folder is.
    QString downloadsFolder() const;
    QString download(const QString &relative) const {
        return downloadsFolder() + QLatin1Char('/') + relative;
    }
    TVKSignatureTrust trust() const;

    // Pakrun installs with the stand-in tool (the default) or with dpkg into a throw-away root.
    void useFakePackageTool();
    // The stand-in tool with the elevation backend named (as Pakrun's setting), or another
    // package tool command.
    void useElevation(const QString &backend);
    void useInstallerCommand(const QStringList &command);
    // How long Pakrun waits for the installation lock.
    void setLockWaitSeconds(int seconds);
    // Pakrun's package size limit (it only lowers the built-in one).
    void setMaximumPackageBytes(qint64 bytes);
    // Pakrun's pause after each end-of-stream marker (none by default here, one second when the
    // setting is absent, as on a user's machine).
    void setEndOfStreamPause(std::optional<std::chrono::milliseconds> pause);
    void useDpkgRoot();
    // The package tool command Pakrun uses with the throw-away root (its arguments follow).
    QStringList dpkgRootCommand() const;
    QString dpkgRoot() const { return path(QStringLiteral("root")); }
    // Installed package names (dpkg-query on the throw-away root).
    QStringList installedPackages() const;
    // The package's state in the throw-away root's database ("installed", "unpacked",
    // "half-configured", "config-files" ...), "" when the database does not know it.
    QString packageState(const QString &name) const;

    // A package in a download folder of its own ("<downloads>/<name>/<name>.deb"), signed unless
    // told not to: a real .deb, or a script for the stand-in tool.
    QString makeDeb(const QString &name, const QString &depends = QString(), bool sign = true);
    // A signed .deb (as above) with maintainer scripts: script name ("postinst", "prerm" ...) to
    // its text, each made executable.
    QString makeDebWithScripts(const QString &name, const QList<QPair<QString, QByteArray>> &scripts,
                               const QString &depends = QString());
    // A signed .deb of that version with maintainer scripts (as above), in a download folder
    // "<name>-<version>"; its file /usr/share/qz-test/<name> holds the version.
    QString makeDebOfVersion(const QString &name, const QString &version,
                             const QList<QPair<QString, QByteArray>> &scripts = {});
    // A signed .deb of that version carrying the configuration file /etc/qz-test/<name>.conf
    // with the text given (in a download folder "<name>-<version>").
    QString makeDebWithConffile(const QString &name, const QString &version, const QByteArray &conffileText);
    QString makeFakePackage(const QString &name, const QStringList &lines, bool sign = true);
    // Signs any file ("<file>.sig") with the testbed's signer, whom Pakrun trusts.
    bool signFile(const QString &file) const;

private:
    // `version` empty: 1.0, in a download folder (and tree) named after the package alone, its
    // file holding the package's name.
    QString buildDeb(const QString &name, const QList<QPair<QString, QByteArray>> &scripts, const QString &depends,
                     bool sign, const QString &version = QString());
    void writeSettings(const QStringList &installerCommand, const QString &elevation = QStringLiteral("simulated"));

    QTemporaryDir dir_;
    QByteArray previousTempFolder_;
    bool hadTempFolder_ = false;
    bool tempFolderChanged_ = false;
    std::shared_ptr<TestSigningIdentity> authority_;
    std::shared_ptr<TestSigningIdentity> signer_;
    bool valid_ = false;
};

} // namespace pravon::test
