// The software management screen offscreen on a screen stack, for the test printer's model,
// against the simulated listing service on loopback (its run script, tests/sim/listing/
// run-listing.json): the list of the service's components and the chain Continue builds into the
// installation; the load failure's alert with Try Again; a failed installation preparation and a
// Back request during one; and the message with the support link for a model without software.
// The later screens come from a recording maker (the selection view is the real maker's), except
// in the chain the real maker builds.
#include <gtest/gtest.h>

#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/software/TVKDownloadAndInstallSoftwareViewController.h"
#include "screens/software/TVKRemindersController.h"
#include "screens/software/TVKSoftwareManagementScreenMaker.h"
#include "screens/software/TVKSoftwareManagementViewControllerPlus.h"
#include "screens/websetup/TVKLocalSetupTaskController.h"
#include "screens/websetup/TVKNimboSetupViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKSoftwareLocales.h"
#include "tests/screens/setup/ScreenFixture.h"
#include "tests/sim/listing/ListingSimService.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"
#include "tests/support/screens/RecordingScreen.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/TVKPlugInLoader.h"

#include <QLabel>
#include <QListView>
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
        openURL = [this](const QUrl &url, std::function<void(const QString &)>) { opened << url; };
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

    // The screen for the printer (or the manager's device), pushed onto the stack.
    void show(std::shared_ptr<TVKNimboSetupManager> manager = nullptr) {
        Screen::Options options;
        options.maker = realMaker ? std::shared_ptr<ITVKSoftwareManagementScreenMaker>(realMaker)
                                  : std::shared_ptr<ITVKSoftwareManagementScreenMaker>(maker);
        options.makeLoader = [](const QString &model, const QStringList &,
                                const std::shared_ptr<ITVKPrinter> &) {
            // The simulated service serves its files over plain HTTP only: an HTTPS probe of its
            // port would wait for the time-out.
            auto loader = TVKDorskComponentsInfoLoader::make(model, QStringList{QStringLiteral("HTTP")});
            // The user's own locale first (whatever the machine's is), then English in the US.
            loader->setLocales(TVKSoftwareLocales(
                QVariantMap{{QStringLiteral("SupportedLocales"),
                             QVariantMap{{QStringLiteral("en"), QVariantList{QStringLiteral("us")}}}}}));
            loader->setOperationPreparation([](TVKDorskComponentsLoadingOperation &operation) {
                operation.setPackageDatabaseFolder(test::fixture(QStringLiteral("software/fixtures/dpkg")));
            });
            return loader;
        };
        screen = manager ? TVKNavigationChildController::make<Screen>(context, manager, options)
                         : TVKNavigationChildController::make<Screen>(context, printer, options);
        nav.pushChildController(screen, false);
        settle();
    }
    bool waitForState(quint64 state) {
        return test::waitFor([&] { return screen->state() == state; }, test::LongWaitLimitMs);
    }

    ListingSimService sim;
    std::shared_ptr<test::SettablePrinter> printer = std::make_shared<test::SettablePrinter>();
    std::shared_ptr<RecordingMaker> maker = std::make_shared<RecordingMaker>();
    // When set, the screen's maker instead of the recording one.
    std::shared_ptr<TVKSoftwareManagementScreenMaker> realMaker;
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
    // The selection view of the software family, placed in the container.
    QListView *list = f.screen->container()->findChild<QListView *>(QStringLiteral("tableView"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    QAbstractItemModel *rows = list->model();
    ASSERT_EQ(rows->rowCount(), 2);
    const QModelIndex essentials = rows->index(0, 0), scanDriver = rows->index(1, 0);
    EXPECT_EQ(essentials.data().toString(), QStringLiteral("QZ Printer Essentials"));
    EXPECT_EQ(essentials.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // An outdated required package stays ticked: its row is reachable, its tick is locked.
    EXPECT_TRUE(rows->flags(essentials) & Qt::ItemIsEnabled);
    EXPECT_FALSE(rows->setData(essentials, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(essentials.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(rows->flags(scanDriver) & Qt::ItemIsEnabled);
    EXPECT_EQ(f.screen->continueActionTitle(), QStringLiteral("Install"));
    EXPECT_FALSE(f.screen->messageTextField()->isVisible());
    EXPECT_FALSE(f.screen->supportLinkButton()->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return f.nav.defaultContinueButton()->isEnabled(); }));

    // Unticking the optional row by keyboard keeps "Install" (the locked one stays ticked), and
    // the screen's selection follows the view.
    list->setFocus();
    list->setCurrentIndex(scanDriver);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(scanDriver.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(identifiers(f.screen->selectionController()->selectedComponents()),
              QStringList{QStringLiteral("qz-printer-essentials")});
    EXPECT_EQ(f.screen->continueActionTitle(), QStringLiteral("Install"));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(scanDriver.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    f.shot(QStringLiteral("software-management-list"));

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
        QStringLiteral("There is not enough free space on this computer")));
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
    // The support page of the settings, read through the context.
    f.settings = {{Screen::SupportPageTitleKey, QStringLiteral("help.example")},
                  {Screen::SupportPageURLKey, QStringLiteral("https://help.example/qz")}};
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
    EXPECT_EQ(f.screen->supportLinkButton()->text(), QStringLiteral("help.example"));
    EXPECT_EQ(f.screen->selectionController(), nullptr);
    ASSERT_EQ(f.tracker.events.size(), 1);
    EXPECT_TRUE(f.tracker.events[0].startsWith(
        QStringLiteral("SoftwareInstallation|SoftwareIsNotAvailable|Model:QZ Model 400; OSX:")));
    f.shot(QStringLiteral("software-management-no-software"));

    f.screen->supportLinkButton()->setFocus();
    QTest::keyClick(f.screen->supportLinkButton(), Qt::Key_Space);
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl(QStringLiteral("https://help.example/qz"))});

    f.nav.defaultContinueButton()->click();
    EXPECT_EQ(f.maker->calls, QStringList{QStringLiteral("finish(incomplete)>none")});
    ASSERT_TRUE(test::waitFor([&] { return nameOf(f.nav.topController()) == "finish(incomplete)"; }));
}

// The chain Continue builds, made by the real maker: each screen's class and the screen it leads
// to, for a printer with ticked packages, a scanner with none, and a web-setup manager's device
// with its software (local setup task, connect screen with the manager and no finish screen);
// the manager's completion steps become the finish screen or a new web-setup screen.
TEST(SoftwareManagementScreen, TheRealMakerBuildsTheChainOfScreens) {
    ListingSimService::Component optional;
    optional.identifier = QStringLiteral("qz-scan-driver");
    optional.version = QStringLiteral("1.4.2");
    optional.file = QStringLiteral("qz-scan-driver_1.4.2_amd64.deb");
    optional.type = QStringLiteral("ESSENTIAL-OPTIONAL");
    optional.title = QStringLiteral("QZ Scan Driver");
    struct Case {
        const char *name;
        bool prints;
        bool withManager;
        bool untickAll; // a list of one optional package, unticked
        QStringList chain;
    };
    const Case cases[] = {
        {"a printer with ticked packages", true, false, false, {"install", "connect", "reminders", "finish"}},
        {"a scanner with nothing ticked", false, false, true, {"scan", "finish"}},
        {"a manager's device with its software", true, true, false, {"install", "local"}},
    };
    const auto kind = [](const TVKNavigationChildControllerPtr &screen) -> QString {
        if (!screen)
            return QStringLiteral("none");
        if (dynamic_cast<TVKDownloadAndInstallSoftwareViewController *>(screen.get()))
            return QStringLiteral("install");
        if (dynamic_cast<TVKLocalSetupTaskController *>(screen.get()))
            return QStringLiteral("local");
        if (dynamic_cast<TVKConnectToDeviceController *>(screen.get()))
            return QStringLiteral("connect");
        if (dynamic_cast<TVKScanTestPageController *>(screen.get()))
            return QStringLiteral("scan");
        if (dynamic_cast<TVKFinishConfigurationViewController *>(screen.get()))
            return QStringLiteral("finish");
        if (dynamic_cast<TVKRemindersController *>(screen.get()))
            return QStringLiteral("reminders");
        if (dynamic_cast<TVKNimboSetupViewController *>(screen.get()))
            return QStringLiteral("web setup");
        return QStringLiteral("?");
    };
    const auto next = [](const TVKNavigationChildControllerPtr &screen) -> TVKNavigationChildControllerPtr {
        if (auto *install = dynamic_cast<TVKDownloadAndInstallSoftwareViewController *>(screen.get()))
            return install->nextController();
        if (auto *connect = dynamic_cast<TVKConnectToDeviceController *>(screen.get()))
            return connect->nextController();
        if (auto *scan = dynamic_cast<TVKScanTestPageController *>(screen.get()))
            return scan->nextController();
        if (auto *reminders = dynamic_cast<TVKRemindersController *>(screen.get()))
            return reminders->nextController();
        return nullptr;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoftwareScreenFixture f;
        f.realMaker = std::make_shared<TVKSoftwareManagementScreenMaker>();
        f.printer->prints = c.prints;
        f.printer->scans = !c.prints;
        if (c.untickAll) {
            f.sim.clearScripts();
            f.sim.setDefaultAnswer(
                ListingSimService::Answer::listing(QList<ListingSimService::Component>{optional}));
        }
        std::shared_ptr<TVKNimboSetupManager> manager;
        if (c.withManager)
            manager = std::make_shared<TVKNimboSetupManager>(f.printer, nullptr, nullptr, QStringList{},
                                                             TVKWebSetupEnvironment{});
        f.show(manager);
        ASSERT_TRUE(f.waitForState(Model::SelectionShown));
        if (c.untickAll) {
            QListView *list = f.screen->container()->findChild<QListView *>(QStringLiteral("tableView"));
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(
                list->model()->setData(list->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
            EXPECT_EQ(f.screen->continueActionTitle(), QStringLiteral("Continue"));
        }
        QStringList chain;
        TVKNavigationChildControllerPtr screen = f.screen->makeNextController();
        for (int depth = 0; screen && depth < 8; ++depth, screen = next(screen))
            chain << kind(screen);
        EXPECT_EQ(chain, c.chain);

        TVKNavigationChildControllerPtr first = f.screen->makeNextController();
        if (auto *install = dynamic_cast<TVKDownloadAndInstallSoftwareViewController *>(first.get())) {
            // The ticked packages in list order, and the schemes the listing left usable.
            QStringList ticked;
            for (const TVKSoftwareComponentRef &component : install->selectedComponents())
                ticked << component->packageIdentifier();
            EXPECT_EQ(ticked, identifiers(f.screen->selectionController()->selectedComponents()));
            EXPECT_EQ(install->supportedFallbackURLSchemes(), QStringList{QStringLiteral("HTTP")});
        }
        if (auto *connect = dynamic_cast<TVKConnectToDeviceController *>(next(first).get())) {
            EXPECT_EQ(connect->NimboSetupManager(), manager);
        }
        if (manager) {
            TVKSetupCompletionStep finish;
            finish.kind = TVKSetupCompletionStep::Kind::Finish;
            EXPECT_EQ(kind(f.realMaker->makeSetupCompletion(f.context, manager, finish)),
                      QStringLiteral("finish"));
            TVKSetupCompletionStep online;
            online.kind = TVKSetupCompletionStep::Kind::NextOnlineTask;
            EXPECT_EQ(kind(f.realMaker->makeSetupCompletion(f.context, manager, online)),
                      QStringLiteral("web setup"));
        }
    }
}
