#include "installer-tool/TVKPakrun.h"

#include "base/logging/TVKLog.h"
#include "installer-tool/DpkgDatabase.h"
#include "installer-tool/DpkgStatusTranslator.h"
#include "installer-tool/DpkgVersionGuard.h"
#include "installer-tool/ElevatedTask.h"
#include "installer-tool/PakrunPackageFile.h"
#include "installer-tool/TVKFileLock.h"
#include "installer-tool/TVKIPCMessageListener.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"
#include "software/tools/TVKDetachedSignature.h"
#include "software/tools/TVKProgramSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pravon {

namespace {

// The text of a message payload, or nullopt when it is missing, empty or not UTF-8.
std::optional<QString> pakrunPayloadText(const TVKIPCMachMessage &message) {
    if (!message.messageData || message.messageData->isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(*message.messageData);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The user who started Pakrun: the caller of pkexec when Pakrun runs through it, else Pakrun's
// own real user.
uid_t invokingUser() {
    const uid_t real = ::getuid();
    if (real != 0)
        return real;
    bool ok = false;
    const uint pkexecCaller = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    return ok ? uid_t(pkexecCaller) : real;
}

// Copies everything from `from` (read from its start) to `to`; false when reading or writing
// fails or there is more than `maxBytes` (checked while reading: the file may grow meanwhile).
bool copyBounded(int from, int to, qint64 maxBytes) {
    qint64 copied = 0;
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(from, buffer, sizeof(buffer), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        offset += got;
        copied += got;
        if (copied > maxBytes)
            return false;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
    }
}

// A sealed in-memory copy of an open package: once made, nobody (this user's other processes
// included) can change its bytes, so the bytes whose signature is checked are the bytes the
// package tool reads. Invalid when the file cannot be copied or is larger than `maxBytes`.
PakrunDescriptor sealedCopy(int source, qint64 maxBytes) {
    struct stat st {};
    if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return PakrunDescriptor();
    PakrunDescriptor copy(::memfd_create("pakrun-package", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!copy.isValid() || !copyBounded(source, copy.get(), maxBytes) ||
        ::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return PakrunDescriptor();
    return copy;
}

// Root Pakrun's copy of a package and its signature in a folder of its own that only root can
// change ("<temporary folder>/pakrun-XXXXXX", mode 0700, in a temporary folder that is root's
// and that no other user may change either): the package tool is handed a path there, which no
// process of the user can redirect. Removed with everything in it when it goes.
class RootStaging {
public:
    static inline const QByteArray PackageName = "package.deb";

    RootStaging() {
        for (const QString &candidate :
             {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
            const QString base = QFileInfo(candidate).canonicalFilePath();
            QString why;
            if (base.isEmpty() || !PakrunPackageFile::isRootOnlyPath(base, &why)) {
                TVKLog(LogLevel::Warning, "Pakrun: no staging in %@: %@", candidate, why);
                continue;
            }
            QByteArray pattern = QFile::encodeName(base + QStringLiteral("/pakrun-XXXXXX"));
            if (!::mkdtemp(pattern.data()))
                continue;
            folder_ = PakrunDescriptor(
                ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            if (folder_.isValid() && ::fstat(folder_.get(), &st) == 0 && st.st_uid == 0 &&
                (st.st_mode & 077) == 0) {
                path_ = QFile::decodeName(pattern);
                return;
            }
            folder_ = PakrunDescriptor();
            ::rmdir(pattern.constData());
        }
    }
    ~RootStaging() {
        if (!folder_.isValid())
            return;
        for (const QByteArray &name :
             {PackageName, PackageName + QFile::encodeName(TVKDetachedSignature::SignatureSuffix)})
            ::unlinkat(folder_.get(), name.constData(), 0);
        ::rmdir(QFile::encodeName(path_).constData());
    }
    RootStaging(const RootStaging &) = delete;
    RootStaging &operator=(const RootStaging &) = delete;

    bool isValid() const { return folder_.isValid(); }
    QString packagePath() const { return path_ + QLatin1Char('/') + QFile::decodeName(PackageName); }

    // Writes `name` in the folder with the bytes of `source`, at most `maxBytes`.
    bool put(const QByteArray &name, int source, qint64 maxBytes) const {
        PakrunDescriptor file(::openat(folder_.get(), name.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        return file.isValid() && copyBounded(source, file.get(), maxBytes);
    }

private:
    PakrunDescriptor folder_;
    QString path_;
};

} // namespace

TVKPakrun::TVKPakrun(pid_t parentProcess, QString parentSignatureOrigin, QString portName, TVKFileLock &locker,
                     Environment environment)
    : parentProcess_(parentProcess), parentSignatureOrigin_(std::move(parentSignatureOrigin)),
      portName_(std::move(portName)), installationLocker_(locker), environment_(std::move(environment)) {
    if (parentProcess_ > 0) {
        const Result<TVKIPCPeerIdentity> identity = TVKIPCPeerIdentity::ofProcess(parentProcess_);
        if (identity)
            parentIdentity_ = identity.value();
    }
    channel_ = TVKPakrunOutputChannel::channelWithPortName(portName_);
    // Nothing goes to a listener that is not the parent: a process id that names no running
    // process, or a listener that is some other process, gets no channel at all. Without a
    // valid parent and origin the channel only carries "Incorrect parameters", which tells
    // nothing.
    // The listener's credentials were fixed when it listened; every message received later is
    // checked against the credentials the kernel attaches to it, so those are asked for before
    // anything is sent (the parent sends nothing before "ready").
    if (channel_ && parentProcess_ > 0 && !parentSignatureOrigin_.isEmpty()) {
        const Result<TVKIPCSocket::Credentials> peer = channel_->messageSender()->port()->peerCredentials();
        if (!channel_->messageSender()->port()->passCredentials()) {
            TVKLog(LogLevel::Error, "Pakrun: the channel cannot name the senders of messages");
            channel_.reset();
        } else if (!peer || !isProcessTheParent(peer.value().pid, peer.value().uid)) {
            TVKLog(LogLevel::Error, "Pakrun: the channel's listener is not the parent process");
            channel_.reset();
        }
    }
}

TVKPakrun::~TVKPakrun() { shutDown(); }

bool TVKPakrun::run() {
    if (running_)
        return true;
    running_ = true;
    failed_ = false;
    if (parentProcess_ <= 0 || portName_.isEmpty() || parentSignatureOrigin_.isEmpty()) {
        reportError(IncorrectParameters);
        return false;
    }
    const std::optional<QStringList> packages = readPackages();
    if (!packages)
        return false;

    QStringList toDelete = *packages;
    bool result = true;
    // The wait ends as soon as the parent has gone: nothing is installed for it then.
    const TVKFileLock::Outcome locked = installationLocker_.lock([this] { return isParentProcessRunning(); });
    if (locked == TVKFileLock::Outcome::TimedOut) {
        reportError(InstallationInProgress);
        result = false;
    } else if (isParentProcessRunning()) {
        // The first package that fails ends the run: later packages may depend on it, and
        // Pravon blames the package whose marker came last.
        for (const QString &package : *packages) {
            bool goOn = isParentProcessRunning();
            if (goOn) {
                // The marker goes out before anything is checked, so that whatever fails now is
                // reported for this package; it is a message of its own, read whole by Pravon.
                if (channel_) {
                    channel_->synchronize();
                    (void)channel_->writeOutput(TVKInstallerChannel::packageMarker(package));
                }
                goOn = installPackage(package);
            }
            deletePackage(package);
            toDelete.removeOne(package);
            if (!goOn) {
                result = false;
                break;
            }
        }
    }
    installationLocker_.unlock();
    for (const QString &package : std::as_const(toDelete))
        deletePackage(package);
    shutDown();
    return result && !failed_;
}

std::optional<QStringList> TVKPakrun::readPackages() {
    if (!isParentProcessRunning() || !channel_)
        return std::nullopt;
    TVKIPCMessageListener listener(channel_->messageSender()->port(), portName_, true);
    // The parent passed its check when the channel was made, so whatever its process sent before
    // it ran the signed program is queued by now. None of it counts: a process that sent its
    // messages and then became the signed program (keeping its process id and start time) must
    // not pass for the parent. The nonce of the ready message binds the start marker to a message
    // sent after this point, by a process that could read the nonce.
    if (const int discarded = listener.discardQueuedMessages())
        TVKLog(LogLevel::Warning, "Pakrun: %d messages sent before the ready message were discarded",
               discarded);
    const QByteArray nonce = TVKInstallerChannel::makeReadyNonce();
    if (!channel_->writeReadyMarker(nonce)) {
        (void)channel_->writeError(CannotInitialize);
        return std::nullopt;
    }
    std::optional<QStringList> list;
    const std::optional<TVKIPCMachMessage> first = readMessageFromListener(listener);
    const std::optional<QString> firstText = first && first->messageID == TVKInstallerMessageStartMarker
                                                 ? pakrunPayloadText(*first)
                                                 : std::nullopt;
    const QString nonceText = QString::fromLatin1(nonce);
    const std::optional<QString> startMarker = firstText && firstText->startsWith(nonceText)
                                                   ? std::optional<QString>(firstText->mid(nonceText.size()))
                                                   : std::nullopt;
    if (!startMarker || startMarker->isEmpty()) {
        reportError(IncorrectInput);
        return std::nullopt;
    }
    const std::optional<TVKIPCMachMessage> second = readMessageFromListener(listener);
    if (second && second->messageID == TVKInstallerMessageStop)
        return std::nullopt;
    const std::optional<QString> text =
        second && second->messageID == TVKInstallerMessagePackageList ? pakrunPayloadText(*second) : std::nullopt;
    if (!text || !text->startsWith(*startMarker)) {
        reportError(IncorrectInput);
        return std::nullopt;
    }
    // The parent's private folder comes first, then the paths. A remainder without a path is one
    // empty path, which fails its existence check later.
    list = text->mid(startMarker->size()).split(TVKInstallerChannel::PackageSeparator);
    privateFolder_ = list->takeFirst();
    if (list->isEmpty())
        list->append(QString());
    return list;
}

std::optional<TVKIPCMachMessage> TVKPakrun::readMessageFromListener(TVKIPCMessageListener &listener) {
    while (isParentProcessRunning()) {
        Result<std::optional<TVKIPCMachMessage>> received = listener.receiveMessageWithTimeout(ReceiveAttemptMs);
        if (!received)
            return std::nullopt;
        if (received.value() && isMessageSenderValid(*received.value()))
            return received.value();
    }
    return std::nullopt;
}

bool TVKPakrun::isParentProcessRunning() const { return parentIdentity_ && parentIdentity_->isStillRunning(); }

bool TVKPakrun::isProcessTheParent(pid_t pid, uid_t uid) {
    if (!parentIdentity_ || pid != parentIdentity_->pid || uid != parentIdentity_->uid || uid != invokingUser())
        return false;
    const Result<TVKIPCPeerIdentity> now = TVKIPCPeerIdentity::ofProcess(pid);
    if (!now || now.value().startTime != parentIdentity_->startTime || now.value().uid != uid)
        return false;
    // The signature is checked over the bytes of the file the process runs, opened through the
    // kernel's reference to it, and only when that file is still the one at its path.
    const Result<std::unique_ptr<TVKIPCPeerIdentity::Executable>> executable = now.value().openExecutable();
    if (!executable) {
        TVKLog(LogLevel::Error, "Pakrun: the parent's executable is not accepted: %@",
               executable.error().localizedDescription());
        return false;
    }
    const TVKIPCPeerIdentity::Executable &file = *executable.value();
    // An installed Pakrun serves the installed program alone: a copy of it (with its signature)
    // elsewhere, in a folder its user may change, is not its parent.
    if (!environment_.installedParentPath.isEmpty()) {
        QString why;
        if (file.path != environment_.installedParentPath) {
            TVKLog(LogLevel::Error, "Pakrun: the parent runs %@, not the installed program %@", file.path,
                   environment_.installedParentPath);
            return false;
        }
        if (!PakrunPackageFile::isRootOnlyPath(file.path, &why)) {
            TVKLog(LogLevel::Error, "Pakrun: the installed program %@ may be changed by others: %@",
                   file.path, why);
            return false;
        }
    }
    const std::tuple<quint64, dev_t, ino_t> running{now.value().startTime, file.device, file.inode};
    if (verifiedParent_ == running)
        return true;
    const Result<QString> origin = TVKProgramSignature::verify(file.path, environment_.trust,
                                                               parentSignatureOrigin_, file.contentPath());
    if (!origin) {
        TVKLog(LogLevel::Error, "Pakrun: the parent's signature is not accepted: %@",
               origin.error().toString());
        return false;
    }
    // The executable read belongs to the process only when it is still the same process.
    if (!parentIdentity_->isStillRunning())
        return false;
    verifiedParent_ = running;
    return true;
}

bool TVKPakrun::installPackage(const QString &path) {
    TVKLog(LogLevel::Info, "Pakrun installPackage begin");
    const qint64 maxBytes = std::min(environment_.maxPackageBytes, MaxPackageBytes);
    // The package and its signature are taken only as the parent's user's own regular files in
    // that user's private folder, looked at before anything is opened or read.
    const Result<PakrunPackageFile> located = parentIdentity_
                                                  ? PakrunPackageFile::locate(path, parentIdentity_->uid, privateFolder_)
                                                  : Result<PakrunPackageFile>(Error());
    Result<PakrunDescriptor> source =
        located ? located.value().openFile() : Result<PakrunDescriptor>(located.error());
    if (!source) {
        TVKLog(LogLevel::Error, "Pakrun: package %@ refused: %@", path,
               source.error().localizedDescription());
        reportError(CorruptedPackage);
        return false;
    }
    // The bytes checked are the bytes installed: as root, copies in a folder only root can change,
    // and the package tool gets their path there; else a sealed copy in memory that the tool
    // reads through this process's descriptor.
    std::optional<RootStaging> rootStaging;
    PakrunDescriptor sealed;
    QString stagedPath;
    std::optional<Error> rejection;
    if (::geteuid() == 0) {
        rootStaging.emplace();
        const QByteArray signatureName =
            located.value().fileName() + QFile::encodeName(TVKDetachedSignature::SignatureSuffix);
        const Result<PakrunDescriptor> signature = located.value().openEntry(signatureName);
        if (!signature) {
            rejection = signature.error();
        } else if (!rootStaging->isValid() ||
                   !rootStaging->put(RootStaging::PackageName, source.value().get(), maxBytes) ||
                   !rootStaging->put(RootStaging::PackageName +
                                         QFile::encodeName(TVKDetachedSignature::SignatureSuffix),
                                     signature.value().get(), TVKDetachedSignature::MaxSignatureBytes)) {
            rejection =
                Error::make(PakrunPackageFile::ErrorDomain, PakrunPackageFile::Unreadable,
                            QStringLiteral("cannot copy the package (too large, or no staging folder)"));
        } else {
            stagedPath = rootStaging->packagePath();
            const Result<QString> origin =
                TVKDetachedSignature::verify(stagedPath, environment_.trust, parentSignatureOrigin_);
            if (!origin)
                rejection = origin.error();
        }
    } else {
        // Pakrun runs with the user's own rights here (user mode): the signature is read through
        // the folder checked above with those rights, and the package tool reads the sealed copy
        // through /proc/<Pakrun>/fd/N. That path names Pakrun's process id, which a process of the
        // same user could take over after killing Pakrun; with the simulated elevation (the
        // throw-away package roots of the tests and of scripts/run) the tool runs with this
        // user's rights as well, so such a process gains nothing it did not have. With the pkexec
        // elevation the tool would read it as root: that is why Pravon starts Pakrun itself as
        // root, where the path handed over lies in a folder only root can change (above).
        sealed = sealedCopy(source.value().get(), maxBytes);
        if (!sealed.isValid()) {
            rejection = Error::make(PakrunPackageFile::ErrorDomain, PakrunPackageFile::Unreadable,
                                    QStringLiteral("cannot copy the package (too large?)"));
        } else {
            const QString throughFolder = QStringLiteral("/proc/self/fd/%1/%2")
                                              .arg(located.value().folderDescriptor())
                                              .arg(QFile::decodeName(located.value().fileName()));
            const Result<QString> origin =
                TVKDetachedSignature::verify(throughFolder, environment_.trust, parentSignatureOrigin_,
                                             QStringLiteral("/proc/self/fd/%1").arg(sealed.get()));
            if (!origin)
                rejection = origin.error();
            stagedPath = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(sealed.get());
        }
    }
    if (rejection) {
        TVKLog(LogLevel::Error, "Pakrun: package %@ refused: %@", path, rejection->localizedDescription());
        reportError(CorruptedPackage);
        return false;
    }
    if (environment_.installerCommand.isEmpty()) {
        reportError();
        failed_ = true;
        return false;
    }
    ElevatedTask task(environment_.elevation);
    task.launchPath = environment_.installerCommand.first();
    task.arguments = environment_.installerCommand.mid(1);
    const bool isDpkg = QFileInfo(task.launchPath).fileName() == QLatin1String("dpkg");
    // The package and what the database held of its name before the run: a failure must not take
    // away a version the user had before.
    std::optional<DpkgDatabase::Identity> identity;
    std::optional<QList<DpkgDatabase::Entry>> before;
    if (isDpkg) {
        const DpkgVersionGuard guard(environment_.installerCommand);
        identity = guard.database().identityOf(stagedPath);
        if (identity)
            before = guard.database().entriesOf(*identity);
        // dpkg would put an older version back over a newer one.
        if (const std::optional<Error> refused = guard.check(identity, before)) {
            TVKLog(LogLevel::Error, "Pakrun: package %@ refused: %@", path, refused->localizedDescription());
            reportError(refused->localizedDescription() + QLatin1Char('\n'));
            return false;
        }
        // dpkg's standard input is /dev/null: a configuration file the user changed keeps the
        // user's version (the answer Debian's tools give without asking) instead of failing at
        // dpkg's question; and dpkg reports its steps on its output, which become progress.
        task.arguments += {QStringLiteral("--force-confdef"), QStringLiteral("--force-confold"),
                           QStringLiteral("--status-fd=1")};
    }
    task.arguments += {QStringLiteral("-i"), stagedPath};
    task.currentDirectoryPath = QCoreApplication::applicationDirPath();

    const int status = task.launch();
    if (status == ElevatedTask::StatusCancelled) {
        TVKLog(LogLevel::Notice, "User cancelled");
        reportError();
        return false;
    }
    if (status != ElevatedTask::StatusSuccess) {
        TVKLog(LogLevel::Error, "Something went wrong: %d", status);
        reportError();
        failed_ = true;
        return false;
    }
    // Output is relayed line by line as it comes, dpkg's status lines turned into progress lines
    // of Pakrun's own (only they move the progress: the package's own lines never do); whole
    // lines never cut a character in two.
    DpkgStatusTranslator translator;
    const auto send = [this](const QList<DpkgStatusTranslator::Piece> &pieces) {
        for (const DpkgStatusTranslator::Piece &piece : pieces) {
            if (piece.progress)
                channel_->scheduleOwnOutput(piece.bytes);
            else
                channel_->scheduleOutputData(piece.bytes);
        }
    };
    task.waitUntilExitWithCompletion([&](const QByteArray &piece) { send(translator.translate(piece)); });
    send(translator.finish());
    channel_->synchronize();

    if (const std::optional<Error> authorization = task.authorizationFailure()) {
        TVKLog(LogLevel::Notice, "User cancelled");
        reportError();
        if (authorization->code != IElevationBackend::Cancelled)
            failed_ = true;
        return false;
    }
    if (task.terminationStatus() != 0) {
        // The package tool's own reason travels apart from Pakrun's texts (it is the package's
        // text too: its scripts write there).
        const QString reason = QString::fromUtf8(task.errorOutput()).trimmed();
        QString own;
        // What is left for the user to mend goes first: the alert shows the text's beginning.
        if (isDpkg) {
            if (const QString left = removeUnfinishedPackage(identity, before); !left.isEmpty())
                own = left + QStringLiteral("\n\n");
        }
        if (reason.isEmpty())
            own += QStringLiteral("The package tool failed with status %1\n").arg(task.terminationStatus());
        reportError(own, reason.isEmpty() ? QString() : reason + QLatin1Char('\n'));
        failed_ = true;
        return false;
    }
    return true;
}

QString TVKPakrun::removeUnfinishedPackage(const std::optional<DpkgDatabase::Identity> &package,
                                          const std::optional<QList<DpkgDatabase::Entry>> &before) {
    // dpkg leaves a package it could not configure (a missing dependency, a failing maintainer
    // script) unpacked or half-configured, and apt then refuses all other work until it is
    // mended. The package this run handed to dpkg is the one it may have left so.
    if (!package) {
        TVKLog(LogLevel::Error, "Pakrun: cannot read the refused package's name to look at what is left of it");
        return {};
    }
    const DpkgDatabase database(environment_.installerCommand);
    // The copy of the package's name the failure left unfinished (one the package replaces).
    auto unfinished = [&]() -> std::optional<DpkgDatabase::Entry> {
        const std::optional<QList<DpkgDatabase::Entry>> entries = database.entriesOf(*package);
        if (!entries)
            return DpkgDatabase::Entry {package->architecture, {}, QByteArrayLiteral("in an unknown state"), {}};
        for (const DpkgDatabase::Entry &entry : *entries)
            if (DpkgDatabase::replaces(*package, entry) && DpkgDatabase::isUnfinishedState(entry.state))
                return entry;
        return std::nullopt;
    };
    const std::optional<DpkgDatabase::Entry> left = unfinished();
    if (!left)
        return {};
    // A copy that was there before the run (installed, or left unfinished by an earlier one) is
    // the user's: removing it would take away what worked before. It stays, and the user is told
    // how to mend it. (Without the earlier answers the guard refused the package before dpkg.)
    std::optional<DpkgDatabase::Entry> earlier;
    for (const DpkgDatabase::Entry &entry : before.value_or(QList<DpkgDatabase::Entry>()))
        if (DpkgDatabase::replaces(*package, entry) && DpkgDatabase::holdsFiles(entry))
            earlier = entry;
    if (earlier || !before) {
        TVKLog(LogLevel::Notice, "Pakrun: %@ is left %@; it replaced version %@ (%@), which is not removed",
               package->qualifiedName(), QString::fromLatin1(left->state),
               earlier ? earlier->version : QStringLiteral("unknown"),
               earlier ? QString::fromLatin1(earlier->state) : QStringLiteral("unknown"));
        return ReplacingPackageLeftFormat.arg(package->qualifiedName(), package->version,
                                              QString::fromLatin1(left->state),
                                              earlier ? earlier->version : QStringLiteral("unknown"),
                                              earlier ? QString::fromLatin1(earlier->state) : QStringLiteral("unknown"));
    }
    // Brought in by this run alone: removed again (its configuration files stay), in the same
    // root and database, with the same right.
    ElevatedTask removal(environment_.elevation);
    removal.launchPath = environment_.installerCommand.first();
    removal.arguments = database.removalArguments(*package);
    removal.currentDirectoryPath = QCoreApplication::applicationDirPath();
    QByteArray said;
    if (removal.launch() == ElevatedTask::StatusSuccess)
        removal.waitUntilExitWithCompletion([&](const QByteArray &piece) {
            if (said.size() < DpkgDatabase::MaxToolOutputBytes)
                said += piece;
        });
    said += removal.errorOutput();
    TVKLog(LogLevel::Notice, "Pakrun: removing %@ after its failure: status %d, %@", package->qualifiedName(),
           removal.terminationStatus(), QString::fromUtf8(said.left(DpkgDatabase::MaxToolOutputBytes)));
    const std::optional<DpkgDatabase::Entry> stillLeft = unfinished();
    if (!stillLeft)
        return {};
    // The removal dpkg just refused (a removal script that fails, packages that depend on it)
    // would fail the same way for the user: the advice is apt's, which weighs those too.
    return UnfinishedPackageFormat.arg(package->qualifiedName(), QString::fromLatin1(stillLeft->state));
}

void TVKPakrun::deletePackage(const QString &path) {
    if (path.isEmpty() || !parentIdentity_)
        return;
    // Pakrun may run as root and the paths come from the parent: only what the parent's user owns
    // in that user's private folder goes, never through a link, every step from a folder
    // descriptor that was checked.
    const Result<PakrunPackageFile> located = PakrunPackageFile::locate(path, parentIdentity_->uid, privateFolder_);
    if (located)
        located.value().remove();
}

void TVKPakrun::reportError(const QString &text, const QString &relayed) {
    if (!channel_)
        return;
    channel_->synchronize();
    if (!text.isEmpty())
        (void)channel_->writeError(text);
    if (!relayed.isEmpty())
        (void)channel_->writeRelayedError(relayed);
    (void)channel_->writeError(TVKInstallerChannel::ErrorMarker);
}

void TVKPakrun::shutDown() {
    if (!running_)
        return;
    running_ = false;
    if (!channel_)
        return;
    channel_->synchronize();
    (void)channel_->writeOutput(TVKInstallerChannel::EndOfStreamMarker);
    QThread::msleep(static_cast<unsigned long>(environment_.endOfStreamPause.count()));
    (void)channel_->writeError(TVKInstallerChannel::EndOfStreamMarker);
    QThread::msleep(static_cast<unsigned long>(environment_.endOfStreamPause.count()));
}

} // namespace pravon
