#include "platform/desktop/DesktopURLOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace pravon {

namespace {
int runningOpeners = 0;
} // namespace

int DesktopURLOpener::runningOpenerCount() { return runningOpeners; }

URLOpenFunction DesktopURLOpener::function() {
    return [](const QUrl &url, std::function<void(const QString &)> failed) { open(url, std::move(failed)); };
}

void DesktopURLOpener::open(const QUrl &url, std::function<void(const QString &reason)> failed,
                            std::chrono::milliseconds handOverTime) {
    auto fail = [&failed](const QString &reason) {
        if (failed)
            failed(reason);
    };
    if (!url.isValid() || url.isRelative())
        return fail(QStringLiteral("not an absolute URL"));
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            fail(QStringLiteral("the desktop services could not open it"));
        return;
    }

    // Parented to the application so that it outlives the screen that asked; deleted when it ends.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    // With a scheme the encoded form never starts with "-", so it cannot be taken for an option.
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    // What it and the programs it starts print goes where ours goes (no pipe that closes with us).
    process->setProcessChannelMode(QProcess::ForwardedChannels);

    struct State {
        std::function<void(const QString &)> failed;
        bool watching = true;
        bool ended = false;
    };
    auto state = std::make_shared<State>(State{std::move(failed)});
    auto report = [state](const QString &reason) {
        if (!state->watching)
            return;
        state->watching = false;
        if (state->failed)
            state->failed(reason);
    };
    auto ended = [state, process] {
        if (state->ended)
            return;
        state->ended = true;
        --runningOpeners;
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [report, ended, opener](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash also ends in finished
        report(QStringLiteral("%1 could not be started").arg(opener));
        ended();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [report, ended, opener](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit)
                             report(QStringLiteral("%1 crashed").arg(opener));
                         else if (exitCode != 0)
                             report(QStringLiteral("%1 exited with status %2").arg(opener, QString::number(exitCode)));
                         ended();
                     });
    QTimer::singleShot(handOverTime, process, [state] { state->watching = false; });
    // Quitting ends an opener still running (its process only), without the toolkit's warning
    // about a process destroyed while running.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process, [state, process] {
        state->watching = false;
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    });
    ++runningOpeners;
    process->start();
}

} // namespace pravon
