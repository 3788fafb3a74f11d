// Runs one program, once, with the administrator right obtained through an elevation backend
// (pkexec, or a direct start as root), with no standard input and its output discarded, and
// reports its end (or why it could not run) to its delegate. The program is given as an argument
// vector, never through a shell. The runner keeps the program as its child so that the caller
// can watch it; its process identity is known once it has started.
//
// Error domain "TVKPrivilegedRunnerErrorDomain": 1 the program failed (non-zero status, killed,
// or the authorization was refused), 2 the user cancelled the authorization, 3 the program
// could not be started.
//
// Threads: the thread that makes it (with a Qt event loop); reports arrive there, never from
// within run(). Owns: the child process, killed when the runner goes, except a child that runs
// as another user (through pkexec): that one is left to finish its work, without any wait.
#pragma once

#include "platform/elevation/IElevationBackend.h"
#include "software/installer/TVKIPCPeerIdentity.h"

#include <QObject>
#include <QStringList>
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

    TVKPrivilegedRunner(QString program, QStringList arguments, IElevationBackendRef backend, QObject *parent = nullptr);
    ~TVKPrivilegedRunner() override;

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
};

} // namespace pravon
