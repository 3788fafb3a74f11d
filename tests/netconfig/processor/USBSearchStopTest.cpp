// The USB processor's search for the plugged device stops without freezing the window: on a bus
// whose listener takes long to let go (here 1.5 s, as a hot-plug listener that waits for its
// event thread), Back (the configuration cancelled), a new search and the processor's release
// each leave the main loop turning, the stopped search still ends, and two searches never watch
// the bus at once.
#include "netconfig/processor/TVKUSBPrinterConfigurationProcessor.h"
#include "tests/support/SlowReleaseUsbBus.h"
#include "platform/wifi/SimulatedWifiBackend.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>


namespace pravon {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds MaximumStall{250};

using SlowReleaseBus = test::SlowReleaseUsbBus;

// The processor with its wait for the configured device open to the test (the search for the
// device on the network does nothing without the device's identifier).
class WaitingProcessor final : public TVKUSBPrinterConfigurationProcessor {
public:
    static std::shared_ptr<WaitingProcessor> make(std::shared_ptr<IUsbBackend> bus) {
        Environment environment;
        environment.networkBrowser =
            TVKWirelessNetworkBrowser::make(std::make_shared<SimulatedWifiBackend>(), {});
        USBEnvironment usbEnvironment;
        usbEnvironment.usbBackend = std::move(bus);
        return std::shared_ptr<WaitingProcessor>(new WaitingProcessor(std::move(environment), usbEnvironment));
    }
    void waitForTheDevice() { findConfiguredPrinter(); }

private:
    WaitingProcessor(Environment environment, USBEnvironment usbEnvironment)
        : TVKUSBPrinterConfigurationProcessor(nullptr, std::move(environment), std::move(usbEnvironment)) {}
};

TEST(USBSearchStop, StoppingTheSearchNeverStallsTheMainLoop) {
    enum class Stop { Back, NewSearch, Release };
    const struct {
        const char *name;
        Stop stop;
    } cases[] = {
        {"Back cancels the configuration", Stop::Back},
        {"a new search replaces the running one", Stop::NewSearch},
        {"the processor is released", Stop::Release},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_shared<SlowReleaseBus>();
        auto processor = WaitingProcessor::make(bus);
        processor->waitForTheDevice();
        ASSERT_TRUE(test::pollUntil([&] { return bus->alive.load() == 1; }, 30s)) << "the search never started";

        test::MainLoopStallMeter meter;
        switch (c.stop) {
        case Stop::Back:
            processor->cancelConfiguration();
            break;
        case Stop::NewSearch:
            processor->waitForTheDevice();
            break;
        case Stop::Release:
            processor.reset();
            break;
        }
        // The stopped search ends on its own thread, and a new one takes the bus only after it.
        EXPECT_TRUE(test::pollUntil([&] { return bus->released.load() >= 1; }, 30s))
            << "the stopped search never ended";
        if (c.stop == Stop::NewSearch) {
            EXPECT_TRUE(test::pollUntil([&] { return bus->made.load() == 2 && bus->alive.load() == 1; }, 30s))
                << "the new search never started";
        }
        test::spinFor(100ms);
        EXPECT_LT(meter.longestStall(), MaximumStall) << "stopping the USB search froze the main loop";
        EXPECT_EQ(bus->mostAlive.load(), 1) << "two searches watched the bus at once";
        EXPECT_EQ(bus->made.load(), c.stop == Stop::NewSearch ? 2 : 1);

        if (processor)
            processor->cancelConfiguration();
        processor.reset();
        ASSERT_TRUE(test::pollUntil([&] { return bus->alive.load() == 0; }, 30s)) << "a search outlived the test";
    }
}

} // namespace
} // namespace pravon
