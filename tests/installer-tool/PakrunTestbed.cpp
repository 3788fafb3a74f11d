/*
 * Builds a throw-away world for running Pakrun: a temporary folder with settings, a runtime
 * folder, a download folder and an empty dpkg database, plus a test authority and a signer it
 * vouches for. The constructor points the environment at these folders, and the processes a test
 * starts afterwards inherit it. The setters write to one settings file, so they must be called
 * before the Pakrun they are meant for starts. The package makers write into the download folder
 * and can sign with the bed's signer; they need a bed whose isValid() holds, and they answer an
 * empty path on failure.
 */
#include "tests/installer-tool/PakrunTestbed.h"

#include "tests/support/TestPaths.h"
#include "buildpaths/PakrunTestPaths.h"
#include "buildpaths/SigningPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <unistd.h>

namespace pravon::test {

namespace {

// Succeeds only for a normal exit with code 0 within 60 seconds; a program that cannot start,
// crashes or times out gives false. On failure the output argument is left untouched. A program
// still running at the timeout is killed when the QProcess is destroyed.
bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

} // namespace

// Puts TMPDIR back for later tests in the same process. A constructor that returned before
// changing it leaves tempFolderChanged_ false, and then there is nothing to restore.
PakrunTestbed::~PakrunTestbed() {
    if (!tempFolderChanged_)
        return;
    if (hadTempFolder_)
        qputenv("TMPDIR", previousTempFolder_);
    else
        qunsetenv("TMPDIR");
}

// Lies inside the folder TMPDIR is set to, with the effective user id in its name: for user 1000
// it is tmp/pravon-1000/downloads.
QString PakrunTestbed::downloadsFolder() const {
    return path(QStringLiteral("tmp/pravon-%1/downloads").arg(::geteuid()));
}

// The environment variable replaces the built program as soon as it is set, even to an empty text.
QString PakrunTestbed::pakrunPath() {
    return qEnvironmentVariable("PRAVON_TEST_PAKRUN", QString::fromUtf8(buildpaths::pakrunProgram()));
}
// One text serves two ends that must agree: the signer is created with it, and tests hand it to
// Pakrun as its third argument.
QString PakrunTestbed::origin() { return QStringLiteral("Pravon development build"); }

// Each early return leaves valid_ false, so a half-made bed is told from a usable one by
// isValid().
PakrunTestbed::PakrunTestbed() {
    if (!dir_.isValid())
        return;
    for (const char *folder : {"config", "runtime", "tmp", "root/var/lib/dpkg/updates", "root/var/lib/dpkg/info"})
        QDir(dir_.path()).mkpath(QString::fromLatin1(folder));
    // The private temporary folder is the user's alone (0700), as UserFolders makes it.
    QDir().mkpath(downloadsFolder());
    QFile::setPermissions(path(QStringLiteral("tmp/pravon-%1").arg(::geteuid())),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The XDG rules ask for a runtime folder that only its user can enter, hence 0700 here too.
    QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // dpkg refuses to work without a status file; an empty one stands for a system with no
    // packages.
    QFile status(path(QStringLiteral("root/var/lib/dpkg/status")));
    if (!status.open(QIODevice::WriteOnly))
        return;
    status.close();
    // The processes this test starts (Pakrun) find their settings and runtime folder here.
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("runtime")).toLocal8Bit());
    // Pakrun's private copies of packages too: a test that kills it mid-install leaves its copy
    // here, where the testbed's removal takes it along.
    hadTempFolder_ = qEnvironmentVariableIsSet("TMPDIR");
    // Read before the variable is overwritten. An unset and an empty TMPDIR both read as empty
    // here, which is why hadTempFolder_ is kept beside it.
    previousTempFolder_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", path(QStringLiteral("tmp")).toLocal8Bit());
    tempFolderChanged_ = true;
    // The authority comes first because it issues the signer, and its certificate is on disk
    // before the settings name it as an anchor.
    authority_ = TestSigningIdentity::authority(QStringLiteral("Pakrun Test Authority"));
    signer_ = TestSigningIdentity::signer(origin(), *authority_);
    if (!authority_ || !signer_ || !authority_->writeCertificate(path(QStringLiteral("anchor.pem"))))
        return;
    useFakePackageTool();
    // No pause after the end-of-stream markers: each one otherwise adds a second to every run.
    setEndOfStreamPause(std::chrono::milliseconds(0));
    valid_ = true;
}

// Joins the build's development anchor with the bed's own authority. writeSettings passes the same
// paths to Pakrun, so both sides work from one list.
TVKSignatureTrust PakrunTestbed::trust() const {
    return TVKSignatureTrust(QStringList {QString::fromUtf8(buildpaths::developmentTrustAnchor()), path(QStringLiteral("anchor.pem"))});
}

