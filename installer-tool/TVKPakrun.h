// Pakrun's run: trusts only the Pravon process that started it (an installed Pakrun: only the
// installed program), reads the package list from it over the installer channel (nothing that
// arrived before its ready message counts, and the start marker must follow the ready message's
// nonce), takes the installation lock, takes each package only from the parent's private folder
// (PakrunPackageFile), checks its signature, refuses one older than the installed version
// (DpkgVersionGuard), installs it with the system's package tool (through ElevatedTask), relays
// the tool's output, removes a refused package that dpkg left unconfigured when the run alone
// brought it in (DpkgDatabase; one in the place of an earlier version stays, and the user is told
// how to mend it), deletes the package, and ends both streams with their end markers.
//
// Threads: Pakrun's main thread (the output channel sends the installer's output from its own
// queue). Owns: the channel; the lock is the caller's.
#pragma once

#include "installer-tool/DpkgDatabase.h"
#include "installer-tool/TVKIPCMachMessage.h"
#include "installer-tool/TVKPakrunOutputChannel.h"
#include "platform/elevation/IElevationBackend.h"
#include "software/installer/TVKIPCPeerIdentity.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/tools/TVKSignatureTrust.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <tuple>

namespace pravon {

class TVKFileLock;
class TVKIPCMessageListener;

class TVKPakrun {
public:
    // What the run uses of its surroundings.
    struct Environment {
        TVKSignatureTrust trust;           // anchors of the parent's and the packages' signatures
        IElevationBackendRef elevation;    // how the package tool gets the administrator right
        QStringList installerCommand;      // the package tool and its leading arguments ("-i <path>" follow)
        // An installed Pakrun's one parent program (its resolved path, which must be root's in
        // folders only root can change); empty for a Pakrun in its build tree, whose parent may
        // be any program signed by the parent's origin.
        QString installedParentPath;
        std::chrono::milliseconds endOfStreamPause = std::chrono::seconds(1);
        // The largest package taken (its checked copy is held in memory); never above
        // MaxPackageBytes.
        qint64 maxPackageBytes = 512LL * 1024 * 1024;
    };
    // The largest package Pakrun installs: its sealed copy lives in memory.
    static constexpr qint64 MaxPackageBytes = TVKInstallationPackageRunner::MaxPackageBytes;

    static inline const QString IncorrectParameters = QStringLiteral("Incorrect parameters");
    static inline const QString IncorrectInput = QStringLiteral("Incorrect input");
    static inline const QString CannotInitialize = QStringLiteral("Cannot initialize");
    static inline const QString CorruptedPackage = QStringLiteral("Corrupted package");
    static inline const QString InstallationInProgress = QStringLiteral("Another installation is in progress");
    // Said first when a refused package that this run brought in could not be removed again: the
    // package and its state in dpkg's database.
    static inline const QString UnfinishedPackageFormat = QStringLiteral(
        "%1 is left %2 in the package database, and the package tools refuse other work until it is "
        "mended. Removing it again failed too; mend it with \"sudo apt --fix-broken install\".");
    // Said first when a refused package was left unfinished in the place of a version installed
    // before the run, which is not removed: the package, its version, its state, the earlier
    // version and the state it was in.
    static inline const QString ReplacingPackageLeftFormat = QStringLiteral(
        "%1 %2 is left %3 in the package database, in the place of version %4, which was %5 before; the "
        "package tools refuse other work until it is mended. Mend it with \"sudo apt --fix-broken "
        "install\", or install version %4 again.");
    static constexpr unsigned ReceiveAttemptMs = 2000;

    // `parentProcess` -1 means missing. The channel is made at once from `portName`; it is null
    // when nothing listens there or the listener is not the parent, and then nothing is sent.
    TVKPakrun(pid_t parentProcess, QString parentSignatureOrigin, QString portName, TVKFileLock &locker,
              Environment environment);
    ~TVKPakrun();
    TVKPakrun(const TVKPakrun &) = delete;
    TVKPakrun &operator=(const TVKPakrun &) = delete;

    // True on success; a second call while running answers true and does nothing.
    bool run();
    // Ends both streams, once per run.
    void shutDown();

    bool hasChannel() const { return channel_ != nullptr; }

private:
    std::optional<QStringList> readPackages();
    std::optional<TVKIPCMachMessage> readMessageFromListener(TVKIPCMessageListener &listener);
    bool isParentProcessRunning() const;
    // The parent, running as the user who started Pakrun, whose executable (the file the process
    // really runs, at the path its signature lies beside) is signed by the parent's origin.
    bool isProcessTheParent(pid_t pid, uid_t uid);
    // The kernel-named sender of this message is the parent; its executable is looked at again
    // for every message (a changed file is verified anew).
    bool isMessageSenderValid(const TVKIPCMachMessage &message) {
        return isProcessTheParent(message.senderProcessID, message.senderUserID);
    }
    // Installs one package whose marker has gone out; false (any failure, a cancelled
    // authorization too) stops the run: the packages after it are deleted, never installed. A
    // package the tool refused also sets failed_.
    bool installPackage(const QString &path);
    // After the package tool refused `package`, of whose name the database held `before` ahead
    // of the run: when the refusal left it unpacked or half-configured, removes it if this run
    // alone brought it in, and keeps it if it took the place of a copy there before; answers
    // what is left for the user to mend (the package, its state and how), or nothing.
    QString removeUnfinishedPackage(const std::optional<DpkgDatabase::Identity> &package,
                                    const std::optional<QList<DpkgDatabase::Entry>> &before);
    void deletePackage(const QString &path);
    // Pakrun's own error text, then the package tool's (`relayed`, never read for markers), then
    // the installer-error marker.
    void reportError(const QString &text = QString(), const QString &relayed = QString());

    pid_t parentProcess_ = -1;
    std::optional<TVKIPCPeerIdentity> parentIdentity_;
    QString parentSignatureOrigin_;
    QString portName_;
    TVKFileLock &installationLocker_;
    Environment environment_;
    TVKPakrunOutputChannelRef channel_;
    // The private folder the parent named, below which alone packages are taken.
    QString privateFolder_;
    bool running_ = false;
    bool failed_ = false;
    // The parent's start time and the executable (device, inode) that passed the signature check.
    std::optional<std::tuple<quint64, dev_t, ino_t>> verifiedParent_;
};

} // namespace pravon
