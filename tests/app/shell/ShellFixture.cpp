#include "tests/app/shell/ShellFixture.h"

#include "base/logging/com_qz_SharedLogger.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace pravon::test {

namespace {
// Settings and state of the tests stay in a folder of their own, set up before anything reads them.
struct PrivateFolders {
    QTemporaryDir dir;
    PrivateFolders() {
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_STATE_HOME", (dir.path() + QStringLiteral("/state")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/cache")).toLocal8Bit());
    }
} privateFolders;
} // namespace

LaunchedShell::LaunchedShell() {
    QCoreApplication::setApplicationName(QStringLiteral("Pravon"));
    QCoreApplication::setOrganizationName(QStringLiteral("qz-test"));
    // As at start-up: the shared logger is installed before the delegate is made.
    com_qz_SharedLogger::install();
    delegate = std::make_unique<TVKAppDelegatePlus>(&manager);
    delegate->setQuitHandler([this] { ++quits; });
    delegate->applicationDidFinishLaunching();
    // The window shows, and becomes the active one, once the program's own signature is accepted.
    waitFor([this] { return delegate->mainWindow()->isActiveWindow() || delegate->signatureFailureDialog(); }, 120000);
}

LaunchedShell::~LaunchedShell() { delegate.reset(); }

} // namespace pravon::test
