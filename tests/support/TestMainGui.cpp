// Test entry for widget tests: a QApplication, on the offscreen platform unless told otherwise.
#include "tests/support/IsolatedNetworkGuard.h"
#include "tests/support/LoadedModules.h"
#include "tests/support/ProcessSettings.h"
#include "tests/support/TestExitCode.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (!pravon::test::insideTheIsolatedNetwork(argc, argv))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    pravon::test::installSetUpFailurePrinter();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform opens GLX on any X display it finds (a test's virtual one); Mesa's
    // software driver then keeps an allocation past the end of the process that the leak checker
    // cannot name. No test draws with OpenGL.
    if (!qEnvironmentVariableIsSet("QT_QPA_OFFSCREEN_NO_GLX"))
        qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    // As the program does: no shared OpenGL context at start; the web page module's loader makes
    // it when the module is opened.
    QApplication app(argc, argv);
    pravon::test::useSettingsOfThisProcess();
    const int failed = RUN_ALL_TESTS();
    pravon::test::keepLoadedModulesUntilExit();
    if (failed != 0)
        return 1;
    return pravon::test::exitCodeOf(*::testing::UnitTest::GetInstance());
}
