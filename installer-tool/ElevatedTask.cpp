/*
 * Runs a program through the command an elevation backend supplies and collects its result in one
 * of two ways. After launch() a timer polls checkTaskStatus(), unless
 * waitUntilExitWithCompletion() takes over and reads the output itself. Both ways end in finish(),
 * which records the exit and releases the process. While running_ is true, process_ is set.
 */
#include "installer-tool/ElevatedTask.h"

#include "base/logging/TVKLog.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

namespace pravon {

ElevatedTask::ElevatedTask(IElevationBackendRef backend)
    : currentDirectoryPath(QDir::currentPath()), backend_(std::move(backend)) {}

ElevatedTask::~ElevatedTask() {
    statusTimer_.reset();
    // A program still running is killed, and the wait for its end is limited to five seconds.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

int ElevatedTask::launch() {
    if (running_) {
        TVKLog(LogLevel::Warning, "Task already running: %@", launchPath);
        return StatusSuccess;
    }
    if (!backend_)
        return StatusUnavailable;
    // The backend turns the path and arguments into the command really started; a cancelled or
    // refused authorization gets its own status, and any other error is logged and becomes
    // StatusUnavailable.
    const Result<ElevatedLaunch> command = backend_->launchCommand(launchPath, arguments);
    if (!command) {
        if (command.error().code == IElevationBackend::Cancelled)
            return StatusCancelled;
        if (command.error().code == IElevationBackend::Refused)
            return StatusRefused;
        TVKLog(LogLevel::Error, "%@", command.error().localizedDescription());
        return StatusUnavailable;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(command.value().program);
    process_->setArguments(command.value().arguments);
    process_->setProcessEnvironment(command.value().environment());
    process_->setWorkingDirectory(currentDirectoryPath);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setReadChannel(QProcess::StandardOutput);
    process_->start();
    // Waits without a time limit. On failure process_ is dropped and running_ stays false, so
    // launch() can be called again.
    if (!process_->waitForStarted(-1)) {
        TVKLog(LogLevel::Error, "Cannot start %@: %@", launchPath, process_->errorString());
        process_.reset();
        return StatusLaunchFailed;
    }
    running_ = true;
    processIdentifier_ = pid_t(process_->processId());
    terminationStatus_ = 0;
    authorizationFailure_.reset();
    errorOutput_.clear();
    statusTimer_ = std::make_unique<QTimer>();
    statusTimer_->setInterval(StatusCheckIntervalMs);
    QObject::connect(statusTimer_.get(), &QTimer::timeout, [this] { checkTaskStatus(); });
    statusTimer_->start();
    return StatusSuccess;
}

void ElevatedTask::waitUntilExitWithCompletion(const std::function<void(const QByteArray &)> &block) {
    if (!running_) {
        TVKLog(LogLevel::Info, "Task %@ is not running", launchPath);
        return;
    }
    // Stopped first so that the timer cannot also finish the task and notify.
    statusTimer_.reset();
    auto deliver = [&] {
        const QByteArray piece = process_->readAllStandardOutput();
        errorOutput_ += process_->readAllStandardError();
        if (!piece.isEmpty() && block)
            block(piece);
    };
    while (process_->state() != QProcess::NotRunning) {
        // Returns early when output arrives, and after 200 ms at the latest, so the loop keeps
        // checking the state and draining standard error even if the program is silent.
        process_->waitForReadyRead(200);
        deliver();
    }
    process_->waitForFinished(-1);
    // Picks up output that arrived between the last read and the program's end.
    deliver();
    finish();
}

void ElevatedTask::finish() {
    running_ = false;
    // On the timer's path this is the only read of standard error, so it must come before process_
    // is released.
    errorOutput_ += process_->readAllStandardError();
    terminationStatus_ = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    // After a crash the status is -1 and not an exit code, so the backend is not asked to
    // interpret it.
    if (process_->exitStatus() == QProcess::NormalExit)
        authorizationFailure_ = backend_->authorizationFailure(terminationStatus_);
    process_.reset();
}

void ElevatedTask::checkTaskStatus() {
    if (!running_ || !process_)
        return;
    // A wait of no time: reaps the program when it has ended, returns at once otherwise.
    if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(0))
        return;
    TVKLog(LogLevel::Debug, "Task %@ has ended", launchPath);
    statusTimer_.reset();
    // The result is stored and running_ is false before observers and the handler are told, so
    // they can read the final status.
    finish();
    NotificationCenter::defaultCenter().post(DidTerminateNotification,
                                             NotificationObject(static_cast<const ElevatedTask *>(this)));
    if (terminationHandler)
        terminationHandler(*this);
}

} // namespace pravon
