// Starts one program with the administrator right (through an elevation backend) and hands its
// standard output to a block, piece by piece as it becomes available, until the program has
// ended. Its standard error is kept whole for the caller (the installer's error text).
//
// Threads: one thread; waitUntilExitWithCompletion() blocks it until the program has ended.
// Owns: the program's process.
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

namespace pravon {

class ElevatedTask {
public:
    // Status values of launch().
    static constexpr int StatusSuccess = 0;
    static constexpr int StatusCancelled = -60006;     // the user cancelled the authorization
    static constexpr int StatusRefused = -60007;       // the authorization was refused
    static constexpr int StatusLaunchFailed = -60008;  // the program could not be started
    static constexpr int StatusUnavailable = -70001;   // no way to obtain the right here

    explicit ElevatedTask(IElevationBackendRef backend);
    ~ElevatedTask();
    ElevatedTask(const ElevatedTask &) = delete;
    ElevatedTask &operator=(const ElevatedTask &) = delete;

    QString launchPath;
    QStringList arguments;
    QString currentDirectoryPath;

    // Starts the program; 0 when it runs (a running task is not started again and answers 0).
    int launch();
    // Reads the program's output until it has ended, calling `block` with every non-empty piece
    // (none after the end). Does nothing when the task is not running.
    void waitUntilExitWithCompletion(const std::function<void(const QByteArray &)> &block);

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
    std::unique_ptr<QProcess> process_;
    bool running_ = false;
    pid_t processIdentifier_ = 0;
    int terminationStatus_ = 0;
    std::optional<Error> authorizationFailure_;
    QByteArray errorOutput_;
};

} // namespace pravon
