// The USB device manager's search stops without freezing the window: on a bus whose listener
// takes long to let go (1.5 s), stopping the search (the device selection screen continuing, the
// prepare-printer screen going) and releasing the manager leave the main loop turning; the
// stopped search still ends; a search started again right after a stop takes the bus only once
// the stopped one let it go, and finds the plugged device again.
#include "discovery/usb/TVKUSBDeviceManager.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/SlowReleaseUsbBus.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds MaximumStall{250};

TEST(USBDeviceManager, StoppingTheSearchNeverStallsTheMainLoop) {
    enum class Stop { Stop, StopAndStartAgain, Release };
    const struct {
        const char *name;
        Stop stop;
    } cases[] = {
        {"the search stopped", Stop::Stop},
        {"the search stopped and started again", Stop::StopAndStartAgain},
        {"the manager released while it searches", Stop::Release},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_shared<test::SlowReleaseUsbBus>();
        bus->simulated().plug(SimulatedUsbDevice::make(test::multifunctionBlueprint(QStringLiteral("QZSN0001"))));
        auto manager = std::make_unique<TVKUSBDeviceManager>(bus);
        manager->startBrowsing();
        ASSERT_TRUE(test::pollUntil([&] { return manager->devices().size() == 1; }, 30s))
            << "the plugged device was never found";

        test::MainLoopStallMeter meter;
        switch (c.stop) {
        case Stop::Stop:
            manager->stopBrowsing();
            break;
        case Stop::StopAndStartAgain:
            manager->stopBrowsing();
            manager->startBrowsing();
            break;
        case Stop::Release:
            manager.reset();
            break;
        }
        if (manager) {
            EXPECT_TRUE(manager->devices().isEmpty()) << "a stopped search's devices kept";
        }
        EXPECT_TRUE(test::pollUntil([&] { return bus->released.load() >= 1; }, 30s))
            << "the stopped search never ended";
        if (c.stop == Stop::StopAndStartAgain) {
            EXPECT_TRUE(test::pollUntil([&] { return manager->devices().size() == 1; }, 30s))
                << "the search started again never found the device";
            EXPECT_EQ(bus->made.load(), 2);
        }
        test::spinFor(100ms);
        EXPECT_LT(meter.longestStall(), MaximumStall) << "stopping the USB search froze the main loop";
        EXPECT_EQ(bus->mostAlive.load(), 1) << "two searches watched the bus at once";

        manager.reset();
        ASSERT_TRUE(test::pollUntil([&] { return bus->alive.load() == 0; }, 30s)) << "a search outlived the test";
        // The ended searches leave the queue, which holds them no longer.
    }
}

} // namespace
} // namespace pravon
