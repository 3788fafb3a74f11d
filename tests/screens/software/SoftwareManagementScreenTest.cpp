// The software management screen offscreen on a screen stack, for the test printer's model,
// against the simulated listing service on loopback (its run script, tests/sim/listing/
// run-listing.json): the list of the service's components and the chain Continue builds into the
// installation; the load failure's alert with Try Again; a failed installation preparation and a
// Back request during one; and the message with the support link for a model without software.
// The later screens come from a recording maker (the selection view is the real maker's).
#include <gtest/gtest.h>

#include "screens/software/TVKSoftwareManagementScreenMaker.h"
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"

#include "platform/foundation/UserDefaults.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKSoftwareLocales.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/sim/listing/ListingSimService.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/screens/RecordingScreen.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace pravon;
using Screen = TVKSoftwareManagementViewControllerPlus;
using Model = TVKSoftwareManagementModel;
using test::ListingSimService;

namespace {

QStringList identifiers(const QList<TVKSoftwareComponent> &list) {
    QStringList out;
    for (const auto &c : list)
        out << c.packageIdentifier();
    return out;
}

std::string nameOf(const TVKNavigationChildControllerPtr &screen) {
    auto *recording = dynamic_cast<test::RecordingScreen *>(screen.get());
    return recording ? recording->name() : (screen ? "?" : "none");
}

// Records what the screen asks for; every later screen is a recording screen named after its kind,
// and each call notes the screen it was given as the next one.
struct RecordingMaker : ITVKSoftwareManagementScreenMaker {
    TVKSoftwareManagementScreenMaker real;
    QStringList calls;
    QList<TVKSoftwareComponent> installComponents, reminderComponents;
    std::function<void(const std::optional<Error> &)> preparationCompletion;
    int preparations = 0;
    int cancellations = 0;
    TVKNavigationChildControllerPtr lastInstall;

