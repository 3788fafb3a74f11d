// The software management screen's logic without widgets: the grouping and order of a list, the
// install-info decision, the chain plan, the texts and usage labels as tables; and the model
// itself, answered by hand in place of the listing service (its loader points at a closed
// loopback port and never gets to answer), for the outcome of each kind of list, the web-setup
// manager's flags and the load failure.
#include "screens/software/model/TVKSoftwareManagementModel.h"

#include "base/core/TVKPlatformProfile.h"
#include "base/core/TVKSystemVersionHelper.h"
#include "platform/foundation/UserDefaults.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "tests/screens/RecordingUsageTracker.h"
#include "tests/support/SettablePrinter.h"
#include "websetup/TVKNimboSetupManager.h"
#include "websetup/plugins/TVKPlugInLoader.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pravon;
using Model = TVKSoftwareManagementModel;

namespace {

// The fixture's printer carries the same name, so the messages a model builds can be compared with
// texts built from this constant.
const QString kModel = QStringLiteral("QZ Model 400");

// The title and the tier order are not part of the factory call and are set afterwards. The
// factory can refuse its arguments, and the check then names the identifier.
TVKSoftwareComponent component(const QString &id, const QString &title, TVKComponentType type,
                               TVKSolutionType solution, quint64 order = 0,
                               const QString &minOS = QString()) {
    auto made = TVKSoftwareComponent::softwareComponentWithPackageIdentifier(id, QStringLiteral("1.0"), type,
                                                                             solution, minOS);
    EXPECT_TRUE(made.has_value()) << id.toStdString();
    made->setTitle(title);
    made->setSolutionTypeOrder(order);
    return *made;
}

TVKSoftwareComponent package(const QString &id, const QString &title, TVKSolutionType solution) {
    return component(id, title, TVKComponentType::InstallerPackage, solution);
}

// An install-info entry has neither identifier nor title. What counts is its role, baseline or
// update, and the lowest system version it asks for.
TVKSoftwareComponent installInfo(TVKSolutionType solution, const QString &minOS) {
    return component(QString(), QString(), TVKComponentType::InstallInformation, solution, 0, minOS);
}

QStringList titles(const QList<TVKSoftwareComponent> &list) {
    QStringList out;
    for (const auto &c : list)
        out << c.title();
    return out;
}

} // namespace

// One input list and the titles expected in the two lists it is split into. The titles are
// compared in order, so sorting is checked together with membership.
struct GroupingCase {
    const char *name;
    QList<TVKSoftwareComponent> list;
    QStringList mainList;
    QStringList extraTier;
};

// The main list takes installer and single-bundle packages, required ones before optional ones and
// by title within each group. Extra tier components go to a list of their own whatever their kind.
TEST(SoftwareManagementModel, GroupsAndSortsTheList) {
    using S = TVKSolutionType;
    using K = TVKComponentType;
    // In the second case Zulu comes before Alpha because of its identifier, while Aaa stays last
    // although its title sorts first, since it is only optional. In the last case the tier orders
    // 3, 1, 2 come out as 1, 2, 3, and an installer package of the extra tier does not appear in
    // the main list.
    const GroupingCase cases[] = {
        {"required before optional, titles ignoring case",
         {package("p-c", "C", S::EssentialOptional), package("p-b", "b", S::EssentialRequired),
          package("p-a", "A", S::EssentialRequired)},
         {"A", "b", "C"},
         {}},
        {"the essential software first among the required ones whatever its title",
         {package("p-a", "Alpha", S::EssentialRequired),
          package("qz-printer-essentials", "Zulu", S::EssentialRequired),
          package("p-o", "Aaa", S::EssentialOptional)},
         {"Zulu", "Alpha", "Aaa"},
         {}},
        {"single-bundle packages are listed, reminder, other and install-info kinds are not",
         {component("p-single", "Single", K::SingleBundlePackage, S::EssentialOptional),
          component("p-rem", "Reminder kind", K::ReminderPackage, S::EssentialRequired),
          component("p-other", "Other kind", K::OtherPackage, S::EssentialRequired),
          component("p-info", "Info kind", K::InstallInformation, S::EssentialRequired),
          installInfo(S::Update, "10.9")},
         {"Single"},
         {}},
        {"extra tier of any kind goes to the reminders, by tier order",
         {component("x-3", "Tier 3", K::ReminderPackage, S::ExtraTier, 3),
          component("x-1", "Tier 1", K::InstallerPackage, S::ExtraTier, 1),
          component("x-2", "Tier 2", K::OtherPackage, S::ExtraTier, 2),
          package("p", "Package", S::EssentialRequired)},
         {"Package"},
         {"Tier 1", "Tier 2", "Tier 3"}},
    };
    for (const GroupingCase &c : cases) {
        const Model::Grouping grouping = Model::groupComponents(c.list);
        EXPECT_EQ(titles(grouping.mainList), c.mainList) << c.name;
        EXPECT_EQ(titles(grouping.extraTierComponents), c.extraTier) << c.name;
    }
}

