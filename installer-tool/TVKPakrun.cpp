#include "installer-tool/TVKPakrun.h"

#include "base/logging/TVKLog.h"
#include "installer-tool/DpkgStatusTranslator.h"
#include "installer-tool/ElevatedTask.h"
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
#include <fcntl.h>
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

// A file descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&) = delete;
    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }

private:
    int fd_;
};

// A sealed in-memory copy of the package at `path`: once made, nobody (this user's other
// processes included) can change its bytes, so the bytes whose signature is checked are the
// bytes the package tool reads. Invalid when the file cannot be read or copied, or is larger
// than `maxBytes` (checked before and while reading: the file may grow meanwhile).
Descriptor sealedCopy(const QString &path, qint64 maxBytes) {
    Descriptor source(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!source.isValid() || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return Descriptor();
    qint64 copied = 0;
    Descriptor copy(::memfd_create("pakrun-package", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!copy.isValid())
        return Descriptor();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Descriptor();
        if (got == 0)
            break;
        copied += got;
        if (copied > maxBytes)
            return Descriptor();
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(copy.get(), buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return Descriptor();
            done += put;
        }
    }
    if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return Descriptor();
    return copy;
}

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
                // reported for this package.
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
    if (!channel_->writeReadyMarker()) {
        (void)channel_->writeError(CannotInitialize);
        return std::nullopt;
    }
    TVKIPCMessageListener listener(channel_->messageSender()->port(), portName_, true);
    std::optional<QStringList> list;
    const std::optional<TVKIPCMachMessage> first = readMessageFromListener(listener);
    const std::optional<QString> startMarker =
        first && first->messageID == TVKInstallerMessageStartMarker ? pakrunPayloadText(*first) : std::nullopt;
    if (!startMarker) {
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
    // A remainder without separators is one path; an empty one is one empty path, which fails
    // its existence check later.
    list = text->mid(startMarker->size()).split(TVKInstallerChannel::PackageSeparator);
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
    const std::tuple<quint64, dev_t, ino_t> running {now.value().startTime, file.device, file.inode};
    if (verifiedParent_ == running)
        return true;
    const Result<QString> origin = TVKProgramSignature::verify(file.path, environment_.trust,
                                                               parentSignatureOrigin_, file.contentPath());
    if (!origin) {
        TVKLog(LogLevel::Error, "Pakrun: the parent's signature is not accepted: %@", origin.error().toString());
        return false;
    }
    // The executable read belongs to the process only when it is still the same process.
    if (!parentIdentity_->isStillRunning())
        return false;
    verifiedParent_ = running;
    return true;
}

bool TVKPakrun::checkPackageSignature(const QString &path, QString *errorDescription, const QString &contentPath) {
    const QFileInfo info(path);
    bool ok = info.exists() && info.isFile();
    if (ok) {
        const Result<QString> origin =
            TVKDetachedSignature::verify(path, environment_.trust, parentSignatureOrigin_, contentPath);
        if (!origin)
            TVKLog(LogLevel::Error, "Pakrun: package %@ refused: %@", path, origin.error().toString());
        ok = origin.ok();
    }
    if (!ok && errorDescription)
        *errorDescription = CorruptedPackage;
    return ok;
}

bool TVKPakrun::installPackage(const QString &path) {
    TVKLog(LogLevel::Info, "Pakrun installPackage begin");
    // The package is checked and installed from a sealed private copy, so that nobody can swap
    // or change the bytes between their check and their installation. The package tool reads
    // that copy through this process's descriptor.
    const Descriptor staged = sealedCopy(path, std::min(environment_.maxPackageBytes, MaxPackageBytes));
    QString errorText;
    if (!staged.isValid() ||
        !checkPackageSignature(path, &errorText, QStringLiteral("/proc/self/fd/%1").arg(staged.get()))) {
        reportError(CorruptedPackage);
        return false;
    }
    const QString stagedPath = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(staged.get());
    if (environment_.installerCommand.isEmpty()) {
        reportError();
        failed_ = true;
        return false;
    }
    ElevatedTask task(environment_.elevation);
    task.launchPath = environment_.installerCommand.first();
    task.arguments = environment_.installerCommand.mid(1);
    if (QFileInfo(task.launchPath).fileName() == QLatin1String("dpkg")) {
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
    // Output is relayed line by line as it comes, dpkg's status lines turned into progress lines;
    // whole lines never cut a character in two.
    DpkgStatusTranslator translator;
    task.waitUntilExitWithCompletion([&](const QByteArray &piece) { channel_->scheduleOutputData(translator.translate(piece)); });
    channel_->scheduleOutputData(translator.finish());
    channel_->synchronize();

    if (const std::optional<Error> authorization = task.authorizationFailure()) {
        TVKLog(LogLevel::Notice, "User cancelled");
        reportError();
        if (authorization->code != IElevationBackend::Cancelled)
            failed_ = true;
        return false;
    }
    if (task.terminationStatus() != 0) {
        QString text = QString::fromUtf8(task.errorOutput()).trimmed();
        if (text.isEmpty())
            text = QStringLiteral("The package tool failed with status %1").arg(task.terminationStatus());
        reportError(text + QLatin1Char('\n'));
        failed_ = true;
        return false;
    }
    return true;
}

void TVKPakrun::deletePackage(const QString &path) {
    if (path.isEmpty() || !parentIdentity_)
        return;
    // Pakrun may run as root and the paths come from the parent: only what the parent's user owns
    // goes, never through a link, and every step works from a directory descriptor that was
    // checked, so that no path the user can swap in between is walked again.
    const uid_t owner = parentIdentity_->uid;
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray folderPath = QFile::encodeName(info.absolutePath());
    const QByteArray folderName = QFile::encodeName(QFileInfo(info.absolutePath()).fileName());
    const QByteArray containerPath = QFile::encodeName(QFileInfo(info.absolutePath()).absolutePath());
    auto ownedEntry = [owner](int dirfd, const QByteArray &entry, mode_t type) {
        struct stat st {};
        return ::fstatat(dirfd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == owner &&
               (st.st_mode & S_IFMT) == type;
    };
    const Descriptor container(::open(containerPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!container.isValid() || folderName.isEmpty() || !ownedEntry(container.get(), folderName, S_IFDIR))
        return;
    const Descriptor folder(::openat(container.get(), folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folderStat {};
    if (!folder.isValid() || ::fstat(folder.get(), &folderStat) != 0 || folderStat.st_uid != owner)
        return;
    if (!ownedEntry(folder.get(), name, S_IFREG))
        return;
    ::unlinkat(folder.get(), name.constData(), 0);
    const QByteArray signature = name + QFile::encodeName(TVKDetachedSignature::SignatureSuffix);
    if (ownedEntry(folder.get(), signature, S_IFREG))
        ::unlinkat(folder.get(), signature.constData(), 0);
    // The folder goes when it is empty now; removing a folder that is not empty fails by itself,
    // and the entry removed must still be the folder just emptied.
    struct stat entry {};
    if (::fstatat(container.get(), folderName.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        entry.st_dev == folderStat.st_dev && entry.st_ino == folderStat.st_ino)
        ::unlinkat(container.get(), folderName.constData(), AT_REMOVEDIR);
}

void TVKPakrun::reportError(const QString &text) {
    if (!channel_)
        return;
    channel_->synchronize();
    if (!text.isEmpty())
        (void)channel_->writeError(text);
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