    TVKNavigationChildControllerPtr record(const std::string &name,
                                           const TVKNavigationChildControllerPtr &next) {
        calls << QString::fromStdString(name + ">" + nameOf(next));
        return TVKNavigationChildController::make<test::RecordingScreen>(name);
    }
    std::unique_ptr<ITVKSoftwareSelection> makeSelection() override { return real.makeSelection(); }
    std::optional<TVKInstallationScreen> makeDownloadAndInstall(const TVKScreenContext &,
                                                                const std::shared_ptr<ITVKPrinter> &,
                                                                const std::shared_ptr<TVKNimboSetupManager> &,
                                                                const QList<TVKSoftwareComponent> &selected,
                                                                TVKNavigationChildControllerPtr next,
                                                                const QStringList &) override {
        installComponents = selected;
        TVKInstallationScreen installation;
        installation.screen = lastInstall = record("install", next);
        installation.performInitialInstallationActivity =
            [this](std::function<void(const std::optional<Error> &)> done) {
                ++preparations;
                preparationCompletion = std::move(done);
            };
        installation.cancelInitialInstallationActivity = [this] { ++cancellations; };
        return installation;
    }
    TVKNavigationChildControllerPtr
    makeLocalSetupTask(const TVKScreenContext &, const std::shared_ptr<TVKNimboSetupManager> &,
                       std::function<TVKNavigationChildControllerPtr()> factory) override {
        return record("local", factory());
    }
    TVKNavigationChildControllerPtr makeConnect(const TVKScreenContext &,
                                                const std::shared_ptr<ITVKPrinter> &,
                                                const std::shared_ptr<TVKNimboSetupManager> &,
                                                TVKNavigationChildControllerPtr next) override {
        return record("connect", next);
    }
    TVKNavigationChildControllerPtr makeScanTest(const TVKScreenContext &,
                                                 const std::shared_ptr<ITVKPrinter> &,
                                                 const std::shared_ptr<TVKNimboSetupManager> &,
                                                 TVKNavigationChildControllerPtr next) override {
        return record("scan", next);
    }
    TVKNavigationChildControllerPtr makeReminders(const TVKScreenContext &,
                                                  const std::shared_ptr<TVKNimboSetupManager> &,
                                                  const QList<TVKSoftwareComponent> &components,
                                                  TVKNavigationChildControllerPtr next) override {
        reminderComponents = components;
        return record("reminders", next);
    }
    TVKNavigationChildControllerPtr makeFinish(const TVKScreenContext &, const std::shared_ptr<ITVKPrinter> &,
                                               bool complete, std::optional<bool> installed) override {
        return record(std::string("finish(") + (complete ? "complete" : "incomplete") +
                          (installed ? (*installed ? ",installed" : ",not installed") : "") + ")",
                      nullptr);
    }
    TVKNavigationChildControllerPtr makeSetupCompletion(const TVKScreenContext &,
                                                        const std::shared_ptr<TVKNimboSetupManager> &,
                                                        const TVKSetupCompletionStep &) override {
        return record("completion", nullptr);
    }
};

struct SoftwareScreenFixture : test::ScreenFixture {
    SoftwareScreenFixture() {
        EXPECT_TRUE(sim.start()) << sim.errorString().toStdString();
        QString error;
        EXPECT_TRUE(sim.loadScriptFile(test::fixture(QStringLiteral("sim/listing/run-listing.json")), &error))
            << error.toStdString();
        qunsetenv(TVKDorskComponentsInfoLoader::ServiceURLEnvironmentVariable.toLatin1().constData());
        UserDefaults::standard().setValue(TVKDorskComponentsInfoLoader::ServiceURLKey,
                                          sim.baseURL().toString());
        printer->name = QStringLiteral("QZ Office");
        nav.pushChildController(TVKNavigationChildController::make<test::RecordingScreen>("below"), false);
    }
    ~SoftwareScreenFixture() {
        screen.reset();
        navigation.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The screen for the printer, pushed onto the stack.
    void show() {
        Screen::Options options;
        options.maker = maker;
        options.openURL = [this](const QUrl &url, std::function<void(const QString &)>) { opened << url; };
        options.makeLoader = [](const QString &model, const QStringList &,
                                const std::shared_ptr<ITVKPrinter> &) {
            // The simulated service serves its files over plain HTTP only: an HTTPS probe of its
            // port would wait for the time-out.
            auto loader = TVKDorskComponentsInfoLoader::make(model, QStringList{QStringLiteral("HTTP")});
            // The user's own locale first (whatever the machine's is), then English in the US.
            loader->setLocales(TVKSoftwareLocales(
                QVariantMap{{QStringLiteral("SupportedLocales"),
                             QVariantMap{{QStringLiteral("en"), QVariantList{QStringLiteral("us")}}}}}));
            loader->setLoadingTimeout(30);
            loader->setOperationPreparation([](TVKDorskComponentsLoadingOperation &operation) {
                operation.setPackageDatabaseFolder(test::fixture(QStringLiteral("software/fixtures/dpkg")));
            });
            return loader;
        };
        screen = TVKNavigationChildController::make<Screen>(context, printer, options);
        nav.pushChildController(screen, false);
        settle();
    }
    bool waitForState(quint64 state) {
        return test::waitFor([&] { return screen->state() == state; }, test::LongWaitLimitMs);
    }

    ListingSimService sim;
    std::shared_ptr<test::SettablePrinter> printer = std::make_shared<test::SettablePrinter>();
    std::shared_ptr<RecordingMaker> maker = std::make_shared<RecordingMaker>();
    std::shared_ptr<Screen> screen;
    QList<QUrl> opened;
};

} // namespace

// The test printer's model: the service lists two packages (the essentials, older here than
// listed, and the scan driver) and a reminder candidate. Both packages are ticked, the outdated
// required one locked; Continue prepares the installation while the screen stays on top, then
// shows the download-and-install screen, followed by connect, reminders and the finish screen.
TEST(SoftwareManagementScreen, ListsTheServicesComponentsAndLeadsIntoTheInstallation) {
    SoftwareScreenFixture f;
    f.show();
    EXPECT_FALSE(f.nav.defaultContinueButton()->isEnabled()) << "no Continue while the list loads";
    ASSERT_TRUE(f.waitForState(Model::SelectionShown));
    ASSERT_NE(f.screen->selectionController(), nullptr);
    EXPECT_EQ(identifiers(f.screen->selectionController()->selectedComponents()),
              (QStringList{QStringLiteral("qz-printer-essentials"), QStringLiteral("qz-scan-driver")}));
    const QList<QCheckBox *> rows = f.screen->container()->findChildren<QCheckBox *>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), QStringLiteral("QZ Printer Essentials"));
    EXPECT_FALSE(rows[0]->isEnabled()) << "an outdated required package stays ticked";
    EXPECT_TRUE(rows[1]->isEnabled());
    EXPECT_EQ(f.screen->continueActionTitle(), QStringLiteral("Install"));
    EXPECT_FALSE(f.screen->messageTextField()->isVisible());
    EXPECT_FALSE(f.screen->supportLinkButton()->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return f.nav.defaultContinueButton()->isEnabled(); }));
    f.shot(QStringLiteral("software-management-list"));

    // Unticking the optional row keeps "Install" (the locked one stays ticked).
    rows[1]->setFocus();
    QTest::keyClick(rows[1], Qt::Key_Space);
    EXPECT_FALSE(rows[1]->isChecked());
    EXPECT_EQ(f.screen->continueActionTitle(), QStringLiteral("Install"));
    QTest::keyClick(rows[1], Qt::Key_Space);

    f.nav.defaultContinueButton()->click();
    EXPECT_EQ(f.maker->calls,
              (QStringList{QStringLiteral("finish(complete,not installed)>none"),
                           QStringLiteral("reminders>finish(complete,not installed)"),
                           QStringLiteral("connect>reminders"), QStringLiteral("install>connect")}));
    EXPECT_EQ(identifiers(f.maker->installComponents),
              (QStringList{QStringLiteral("qz-printer-essentials"), QStringLiteral("qz-scan-driver")}));
    EXPECT_EQ(identifiers(f.maker->reminderComponents), QStringList{QStringLiteral("qz-photo-reminder")});
    ASSERT_EQ(f.maker->preparations, 1);
    EXPECT_EQ(f.nav.topController(), f.screen)
        << "the screen stays on top while the installation is prepared";
    EXPECT_FALSE(f.screen->canContinue());
    EXPECT_FALSE(f.screen->canGoBack());
    EXPECT_FALSE(f.nav.defaultBackButton()->isEnabled());

    f.maker->preparationCompletion(std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return f.nav.topController() == f.maker->lastInstall; }));
}

