// Pravon's entry point: the application object, the delegate, and the routes by which the
// system asks the program to quit (signals, the end of the session), all of which go through
// the delegate's quit protocol.
#include "app/shell/TVKAppDelegatePlus.h"
#include "app/shell/TVKQuitRequestRouter.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "printqueues/icons/TVKInstalledDeviceIconSource.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pravon"));
    QApplication::setOrganizationName(QStringLiteral("qz"));
    QApplication::setOrganizationDomain(QStringLiteral("qz.com"));
    // Closing windows never ends the program by itself; quitting goes through the delegate.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before anything logs: until the logger is installed, log lines are dropped.
    pravon::com_qz_SharedLogger::install();
    // Device images look for icons installed by print queues and scan modules through this source.
    pravon::ITVKLocalDeviceIconSource::installDefaultSource(std::make_shared<pravon::TVKInstalledDeviceIconSource>());

    pravon::TVKAppDelegatePlus delegate;
    pravon::TVKQuitRequestRouter router(&delegate);
    router.install();
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
