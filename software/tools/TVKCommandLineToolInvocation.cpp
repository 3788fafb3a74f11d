#include "software/tools/TVKCommandLineToolInvocation.h"

#include <QTimer>

namespace pravon {

TVKCommandLineToolInvocation::TVKCommandLineToolInvocation(const QString &toolPath, const QStringList &arguments,
                                                           QObject *parent)
    : QObject(parent), toolPath_(toolPath), arguments_(arguments) {}

TVKCommandLineToolInvocation::~TVKCommandLineToolInvocation() { cancel(); }

bool TVKCommandLineToolInvocation::invoke() {
    if (process_)
        return false;
    output_.clear();
    overflowed_ = false;
    auto *process = new QProcess(this);
    process_ = process;
    process->setProgram(toolPath_);
    process->setArguments(arguments_);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process != process_)
            return;
        const QByteArray chunk = process->readAllStandardOutput();
        if (output_.size() + chunk.size() > MaxOutputBytes) {
            overflowed_ = true;
            process->kill();
            return;
        }
        output_ += chunk;
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus exitStatus) {
        if (process != process_)
            return;
        if (!overflowed_)
            output_ += process->readAllStandardOutput().left(MaxOutputBytes - output_.size());
        finish(overflowed_ || exitStatus != QProcess::NormalExit ? FailureStatus : exitCode);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failed start ends the run here; every other error is followed by finished().
        if (process != process_ || error != QProcess::FailedToStart)
            return;
        // Reported from the event loop, never from inside invoke().
        QTimer::singleShot(0, this, [this, process] {
            if (process == process_)
                finish(FailureStatus);
        });
    });
    process->start();
    return true;
}

void TVKCommandLineToolInvocation::finish(int status) {
    QProcess *process = process_;
    process_ = nullptr;
    process->disconnect(this);
    process->deleteLater();
    const QByteArray output = std::move(output_);
    output_.clear();
    if (delegate_)
        delegate_->commandLineToolInvocationDidFinish(this, status, output);
}

void TVKCommandLineToolInvocation::cancel() {
    if (!process_)
        return;
    QProcess *process = process_;
    process_ = nullptr;
    process->disconnect(this);
    process->kill();
    // Reaps the child; a killed process ends at once.
    process->waitForFinished(5000);
    delete process;
    output_.clear();
}

} // namespace pravon