// The service fails: the alert offers Try Again, the message field says so; Try Again asks the
// service again, which now answers.
TEST(SoftwareManagementScreen, ALoadFailureOffersTryAgain) {
    SoftwareScreenFixture f;
    f.sim.clearScripts();
    f.sim.setDefaultAnswer(ListingSimService::Answer::serverError());
    f.show();
    ASSERT_TRUE(test::waitFor([&] { return f.screen->errorAlert() && f.screen->errorAlert()->isVisible(); },
                              test::LongWaitLimitMs));
    TVKAlert *alert = f.screen->errorAlert();
    EXPECT_EQ(alert->messageText(), QStringLiteral("Cannot obtain software information."));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral(
                  "Cannot obtain software information. Check your network connection, and then try again."));
    ASSERT_EQ(alert->orderedButtons().size(), 2);
    EXPECT_EQ(alert->orderedButtons()[0]->text(), QStringLiteral("Try Again"));
    EXPECT_EQ(f.screen->state(), Model::CannotLoad);
    EXPECT_TRUE(f.screen->canContinue());
    EXPECT_TRUE(f.screen->messageTextField()->isVisible());
    EXPECT_EQ(f.screen->messageTextField()->text(), QStringLiteral("Cannot connect to server"));
    ASSERT_EQ(f.tracker.events.size(), 1);
    EXPECT_TRUE(f.tracker.events[0].startsWith(
        QStringLiteral("SoftwareInstallation|SoftwareInfoLoadingError|http://127.0.0.1:")))
        << f.tracker.events[0].toStdString();
    EXPECT_TRUE(f.tracker.events[0].contains(QStringLiteral(" Err:("))) << f.tracker.events[0].toStdString();
    f.shot(QStringLiteral("software-management-load-error"));
    test::writeScreenshot(alert, QStringLiteral("software-management-load-error-alert"));

    const qsizetype asked = f.sim.listingRequests().size();
    ListingSimService::Component essentials;
    essentials.identifier = QStringLiteral("qz-printer-essentials");
    essentials.version = QStringLiteral("3.2.0");
    essentials.file = QStringLiteral("qz-printer-essentials_3.2.0_all.deb");
    essentials.title = QStringLiteral("QZ Printer Essentials");
    f.sim.setDefaultAnswer(
        ListingSimService::Answer::listing(QList<ListingSimService::Component>{essentials}));
    alert->orderedButtons()[0]->click();
    ASSERT_TRUE(f.waitForState(Model::SelectionShown));
    EXPECT_GT(f.sim.listingRequests().size(), asked);
    EXPECT_EQ(f.screen->errorAlert(), nullptr);
    EXPECT_FALSE(f.screen->messageTextField()->isVisible());
}

