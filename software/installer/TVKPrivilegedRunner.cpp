#include "software/installer/TVKPrivilegedRunner.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/installer/TVKPrivilegedRunnerDelegate.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pravon {

// The runner's folder and pipes, and the caller's ends until they are handed out. Whatever is
// left (descriptors, the pipes, the folder) goes with it, on whichever thread lets it go last.
struct TVKPrivilegedRunner::Pipes {
    QString root;
    bool madeRoot = false;
    QStringList madePipes;
    QString inputPath = QProcess::nullDevice();
    QString outputPath = QProcess::nullDevice();
    QString errorPath = QProcess::nullDevice();
    int inputWriter = -1;
    int inputKeeper = -1; // a reader that lets the writer open without waiting for the program
    int outputReader = -1;
    int errorReader = -1;
    QString failure;

    ~Pipes() {
        for (int fd : {inputWriter, inputKeeper, outputReader, errorReader}) {
            if (fd >= 0)
                ::close(fd);
        }
        for (const QString &pipe : std::as_const(madePipes))
            ::unlink(QFile::encodeName(pipe).constData());
        if (madeRoot)
            ::rmdir(QFile::encodeName(root).constData());
    }

    static int take(int &fd) { return std::exchange(fd, -1); }

    // A named pipe of exactly `mode` (whatever the umask) in the folder.
    bool makePipe(const QString &name, mode_t mode, QString &path) {
        path = QDir(root).filePath(name);
        const QByteArray native = QFile::encodeName(path);
        if (::mkfifo(native.constData(), mode) != 0)
            return fail(QStringLiteral("Cannot make the pipe %1").arg(path));
        madePipes << path;
        if (::chmod(native.constData(), mode) != 0)
            return fail(QStringLiteral("Cannot set the mode of %1").arg(path));
        return true;
    }
    int open(const QString &path, int flags) {
        return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    }
    bool fail(const QString &reason) {
        failure = reason + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Clears O_NONBLOCK, so that the caller's end reads as a plain file does.
    static bool makeBlocking(int fd) {
        const int flags = ::fcntl(fd, F_GETFL);
        return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }

    // Makes the folder and the wanted pipes and opens the caller's ends: a pipe's reading end
    // opens at once without blocking, and a writing end opens at once when a reader exists.
    void prepare(bool input, bool output, bool error) {
        const QByteArray native = QFile::encodeName(root);
        if (root.isEmpty() || ::mkdir(native.constData(), 0700) != 0) {
            fail(QStringLiteral("Cannot make the folder %1").arg(root));
            return;
        }
        madeRoot = true;
        if (::chmod(native.constData(), 0700) != 0) {
            fail(QStringLiteral("Cannot set the mode of %1").arg(root));
            return;
        }
        if (input) {
            if (!makePipe(QStringLiteral("stdin"), 0600, inputPath))
                return;
            inputKeeper = open(inputPath, O_RDONLY | O_NONBLOCK);
            inputWriter = inputKeeper < 0 ? -1 : open(inputPath, O_WRONLY);
            if (inputWriter < 0) {
                fail(QStringLiteral("Cannot open %1").arg(inputPath));
                return;
            }
        }
        if (output && !makeReadPipe(QStringLiteral("stdout"), 0600, outputPath, outputReader))
            return;
        if (error)
            makeReadPipe(QStringLiteral("stderr"), 0644, errorPath, errorReader);
    }
    // A pipe the program writes to, with the caller's reading end.
    bool makeReadPipe(const QString &name, mode_t mode, QString &path, int &reader) {
        if (!makePipe(name, mode, path))
            return false;
        reader = open(path, O_RDONLY | O_NONBLOCK);
        if (reader < 0 || !makeBlocking(reader))
            return fail(QStringLiteral("Cannot open %1").arg(path));
        return true;
    }
};

namespace {

std::shared_ptr<QFile> fileHandle(int fd, QIODevice::OpenMode mode) {
    if (fd < 0)
        return nullptr;
    auto file = std::make_shared<QFile>();
    if (!file->open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// The end of what the program wrote on its standard error (at most kLoggedErrorBytes), as one
// plain line of text for the log: control characters become spaces, lines are joined with " | ".
QString loggedErrorOutput(int fd) {
    constexpr qint64 kLoggedErrorBytes = 4096;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0)
        return {};
    const qint64 start = std::max<qint64>(0, st.st_size - kLoggedErrorBytes);
    QByteArray bytes(st.st_size - start, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), off_t(start));
    if (n <= 0)
        return {};
    bytes.truncate(n);
    QStringList lines;
    for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        for (QChar &c : line) {
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                c = QLatin1Char(' ');
        }
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QStringLiteral(" | "));
}

} // namespace

