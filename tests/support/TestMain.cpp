// Test entry for everything below the screens: the main thread is Qt's main thread, with a
// QCoreApplication, so run loops, queues and timers behave as in the program.
#include "tests/support/IsolatedNetworkGuard.h"
#include "tests/support/LoadedModules.h"
#include "tests/support/ProcessSettings.h"
#include "tests/support/TestExitCode.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (!pravon::test::insideTheIsolatedNetwork(argc, argv))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    pravon::test::installSetUpFailurePrinter();
    QCoreApplication app(argc, argv);
    pravon::test::useSettingsOfThisProcess();
    const int failed = RUN_ALL_TESTS();
    pravon::test::keepLoadedModulesUntilExit();
    if (failed != 0)
        return 1;
    return pravon::test::exitCodeOf(*::testing::UnitTest::GetInstance());
}
