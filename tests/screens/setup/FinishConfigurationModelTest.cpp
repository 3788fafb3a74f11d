// The finish screen's logic without widgets: the presentation chosen from its settings, the
// device and the utility; the usage events; the launch URL with its escaping, consent and window
// centre; the web pages continued online.
#include "discovery/network/TVKNetworkPrinter.h"
#include "discovery/network/TVKPrintServicesGroup.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/model/TVKFinishConfigurationModel.h"
#include "tests/discovery/network/FakeService.h"
#include "tests/screens/setup/FakeUtilityLauncher.h"
#include "tests/support/SettablePrinter.h"
#include "tests/websetup/RecordingUsageTracker.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

class SharedQueueService : public FakeService {
public:
    using FakeService::FakeService;
    bool isSharedPrinterService() const override { return true; }
};

std::shared_ptr<ITVKPrinter> sharedNetworkPrinter() {
    auto service = std::make_shared<SharedQueueService>("Office on desk", "_ipp._tcp.", "dev1");
    service->makeAndModel = "QZ Model 400";
    auto group = TVKPrintServicesGroup::make();
    group->appendService(service);
    group->cancelResolveServices();
    return TVKNetworkPrinter::printerWithServicesGroup(group);
}

struct FinishFixture {
    TVKSetupSession session;
    RecordingUsageTracker tracker;
    TVKModelContext context{session, {.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; }}};
    std::shared_ptr<SettablePrinter> printer = std::make_shared<SettablePrinter>();
    TVKFinishConfigurationModel model{context, printer};
    FakeUtilityLauncher launcher;
    FinishFixture() {
        launcher.utility = QUrl::fromLocalFile("/usr/share/applications/com.qz.printerutility.desktop");
    }
};

} // namespace