// A list may hold several install-info entries. The position decides which one counts, not the
// role or the version: here the baseline for 10.8 precedes the update for 10.9 and is taken.
TEST(SoftwareManagementModel, TheInstallInfoIsTheFirstOfItsKindInListOrder) {
    const Model::Grouping grouping = Model::groupComponents(
        {package("p", "P", TVKSolutionType::EssentialRequired),
         installInfo(TVKSolutionType::Baseline, "10.8"), installInfo(TVKSolutionType::Update, "10.9")});
    ASSERT_TRUE(grouping.installInfo.has_value());
    EXPECT_EQ(grouping.installInfo->solutionType(), TVKSolutionType::Baseline);
    // A list without such an entry gives an empty value, which the decision accepts as well.
    EXPECT_FALSE(Model::groupComponents({package("p", "P", TVKSolutionType::EssentialRequired)}).installInfo);
}

// One install-info entry, the device it meets and the complete decision expected: the message row,
// its text, the support link, the screen state and the log line.
struct DecisionCase {
    const char *name;
    TVKSolutionType solution;
    QString minVersion;
    Model::DeviceTraits device; // airPrintSupported, printCapable, airPrintCapable
    // Matters only when the system is new enough for an update: an AirPrint scanner gets its
    // message only if there is nothing to install either.
    bool mainListEmpty;
    Model::InstallInfoRow row;
    QString message;
    bool supportLink;
    quint64 state;
    QString logLine;
};

// First the running version is compared with the entry's minimum. If the system is too old, the
// role and the device choose the message. If it is new enough, one case still gives a message: an
// update for an AirPrint scanner with an empty main list.
TEST(SoftwareManagementModel, TheInstallInfoDecidesByRoleSystemAndDevice) {
    using R = Model::InstallInfoRow;
    using S = TVKSolutionType;
    // The running system lies between the two minimums used below: 13.1 is out of reach and 11.0
    // is met.
    const QString running = QStringLiteral("12.0");
    const QString newer = QStringLiteral("13.1");
    const QString older = QStringLiteral("11.0");
    const QString baselineLine =
        QStringLiteral("MSR baseline requires newer OS version. There is no support for the "
                       "current OS version. Suggest to upgrade to the baseline version 13.1");
    const QString updateLine = QStringLiteral("MSR update requires newer OS version 13.1.");
    // Baseline and update share the printer and scanner texts. They differ in the row and in the
    // log line.
    const QString printer = Model::infoMessageNoSoftwareForDevice(kModel, newer);
    const QString scanner = Model::infoMessageNoSoftwareForScanner(kModel, newer);
    // The order of the questions shows in devices with several abilities. With all three traits
    // set, a baseline picks the AirPrint message, while an update picks the printer message
    // because printing is asked first there. The baseline's AirPrint row is the one message
    // without a support link and with a state of its own, since the device can still be set up
    // with the AirPrint driver.
    const DecisionCase cases[] = {
        {"baseline, newer system, AirPrint",
         S::Baseline,
         newer,
         {true, true, true},
         false,
         R::BaselineAirPrint,
         Model::infoMessageNoSoftwareForAirPrintDevice(kModel, newer),
         false,
         Model::AirPrintMessage,
         QStringLiteral(
             "MSR baseline requires newer OS version 13.1. Proceed to configure the device for use of "
             "AirPrint driver.")},
        {"baseline, newer system, printer",
         S::Baseline,
         newer,
         {false, true, false},
         false,
         R::BaselinePrinter,
         printer,
         true,
         Model::NoSoftwareMessage,
         baselineLine},
        {"baseline, newer system, scanner",
         S::Baseline,
         newer,
         {false, false, false},
         false,
         R::BaselineScanner,
         scanner,
         true,
         Model::NoSoftwareMessage,
         baselineLine},
        {"baseline, system new enough",
         S::Baseline,
         older,
         {false, true, false},
         false,
         R::None,
         {},
         true,
         Model::NoSoftwareMessage,
         {}},
        {"update, newer system, printer",
         S::Update,
         newer,
         {true, true, true},
         false,
         R::UpdatePrinter,
         printer,
         true,
         Model::NoSoftwareMessage,
         updateLine},
        {"update, newer system, AirScan",
         S::Update,
         newer,
         {false, false, true},
         false,
         R::UpdateAirScan,
         Model::infoMessageForNotSupportedAirScanDevice(kModel, newer),
         true,
         Model::NoSoftwareMessage,
         updateLine},
        {"update, newer system, scanner",
         S::Update,
         newer,
         {false, false, false},
         false,
         R::UpdateScanner,
         scanner,
         true,
         Model::NoSoftwareMessage,
         updateLine},
        {"update met, AirPrint scanner, nothing to install",
         S::Update,
         older,
         {true, false, true},
         true,
         R::ScannerWithoutSoftware,
         Model::infoMessageNoSoftware(kModel),
         true,
         Model::NoSoftwareMessage,
         {}},
        {"update met, AirPrint scanner, packages listed",
         S::Update,
         older,
         {true, false, true},
         false,
         R::None,
         {},
         true,
         Model::NoSoftwareMessage,
         {}},
        {"update met, printer",
         S::Update,
         older,
         {true, true, true},
         true,
         R::None,
         {},
         true,
         Model::NoSoftwareMessage,
         {}},
    };
    for (const DecisionCase &c : cases) {
        const Model::InstallInfoDecision d = Model::decideInstallInfo(
            installInfo(c.solution, c.minVersion), running, c.device, c.mainListEmpty, kModel);
        EXPECT_EQ(d.row, c.row) << c.name;
        EXPECT_EQ(d.message, c.message) << c.name;
        EXPECT_EQ(d.logLine, c.logLine) << c.name;
        // Without a message row the support link and the state are not compared. The row, the
        // empty message and the empty log line already say that nothing is to be shown.
        if (c.row == R::None)
            continue;
        EXPECT_EQ(d.supportLinkShown, c.supportLink) << c.name;
        EXPECT_EQ(d.state, c.state) << c.name;
        // A message asking for a newer system drops the package lists, since those packages cannot
        // be used here. The scanner without software keeps them and moves on to the scan test
        // instead.
        const bool needsNewer = c.row != R::ScannerWithoutSoftware;
        EXPECT_EQ(d.dropsLists, needsNewer) << c.name;
        EXPECT_EQ(d.switchesToScanTest, !needsNewer) << c.name;
    }
    // No install-info entry means no message, even with an empty main list. The model handles an
    // empty list on its own.
    EXPECT_EQ(Model::decideInstallInfo(std::nullopt, running, {}, true, kModel).row, R::None);
}

