#include "screens/TVKSmartSetupModel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <vector>

using namespace pravon;

namespace {

class FakeSession : public ITVKSetupSession {
public:
    bool licenseAccepted = false;
    bool isLicenseAccepted() const override { return licenseAccepted; }
    void setLicenseAccepted(bool accepted) override { licenseAccepted = accepted; }
    std::shared_ptr<ITVKPrinter> selectedDevice() const override { return nullptr; }
    void setSelectedDevice(std::shared_ptr<ITVKPrinter>) override {}
};

struct Fixture {
    FakeSession session;
    TVKSmartSetupModel model{&session};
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
    EXPECT_TRUE(f.session.licenseAccepted);
    EXPECT_TRUE(f.model.canContinue());
    f.model.setLicenseAccepted(true);
    f.model.setLicenseAccepted(false);
    EXPECT_FALSE(f.session.licenseAccepted);
    EXPECT_FALSE(f.model.canContinue());
    EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
}

// A screen made again (Back, relaunch) takes the flag the session already holds when it appears.
TEST(SmartSetupModel, RefreshTakesTheSessionsFlag) {
    Fixture f;
    f.session.licenseAccepted = true;
    EXPECT_FALSE(f.model.canContinue());
    f.model.refresh();
    EXPECT_TRUE(f.model.isLicenseAccepted());
    EXPECT_TRUE(f.model.canContinue());
    EXPECT_EQ(f.changes, (std::vector<bool>{true}));
}

// Without a session nothing is accepted, and a tick still enables Continue for this screen.
TEST(SmartSetupModel, WithoutASession) {
    TVKSmartSetupModel model(nullptr);
    EXPECT_FALSE(model.isLicenseAccepted());
    model.setLicenseAccepted(true);
    EXPECT_FALSE(model.isLicenseAccepted());
    EXPECT_TRUE(model.canContinue());
    model.refresh();
    EXPECT_FALSE(model.canContinue());
}

TEST(SmartSetupModel, TitleNamesTheApplication) {
    Fixture f;
    EXPECT_TRUE(f.model.title().contains(QCoreApplication::applicationName()));
    EXPECT_FALSE(f.model.agreementsText().isEmpty());
    EXPECT_FALSE(f.model.continueTitle().isEmpty());
}