// The presentation for each combination that matters; the utility's application is handed out
// whenever it is installed and the hand-over allowed, also when the setup is not complete.
TEST(FinishConfigurationModel, PresentationChoice) {
    using S = TVKFinishConfigurationModel;
    const struct {
        const char *name;
        bool complete, launch, installed, shared, urls;
        S::State state;
        bool iconHandedOut;
    } cases[] = {
        {"web pages and a permitted hand-over: online wins", true, true, true, false, true, S::ContinueOnline,
         false},
        {"hand-over allowed, utility installed, setup complete", true, true, true, false, false,
         S::UtilityHandOver, true},
        {"setup not complete: thank you, but the icon is handed out", false, true, true, false, false,
         S::ThankYou, true},
        {"hand-over not allowed", true, false, true, false, false, S::ThankYou, false},
        {"utility not installed", true, true, false, false, false, S::ThankYou, false},
        {"a queue shared by another computer never hands over", true, true, true, true, false, S::ThankYou,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FinishFixture f;
        TVKFinishConfigurationModel model(f.context, c.shared ? sharedNetworkPrinter() : f.printer);
        model.setSetupComplete(c.complete);
        model.setShouldLaunchUtility(c.launch);
        if (!c.installed)
            f.launcher.utility = QUrl();
        if (c.urls)
            model.setURLsToOpen({QUrl("https://setup.example.com/next")});
        QUrl utility;
        EXPECT_EQ(model.choosePresentation(f.launcher, &utility), c.state);
        EXPECT_EQ(model.state(), c.state);
        EXPECT_EQ(!utility.isEmpty(), c.iconHandedOut);
    }
}

// "FinishConfiguration" goes out once per entry into thank-you or online, with the model name,
// dispatched at once; the hand-over sends none until it succeeded.
TEST(FinishConfigurationModel, UsageEvents) {
    FinishFixture f;
    f.model.setSetupComplete(true);
    f.model.setShouldLaunchUtility(true);
    f.model.choosePresentation(f.launcher);
    EXPECT_TRUE(f.tracker.events.empty());
    f.model.setShouldLaunchUtility(false);
    f.model.choosePresentation(f.launcher);
    f.model.choosePresentation(f.launcher);
    ASSERT_EQ(f.tracker.events.size(), 1u);
    EXPECT_EQ(f.tracker.events[0].category, "Finish");
    EXPECT_EQ(f.tracker.events[0].action, "FinishConfiguration");
    EXPECT_EQ(f.tracker.events[0].label, "QZ Model 400");
    EXPECT_EQ(f.tracker.dispatches, 1);
    f.model.setURLsToOpen({QUrl("https://example.com/")});
    f.model.choosePresentation(f.launcher);
    EXPECT_EQ(f.tracker.events.size(), 2u);
    f.model.sendUtilityLaunchedEvent();
    EXPECT_EQ(f.tracker.events.back().action, "LaunchQZUtility");
    EXPECT_EQ(f.tracker.dispatches, 3);
}

// The launch URL: the queue name before the URI, each escaped byte by byte as UTF-8, the consent
// word and the main window's centre rounded.
TEST(FinishConfigurationModel, LaunchURL) {
    const QString tail = "&droppedTask=PrintQueueSetupAssistant&usageDataCollectionConsent=";
    const struct {
        const char *name;
        QString queue;
        QString uri;
        bool consent;
        std::optional<QRectF> frame;
        std::optional<QString> expected;
    } cases[] = {
        {"the example: queue with a blank, consent on, 800x600 at (100, 200)", "Office Printer", QString(), true,
         QRectF(100, 200, 800, 600),
         "qzutility://?qid=Office%20Printer" + tail + "optedIn&action=LandingPage&centerWindow=500x500"},
        {"slashes, non-ASCII and the reserved characters", "Büro/2 ~;?:@=&#<>{}|^[]'\"", QString(), false,
         QRectF(0, 0, 101, 51),
         "qzutility://?qid=B%C3%BCro%2F2%20%7E%3B%3F%3A%40%3D%26%23%3C%3E%7B%7D%7C%5E%5B%5D%27%22" + tail +
             "optedOut&action=LandingPage&centerWindow=51x26"},
        {"the characters kept as they are", "a-Z_0.9!$()*+,", QString(), false, std::nullopt,
         "qzutility://?qid=a-Z_0.9!$()*+," + tail + "optedOut&action=LandingPage&centerWindow=0x0"},
        {"only a URI: the whole URI escaped", "", QString("ipp://10.0.0.5/ipp/print"), true,
         QRectF(0, 0, 10, 10),
         "qzutility://?uri=ipp%3A%2F%2F10.0.0.5%2Fipp%2Fprint" + tail +
             "optedIn&action=LandingPage&centerWindow=5x5"},
        {"the queue name wins over the URI", "Q", QString("ipp://10.0.0.5/"), false, std::nullopt,
         "qzutility://?qid=Q" + tail + "optedOut&action=LandingPage&centerWindow=0x0"},
        {"neither: no launch URL", "", QString(), true, QRectF(0, 0, 10, 10), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FinishFixture f;
        f.tracker.deviceData = c.consent;
        f.model.updatePrinterURL(c.uri, c.queue);
        EXPECT_EQ(f.model.launchURLString(c.frame), c.expected);
        const std::optional<QUrl> url = f.model.launchURL(c.frame);
        EXPECT_EQ(url.has_value(), c.expected.has_value());
        if (url && c.expected) {
            EXPECT_EQ(url->scheme(), "qzutility");
            EXPECT_TRUE(url->isValid());
        }
    }
}

// Continuing online opens web pages only, in their order.
TEST(FinishConfigurationModel, OnlyWebPagesAreOpened) {
    FinishFixture f;
    f.model.setURLsToOpen({QUrl("https://a.example/1"), QUrl("file:///etc/passwd"),
                           QUrl("http://b.example/2"), QUrl("qzutility://?qid=x"),
                           QUrl("javascript:alert(1)")});
    EXPECT_EQ(f.model.webPagesToOpen(),
              (QList<QUrl>{QUrl("https://a.example/1"), QUrl("http://b.example/2")}));
}

// The online description follows whether the software is installed; Done's title the state.
TEST(FinishConfigurationModel, Texts) {
    FinishFixture f;
    EXPECT_EQ(f.model.continueOnlineDescription(),
              "Now that you are connected, remaining setup tasks will occur online.");
    f.model.setSoftwareInstalled(true);
    EXPECT_EQ(f.model.continueOnlineDescription(),
              "Now that you are connected and essential software is installed, "
              "remaining printer setup tasks will occur online.");
    EXPECT_EQ(f.model.doneButtonTitle(), "Done");
    f.model.setState(TVKFinishConfigurationModel::UtilityHandOver);
    EXPECT_EQ(f.model.doneButtonTitle(), "Open QZ Utility...");
    f.model.setState(TVKFinishConfigurationModel::ContinueOnline);
    EXPECT_EQ(f.model.doneButtonTitle(), "Continue Online...");
}

// A device URI as the print system names a Bonjour-found device: its host is the service name,
// with percent-escaped blanks. With only such a URI the launch URL carries the whole URI escaped,
// never an empty "uri=" that names no device.
TEST(FinishConfigurationModel, LaunchURLWithAServiceNameURI) {
    FinishFixture f;
    f.model.updatePrinterURL("dnssd://Office%20Printer._ipp._tcp.local./?uuid=1", QString());
    const std::optional<QString> url = f.model.launchURLString(std::nullopt);
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->startsWith("qzutility://?uri=dnssd%3A%2F%2FOffice%2520Printer._ipp._tcp.local.%2F%3Fuuid%3D1&"))
        << url->toStdString();
}