TVKPrivilegedRunner::TVKPrivilegedRunner(QString program, QStringList arguments, IElevationBackendRef backend,
                                         QObject *parent)
    : TVKPrivilegedRunner(std::move(program), std::move(arguments), std::move(backend), QString(), parent) {}

TVKPrivilegedRunner::TVKPrivilegedRunner(QString program, QStringList arguments, IElevationBackendRef backend,
                                         const QString &temporaryFolder, QObject *parent)
    : QObject(parent), program_(std::move(program)), arguments_(std::move(arguments)),
      backend_(std::move(backend)),
      instanceIdentifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {
    const QString folder = temporaryFolder.isEmpty()
                               ? TVKSoftwareDownloadCache::defaultCache().tempFolderPath()
                               : temporaryFolder;
    if (!folder.isEmpty())
        temporaryRoot_ = QDir(folder).filePath(instanceIdentifier_);
}

TVKPrivilegedRunner::~TVKPrivilegedRunner() {
    delegate_ = nullptr;
    if (errorCapture_ >= 0)
        ::close(std::exchange(errorCapture_, -1));
    if (!process_)
        return;
    process_->disconnect(this);
    if (process_->state() == QProcess::NotRunning)
        return;
    if (asAnotherUser_) {
        // Not ours to end (a kill would fail, and waiting for it would hold this thread, and a
        // quitting program, for as long as it installs): it finishes its work alone. Its process
        // object goes once it has ended; at the program's exit it is simply left behind.
        process_->setParent(nullptr);
        connect(process_, &QProcess::finished, process_, &QObject::deleteLater);
        process_ = nullptr;
        return;
    }
    process_->kill();
    process_->waitForFinished(3000);
}

void TVKPrivilegedRunner::run() {
    if (state_ != NotStarted)
        return;
    state_ = Running;
    auto pipes = std::make_shared<Pipes>();
    pipes->root = temporaryRoot_;
    if (!wantsInput_ && !wantsOutput_ && !wantsError_) {
        start(pipes);
        return;
    }
    // The folder and the pipes are made on the runner's queue; the program starts back on this
    // thread. A runner that goes before then drops the result, and its folder with it.
    auto promise = std::make_shared<QPromise<std::shared_ptr<Pipes>>>();
    auto *watcher = new QFutureWatcher<std::shared_ptr<Pipes>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const std::shared_ptr<Pipes> prepared = watcher->result();
        watcher->deleteLater();
        start(prepared);
    });
    watcher->setFuture(promise->future());
    promise->start();
    static const std::shared_ptr<DispatchQueue> queue =
        DispatchQueue::makeConcurrent(QStringLiteral("InstallationRunner"));
    queue->async([promise, pipes, input = wantsInput_, output = wantsOutput_, error = wantsError_] {
        pipes->prepare(input, output, error);
        promise->addResult(pipes);
        promise->finish();
    });
}

