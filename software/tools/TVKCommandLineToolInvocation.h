// Runs one system tool with an argument vector (never through a shell), collects its standard
// output (standard error goes to the null device) and reports the exit status and the output to
// its delegate. A tool that cannot be started, ends by a signal or writes more than
// MaxOutputBytes is reported with status FailureStatus (and the output read so far).
//
// Threads: lives on the thread that makes it, which must run a Qt event loop; the delegate is
// called there. Owns its child process; one run at a time, and it may be invoked again after it
// has reported. Cancelling (or destroying) ends the process without calling the delegate.
#pragma once

#include "software/tools/TVKCommandLineToolInvocationDelegate.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

namespace pravon {

class TVKCommandLineToolInvocation : public QObject {
    Q_OBJECT
public:
    static constexpr int FailureStatus = -1;
    static constexpr qsizetype MaxOutputBytes = 16 * 1024 * 1024;

    TVKCommandLineToolInvocation(const QString &toolPath, const QStringList &arguments, QObject *parent = nullptr);
    ~TVKCommandLineToolInvocation() override;

    QString toolPath() const { return toolPath_; }
    QStringList arguments() const { return arguments_; }
    // Unretained: the delegate must outlive the run or clear itself.
    void setDelegate(TVKCommandLineToolInvocationDelegate *delegate) { delegate_ = delegate; }
    TVKCommandLineToolInvocationDelegate *delegate() const { return delegate_; }
    bool isRunning() const { return process_ != nullptr; }

    // Starts the tool; false (and nothing happens) while a run is in progress.
    bool invoke();
    void cancel();

private:
    void finish(int status);

    QString toolPath_;
    QStringList arguments_;
    TVKCommandLineToolInvocationDelegate *delegate_ = nullptr;
    QProcess *process_ = nullptr;
    QByteArray output_;
    bool overflowed_ = false;
};

} // namespace pravon
