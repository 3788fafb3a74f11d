// The welcome screen's model without widgets, over a real setup session and a model context
// with no workers: Continue follows the agreements kept in the session, and what Continue leads
// to is a value.
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/model/TVKSmartSetupModel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <vector>

using namespace pravon;

namespace {

struct Fixture {
    TVKSetupSession session;
    TVKModelContext context{session, {}};
    TVKSmartSetupModel model{context};
    std::vector<bool> changes;
    Fixture() {
        QObject::connect(&model, &TVKSmartSetupModel::canContinueChanged,
                         [this](bool canContinue) { changes.push_back(canContinue); });
    }
};

} // namespace

// Continue follows the agreements: the user's tick is stored in the session, and each change of
// Continue is announced once.
TEST(SmartSetupModel, ContinueFollowsTheAgreementsKeptInTheSession) {
    Fixture f;
    EXPECT_FALSE(f.model.canContinue());
    f.model.setLicenseAccepted(true);
    EXPECT_TRUE(f.session.isLicenseAccepted());
    EXPECT_TRUE(f.model.canContinue());
    f.model.setLicenseAccepted(true);
    f.model.setLicenseAccepted(false);
    EXPECT_FALSE(f.session.isLicenseAccepted());
    EXPECT_FALSE(f.model.canContinue());
    EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
}

// A screen made again (Back, relaunch) takes the flag the session already holds when it appears.
TEST(SmartSetupModel, RefreshTakesTheSessionsFlag) {
    Fixture f;
    f.session.setLicenseAccepted(true);
    EXPECT_FALSE(f.model.canContinue());
    f.model.refresh();
    EXPECT_TRUE(f.model.isLicenseAccepted());
    EXPECT_TRUE(f.model.canContinue());
    EXPECT_EQ(f.changes, (std::vector<bool>{true}));
}

// What Continue leads to, for each way the agreements got into their state.
TEST(SmartSetupModel, NextStepFollowsTheAgreements) {
    using Step = TVKSmartSetupModel::NextStep;
    const struct {
        const char *name;
        bool sessionAccepted;              // the session's flag before the screen appears
        std::vector<bool> ticks;           // the user's ticks afterwards
        Step expected;
    } cases[] = {
        {"nothing accepted", false, {}, Step::None},
        {"ticked", false, {true}, Step::PreparePrinter},
        {"ticked and unticked", false, {true, false}, Step::None},
        {"accepted before (relaunch, Back)", true, {}, Step::PreparePrinter},
        {"accepted before, unticked now", true, {false}, Step::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.session.setLicenseAccepted(c.sessionAccepted);
        f.model.refresh();
        for (bool tick : c.ticks)
            f.model.setLicenseAccepted(tick);
        EXPECT_EQ(f.model.nextStep(), c.expected);
        EXPECT_EQ(f.model.canContinue(), c.expected != Step::None);
    }
}

TEST(SmartSetupModel, TitleNamesTheApplication) {
    Fixture f;
    EXPECT_TRUE(f.model.title().contains(QCoreApplication::applicationName()));
    EXPECT_FALSE(f.model.agreementsText().isEmpty());
    EXPECT_FALSE(f.model.continueTitle().isEmpty());
}

// The three links' addresses: the maker's host (a setting) and the analytics provider's host.
TEST(SmartSetupModel, LinkTargets) {
    EXPECT_EQ(TVKSmartSetupModel::endUserLicenseURL(), QUrl(QStringLiteral("https://www.qz.com/go/sweula")));
    EXPECT_EQ(TVKSmartSetupModel::privacyStatementURL(), QUrl(QStringLiteral("http://www.qz.com/go/privacy")));
    EXPECT_EQ(TVKSmartSetupModel::analyticsPartnersURL(),
              QUrl(QStringLiteral("https://policies.google.com/policies/privacy/partners")));
}

// Ticking the agreements changes no consent; the sheet's boxes change one consent each.
TEST(SmartSetupModel, AgreementsLeaveTheConsentsAndTheSheetChangesThem) {
    Fixture f;
    f.model.applyControlsState(QLocale(QStringLiteral("en_GB")));
    f.model.setLicenseAccepted(true);
    EXPECT_TRUE(f.session.isAppUsageTrackingEnabled());
    EXPECT_TRUE(f.session.isDeviceUsageTrackingEnabled());
    f.model.setDeviceDataCollectionEnabled(false);
    EXPECT_FALSE(f.model.isDeviceDataCollectionEnabled());
    EXPECT_TRUE(f.model.isAppDataCollectionEnabled());
    f.model.setAppDataCollectionEnabled(false);
    EXPECT_FALSE(f.session.isAppUsageTrackingEnabled());
    // Accepted: showing the screen again leaves the consents as they are.
    f.model.applyControlsState(QLocale(QStringLiteral("en_GB")));
    EXPECT_FALSE(f.session.isAppUsageTrackingEnabled());
    EXPECT_FALSE(f.session.isDeviceUsageTrackingEnabled());
}
