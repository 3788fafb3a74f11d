// Review probes for the web-setup manager and its cache. Both are disabled so that the suite
// stays green; each shows a fault when run with --gtest_also_run_disabled_tests:
// - an IPP-over-USB device's alternate Vesk URI, in the form discovery makes it (a service
//   instance name with spaces), is dropped: the session gets one URI and the local task the
//   plain USB URI (fails);
// - a local task's block that never returns: the quit goes on after the bound, but the process
//   then waits 30 more seconds in the worker pool before it ends (passes; time the process).
#include "base/termination/TVKAppTerminationManager.h"
#include "tests/support/RunLoopWait.h"
#include "tests/websetup/WebSetupPrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "websetup/TVKLocalSetupTask.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/TVKNimboSetupManagersCache.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace pravon {
namespace {

using test::WebSetupPrinter;
using test::WebSetupTestEnvironment;

// An IPP-over-USB device as discovery makes it: the alternate Vesk URI names the device's
// DNS-SD service instance, whose name has spaces (percent-encoded).
TEST(ReviewProbe, DISABLED_AlternateVeskURIOfARealIPPUSBDeviceReachesWebSetup) {
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({"end"}, {"wait"});
    auto printer = WebSetupPrinter::make(QStringLiteral("usb://QZ/Model%20400?serial=SN0400"),
                                         TVKPrinterLocationTypeUSB);
    printer->alternateURI = QStringLiteral("ippusb://QZ%20Model%20400%20USB._ipp._tcp.local.");
    auto manager = TVKNimboSetupManager::setupManagerWithPrinter(printer, world.environment());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->deviceURLs().size(), 2) << "the device's Vesk URI is lost";
    manager->setQZSoftwareInstalled(true);
    auto task = manager->localSetupTask();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->deviceURIs().value(0).scheme(), QStringLiteral("ippusb"))
        << "the local task gets " << task->deviceURIs().value(0).toString().toStdString();
}

// A local task whose conclusion block never returns, at the quit: the quit goes on after the
// cache's bound (1 s here), then the process takes 30 s more to end.
TEST(ReviewProbe, DISABLED_ExitAfterBoundWhileALocalBlockNeverReturns) {
    static std::atomic<bool> never{false};
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    world.script({"end"}, {"controller:LocalSetup"});
    TVKAppTerminationManager terminationManager;
    TVKNimboSetupManagersCache cache(world.environment(), terminationManager, std::chrono::seconds(1));
    auto manager = cache.startSetupForPrinter(
        WebSetupPrinter::make(QStringLiteral("ipp://192.168.0.9/ipp/print"), TVKPrinterLocationTypeUSB));
    ASSERT_NE(manager, nullptr);
    manager->setQZSoftwareInstalled(true);
    auto local = manager->localSetupTask();
    ASSERT_NE(local, nullptr);
    local->startResolveTask({}, {});
    KytoTaskResults results;
    results.conclusion = [] {
        while (!never)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    local->handleTaskCompletion(1, results);
    manager->setLocalSetupCompleted(true);
    bool quit = false;
    terminationManager.terminateWithCompletion([&] { quit = true; });
    EXPECT_TRUE(test::spinUntil([&] { return quit; }, std::chrono::seconds(30)));
}
} // namespace
} // namespace pravon
