// The screens' context as the application builds it: the window services are the delegate's,
// the setup family's first screen is the welcome screen over the application's session, the
// usage tracker follows the session's consents, and the web-setup managers cache is made only
// when asked (a quit then waits for it).
#include "screens/setup/TVKSmartSetupViewControllerPlus.h"
#include "tests/app/shell/ShellFixture.h"
#include "websetup/ITVKNimboSetupManagersCache.h"

using namespace pravon;
using namespace pravon::test;

TEST(ScreenContext, TheApplicationsContextReachesItsServices) {
    LaunchedShell shell;
    const TVKScreenContext &context = shell.delegate->screenContext();
    EXPECT_EQ(&context.windowServices(), static_cast<ITVKMainWindowManagement *>(shell.delegate.get()));
    EXPECT_EQ(&context.session(), &shell.delegate->setupSession());

    TVKNavigationChildControllerPtr first = context.makeFirstScreen(TVKScreenFamily::Setup);
    auto *welcome = dynamic_cast<TVKSmartSetupViewControllerPlus *>(first.get());
    ASSERT_NE(welcome, nullptr);
    shell.delegate->setupSession().setLicenseAccepted(true);
    EXPECT_TRUE(welcome->isLicenseAccepted());
    // No screen of these families yet.
    EXPECT_EQ(context.makeFirstScreen(TVKScreenFamily::Software), nullptr);
    EXPECT_EQ(context.makeFirstScreen(TVKScreenFamily::WebSetup), nullptr);

    ITVKUsageTracker *tracker = context.models().usageTracker();
    ASSERT_EQ(tracker, &shell.delegate->usageTracker());
    const struct {
        bool app, device;
    } consents[] = {{false, true}, {true, false}, {true, true}};
    for (const auto &c : consents) {
        shell.delegate->setupSession().setAppUsageTrackingEnabled(c.app);
        shell.delegate->setupSession().setDeviceUsageTrackingEnabled(c.device);
        EXPECT_EQ(tracker->isAppDataCollectionEnabled(), c.app);
        EXPECT_EQ(tracker->isDeviceDataCollectionEnabled(), c.device);
    }
}

TEST(ScreenContext, TheSetupManagersCacheIsMadeOnFirstUseAndAQuitWaitsForIt) {
    LaunchedShell shell;
    TVKModelContext &models = shell.delegate->modelContext();
    EXPECT_FALSE(models.hasSetupManagersCache()); // nothing made at launch
    ITVKNimboSetupManagersCache *cache = models.setupManagersCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(models.setupManagersCache(), cache);

    shell.delegate->requestApplicationTermination();
    EXPECT_EQ(shell.quits, 0); // the cache shuts its managers down first
    ASSERT_TRUE(waitFor([&] { return shell.quits == 1; }));
}