// The texts carry the model and the version in their places.
TEST(SoftwareManagementModel, MessagesNameTheModelAndTheVersion) {
    EXPECT_EQ(
        Model::infoMessageNoSoftwareForDevice(kModel, QStringLiteral("13.1")),
        QStringLiteral("QZ printer drivers for your QZ Model 400 printer are only available for system version 13.1 "
                       "or later. Please update your computer's operating system and then install the latest "
                       "QZ drivers."));
    EXPECT_EQ(Model::infoMessageForNotSupportedAirScanDevice(kModel, QStringLiteral("13.1")),
              QStringLiteral(
                  "Your QZ Model 400 device is supported for use on system version 13.1 or later. Please update your "
                  "computer's operating system."));
}

// A USB device with AirPrint counts as AirPrint-supported only where the system has IPP over USB.
TEST(SoftwareManagementModel, AnAirPrintDeviceOnUSBNeedsIPPOverUSB) {
    test::SettableUSBPrinter usb;
    usb.airPrint = true;
    usb.place = TVKPrinterLocationTypeUSB;
    // The counterpart to the USB printer: AirPrint over the network does not depend on the system
    // version, so both profiles must accept it.
    test::SettablePrinter network;
    network.airPrint = true;
    const struct {
        const char *profile;
        bool usbSupported;
    } cases[] = {{"10.8", false}, {"10.9", true}};
    for (const auto &c : cases) {
        // The override is shared by the whole program, and the version helper used for the
        // decision below reads the system from it. Both profiles lie under the 11.0 asked for, so
        // only the USB rule can make the two decisions differ.
        TVKPlatformProfile::setOverride(QString::fromLatin1(c.profile));
        EXPECT_EQ(Model::traitsOfDevice(&usb).airPrintSupported, c.usbSupported) << c.profile;
        EXPECT_TRUE(Model::traitsOfDevice(&network).airPrintSupported) << c.profile;
        // Above the running system, a baseline for the USB device gives the AirPrint message only
        // with IPP over USB.
        const auto d = Model::decideInstallInfo(
            installInfo(TVKSolutionType::Baseline, QStringLiteral("11.0")),
            TVKSystemVersionHelper::shortSystemVersionString(), Model::traitsOfDevice(&usb), false, kModel);
        // Without IPP over USB the device loses only its AirPrint support. It still prints, so it
        // falls to the printer message and not to the scanner one.
        EXPECT_EQ(d.row, c.usbSupported ? Model::InstallInfoRow::BaselineAirPrint
                                        : Model::InstallInfoRow::BaselinePrinter)
            << c.profile;
    }
    // The override would otherwise reach the tests that run after this one. The checks above do
    // not leave the test when they fail, so this line is reached either way.
    TVKPlatformProfile::setOverride(QString());
}

