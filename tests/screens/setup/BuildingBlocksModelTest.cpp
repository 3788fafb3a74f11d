// The setup building blocks' logic without widgets: what the print-queue step offers for each
// kind of existing queue, and how the credentials sheet is set up for each of its three owners.
#include "base/core/TVKPlatformProfile.h"
#include "screens/setup/model/TVKDeviceQueueSetupStepModel.h"
#include "screens/setup/model/TVKUserCredentialsSheetModel.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

const QString UpdateText = QStringLiteral("Print queue for your device needs to be updated.");
const QString AirPrintText = QStringLiteral("A driverless printer driver is assigned to your printer. This "
                                            "driver provides basic features and is supported "
                                            "for use with your printer. However, to ensure access to all of "
                                            "the features of your printer it is recommended "
                                            "that you use the QZ printer driver.");
const QString GenericText = QStringLiteral("A generic printer driver is assigned to your printer. This "
                                           "driver provides basic features and is supported for "
                                           "use with your printer. However, to ensure access to all of the "
                                           "features of your printer it is recommended that "
                                           "you use the QZ printer driver.");
const QString AddText = QStringLiteral("Add this device to the system's printer settings.");

struct ProfileReset {
    ~ProfileReset() { TVKPlatformProfile::setOverride(QString()); }
};

} // namespace

// The step's buttons and explanation by the queue's driver origin and match class: the driver
// choice only for a generic or AirPrint queue that needs no update; an update wins over the driver.
TEST(DeviceQueueSetupStepModel, ControlsFollowDriverOriginAndMatchClass) {
    const struct {
        const char *name;
        unsigned origin;
        qint64 match;
        bool add, switchDriver, keepDriver;
        QString description;
        QString addTitle;
    } cases[] = {
        {"no queue", 0, 0, true, false, false, AddText, "Add Device..."},
        {"generic driver, the device's queue", 1, 2, false, true, true, GenericText, "Add Device..."},
        {"generic driver, likely the device's", 1, 1, false, true, true, GenericText, "Add Device..."},
        {"AirPrint driver, the device's queue", 2, 2, false, true, true, AirPrintText, "Add Device..."},
        {"AirPrint driver, needs an update", 2, 3, true, false, false, UpdateText, "Update..."},
        {"generic driver, needs an update", 1, 3, true, false, false, UpdateText, "Update..."},
        {"maker's driver, the device's queue", 3, 2, true, false, false, AddText, "Add Device..."},
        {"maker's driver, needs an update", 3, 3, true, false, false, UpdateText, "Update..."},
        {"no PPD, needs an update", 0, 3, true, false, false, UpdateText, "Update..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVKDeviceQueueSetupStepModel model;
        model.setDriverOrigin(c.origin);
        model.setQueueMatchResult(c.match);
        const auto controls = model.controls();
        EXPECT_EQ(controls.addDeviceButtonVisible, c.add);
        EXPECT_EQ(controls.switchToQZDriverButtonVisible, c.switchDriver);
        EXPECT_EQ(controls.useCurrentDriverButtonVisible, c.keepDriver);
        EXPECT_EQ(controls.stepDescription, c.description);
        EXPECT_EQ(controls.addDeviceButtonTitle, c.addTitle);
    }
    TVKDeviceQueueSetupStepModel model;
    EXPECT_EQ(model.stepTitle(), "Add and Verify");
    EXPECT_EQ(model.contineAnywayButtonTitle(), "Use the Current Driver");
    EXPECT_EQ(model.switchToQZDriverButtonTitle(), "Switch to the QZ Driver");
}

// The explanation names this system's printer settings whatever system version the program
// follows: no version names a settings pane of another platform.
TEST(DeviceQueueSetupStepModel, ExplanationNamesTheSystemsPrinterSettingsOnEveryVersion) {
    ProfileReset reset;
    for (const char *profile : {"10.7", "10.8", "10.9", "14.0"}) {
        SCOPED_TRACE(profile);
        TVKPlatformProfile::setOverride(QString::fromLatin1(profile));
        TVKDeviceQueueSetupStepModel model;
        EXPECT_EQ(model.stepDescription(), AddText);
    }
}

// The three set-ups of the credentials sheet, and what the window shows once it is loaded.
TEST(UserCredentialsSheetModel, ThreeSetUpsAsTheOwnersNeedThem) {
    const QString app = QStringLiteral("Pravon");
    const struct {
        const char *name;
        TVKUserCredentialsSheetModel model;
        QString loginShown, passwordShown;
        bool focusOnLogin;
        QString informative, ok, cancel, loginLabel;
        bool canShowPassword;
    } cases[] = {
        {"queues, not an administrator: both fields empty, focus on the name",
         TVKUserCredentialsSheetModel::forPrintQueuesManaging("anna", "secret", false, app), "", "", true,
         "Pravon is trying to change your print settings. Type an administrator's name and password to allow "
         "this.",
         "Continue", "Cancel", "Account name:", false},
        {"queues, administrator: both kept, focus on the password",
         TVKUserCredentialsSheetModel::forPrintQueuesManaging("anna", "secret", true, app), "anna", "secret",
         false, "Pravon is trying to change your print settings. Type your password to allow this.",
         "Continue", "Cancel", "Account name:", false},
        {"Vesk with a proposed name: password empty, focus on it",
         TVKUserCredentialsSheetModel::forVeskAuthentication("admin", "Join"), "admin", "", false,
         "The user name and password assigned to this device by your administrator are required to perform "
         "this task.",
         "Join", "Cancel", "Username:", true},
        {"Vesk without a name or action: focus on the name, OK titled OK",
         TVKUserCredentialsSheetModel::forVeskAuthentication("", QString()), "", "", true,
         "The user name and password assigned to this device by your administrator are required to perform "
         "this task.",
         "OK", "Cancel", "Username:", true},
        {"plug-in with a proposed name",
         TVKUserCredentialsSheetModel::forNimboAuthentication("root", "Printer login"), "root", "", false,
         "Printer login", "OK", "Skip", "Username:", true},
        {"plug-in without a name", TVKUserCredentialsSheetModel::forNimboAuthentication("", "Printer login"),
         "", "", true, "Printer login", "OK", "Skip", "Username:", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVKUserCredentialsSheetModel model = c.model;
        model.windowDidLoad();
        EXPECT_EQ(model.login(), c.loginShown);
        EXPECT_EQ(model.password(), c.passwordShown);
        EXPECT_EQ(model.focusOnLogin(), c.focusOnLogin);
        EXPECT_EQ(model.informativeText(), c.informative);
        EXPECT_EQ(model.OKButtonTitle(), c.ok);
        EXPECT_EQ(model.cancelButtonTitle(), c.cancel);
        EXPECT_EQ(model.loginLabelTitle(), c.loginLabel);
        EXPECT_EQ(model.canPasswordBeVisible(), c.canShowPassword);
        // The password is shown in clear only where the sheet offers the check box.
        model.setPasswordVisible(true);
        EXPECT_EQ(model.isPasswordVisible(), c.canShowPassword);
    }
    EXPECT_EQ(TVKUserCredentialsSheetModel::passwordLabelTitle(), "Password:");
    EXPECT_EQ(TVKUserCredentialsSheetModel::showPasswordButtonTitle(), "Show password");
}
