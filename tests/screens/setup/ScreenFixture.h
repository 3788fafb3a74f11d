// A screen stack with a screen context of the test's own, for the setup screens' widget tests:
// the setup session, a recording usage tracker, the discovery manager, web-setup managers cache,
// the software and web setup's first screens and the installation's system services and package runner the test gives (none by default), the
// selection screen's address searcher and probe (the program's own by default), window services that record
// the info windows asked for, and no other first screens. The window is shown at 900 x 640.
// Header-only; main thread.
#pragma once

#include "discovery/manager/TVKDeviceDiscoveryManager.h"
#include "discovery/typedaddress/TVKNotPublishedPrinterSearcher.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/model/TVKDeviceFlowDecision.h"
#include "screens/session/TVKSetupSession.h"
#include "tests/controls/ControlsScreenshot.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tests/screens/RecordingUsageTracker.h"
#include "tests/support/EventLoopWait.h"
#include "websetup/ITVKNimboSetupManagersCache.h"

#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace pravon::test {

struct RecordingWindowServices : ITVKMainWindowManagement {
    QStringList infoWindows;
    void displayInfoWindowWithTitle(const QString &title, const QString &resourceFile, QObject *) override {
        infoWindows << title + QLatin1Char('|') + resourceFile;
    }
    QStringList closedInfoWindows;
    void closeInfoWindow(const QString &resourceFile) override { closedInfoWindows << resourceFile; }
};

struct ScreenFixture {
    RecordingUsageTracker tracker;
    TVKSetupSession session;
    RecordingWindowServices windowServices;
    std::function<std::shared_ptr<TVKDeviceDiscoveryManager>()> makeDiscoveryManager;
    // The web-setup managers cache and the web setup's first screen, when a test gives them.
    std::function<std::unique_ptr<ITVKNimboSetupManagersCache>()> makeSetupManagersCache;
    std::function<TVKNavigationChildControllerPtr(const TVKScreenContext &)> makeWebSetupFirstScreen;
    // The software family's first screen, when a test gives it.
    std::function<TVKNavigationChildControllerPtr(const TVKScreenContext &)> makeSoftwareFirstScreen;
    // What a software installation uses of the system, when a test gives it.
    std::function<TVKSoftwareDownloadCache *()> downloadCache;
    std::function<std::shared_ptr<IIdleSleepInhibitor>()> idleSleepInhibitor;
    std::function<std::shared_ptr<IFreeSpaceProbe>()> freeSpaceProbe;
    std::function<TVKInstallationPackageRunner *(QObject *parent)> makePackageRunner;
    // The selection screen's typed-address search and flow-decision probe: the program's own
    // unless a test gives its own.
    std::function<std::shared_ptr<TVKNotPublishedPrinterSearcher>(const QString &)> makeAddressSearcher =
        [](const QString &address) { return TVKNotPublishedPrinterSearcher::make(address); };
    std::function<std::shared_ptr<ITVKProductConfigurationProbe>()> makeProductConfigurationProbe =
        []() -> std::shared_ptr<ITVKProductConfigurationProbe> {
        return std::make_shared<TVKVeskProductConfigurationProbe>();
    };
    // What opens URLs, when a test gives it (without it every opening fails).
    std::function<void(const QUrl &, std::function<void(const QString &)>)> openURL;
    // The user's settings the screens read through the context.
    QVariantMap settings;
    TVKModelContext models{session, [this] {
                               TVKModelContext::Parts parts;
                               parts.setting = [this](const QString &key) { return settings.value(key); };
                               parts.runInBackground = [](std::function<void()> work) { DispatchQueue::global()->async(std::move(work)); };
                               parts.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; };
                               parts.makeDiscoveryManager = [this] {
                                   return makeDiscoveryManager ? makeDiscoveryManager() : nullptr;
                               };
                               parts.makeSetupManagersCache = [this]() -> std::unique_ptr<ITVKNimboSetupManagersCache> {
                                   return makeSetupManagersCache ? makeSetupManagersCache() : nullptr;
                               };
                               parts.downloadCache = [this] { return downloadCache ? downloadCache() : nullptr; };
                               parts.idleSleepInhibitor = [this]() -> std::shared_ptr<IIdleSleepInhibitor> {
                                   return idleSleepInhibitor ? idleSleepInhibitor() : nullptr;
                               };
                               parts.freeSpaceProbe = [this]() -> std::shared_ptr<IFreeSpaceProbe> {
                                   return freeSpaceProbe ? freeSpaceProbe() : nullptr;
                               };
                               parts.makePackageRunner = [this](QObject *parent) -> TVKInstallationPackageRunner * {
                                   return makePackageRunner ? makePackageRunner(parent) : nullptr;
                               };
                               parts.makeAddressSearcher = [this](const QString &address) {
                                   return makeAddressSearcher ? makeAddressSearcher(address) : nullptr;
                               };
                               parts.makeProductConfigurationProbe =
                                   [this]() -> std::shared_ptr<ITVKProductConfigurationProbe> {
                                   return makeProductConfigurationProbe ? makeProductConfigurationProbe() : nullptr;
                               };
                               return parts;
                           }()};
    TVKScreenContext context{models, [this] {
                                 TVKScreenContext::Parts parts;
                                 parts.windowServices = &windowServices;
                                 parts.openURL = [this](const QUrl &url, std::function<void(const QString &)> failed) {
                                     if (openURL)
                                         openURL(url, std::move(failed));
                                     else if (failed)
                                         failed(QStringLiteral("no opener"));
                                 };
                                 parts.makeWebSetupFirstScreen = [this](const TVKScreenContext &c) {
                                     return makeWebSetupFirstScreen ? makeWebSetupFirstScreen(c) : nullptr;
                                 };
                                 parts.makeSoftwareFirstScreen = [this](const TVKScreenContext &c) {
                                     return makeSoftwareFirstScreen ? makeSoftwareFirstScreen(c) : nullptr;
                                 };
                                 return parts;
                             }()};
    TVKAppTerminationManager termination;
    std::unique_ptr<TVKNavigationController> navigation = std::make_unique<TVKNavigationController>(&termination);
    TVKNavigationController &nav = *navigation;

    ScreenFixture() {
        nav.window()->resize(900, 640);
        nav.window()->show();
    }
    ~ScreenFixture() {
        // The stack and its screens go before the context they hold.
        navigation.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() { EXPECT_TRUE(waitFor([&] { return !nav.isTransitionInProgress(); })); }
    QImage shot(const QString &name) {
        settle();
        return writeScreenshot(nav.window(), name);
    }
};

} // namespace pravon::test
