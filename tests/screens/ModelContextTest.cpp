// The model half of the screens' context: building it makes nothing; each worker is made by its
// maker when asked (a new one per call), the web-setup managers cache once and then shared, and
// parts left empty make nothing.
#include "base/termination/TVKAppTerminationManager.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "websetup/TVKNimboSetupManagersCache.h"

#include <gtest/gtest.h>

using namespace pravon;

TEST(ModelContext, BuildsNothingUntilAskedAndTheCacheOnce) {
    int discoveryMakes = 0, cacheMakes = 0, relaunches = 0;
    TVKAppTerminationManager terminationManager; // outlives the context's cache
    TVKModelContext::Parts parts;
    parts.makeDiscoveryManager = [&] {
        ++discoveryMakes;
        return std::shared_ptr<TVKDeviceDiscoveryManager>();
    };
    parts.makeSetupManagersCache = [&]() -> std::unique_ptr<ITVKNimboSetupManagersCache> {
        ++cacheMakes;
        return std::make_unique<TVKNimboSetupManagersCache>(TVKWebSetupEnvironment{}, terminationManager);
    };
    parts.relaunch = [&](const std::shared_ptr<ITVKPrinter> &) { ++relaunches; };
    TVKSetupSession session;
    TVKModelContext context(session, std::move(parts));
    EXPECT_EQ(&context.session(), &session);
    EXPECT_EQ(discoveryMakes, 0);
    EXPECT_EQ(cacheMakes, 0);
    EXPECT_FALSE(context.hasSetupManagersCache());

    context.makeDiscoveryManager();
    context.makeDiscoveryManager();
    EXPECT_EQ(discoveryMakes, 2);
    ITVKNimboSetupManagersCache *cache = context.setupManagersCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(context.setupManagersCache(), cache);
    EXPECT_EQ(cacheMakes, 1);
    EXPECT_TRUE(context.hasSetupManagersCache());
    context.relaunch(nullptr);
    EXPECT_EQ(relaunches, 1);

    // Parts left empty: nothing is made, and nothing happens.
    EXPECT_EQ(context.makeQueueProcessor(nullptr, TVKQueueTypeAirPrint, nullptr, {}), nullptr);
    EXPECT_EQ(context.makeWirelessConfigurationProcessor(nullptr), nullptr);
    EXPECT_EQ(context.makeUSBConfigurationProcessor(nullptr), nullptr);
    EXPECT_EQ(context.makePackageRunner(nullptr), nullptr);
    EXPECT_EQ(context.makeAddressSearcher(QStringLiteral("192.0.2.1")), nullptr);
    EXPECT_EQ(context.makeProductConfigurationProbe(), nullptr);
    EXPECT_EQ(context.usageTracker(), nullptr);
    TVKModelContext empty(session, {});
    EXPECT_EQ(empty.setupManagersCache(), nullptr);
    empty.relaunch(nullptr);
}