void TVKPrivilegedRunner::start(const std::shared_ptr<Pipes> &pipes) {
    if (!pipes->failure.isEmpty()) {
        reportGeneralError(pipes->failure);
        return;
    }
    pipes_ = pipes;
    const Result<ElevatedLaunch> command =
        backend_ ? backend_->launchCommand(program_, arguments_)
                 : Result<ElevatedLaunch>(Error::make(IElevationBackend::ErrorDomain,
                                                      IElevationBackend::Unavailable,
                                                      QStringLiteral("no elevation backend")));
    if (!command) {
        const int code = command.error().code == IElevationBackend::Cancelled ? Cancelled
                         : command.error().code == IElevationBackend::Refused ? Failed
                                                                              : GeneralFailure;
        const Error error =
            Error::make(ErrorDomain, code, command.error().localizedDescription(), command.error());
        TVKLog(LogLevel::Error, "[TVKPrivilegedRunner] - Cannot start %@: %@", program_,
               command.error().localizedDescription());
        QTimer::singleShot(0, this, [this, error] { report(error); });
        return;
    }
    asAnotherUser_ = command.value().asAnotherUser;
    process_ = new QProcess(this);
    process_->setProgram(command.value().program);
    process_->setArguments(command.value().arguments);
    process_->setProcessEnvironment(command.value().environment());
    // The process opens these before the program starts: the pipes' other ends are open, so
    // no open waits.
    process_->setStandardInputFile(pipes->inputPath);
    process_->setStandardOutputFile(pipes->outputPath);
    // An error stream nobody wants goes to a file in memory, read for the log once the program
    // has ended (the elevation tool says there why it did not run the program). Not a pipe: a
    // program left to finish after this process has gone must not die writing to it.
    QString errorPath = pipes->errorPath;
    if (!wantsError_) {
        errorCapture_ = ::memfd_create("privileged-runner-stderr", MFD_CLOEXEC);
        if (errorCapture_ >= 0)
            errorPath = QStringLiteral("/proc/self/fd/%1").arg(errorCapture_);
    }
    process_->setStandardErrorFile(errorPath);
    connect(process_, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus exitStatus) { finished(exitCode, int(exitStatus)); });
    process_->start();
    if (!process_->waitForStarted(-1)) {
        const Error error = Error::make(ErrorDomain, GeneralFailure, process_->errorString());
        TVKLog(LogLevel::Error, "[TVKPrivilegedRunner] - Cannot start %@: %@", process_->program(),
               process_->errorString());
        process_->disconnect(this);
        QTimer::singleShot(0, this, [this, error] { report(error); });
        return;
    }
    // The child cannot be reaped before this thread's event loop runs, so its process id names
    // it here for certain.
    const Result<TVKIPCPeerIdentity> identity = TVKIPCPeerIdentity::ofProcess(pid_t(process_->processId()));
    if (identity)
        identity_ = identity.value();

    if (!wantsInput_ && !wantsOutput_ && !wantsError_)
        return;
    // The program holds its own end of the input now; ours would only keep it from its end.
    if (pipes->inputKeeper >= 0)
        ::close(Pipes::take(pipes->inputKeeper));
    standardInput_ = fileHandle(Pipes::take(pipes->inputWriter), QIODevice::WriteOnly);
    standardOutput_ = fileHandle(Pipes::take(pipes->outputReader), QIODevice::ReadOnly);
    standardError_ = fileHandle(Pipes::take(pipes->errorReader), QIODevice::ReadOnly);
    if (delegate_)
        delegate_->privilegedRunnerDidCreateFileHandlers(*this);
}

void TVKPrivilegedRunner::reportGeneralError(const QString &reason) {
    TVKLog(LogLevel::Error, "[TVKPrivilegedRunner] - %@", reason);
    report(Error::make(ErrorDomain, GeneralFailure, reason));
}

void TVKPrivilegedRunner::finished(int exitCode, int exitStatus) {
    // How it ended, and what it (or the elevation tool) said on its standard error.
    const QString errorOutput = loggedErrorOutput(errorCapture_);
    if (errorCapture_ >= 0)
        ::close(std::exchange(errorCapture_, -1));
    const QString said =
        errorOutput.isEmpty() ? QString() : QStringLiteral("; its error output: ") + errorOutput;
    const QString name = process_->program() == program_
                             ? program_
                             : QStringLiteral("%1 through %2").arg(program_, process_->program());
    if (exitStatus != QProcess::NormalExit)
        TVKLog(LogLevel::Error, "[TVKPrivilegedRunner] - %@ was killed%@", name, said);
    else
        TVKLog(exitCode == 0 ? LogLevel::Info : LogLevel::Error,
               "[TVKPrivilegedRunner] - %@ ended with status %d%@", name, exitCode, said);
    if (exitStatus != QProcess::NormalExit) {
        report(Error::make(ErrorDomain, Failed, QStringLiteral("%1 was killed").arg(program_)));
        return;
    }
    if (const std::optional<Error> authorization = backend_->authorizationFailure(exitCode)) {
        report(Error::make(ErrorDomain,
                           authorization->code == IElevationBackend::Cancelled ? Cancelled : Failed,
                           authorization->localizedDescription(), authorization));
        return;
    }
    if (exitCode != 0) {
        report(Error::make(ErrorDomain, Failed,
                           QStringLiteral("%1 ended with status %2").arg(program_, QString::number(exitCode))));
        return;
    }
    report(std::nullopt);
}

void TVKPrivilegedRunner::report(const std::optional<Error> &error) {
    state_ = Ended;
    QPointer<TVKPrivilegedRunner> alive(this);
    if (delegate_)
        delegate_->privilegedRunnerDidExecute(*this, error);
    if (alive)
        Q_EMIT ended();
}

void TVKPrivilegedRunner::terminate() {
    if (process_ && !asAnotherUser_ && process_->state() != QProcess::NotRunning)
        process_->kill();
}

} // namespace pravon