// The facts are filled by position, as are the plans, so the order of the members is part of this
// table. A member added in the middle would silently shift the values.
struct ChainCase {
    const char *name;
    Model::ChainFacts facts; // manager, installed, kyto, printCapable, reminders, ticked
    Model::ChainPlan plan;   // download, local, resolve, test, reminders, finish, finishInstalled
};

// Ticked packages bring the download, and reminder candidates bring the reminders. Printing
// ability chooses between the connect and the scan test screen. A manager replaces the finish
// screen: with the software installed it adds the local setup task, without it the resolving one.
TEST(SoftwareManagementModel, TheChainOfNextScreens) {
    using T = Model::ChainPlan::TestScreen;
    const ChainCase cases[] = {
        {"device, printer, ticked packages",
         {false, false, false, true, false, true},
         {true, false, false, T::Connect, false, true, false}},
        {"device, scanner, nothing ticked",
         {false, false, false, false, false, false},
         {false, false, false, T::ScanTest, false, true, false}},
        {"device with reminder candidates",
         {false, false, false, true, true, false},
         {false, false, false, T::Connect, true, true, false}},
        {"manager with the software installed: local setup, no finish screen",
         {true, true, true, true, true, true},
         {true, true, false, T::Connect, true, false, false}},
        {"manager without the software: the local task resolves",
         {true, false, true, false, false, false},
         {false, false, true, T::ScanTest, false, false, false}},
    };
    // Plans are compared as a whole, so a screen that should not be in the chain fails the case
    // just like a missing one.
    for (const ChainCase &c : cases)
        EXPECT_EQ(Model::planChain(c.facts), c.plan) << c.name;
}

// When there is no software for the device, the continue button ends the setup: as incomplete
// without a manager, or through the manager's completion when there is one.
TEST(SoftwareManagementModel, ContinueInStateFourEndsTheSetupInsteadOfTheChain) {
    using K = Model::ContinueKind;
    EXPECT_EQ(Model::continueKindFor(Model::NoSoftwareMessage, false), K::FinishIncomplete);
    EXPECT_EQ(Model::continueKindFor(Model::NoSoftwareMessage, true), K::ManagerCompletion);
    // The other states go on with the chain, including a failed load, so a server that cannot be
    // reached does not end the setup.
    for (quint64 state : {Model::CannotLoad, Model::SelectionShown, Model::AirPrintMessage})
        EXPECT_EQ(Model::continueKindFor(state, false), K::Chain) << state;
}

// Code 11 passes on the error's description, which can name the space needed. The other codes here
// have fixed texts, and an unspecific failure such as 5 gets the general one.
TEST(SoftwareManagementModel, InstallationErrorsByCode) {
    const QString cannot = QStringLiteral("Cannot install software.");
    const struct {
        int code;
        QString message;
        QString informative;
    } cases[] = {
        {11, cannot, QStringLiteral("Not enough space: 2 GB needed.")},
        {10, cannot,
         QStringLiteral(
             "There is not enough free space on this computer to download the selected software. Please "
             "make more space available by deleting files and try again.")},
        {2, QStringLiteral("Software installation requires authorization."),
         QStringLiteral(
             "Your login credentials are required to grant Pravon permission to install software on this "
             "computer. Click OK and then try again.")},
        {5, cannot, QStringLiteral("The software cannot be installed. Try again later.")},
    };
    for (const auto &c : cases) {
        // The domain is not compared.
        const Error error = Error::make(QStringLiteral("any.domain"), c.code,
                                        QStringLiteral("Not enough space: 2 GB needed."));
        const Model::AlertText alert = Model::installationErrorAlert(error);
        EXPECT_EQ(alert.message, c.message) << c.code;
        EXPECT_EQ(alert.informativeText, c.informative) << c.code;
        // The alert only informs: it has a single button, so there is no choice for the caller to
        // handle.
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")}) << c.code;
    }
}

