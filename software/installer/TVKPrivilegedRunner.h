// Runs one program, once, with the administrator right obtained through an elevation backend
// (pkexec, or a direct start as root), and reports its end (or why it could not run) to its
// delegate. The program is given as an argument vector, never through a shell. The runner keeps
// the program as its child so that the caller can watch it; its process identity is known once
// it has started.
//
// Streams: by default the program has no standard input and its output is discarded. Each of
// the three streams the caller wants (setWants...) is connected to a named pipe in the runner's
// own folder, temporaryRoot() (the download cache's folder, then the instance identifier; made
// with mode 0700 only when a stream is wanted): "stdin" and "stdout" with mode 0600, "stderr"
// with mode 0644. The caller's ends are opened before the program starts, so that neither side
// waits for the other, and handed out (standardInput() for writing, standardOutput() and
// standardError() for reading) with privilegedRunnerDidCreateFileHandlers(), once the program
// runs. A standard error that is not wanted is kept in memory instead, and its end is logged
// with the exit status when the program has ended. The folder and the pipes are made on the concurrent queue
// "InstallationRunner"; the folder goes with the runner.
//
// Error domain "TVKPrivilegedRunnerErrorDomain": 1 the program failed (non-zero status, killed,
// or the authorization was refused), 2 the user cancelled the authorization, 3 the program
// could not be started (or its folder or pipes could not be made).
//
// Threads: the thread that makes it (with a Qt event loop); reports arrive there, never from
// within run(). Owns: the child process, killed when the runner goes, except a child that runs
// as another user (through pkexec): that one is left to finish its work, without any wait; the
// caller's ends of the pipes (closed when the last holder lets them go).
#pragma once

#include "platform/elevation/IElevationBackend.h"
#include "software/installer/TVKIPCPeerIdentity.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class QProcess;

namespace pravon {

class TVKPrivilegedRunnerDelegate;

class TVKPrivilegedRunner : public QObject {
    Q_OBJECT
public:
    static inline const QString ErrorDomain = QStringLiteral("TVKPrivilegedRunnerErrorDomain");
    enum ErrorCode { Failed = 1, Cancelled = 2, GeneralFailure = 3 };
    enum State { NotStarted = 0, Running = 1, Ended = 2 };

    TVKPrivilegedRunner(QString program, QStringList arguments, IElevationBackendRef backend,
                        QObject *parent = nullptr);
    // With the runner's folder inside `temporaryFolder` (the download cache's when empty; the
    // cache is the main thread's, so a runner made elsewhere names its folder).
    TVKPrivilegedRunner(QString program, QStringList arguments, IElevationBackendRef backend,
                        const QString &temporaryFolder, QObject *parent = nullptr);
    ~TVKPrivilegedRunner() override;

    // Made with the runner: upper-case hexadecimal in 8-4-4-4-12 groups.
    QString instanceIdentifier() const { return instanceIdentifier_; }
    QString temporaryRoot() const { return temporaryRoot_; }

    // Which streams to connect; read when run() starts. Off by default.
    bool wantsStandardInput() const { return wantsInput_; }
    bool wantsStandardOutput() const { return wantsOutput_; }
    bool wantsStandardError() const { return wantsError_; }
    void setWantsStandardInput(bool wants) { wantsInput_ = wants; }
    void setWantsStandardOutput(bool wants) { wantsOutput_ = wants; }
    void setWantsStandardError(bool wants) { wantsError_ = wants; }
    // The caller's ends of the wanted streams, from privilegedRunnerDidCreateFileHandlers() on;
    // null for a stream not wanted.
    std::shared_ptr<QFile> standardInput() const { return standardInput_; }
    std::shared_ptr<QFile> standardOutput() const { return standardOutput_; }
    std::shared_ptr<QFile> standardError() const { return standardError_; }

    QString program() const { return program_; }
    QStringList arguments() const { return arguments_; }
    int state() const { return state_; }
    void setDelegate(TVKPrivilegedRunnerDelegate *delegate) { delegate_ = delegate; }

    // Starts the program once; later calls do nothing.
    void run();
    // The started child (process id and start time); nullopt before it runs or when it failed.
    std::optional<TVKIPCPeerIdentity> processIdentity() const { return identity_; }
    // Ends the child, unless it runs as another user (not ours to end).
    void terminate();

Q_SIGNALS:
    // After the delegate's report.
    void ended();

private:
    struct Pipes;
    void start(const std::shared_ptr<Pipes> &pipes);
    void reportGeneralError(const QString &reason);
    void report(const std::optional<Error> &error);
    void finished(int exitCode, int exitStatus);

    QString program_;
    QStringList arguments_;
    IElevationBackendRef backend_;
    TVKPrivilegedRunnerDelegate *delegate_ = nullptr;
    QProcess *process_ = nullptr;
    int state_ = NotStarted;
    bool asAnotherUser_ = false;
    std::optional<TVKIPCPeerIdentity> identity_;
    QString instanceIdentifier_;
    QString temporaryRoot_;
    bool wantsInput_ = false;
    bool wantsOutput_ = false;
    bool wantsError_ = false;
    std::shared_ptr<QFile> standardInput_;
    std::shared_ptr<QFile> standardOutput_;
    std::shared_ptr<QFile> standardError_;
    std::shared_ptr<Pipes> pipes_;
    // The program's standard error when the caller does not want it (a file in memory).
    int errorCapture_ = -1;
};

} // namespace pravon