// A free-space failure of the preparation is reported here and OK loads the list again; a Back
// request during a preparation cancels it before the screen goes, and its late completion
// changes nothing.
TEST(SoftwareManagementScreen, APreparationFailureReloadsAndBackCancelsThePreparation) {
    SoftwareScreenFixture f;
    f.show();
    ASSERT_TRUE(f.waitForState(Model::SelectionShown));
    f.nav.defaultContinueButton()->click();
    ASSERT_EQ(f.maker->preparations, 1);
    const qsizetype asked = f.sim.listingRequests().size();
    f.maker->preparationCompletion(Error(QStringLiteral("com.qz.software_installation"), 10));
    ASSERT_NE(f.screen->errorAlert(), nullptr);
    EXPECT_EQ(f.screen->errorAlert()->messageText(), QStringLiteral("Cannot install software."));
    EXPECT_TRUE(f.screen->errorAlert()->informativeText().startsWith(
        QStringLiteral("There is not enough free space on your startup disk")));
    EXPECT_TRUE(f.screen->canGoBack());
    ASSERT_TRUE(test::waitFor([&] { return f.screen->errorAlert()->isVisible(); }));
    f.screen->errorAlert()->orderedButtons().first()->click();
    EXPECT_EQ(f.nav.topController(), f.screen);
    ASSERT_TRUE(test::waitFor([&] { return f.sim.listingRequests().size() > asked; }, test::LongWaitLimitMs));
    ASSERT_TRUE(f.waitForState(Model::SelectionShown));

    f.nav.defaultContinueButton()->click();
    ASSERT_EQ(f.maker->preparations, 2);
    auto late = f.maker->preparationCompletion;
    f.nav.onPreviousStepRequested(nullptr);
    EXPECT_EQ(f.maker->cancellations, 1);
    ASSERT_TRUE(test::waitFor([&] { return f.nav.topController() != f.screen; }));
    late(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_NE(f.nav.topController(), f.maker->lastInstall);
}

// A model the service does not support: the message with the support link, which the
// keyboard opens; the usage event; Continue ends at the finish screen with the setup incomplete.
TEST(SoftwareManagementScreen, NoSoftwareShowsTheMessageAndTheSupportLink) {
    SoftwareScreenFixture f;
    f.sim.clearScripts();
    f.sim.setDefaultAnswer(ListingSimService::Answer::notSupported());
    f.show();
    ASSERT_TRUE(f.waitForState(Model::NoSoftwareMessage));
    EXPECT_TRUE(f.screen->messageTextField()->isVisible());
    EXPECT_EQ(f.screen->messageTextField()->text(),
              QStringLiteral(
                  "We were not able to automatically locate any software options for this product. Please "
                  "go to the QZ Website and search for product solutions there."));
    ASSERT_TRUE(f.screen->supportLinkButton()->isVisible());
    EXPECT_EQ(f.screen->supportLinkButton()->text(), Screen::supportPageTitle());
    EXPECT_EQ(f.screen->selectionController(), nullptr);
    ASSERT_EQ(f.tracker.events.size(), 1);
    EXPECT_TRUE(f.tracker.events[0].startsWith(
        QStringLiteral("SoftwareInstallation|SoftwareIsNotAvailable|Model:QZ Model 400; OSX:")));
    f.shot(QStringLiteral("software-management-no-software"));

    f.screen->supportLinkButton()->setFocus();
    QTest::keyClick(f.screen->supportLinkButton(), Qt::Key_Space);
    EXPECT_EQ(f.opened, QList<QUrl>{Screen::supportPageURL()});

    f.nav.defaultContinueButton()->click();
    EXPECT_EQ(f.maker->calls, QStringList{QStringLiteral("finish(incomplete)>none")});
    ASSERT_TRUE(test::waitFor([&] { return nameOf(f.nav.topController()) == "finish(incomplete)"; }));
}