// The label is meant for usage tracking. It starts with the request's URL, or with the model name
// if there is none, and ends with the code and domain of the innermost error, as this is the one
// that tells the cause.
TEST(SoftwareManagementModel, TheLoadingErrorLabelNamesTheLastUnderlyingError) {
    const QUrl url(QStringLiteral("http://127.0.0.1:8080/vornel?lc=en&ModelName=QZ+Model+400"));
    Error inner(QStringLiteral("NSURLErrorDomain"), -1004);
    Error middle = Error::make(QStringLiteral("kCFErrorDomainCFNetwork"), 2, QStringLiteral("m"), inner);
    // Three errors are nested, and only the innermost may show in the label. Its domain is
    // shortened, NSURLErrorDomain becoming NSURLED, while a domain in another style, as in the
    // next check, is kept whole.
    Error outer = Error::make(TVKSoftwareComponent::ErrorDomain, 6, QStringLiteral("o"), middle);
    EXPECT_EQ(
        Model::loadingErrorLabel(url, kModel, outer),
        QStringLiteral("http://127.0.0.1:8080/vornel?lc=en&ModelName=QZ+Model+400 Err:(-1004 NSURLED)"));
    EXPECT_EQ(
        Model::loadingErrorLabel(QUrl(), kModel, Error(QStringLiteral("com.qz.software_installation"), 7)),
        QStringLiteral("QZ Model 400 Err:(7 com.qz.software_installation)"));
    // Without an error the label is the bare model name, with no empty error part behind it.
    EXPECT_EQ(Model::loadingErrorLabel(QUrl(), kModel, std::nullopt), kModel);
}

// --- The model answered by hand ---

namespace {

// Builds a model with a recording tracker and a loader the test can reach, then plays the loader's
// part through its delegate. The model's maker function points back into the fixture, so the
// fixture has to be declared before the model and outlive it.
struct ModelFixture {
    // `asks`: the context's answer whether the installation asks for a password (none: no such
    // part).
    explicit ModelFixture(std::optional<bool> asks = std::nullopt) : asksForPassword(asks) {
        // The loader's requests go to a loopback port nobody listens on; the test answers first.
        qunsetenv(TVKDorskComponentsInfoLoader::ServiceURLEnvironmentVariable.toLatin1().constData());
        // The environment variable is removed first, so no address from the surrounding shell is
        // left beside the one set here.
        UserDefaults::standard().setValue(TVKDorskComponentsInfoLoader::ServiceURLKey,
                                          QStringLiteral("http://127.0.0.1:9/vornel/solutions/software/v3"));
        printer->model = kModel;
    }
    // The model gets either a manager or a printer, never both. With a manager the printer is
    // passed as null, and the tests build the manager around the fixture's printer so that the
    // same device is used either way.
    std::unique_ptr<Model> make(std::shared_ptr<TVKNimboSetupManager> manager = nullptr) {
        Model::LoaderMaker maker = [this](const QString &model, const QStringList &schemes,
                                          const std::shared_ptr<ITVKPrinter> &) {
            madeFor << model;
            schemesGiven = schemes;
            // The loader is shared between the fixture and the model. The fixture's reference
            // keeps it alive after the model has let go of it, even in the middle of a delegate
            // call.
            loader = TVKDorskComponentsInfoLoader::make(model, schemes);
            return loader;
        };
        return manager ? std::make_unique<Model>(models, nullptr, std::move(manager), maker)
                       : std::make_unique<Model>(models, printer, nullptr, maker);
    }
    // The loader's delegate gets the answer, as the loader would give it.
    void answer(const std::optional<QList<TVKSoftwareComponent>> &components) {
        // The model must have started loading before this, otherwise there is no loader or no
        // delegate. A failed assertion leaves only this helper, and the test goes on with its own
        // checks.
        ASSERT_TRUE(loader && loader->delegate());
        loader->delegate()->componentsInfoLoaderDidLoadComponents(loader.get(), components);
    }
    void fail(const Error &error) {
        // The same precondition as for an answer: loading must have been started, so that the
        // model listens to the loader.
        ASSERT_TRUE(loader && loader->delegate());
        loader->delegate()->componentsInfoLoaderDidReportError(loader.get(), error);
    }

