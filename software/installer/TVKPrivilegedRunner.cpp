#include "software/installer/TVKPrivilegedRunner.h"

#include "base/logging/TVKLog.h"
#include "software/installer/TVKPrivilegedRunnerDelegate.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace pravon {

TVKPrivilegedRunner::TVKPrivilegedRunner(QString program, QStringList arguments, IElevationBackendRef backend, QObject *parent)
    : QObject(parent), program_(std::move(program)), arguments_(std::move(arguments)), backend_(std::move(backend)) {}

TVKPrivilegedRunner::~TVKPrivilegedRunner() {
    delegate_ = nullptr;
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
    const Result<ElevatedLaunch> command =
        backend_ ? backend_->launchCommand(program_, arguments_)
                 : Result<ElevatedLaunch>(Error::make(IElevationBackend::ErrorDomain, IElevationBackend::Unavailable,
                                                      QStringLiteral("no elevation backend")));
    if (!command) {
        const int code = command.error().code == IElevationBackend::Cancelled ? Cancelled
                         : command.error().code == IElevationBackend::Refused ? Failed
                                                                                : GeneralFailure;
        const Error error = Error::make(ErrorDomain, code, command.error().localizedDescription(), command.error());
        QTimer::singleShot(0, this, [this, error] { report(error); });
        return;
    }
    asAnotherUser_ = command.value().asAnotherUser;
    process_ = new QProcess(this);
    process_->setProgram(command.value().program);
    process_->setArguments(command.value().arguments);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus exitStatus) { finished(exitCode, int(exitStatus)); });
    process_->start();
    if (!process_->waitForStarted(-1)) {
        const Error error = Error::make(ErrorDomain, GeneralFailure, process_->errorString());
        process_->disconnect(this);
        QTimer::singleShot(0, this, [this, error] { report(error); });
        return;
    }
    // The child cannot be reaped before this thread's event loop runs, so its process id names
    // it here for certain.
    const Result<TVKIPCPeerIdentity> identity = TVKIPCPeerIdentity::ofProcess(pid_t(process_->processId()));
    if (identity)
        identity_ = identity.value();
}

void TVKPrivilegedRunner::finished(int exitCode, int exitStatus) {
    if (exitStatus != QProcess::NormalExit) {
        report(Error::make(ErrorDomain, Failed, QStringLiteral("%1 was killed").arg(program_)));
        return;
    }
    if (const std::optional<Error> authorization = backend_->authorizationFailure(exitCode)) {
        report(Error::make(ErrorDomain, authorization->code == IElevationBackend::Cancelled ? Cancelled : Failed,
                           authorization->localizedDescription(), authorization));
        return;
    }
    if (exitCode != 0) {
        report(Error::make(ErrorDomain, Failed, QStringLiteral("%1 ended with status %2").arg(program_).arg(exitCode)));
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
