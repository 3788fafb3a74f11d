// The scan test screen's logic: the queue line for each state of the scanner-queue manager (and
// without one), the advice by the device's connection, the unit of a test scan, and the
// credentials typed last, the password forgotten once the queue exists.
#include "screens/setup/model/TVKScanTestPageModel.h"

#include <gtest/gtest.h>

namespace pravon::test {

using Model = TVKScanTestPageModel;

TEST(ScanTestPageModel, TheQueueLineFollowsTheManagersState) {
    struct Case {
        const char *name;
        std::optional<qint64> state;
        bool busy;
        QString message;
        QString icon;
        bool clickable;
        bool spinner;
        bool scanEnabled;
        bool moreInfo;
    };
    const QString connecting = QStringLiteral("Connecting to the scanner. Please wait...");
    const Case cases[] = {
        {"no manager", std::nullopt, false, {}, {}, false, false, true, false},
        {"no manager, scanner busy", std::nullopt, true, {}, {}, false, false, false, false},
        {"idle", Model::Idle, false, connecting, {}, false, true, false, false},
        {"waiting for the scanner", Model::WaitingForScannerInfo, false, connecting, {}, false, true, false, false},
        {"failed", Model::ScannerInfoUnavailable, false, QStringLiteral("Unable to communicate with the device."),
         QStringLiteral("WarningIcon"), false, false, false, true},
        {"queue exists", Model::QueueExists, false, QStringLiteral("The scanner was added successfully."),
         QStringLiteral("QueueExists"), false, false, true, false},
        {"queue exists, scanner busy", Model::QueueExists, true, QStringLiteral("The scanner was added successfully."),
         QStringLiteral("QueueExists"), false, false, false, false},
        {"no queue", Model::NoQueue, false,
         QStringLiteral("Add this scanner to the system's printer settings."),
         QStringLiteral("Add_Device"), true, false, true, false},
        {"creating the queue", Model::CreatingQueue, false, connecting, {}, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Model::ConnectionLine line = Model::connectionLine(c.state, c.busy, 4, false);
        EXPECT_EQ(line.message, c.message);
        EXPECT_EQ(line.iconImage, c.icon);
        EXPECT_EQ(line.iconClickable, c.clickable);
        EXPECT_EQ(line.spinnerShown, c.spinner);
        EXPECT_EQ(line.scanEnabled, c.scanEnabled);
        EXPECT_EQ(line.moreInfo.has_value(), c.moreInfo);
    }
}

TEST(ScanTestPageModel, TheAdviceFollowsHowTheDeviceIsConnected) {
    const Model::MoreInfo usbAirPrint = Model::communicationAdvice(1, true);
    const Model::MoreInfo usb = Model::communicationAdvice(1, false);
    const Model::MoreInfo network = Model::communicationAdvice(4, true);
    for (const Model::MoreInfo &info : {usbAirPrint, usb, network})
        EXPECT_EQ(info.title, QStringLiteral("Unable to communicate with the device."));
    EXPECT_TRUE(usbAirPrint.description.startsWith(QStringLiteral("Check that the USB cable")));
    EXPECT_FALSE(usbAirPrint.description.contains(QStringLiteral("re-connect")));
    EXPECT_TRUE(usb.description.endsWith(QStringLiteral("and then re-connect.")));
    // The cable runs to this computer.
    EXPECT_TRUE(usbAirPrint.description.endsWith(QStringLiteral("USB ports on the device and this computer.")));
    EXPECT_TRUE(usb.description.contains(QStringLiteral("USB ports on the device and this computer. If")));
    EXPECT_EQ(network.description,
              QStringLiteral("Make sure your device is powered on and connected to the network, and then try again."));
    // The failed manager's line carries the same advice.
    EXPECT_EQ(Model::connectionLine(Model::ScannerInfoUnavailable, false, 1, false).moreInfo, usb);
}

TEST(ScanTestPageModel, ATestScanPrefersTheFlatbedThenTheFeeder) {
    EXPECT_EQ(Model::unitForTestScan({3, 0}), 0u);
    EXPECT_EQ(Model::unitForTestScan({1, 3}), 3u);
    EXPECT_EQ(Model::unitForTestScan({2, 1}), 2u);
    EXPECT_EQ(Model::unitForTestScan({}), std::nullopt);
}

TEST(ScanTestPageModel, TheCredentialsTypedLastAreOfferedUntilTheQueueExists) {
    Model model;
    EXPECT_EQ(model.credentialsUserName(QStringLiteral("login")), QStringLiteral("login"));
    model.rememberCredentials(QStringLiteral("admin"), QStringLiteral("secret"));
    EXPECT_EQ(model.credentialsUserName(QStringLiteral("login")), QStringLiteral("admin"));
    EXPECT_EQ(model.lastPassword(), QStringLiteral("secret"));
    model.managerStateChanged(Model::CreatingQueue);
    EXPECT_EQ(model.lastPassword(), QStringLiteral("secret"));
    model.managerStateChanged(Model::QueueExists);
    EXPECT_TRUE(model.lastPassword().isEmpty());
    EXPECT_EQ(model.credentialsUserName(QStringLiteral("login")), QStringLiteral("admin"));
}

} // namespace pravon::test