    test::RecordingUsageTracker tracker;
    // Declared before the context on purpose. Members are initialized in the order of declaration,
    // and the context's initializer reads this value.
    std::optional<bool> asksForPassword;
    TVKSetupSession session;
    // The parts are put together by a function called on the spot. The tracker is handed over by
    // reference and the answer is read through the fixture, so the fixture must not move once it
    // is built.
    TVKModelContext models{session, [this] {
                               TVKModelContext::Parts parts;
                               parts.usageTracker = [this]() -> ITVKUsageTracker & { return tracker; };
                               // If no answer was given the part stays unset. That is different
                               // from an answer of false, and the password note treats the two
                               // differently.
                               if (asksForPassword)
                                   parts.installationAsksForPassword = [this] { return *asksForPassword; };
                               return parts;
                           }()};
    std::shared_ptr<test::SettablePrinter> printer = std::make_shared<test::SettablePrinter>();
    std::shared_ptr<TVKDorskComponentsInfoLoader> loader;
    // Grows with each loader made, so a comparison with a single name also proves that only one
    // loader was created. The schemes beside it keep just the last call.
    QStringList madeFor;
    QStringList schemesGiven;
};

} // namespace

// The full course of a good answer: loading, the split of the list, the selection request and the
// manager's flags. The order of the steps matters, since the loader exists only once loading has
// started.
TEST(SoftwareManagementModel, AListOfPackagesShowsTheSelectionAndTellsTheManager) {
    ModelFixture f;
    auto manager = std::make_shared<TVKNimboSetupManager>(f.printer, nullptr, nullptr, QStringList{},
                                                          TVKWebSetupEnvironment{});
    auto model = f.make(manager);
    QSignalSpy selection(model.get(), &Model::selectionRequested);
    // Visibility is set before loading starts, because the model uses it to decide what it
    // reports, as the load failure test shows.
    model->setVisible(true);
    model->startLoadingInfo();
    // The model stays in this state, with the continue button blocked, until the delegate is
    // called.
    EXPECT_EQ(model->state(), Model::Loading);
    EXPECT_FALSE(model->canContinue());
    EXPECT_EQ(f.madeFor, QStringList{kModel});
    EXPECT_EQ(f.schemesGiven,
              (QStringList{QStringLiteral("HTTPS"), QStringLiteral("HTTP"), QStringLiteral("FTP")}));
    // Given in the wrong order and with an extra tier component in between, so the lists below
    // show that the model groups and sorts before it publishes anything.
    f.answer(QList<TVKSoftwareComponent>{
        package("p-b", "b", TVKSolutionType::EssentialOptional),
        package("p-a", "A", TVKSolutionType::EssentialRequired),
        component("x", "Photo", TVKComponentType::ReminderPackage, TVKSolutionType::ExtraTier, 1)});
    EXPECT_EQ(model->state(), Model::SelectionShown);
    // The fixture was built without an answer about the password, and in that case the note is
    // shown.
    EXPECT_TRUE(model->credentialsRequiredTextVisible());
    EXPECT_TRUE(model->canContinue());
    // The model lets go of its loader once the answer is in, so a finished request leaves nothing
    // behind in it.
    EXPECT_EQ(model->infoLoader(), nullptr);
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(titles(model->mainList()), (QStringList{"A", "b"}));
    // The manager is told as soon as packages are listed, before any of them is installed, and it
    // receives the sorted main list without the extra tier.
    EXPECT_TRUE(manager->isQZSoftwareInstalled());
    EXPECT_EQ(titles(manager->installedComponents()), (QStringList{"A", "b"}));
    ASSERT_TRUE(model->extraTierComponents());
    EXPECT_EQ(titles(*model->extraTierComponents()), QStringList{"Photo"});
    EXPECT_TRUE(model->message().isEmpty());
    // Usage events belong to the outcomes without software and to failures. A normal selection is
    // not tracked.
    EXPECT_TRUE(f.tracker.events.isEmpty());
    // With the software installed and a manager, the local setup follows.
    EXPECT_TRUE(model->needToPerformLocalSetup());
    EXPECT_TRUE(model->chainPlan(true).localSetupTask);
}

struct OutcomeCase {
    const char *name;
    // An empty value is the loader's answer for a device that is not supported, while an empty
    // list means supported but without software. Both must end in the same message.
    std::optional<QList<TVKSoftwareComponent>> list;
    bool withManager;
    quint64 state;
    QString message;
    bool supportLink;
    Model::ContinueKind continueKind;
};

