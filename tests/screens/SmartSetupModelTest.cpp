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

// The three links' addresses: the maker's host and the analytics provider's host, each a setting
// read through the context (unset or blank: the default host).
TEST(SmartSetupModel, LinkTargets) {
    const struct {
        const char *name;
        QVariantMap settings;
        QString licence, privacy, partners;
    } cases[] = {
        {"no settings", {}, QStringLiteral("https://www.qz.com/go/sweula"),
         QStringLiteral("http://www.qz.com/go/privacy"),
         QStringLiteral("https://policies.google.com/policies/privacy/partners")},
        {"both hosts set",
         {{TVKSmartSetupModel::MakerWebSiteHostKey, QStringLiteral(" maker.example ")},
          {TVKSmartSetupModel::AnalyticsProviderWebSiteHostKey, QStringLiteral("analytics.example")}},
         QStringLiteral("https://maker.example/go/sweula"), QStringLiteral("http://maker.example/go/privacy"),
         QStringLiteral("https://analytics.example/policies/privacy/partners")},
        {"a blank host", {{TVKSmartSetupModel::MakerWebSiteHostKey, QStringLiteral("  ")}},
         QStringLiteral("https://www.qz.com/go/sweula"), QStringLiteral("http://www.qz.com/go/privacy"),
         QStringLiteral("https://policies.google.com/policies/privacy/partners")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVKSetupSession session;
        TVKModelContext::Parts parts;
        parts.setting = [settings = c.settings](const QString &key) { return settings.value(key); };
        TVKModelContext context(session, std::move(parts));
        TVKSmartSetupModel model(context);
        EXPECT_EQ(model.endUserLicenseURL(), QUrl(c.licence));
        EXPECT_EQ(model.privacyStatementURL(), QUrl(c.privacy));
        EXPECT_EQ(model.analyticsPartnersURL(), QUrl(c.partners));
    }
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

// The consents' country is the user's region from the locale settings: the first set one of
// LC_ALL, LC_MONETARY, LC_NUMERIC, LC_TIME and LANG decides; the message language never does.
TEST(SmartSetupModel, RegionCountryComesFromTheLocaleSettingsNotTheMessageLanguage) {
    struct Row {
        const char *what;
        std::vector<std::pair<const char *, const char *>> variables;
        const char *country;
    };
    const std::vector<Row> rows = {
        {"German region, English messages", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en"}}, "DE"},
        {"English region, German messages", {{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "de_DE:de"}}, "GB"},
        {"English with German formats", {{"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}}, "DE"},
        {"German money only", {{"LANG", "en_US.UTF-8"}, {"LC_MONETARY", "de_DE.UTF-8"}}, "DE"},
        {"German numbers only", {{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE"}}, "DE"},
        {"money before numbers before time",
         {{"LC_MONETARY", "fr_FR.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}, {"LC_TIME", "it_IT.UTF-8"}}, "FR"},
        {"LC_ALL overrides everything", {{"LC_ALL", "en_IE.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}, {"LANG", "de_DE"}}, "IE"},
        {"LC_ALL C names no country", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, ""},
        {"an empty variable counts as unset", {{"LC_ALL", ""}, {"LC_TIME", ""}, {"LANG", "de_AT.UTF-8"}}, "AT"},
        {"codeset and modifier", {{"LANG", "de_DE@euro"}}, "DE"},
        {"lower-case territory", {{"LANG", "de_de.utf8"}}, "DE"},
        {"a language alone", {{"LANG", "de"}}, ""},
        {"POSIX", {{"LANG", "POSIX"}}, ""},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, ""},
        {"a numeric region is no country code", {{"LANG", "es_419.UTF-8"}}, ""},
        {"nothing set", {}, ""},
        {"only LANGUAGE", {{"LANGUAGE", "de_DE"}}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QProcessEnvironment environment;
        for (const auto &[name, value] : row.variables)
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        EXPECT_EQ(TVKSmartSetupModel::regionCountryCode(environment), QString::fromLatin1(row.country));
    }
}
