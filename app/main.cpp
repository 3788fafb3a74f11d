// Pravon's entry point: the command-line options "--help" and "--version" (answered before
// anything needs a display), the application object, the delegate, and the routes by which the
// system asks the program to quit (signals, the end of the session), all of which go through
// the delegate's quit protocol.
#include "app/shell/TVKAppDelegatePlus.h"
#include "app/shell/TVKQuitRequestRouter.h"
#include "app/shell/TVKStartupWarmup.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "printqueues/icons/TVKInstalledDeviceIconSource.h"

#include "platform/foundation/Bundle.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *Usage =
    "Usage: pravon [--help | --version]\n"
    "The setup assistant for QZ printers, multifunction devices and scanners: it finds them on the\n"
    "network and over USB, brings them onto the network, makes their print queues and installs\n"
    "their software. Started without options, it opens its window.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -display DISPLAY, ...) are accepted too.\n";

// The version line: the program's version and, when it differs, its build number.
std::string versionLine() {
    const pravon::Bundle &bundle = pravon::Bundle::mainBundle();
    QString version = bundle.shortVersion();
    if (const QString build = bundle.infoValue(pravon::Bundle::VersionKey).toString(); !build.isEmpty() && build != version)
        version += QStringLiteral(" (") + build + QLatin1Char(')');
    return (QStringLiteral("pravon ") + version + QLatin1Char('\n')).toStdString();
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(versionLine().c_str(), stdout);
            return 0;
        }
    }
    // The names first: the settings are found by them.
    QApplication::setApplicationName(QStringLiteral("Pravon"));
    QApplication::setOrganizationName(QStringLiteral("qz"));
    QApplication::setOrganizationDomain(QStringLiteral("qz.com"));
    // The program's own signature is checked while the application object and the window are
    // made; the window shows once the check has accepted it (TVKAppDelegatePlus).
    pravon::TVKAppDelegatePlus::startOwnSignatureCheck();
    // The font configuration is read meanwhile too (TVKStartupWarmup).
    pravon::TVKStartupWarmup warmup;
    // No Qt::AA_ShareOpenGLContexts here: the OpenGL context the web engine's views share is made
    // when its module is first opened (TVKWebPageViewLoader), not at every start.
    QApplication app(argc, argv);
    // The font database and the program's icon are made ready on a thread of their own while the
    // window is built.
    warmup.applicationReady({QStringLiteral("AppIcon")});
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
    const int status = app.exec();
    // Its thread uses the application's font database: it ends before the application object.
    warmup.wait();
    return status;
}
