// Pravon's entry point: the application object, the delegate, and the routes by which the
// system asks the program to quit (signals, the end of the session), all of which go through
// the delegate's quit protocol.
#include "app/shell/TVKAppDelegatePlus.h"
#include "app/shell/TVKQuitRequestRouter.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pravon"));
    QApplication::setOrganizationName(QStringLiteral("qz"));
    QApplication::setOrganizationDomain(QStringLiteral("qz.com"));
    // Closing windows never ends the program by itself; quitting goes through the delegate.
    QApplication::setQuitOnLastWindowClosed(false);

    pravon::TVKAppDelegatePlus delegate;
    pravon::TVKQuitRequestRouter router(&delegate);
    router.install();
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
