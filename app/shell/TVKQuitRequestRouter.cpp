#include "app/shell/TVKQuitRequestRouter.h"

#include "app/shell/TVKAppDelegate.h"
#include "base/logging/TVKShellLogging.h"
#include "base/termination/TVKAppTerminationManager.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pravon {

namespace {
constexpr int RoutedSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t writeEnd = -1;

extern "C" void onQuitSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeEnd >= 0)
        [[maybe_unused]] ssize_t ignored = ::write(writeEnd, &byte, 1);
    errno = saved;
}
} // namespace

TVKQuitRequestRouter::TVKQuitRequestRouter(TVKAppDelegate *delegate, QObject *parent) : QObject(parent), delegate_(delegate) {}

TVKQuitRequestRouter::~TVKQuitRequestRouter() {
    if (pipe_[0] >= 0) {
        for (int s : RoutedSignals)
            std::signal(s, SIG_DFL);
        writeEnd = -1;
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
}

bool TVKQuitRequestRouter::install() {
    if (pipe_[0] >= 0)
        return true;
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(pipe_[0], &byte, 1) == 1)
            handleQuitSignal(byte);
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : RoutedSignals)
        sigaction(s, &action, nullptr);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) { handleSessionEnd(&manager); },
                Qt::DirectConnection);
    return true;
}

void TVKQuitRequestRouter::handleQuitSignal(int signalNumber) {
    TVKShellLog(LogLevel::Info, QStringLiteral("[Application] - Quit requested by signal %1").arg(signalNumber));
    if (delegate_)
        delegate_->terminate();
}

void TVKQuitRequestRouter::handleSessionEnd(QSessionManager *manager) {
    if (!delegate_)
        return;
    TVKShellLog(LogLevel::Info, QStringLiteral("[Application] - Quit requested by the end of the session"));
    TVKAppTerminationManager &termination = delegate_->terminationManager();
    const bool refused = !delegate_->isTerminationInProgress() &&
                         (!termination.canTerminate() || termination.isConfirmationForAppQuitRequired());
    if (refused && manager && manager->allowsInteraction())
        manager->cancel();
    delegate_->terminate();
}

} // namespace pravon