// Replaces the anchors, the command and the elevation together but keeps other keys, so a lock
// wait or size limit set earlier survives. Because of this, useElevation brings back the fake
// tool, and useInstallerCommand resets the elevation to its default: of these calls, the last one
// wins.
void PakrunTestbed::writeSettings(const QStringList &installerCommand, const QString &elevation) {
    QSettings settings(path(QStringLiteral("config/qz/Pakrun.conf")), QSettings::IniFormat);
    settings.setValue(TVKSignatureTrust::TrustAnchorsKey, trust().anchorPaths());
    settings.setValue(QStringLiteral("InstallerCommand"), installerCommand);
    settings.setValue(QStringLiteral("ElevationBackend"), elevation);
    settings.sync();
}

void PakrunTestbed::useFakePackageTool() {
    writeSettings({fixture(QStringLiteral("installer-tool/fixtures/fake-package-tool"))});
}

void PakrunTestbed::useElevation(const QString &backend) {
    writeSettings({fixture(QStringLiteral("installer-tool/fixtures/fake-package-tool"))}, backend);
}

void PakrunTestbed::useInstallerCommand(const QStringList &command) { writeSettings(command); }

void PakrunTestbed::setLockWaitSeconds(int seconds) {
    QSettings settings(path(QStringLiteral("config/qz/Pakrun.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("InstallationLockWaitSeconds"), seconds);
    settings.sync();
}

void PakrunTestbed::setMaximumPackageBytes(qint64 bytes) {
    QSettings settings(path(QStringLiteral("config/qz/Pakrun.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("MaximumPackageBytes"), bytes);
    settings.sync();
}

// An empty optional removes the key, so Pakrun finds no setting; a pause of zero is stored as 0
// and is a setting of its own.
void PakrunTestbed::setEndOfStreamPause(std::optional<std::chrono::milliseconds> pause) {
    QSettings settings(path(QStringLiteral("config/qz/Pakrun.conf")), QSettings::IniFormat);
    // The count may be a plain long, for which QVariant has no exact constructor; qint64 picks
    // one.
    if (pause)
        settings.setValue(QStringLiteral("EndOfStreamPauseMilliseconds"), qint64(pause->count()));
    else
        settings.remove(QStringLiteral("EndOfStreamPauseMilliseconds"));
    settings.sync();
}

QStringList PakrunTestbed::dpkgRootCommand() const {
    // Not root on every machine: dpkg is told to go on without root, without the system's
    // programs on its PATH, and to run no maintainer script inside the throw-away root.
    return {QStringLiteral("/usr/bin/dpkg"), QStringLiteral("--root=") + dpkgRoot(),
            QStringLiteral("--admindir=") + dpkgRoot() + QStringLiteral("/var/lib/dpkg"),
            QStringLiteral("--force-not-root"), QStringLiteral("--force-bad-path"),
            QStringLiteral("--force-script-chrootless")};
}

void PakrunTestbed::useDpkgRoot() { writeSettings(dpkgRootCommand()); }

// A failed query and an empty database both give an empty list.
QStringList PakrunTestbed::installedPackages() const {
    QByteArray out;
    if (!runTool(QStringLiteral("dpkg-query"), {QStringLiteral("--admindir=") + dpkgRoot() + QStringLiteral("/var/lib/dpkg"),
                                                QStringLiteral("-W"), QStringLiteral("-f=${Package} ${Status}\\n")},
                 &out))
        return {};
    QStringList installed;
    for (const QByteArray &line : out.split('\n'))
        if (line.endsWith(" install ok installed"))
            installed << QString::fromUtf8(line.left(line.indexOf(' ')));
    return installed;
}

QString PakrunTestbed::makeDeb(const QString &name, const QString &depends, bool sign) {
    return buildDeb(name, {}, depends, sign);
}

QString PakrunTestbed::makeDebWithScripts(const QString &name, const QList<QPair<QString, QByteArray>> &scripts,
                                          const QString &depends) {
    return buildDeb(name, scripts, depends, true);
}

QString PakrunTestbed::makeDebOfVersion(const QString &name, const QString &version,
                                        const QList<QPair<QString, QByteArray>> &scripts) {
    // An empty version is refused here because buildDeb takes it to mean "no version given" and
    // would build 1.0.
    return version.isEmpty() ? QString() : buildDeb(name, scripts, QString(), true, version);
}

// Lays out a package tree, packs it and signs the result. The version goes into the folder names
// but not the file name: qz-a at 2.0 becomes qz-a-2.0/qz-a.deb, so two versions can lie side by
// side. Without a version the folder is qz-a and the control file says 1.0.
QString PakrunTestbed::buildDeb(const QString &name, const QList<QPair<QString, QByteArray>> &scripts,
                                const QString &depends, bool sign, const QString &version) {
    const QString folderName = version.isEmpty() ? name : name + QLatin1Char('-') + version;
    const QString tree = path(QStringLiteral("trees/") + folderName);
    QDir().mkpath(tree + QStringLiteral("/DEBIAN"));
    QDir().mkpath(tree + QStringLiteral("/usr/share/qz-test"));
    QFile control(tree + QStringLiteral("/DEBIAN/control"));
    if (!control.open(QIODevice::WriteOnly))
        return {};
    QByteArray text = "Package: " + name.toUtf8() + "\nVersion: " +
                      (version.isEmpty() ? QByteArray("1.0") : version.toUtf8()) + "\nArchitecture: all\n"
                      "Maintainer: QZ Tests <tests@example.invalid>\nDescription: test package\n";
    if (!depends.isEmpty())
        text += "Depends: " + depends.toUtf8() + "\n";
    control.write(text);
    control.close();
    for (const auto &[scriptName, scriptText] : scripts) {
        QFile script(tree + QStringLiteral("/DEBIAN/") + scriptName);
        if (!script.open(QIODevice::WriteOnly) || script.write(scriptText) != scriptText.size())
            return {};
        script.close();
        // This is 0755; dpkg-deb rejects maintainer scripts that are not executable.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    QFile payload(tree + QStringLiteral("/usr/share/qz-test/") + name);
    if (!payload.open(QIODevice::WriteOnly))
        return {};
    // Versions share the payload's path but differ in its content, so the installed file shows
    // which one was unpacked.
    payload.write(version.isEmpty() ? name.toUtf8() : version.toUtf8());
    payload.close();
    const QString folder = download(folderName);
    QDir().mkpath(folder);
    const QString deb = folder + QLatin1Char('/') + name + QStringLiteral(".deb");
    // Files in the archive are recorded as root's although the test may run as an ordinary user.
    if (!runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-b"), tree, deb}))
        return {};
    // Signing comes last, since it must cover the finished archive.
    if (sign && !signer_->signFile(deb, authority_.get()))
        return {};
    return deb;
}

// Answers dpkg's single state word, such as installed or half-configured, and an empty text when
// dpkg-query fails, as it does for a package it does not know.
QString PakrunTestbed::packageState(const QString &name) const {
    QByteArray out;
    if (!runTool(QStringLiteral("dpkg-query"), {QStringLiteral("--admindir=") + dpkgRoot() + QStringLiteral("/var/lib/dpkg"),
                                                QStringLiteral("-W"), QStringLiteral("-f=${db:Status-Status}"), name},
                 &out))
        return {};
    return QString::fromUtf8(out);
}

// The "package" is plain text with one instruction for the fake tool per line: "out a" and "exit
// 2" are written as two lines, each ended by a newline. Each package has a folder of its own,
// which lets a test see whether Pakrun removes the emptied folder. Unsigned packages are still
// written and their path returned.
QString PakrunTestbed::makeFakePackage(const QString &name, const QStringList &lines, bool sign) {
    const QString folder = download(name);
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".deb");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    f.close();
    if (sign && !signer_->signFile(file, authority_.get()))
        return {};
    return file;
}

// Packs one configuration file and lists it in DEBIAN/conffiles by its installed path, which is
// what makes dpkg protect a user's changes to it. Two versions with different texts give dpkg a
// conflict to settle.
QString PakrunTestbed::makeDebWithConffile(const QString &name, const QString &version, const QByteArray &conffileText) {
    const QString tree = path(QStringLiteral("trees/%1-%2").arg(name, version));
    const QString conffile = QStringLiteral("/etc/qz-test/%1.conf").arg(name);
    QDir().mkpath(tree + QStringLiteral("/DEBIAN"));
    QDir().mkpath(tree + QStringLiteral("/etc/qz-test"));
    // The file is closed when the lambda returns, so dpkg-deb reads complete contents.
    auto write = [](const QString &file, const QByteArray &text) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    if (!write(tree + QStringLiteral("/DEBIAN/control"),
               "Package: " + name.toUtf8() + "\nVersion: " + version.toUtf8() +
                   "\nArchitecture: all\nMaintainer: QZ Tests <tests@example.invalid>\nDescription: test package\n") ||
        !write(tree + QStringLiteral("/DEBIAN/conffiles"), conffile.toUtf8() + "\n") || !write(tree + conffile, conffileText))
        return {};
    const QString folder = download(QStringLiteral("%1-%2").arg(name, version));
    QDir().mkpath(folder);
    const QString deb = folder + QStringLiteral("/%1.deb").arg(name);
    if (!runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-b"), tree, deb}) ||
        !signer_->signFile(deb, authority_.get()))
        return {};
    return deb;
}

// Answers false rather than failing when the bed never got as far as making its signer.
bool PakrunTestbed::signFile(const QString &file) const { return signer_ && signer_->signFile(file, authority_.get()); }

} // namespace pravon::test