// The note that the login password is required shows with the selection only when starting
// the installation asks for one (not for a user who is root, nor with a simulated elevation).
TEST(SoftwareManagementModel, ThePasswordNoteShowsOnlyWhenAPasswordWillBeAsked) {
    const struct {
        const char *name;
        // The missing answer is a case of its own: the note then stays, since a needless hint does
        // less harm than a password prompt without notice.
        std::optional<bool> asks;
        bool shown;
    } cases[] = {
        {"a password will be asked", true, true},
        {"nothing will be asked", false, false},
        {"not known: the note stays", std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture f(c.asks);
        auto model = f.make();
        model->setVisible(true);
        model->startLoadingInfo();
        EXPECT_FALSE(model->credentialsRequiredTextVisible()) << "not while loading";
        f.answer(QList<TVKSoftwareComponent>{package("p-a", "A", TVKSolutionType::EssentialRequired)});
        // The note belongs to the selection, so its value says nothing unless the model has
        // reached that state.
        ASSERT_EQ(model->state(), Model::SelectionShown);
        EXPECT_EQ(model->credentialsRequiredTextVisible(), c.shown);
    }
}

// Whatever the reason for having no packages, the model shows a message, does not ask for a
// selection, lets the user continue and tracks one event.
TEST(SoftwareManagementModel, EachListWithoutPackagesEndsInItsMessage) {
    // Fixed below the 13.0 asked for by the baseline in the last case, so the result does not
    // depend on the machine's own system.
    TVKPlatformProfile::setOverride(QStringLiteral("12.0"));
    const QString none = Model::infoMessageNoSoftware(kModel);
    // Holds an installable package on purpose: the baseline has to win over it, so no selection is
    // requested although there is something to list.
    const QList<TVKSoftwareComponent> airPrintBaseline{
        package("p", "P", TVKSolutionType::EssentialRequired),
        installInfo(TVKSolutionType::Baseline, QStringLiteral("13.0"))};
    // Reminder candidates alone do not count as software. In the last case the manager does not
    // lead to its completion, because the AirPrint state goes on with the chain.
    const OutcomeCase cases[] = {
        {"empty list", QList<TVKSoftwareComponent>{}, false, Model::NoSoftwareMessage, none, true,
         Model::ContinueKind::FinishIncomplete},
        {"not supported", std::nullopt, true, Model::NoSoftwareMessage, none, true,
         Model::ContinueKind::ManagerCompletion},
        {"reminder candidates only",
         QList<TVKSoftwareComponent>{
             component("x", "Photo", TVKComponentType::ReminderPackage, TVKSolutionType::ExtraTier, 1)},
         false, Model::NoSoftwareMessage, none, true, Model::ContinueKind::FinishIncomplete},
        {"baseline above the system, AirPrint: packages dropped", airPrintBaseline, true,
         Model::AirPrintMessage,
         Model::infoMessageNoSoftwareForAirPrintDevice(kModel, QStringLiteral("13.0")), false,
         Model::ContinueKind::Chain},
    };
    for (const OutcomeCase &c : cases) {
        ModelFixture f;
        // Set for all cases, but it matters only where an install-info entry asks about the
        // device, which is the last one.
        f.printer->airPrint = true;
        auto manager = c.withManager
                           ? std::make_shared<TVKNimboSetupManager>(f.printer, nullptr, nullptr,
                                                                    QStringList{}, TVKWebSetupEnvironment{})
                           : nullptr;
        // Set to true beforehand so that the false expected at the end proves that the model
        // cleared it, and is not just the initial value.
        if (manager)
            manager->setQZSoftwareInstalled(true);
        auto model = f.make(manager);
        QSignalSpy selection(model.get(), &Model::selectionRequested);
        model->setVisible(true);
        model->startLoadingInfo();
        f.answer(c.list);
        EXPECT_EQ(model->state(), c.state) << c.name;
        EXPECT_EQ(model->message(), c.message) << c.name;
        EXPECT_EQ(model->supportLinkShown(), c.supportLink) << c.name;
        EXPECT_EQ(model->continueKind(), c.continueKind) << c.name;
        EXPECT_EQ(selection.count(), 0) << c.name;
        EXPECT_TRUE(model->canContinue()) << c.name;
        // Comparing the whole list also checks that the event is sent once. The version is taken
        // from the helper, which follows the override set above.
        EXPECT_EQ(f.tracker.events,
                  QStringList{
                      QStringLiteral("SoftwareInstallation|SoftwareIsNotAvailable|Model:QZ Model 400; OSX:") +
                      TVKSystemVersionHelper::systemVersionString()})
            << c.name;
        // Recording the event is not enough: the tracker must also have been told at least once to
        // send it.
        EXPECT_GE(f.tracker.dispatches, 1) << c.name;
        if (manager) {
            EXPECT_FALSE(manager->isQZSoftwareInstalled()) << c.name;
        }
    }
    TVKPlatformProfile::setOverride(QString());
}

// The path of the table's scanner row through the whole model: 12.0 meets the 11.0 asked for, the
// device cannot print but has AirPrint, and the list holds no package.
TEST(SoftwareManagementModel, AScannerWithoutSoftwareGoesStraightToTheScanTest) {
    TVKPlatformProfile::setOverride(QStringLiteral("12.0"));
    ModelFixture f;
    f.printer->prints = false;
    f.printer->airPrint = true;
    auto model = f.make();
    QSignalSpy switched(model.get(), &Model::switchToScanTestRequested);
    model->setVisible(true);
    model->startLoadingInfo();
    f.answer(QList<TVKSoftwareComponent>{installInfo(TVKSolutionType::Update, QStringLiteral("11.0"))});
    // The switch is requested directly by the answer, without the user pressing continue, and only
    // once.
    EXPECT_EQ(switched.count(), 1);
    // The state is set as well, so the screen has a valid message behind it if the user comes
    // back.
    EXPECT_EQ(model->state(), Model::NoSoftwareMessage);
    EXPECT_EQ(model->chainPlan(false).testScreen, Model::ChainPlan::TestScreen::ScanTest);
    TVKPlatformProfile::setOverride(QString());
}

// The state changes in both cases, so a hidden screen does not stay in loading. The signal, the
// message and the usage event are held back while the screen is hidden.
TEST(SoftwareManagementModel, ALoadFailureIsReportedOnlyWhileVisible) {
    for (const bool visible : {true, false}) {
        ModelFixture f;
        auto model = f.make();
        QSignalSpy failed(model.get(), &Model::loadFailed);
        model->setVisible(visible);
        model->startLoadingInfo();
        // The transport error wraps a POSIX one, so the tracked label has to name the inner 111
        // and not the outer 6.
        f.fail(Error::make(TVKSoftwareComponent::ErrorDomain, 6, QStringLiteral("transport"),
                           Error(QStringLiteral("NSPOSIXErrorDomain"), 111)));
        EXPECT_EQ(model->state(), Model::CannotLoad) << visible;
        EXPECT_EQ(model->infoLoader(), nullptr) << visible;
        EXPECT_TRUE(model->canContinue()) << visible;
        EXPECT_EQ(failed.count(), visible ? 1 : 0) << visible;
        EXPECT_EQ(model->message(), visible ? QStringLiteral("Cannot connect to server") : QString())
            << visible;
        if (!visible) {
            EXPECT_TRUE(f.tracker.events.isEmpty());
            continue;
        }
        ASSERT_EQ(f.tracker.events.size(), 1);
        // Only the start and the end of the event are compared. The part between them holds the
        // request's URL, which is not what this test is about.
        EXPECT_TRUE(f.tracker.events.first().startsWith(
            QStringLiteral("SoftwareInstallation|SoftwareInfoLoadingError|")));
        EXPECT_TRUE(f.tracker.events.first().endsWith(QStringLiteral(" Err:(111 NSPOSIXED)")))
            << f.tracker.events.first().toStdString();
    }
}

// The model does not look at the rows itself. It is told about the ticks and about a running
// preparation, and derives the title and the two navigation flags from them.
TEST(SoftwareManagementModel, ThePreparationAndTheTicksDriveTheNavigationValues) {
    ModelFixture f;
    auto model = f.make();
    model->setVisible(true);
    model->startLoadingInfo();
    f.answer(QList<TVKSoftwareComponent>{package("p", "P", TVKSolutionType::EssentialRequired)});
    // Connected after the answer, so the two changes counted below come from the ticks alone:
    // Continue to Install and back.
    QSignalSpy title(model.get(), &Model::continueActionTitleChanged);
    model->setSelectionHasTicks(true);
    EXPECT_EQ(model->continueActionTitle(), QStringLiteral("Install"));
    model->setSelectionHasTicks(false);
    EXPECT_EQ(model->continueActionTitle(), QStringLiteral("Continue"));
    EXPECT_EQ(title.count(), 2);
    model->setInstallationPreparationInProgress(true);
    // While the installation is being prepared both directions are blocked, so the screen cannot
    // be left before the preparation has reported back. Both return when it ends.
    EXPECT_FALSE(model->canContinue());
    EXPECT_FALSE(model->canGoBack());
    model->setInstallationPreparationInProgress(false);
    EXPECT_TRUE(model->canContinue());
    EXPECT_TRUE(model->canGoBack());
}
