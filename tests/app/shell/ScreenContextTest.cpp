// The screens' context as the application builds it: the window services are the delegate's,
// the setup family's first screen is the welcome screen over the application's session, the
// usage tracker follows the session's consents, the user's settings and the background pool are
// the program's own, and the web-setup managers cache is made only
// when asked; it makes managers with the setup-sequence plug-in the settings name, and a quit
// waits until they have shut down.
#include "discovery/typedaddress/TVKNotPublishedPrinterSearcher.h"
#include "discovery/usb/TVKDeviceMatchingInfoProvider.h"
#include "platform/foundation/UserDefaults.h"
#include "screens/setup/TVKSmartSetupViewControllerPlus.h"
#include "screens/setup/model/TVKDeviceFlowDecision.h"
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/support/SettablePrinter.h"
#include "tests/websetup/WebSetupTestEnvironment.h"
#include "websetup/ITVKNimboSetupManagersCache.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/launcher/TVKUtilityLauncher.h"

#include <atomic>
#include <thread>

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
    // The software family's first screen is the software screen of the selected device (none
    // without one); the web-setup family has no screen yet.
    EXPECT_EQ(context.makeFirstScreen(TVKScreenFamily::Software), nullptr);
    auto device = std::make_shared<SettablePrinter>();
    shell.delegate->setupSession().setSelectedDevice(device);
    TVKNavigationChildControllerPtr software = context.makeFirstScreen(TVKScreenFamily::Software);
    auto *softwareScreen = dynamic_cast<TVKSoftwareManagementViewControllerPlus *>(software.get());
    ASSERT_NE(softwareScreen, nullptr);
    EXPECT_EQ(softwareScreen->printer(), device);
    EXPECT_EQ(softwareScreen->NimboSetupManager(), nullptr);
    software.reset();
    shell.delegate->setupSession().setSelectedDevice(nullptr);
    EXPECT_EQ(context.makeFirstScreen(TVKScreenFamily::WebSetup), nullptr);

    ITVKUsageTracker *tracker = context.models().usageTracker();
    ASSERT_EQ(tracker, &shell.delegate->usageTracker());
    // The program's services reach the screens through the context.
    EXPECT_EQ(context.models().utilityLauncher(), &TVKUtilityLauncher::sharedLauncher());
    EXPECT_EQ(context.models().deviceExtendedInfo(), TVKDeviceMatchingInfoProvider::sharedProvider().deviceExtendedInfo());
    // The selection's typed-address search and flow-decision probe are the program's own, and
    // links open with the desktop's opener.
    const auto searcher = context.models().makeAddressSearcher(QStringLiteral("192.0.2.7"));
    ASSERT_NE(searcher, nullptr);
    EXPECT_EQ(searcher->address(), QStringLiteral("192.0.2.7"));
    EXPECT_NE(dynamic_cast<TVKVeskProductConfigurationProbe *>(context.models().makeProductConfigurationProbe().get()),
              nullptr);
    EXPECT_TRUE(context.urlOpener());
    // The user's settings are the program's own, and background work runs off the main thread.
    const QString probeKey = QStringLiteral("ScreenContextProbe");
    UserDefaults::standard().setValue(probeKey, QStringLiteral("from the settings"));
    EXPECT_EQ(context.models().stringSetting(probeKey), QStringLiteral("from the settings"));
    UserDefaults::standard().removeObject(probeKey);
    EXPECT_FALSE(context.models().setting(probeKey).isValid());
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    context.models().runInBackground([&] {
        ranOn = std::this_thread::get_id();
        ran = true;
    });
    ASSERT_TRUE(waitFor([&] { return ran.load(); })) << "the background work never ran";
    EXPECT_NE(ranOn, std::this_thread::get_id());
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
    WebSetupTestEnvironment &world = WebSetupTestEnvironment::shared();
    UserDefaults::standard().setValue(TVKWebSetupEnvironment::SetupSequencePlugInPathKey,
                                      world.environment().setupSequencePlugInPath);
    world.script({"end", "shutdown:later"});
    LaunchedShell shell;
    TVKModelContext &models = shell.delegate->modelContext();
    EXPECT_FALSE(models.hasSetupManagersCache()); // nothing made at launch
    ITVKNimboSetupManagersCache *cache = models.setupManagersCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(models.setupManagersCache(), cache);

    // Two devices' managers alive at the quit.
    const auto printer = [](const char *uri) {
        auto device = SettablePrinter::make();
        device->uri = QUrl(QString::fromLatin1(uri));
        device->place = TVKPrinterLocationTypeUSB;
        return device;
    };
    std::vector<std::shared_ptr<TVKNimboSetupManager>> managers;
    for (const char *uri : {"ipp://192.168.0.20/ipp/print", "ipp://192.168.0.21/ipp/print"}) {
        managers.push_back(cache->startSetupForPrinter(printer(uri)));
        ASSERT_NE(managers.back(), nullptr);
    }
    models.session().setSetupManager(managers.front()); // one of them is the setup's

    shell.delegate->requestApplicationTermination();
    EXPECT_EQ(shell.quits, 0); // the managers' sessions end their shutdown later
    ASSERT_TRUE(waitFor([&] { return shell.quits == 1; }));
    EXPECT_EQ(world.setupSequence().journal().count(QStringLiteral("shutDown")), 2);
    // Quitting has begun: no more managers.
    EXPECT_EQ(cache->startSetupForPrinter(printer("ipp://192.168.0.22/ipp/print")), nullptr);
}
