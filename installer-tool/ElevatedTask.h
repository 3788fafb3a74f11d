// Starts one program with the administrator right (through an elevation backend) and hands its
// standard output to a block, piece by piece as it becomes available, until the program has
// ended. Its standard error is kept whole for the caller (the installer's error text).
//
// While nobody waits for it, a status timer (every 50 ms, on the launching thread's event loop)
// notices the program's end: it keeps the exit status, posts DidTerminateNotification (the task
// as its object) and calls the termination handler. waitUntilExitWithCompletion() stops that
// timer, posts nothing and calls no handler.
//
// Threads: one thread; waitUntilExitWithCompletion() blocks it until the program has ended.
// Owns: the program's process and the status timer.
#pragma once

#include "platform/elevation/IElevationBackend.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QProcess;
class QTimer;

namespace pravon {

class ElevatedTask {
public:
    // Status values of launch().
    static constexpr int StatusSuccess = 0;
    static constexpr int StatusCancelled = -60006;     // the user cancelled the authorization
    static constexpr int StatusRefused = -60007;       // the authorization was refused
    static constexpr int StatusLaunchFailed = -60008;  // the program could not be started
    static constexpr int StatusUnavailable = -70001;   // no way to obtain the right here
    static inline const QString DidTerminateNotification = QStringLiteral("ElevatedTaskDidTerminateNotification");
    static constexpr int StatusCheckIntervalMs = 50;

    explicit ElevatedTask(IElevationBackendRef backend);
    ~ElevatedTask();
    ElevatedTask(const ElevatedTask &) = delete;
    ElevatedTask &operator=(const ElevatedTask &) = delete;

    QString launchPath;
    QStringList arguments;
    QString currentDirectoryPath;
    // Called by the status timer once it finds the program ended.
    std::function<void(ElevatedTask &)> terminationHandler;

    // Starts the program; 0 when it runs (a running task is not started again and answers 0).
    int launch();
    // Reads the program's output until it has ended, calling `block` with every non-empty piece
    // (none after the end). Does nothing when the task is not running.
    void waitUntilExitWithCompletion(const std::function<void(const QByteArray &)> &block);
    // The status timer's check: once the program has ended, it is reaped and reported (above).
    void checkTaskStatus();
    // Does nothing: a program that runs with the administrator right is not this process's to end.
    void terminate() {}

    bool isRunning() const { return running_; }
    pid_t processIdentifier() const { return processIdentifier_; }
    // The exit status once ended (-1 when the program crashed or was killed).
    int terminationStatus() const { return terminationStatus_; }
    // Once ended: the authorization's failure when the exit status was the elevation tool's own
    // answer rather than the program's (the program never ran).
    std::optional<Error> authorizationFailure() const { return authorizationFailure_; }
    // Once ended: what the program wrote on its standard error.
    QByteArray errorOutput() const { return errorOutput_; }

private:
    IElevationBackendRef backend_;
    void finish();

    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QTimer> statusTimer_;
    bool running_ = false;
    pid_t processIdentifier_ = 0;
    int terminationStatus_ = 0;
    std::optional<Error> authorizationFailure_;
    QByteArray errorOutput_;
};

} // namespace pravon
