// A listed network whose security the scan could not tell opens the hidden-network sheet
// prefilled; the device is then told the network by the bytes the air carries, even where they
// are not UTF-8 (an "E9" stays "E9", never the replacement character's "EFBFBD") or take far more
// than 32 bytes as text (32 x FF), and also after edits that leave the field showing the listed
// name again; a name the user changed is told as the typed text. The device here is a simulated one that knows the networks of
// its air: it joins the network named by those bytes with its pass phrase, and refuses any other
// name or pass phrase as a device does (its adapter never connects).
#include "netconfig/vesk/TVKVeskEngine.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "screens/context/TVKModelContext.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/setup/TVKJoinHiddenNetworkSheet.h"
#include "screens/setup/TVKPrinterConfigurationViewControllerPlus.h"
#include "tests/netconfig/processor/ProcessorRoadSupport.h"
#include "tests/screens/setup/ScriptedConfigurationScreen.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/TestPaths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

const QString PassPhrase = QStringLiteral("air-pass-phrase-1");

// A network as the scan reports it: its name's bytes, and a privacy bit with a key management no
// profile knows, so that its security is not defined.
TVKWirelessNetworkPtr unknownSecurityNetwork(const QByteArray &ssid) {
    TVKWirelessScanRecord record;
    record.ssid = ssid;
    record.BSSID = QStringLiteral("00:11:22:33:44:66");
    record.rssi = -50;
    record.channel = 6;
    record.band = TVKWirelessScanRecord::Band::Band2GHz;
    record.privacy = true;
    record.rsnKeyManagement = {QStringLiteral("vendor-suite")};
    return std::make_shared<const TVKWirelessNetwork>(record);
}

// The configuration screen over a scripted processor, in a window of its own.
struct Screen {
    Screen() {
        printer->name = QStringLiteral("QZ Office");
        screen = test::makeScriptedConfigurationScreen(context, printer, port);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(screen->view());
        window.resize(720, 480);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowExposed(&window);
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
    }
    ~Screen() {
        screen->viewWillDisappear(false);
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What the user does to the prefilled name before joining.
    enum class NameEdit { None, TypedAndDeleted, Typed };

    // The network chosen from the list, Join, the name edited, WPA chosen in the sheet with the
    // pass phrase typed, Return: what the screen hands the processor.
    TVKVeskWirelessNetworkPtr joinThroughTheSheet(const TVKWirelessNetworkPtr &network,
                                                  NameEdit edit = NameEdit::None) {
        port->networks = std::make_shared<const TVKWirelessNetworkSet>(QList<TVKWirelessNetworkPtr>{network});
        screen->model().processorDidChangeAvailableNetworks();
        screen->model().selectNetwork(network);
        screen->joinButton()->click();
        TVKJoinHiddenNetworkSheet *sheet = screen->hiddenNetworkSheetController();
        EXPECT_NE(sheet, nullptr) << "a network of unknown security asks in the hidden-network sheet";
        if (!sheet)
            return nullptr;
        EXPECT_EQ(sheet->networkNameTextField()->text(), network->networkName())
            << "prefilled with the shown name";
        if (edit != NameEdit::None) {
            QLineEdit *name = sheet->networkNameTextField();
            name->setFocus();
            QTest::keyClick(name, Qt::Key_End);
            QTest::keyClicks(name, QStringLiteral("X"));
            EXPECT_EQ(name->text(), network->networkName() + QLatin1Char('X'));
            if (edit == NameEdit::TypedAndDeleted) {
                QTest::keyClick(name, Qt::Key_Backspace);
                EXPECT_EQ(name->text(), network->networkName()) << "the edit restores the shown name";
            }
        }
        sheet->securityPopup()->setCurrentIndex(
            sheet->securityPopup()->findData(QStringLiteral("WPA_PSK_or_WPA2")));
        sheet->passwordTextField()->setFocus();
        QTest::keyClicks(sheet->passwordTextField(), PassPhrase);
        EXPECT_TRUE(sheet->joinButton()->isEnabled());
        QTest::keyClick(sheet->passwordTextField(), Qt::Key_Return);
        if (port->starts.isEmpty()) {
            ADD_FAILURE() << "Join did not start the configuration";
            return nullptr;
        }
        EXPECT_EQ(port->starts.last().password.value_or(QString()), PassPhrase);
        return port->starts.last().network;
    }

    TVKSetupSession session;
    TVKModelContext models{session, {}};
    TVKScreenContext context{models, {}};
    std::shared_ptr<test::SettablePrinter> printer = std::make_shared<test::SettablePrinter>();
    QWidget window;
    test::ScriptedPort *port = nullptr;
    std::shared_ptr<TVKPrinterConfigurationViewControllerPlus> screen;
};

// A simulated device of the test's own whose air holds the given networks.
struct Device {
    explicit Device(const QList<test::VeskSimDevice::KnownNetwork> &air) {
        EXPECT_TRUE(folder.isValid() &&
                    test::copyVeskDeviceWithUUID(test::veskSimDeviceDir(), folder.path(),
                                                 QUuid::createUuid().toString(QUuid::WithoutBraces)));
        sim = std::make_shared<test::VeskSimDevice>(folder.path());
        EXPECT_TRUE(sim->start(QHostAddress(QHostAddress::LocalHost), 0));
        test::VeskSimDevice::Join join;
        join.networks = air;
        sim->setJoin(join);
    }
    ~Device() { sim->stop(); }

    // The association as the engine writes it; the engine's answer (no error: joined).
    std::optional<Error> associate(const TVKVeskWirelessNetworkPtr &network, const QString &passPhrase) {
        auto engine = TVKVeskEngine::make(sim->baseURL());
        engine->setAssociationCheckTiming(200ms, 3s);
        bool finished = false;
        std::optional<Error> answer;
        engine->scheduleAssociationToWirelessNetwork(
            network,
            TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(passPhrase),
            [&](const TVKVeskWirelessNetworkPtr &, const std::optional<Error> &error) {
                finished = true;
                answer = error;
            });
        EXPECT_TRUE(test::spinUntil([&] { return finished; }, 60s)) << "the association never answered";
        return answer;
    }
    // The SSIDs of the profiles written to the device, as written.
    QStringList writtenSSIDs() const {
        QStringList SSIDs;
        for (const QJsonValue &value : sim->recordedRequests()) {
            const QJsonObject request = value.toObject();
            if (request.value(QStringLiteral("method")).toString() != QLatin1String("PUT") ||
                !request.value(QStringLiteral("path"))
                     .toString()
                     .startsWith(QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active")))
                continue;
            const QString body = request.value(QStringLiteral("body")).toString();
            const qsizetype open = body.indexOf(QStringLiteral("SSID>"));
            const qsizetype close = body.indexOf(QLatin1Char('<'), open);
            if (open >= 0 && close > open)
                SSIDs.append(body.mid(open + 5, close - open - 5));
        }
        return SSIDs;
    }

    QTemporaryDir folder;
    std::shared_ptr<test::VeskSimDevice> sim;
};

} // namespace

TEST(HiddenNetworkBytes, AListedNetworkIsJoinedByTheBytesOfTheAir) {
    using Edit = Screen::NameEdit;
    const QByteArray latin1("Caf\xE9-Net");
    const struct {
        const char *name;
        QByteArray ssid;
        Edit edit;
        QByteArray told; // the name's bytes the device is told
    } cases[] = {
        {"Latin-1 name", latin1, Edit::None, latin1},
        {"32 x FF", QByteArray(32, '\xFF'), Edit::None, QByteArray(32, '\xFF')},
        {"Latin-1 name, a character typed and deleted", latin1, Edit::TypedAndDeleted, latin1},
        // The text shown for the E9 is the replacement character: as typed text it is its UTF-8.
        {"Latin-1 name, a character typed", latin1, Edit::Typed, QByteArray("Caf\xEF\xBF\xBD-NetX")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TVKWirelessNetworkPtr listed = unknownSecurityNetwork(c.ssid);
        ASSERT_FALSE(listed->isSecurityModelDefined());
        TVKVeskWirelessNetworkPtr entered;
        {
            Screen screen;
            entered = screen.joinThroughTheSheet(listed, c.edit);
        }
        ASSERT_TRUE(entered);
        EXPECT_EQ(entered->SSID(), QString::fromLatin1(c.told.toHex().toUpper()));
        EXPECT_EQ(entered->isDiscoverable(), c.told == c.ssid) << "only the listed name is among the visible ones";

        // The device's air holds the listed network alone: it joins only when told its bytes.
        const bool joins = c.told == c.ssid;
        Device device({{c.ssid, PassPhrase}});
        const std::optional<Error> joined = device.associate(entered, PassPhrase);
        EXPECT_EQ(!joined, joins) << (joined ? joined->toString().toStdString() : std::string("joined"));
        EXPECT_EQ(device.sim->state().value(QStringLiteral("joined")).toBool(), joins);
        ASSERT_FALSE(device.writtenSSIDs().isEmpty());
        EXPECT_EQ(device.writtenSSIDs().last().toUpper(), QString::fromLatin1(c.told.toHex().toUpper()))
            << "the device was told another network";
    }
}

// The device refuses a network it does not have in its air and a wrong pass phrase: its adapter
// never connects, and the engine's check ends in "not joined" (7).
TEST(HiddenNetworkBytes, TheDeviceRefusesAnUnknownNetworkAndAWrongPassPhrase) {
    const QByteArray air("Home-Air");
    const auto network = [](const QByteArray &ssid) {
        return std::make_shared<TVKVeskWirelessNetwork>(QString::fromLatin1(ssid.toHex().toUpper()),
                                                        QString(), -1.0, QStringLiteral("WPA_PSK_or_WPA2"),
                                                        QStringLiteral("infrastructure"), false);
    };
    const struct {
        const char *name;
        QByteArray ssid;
        QString passPhrase;
        bool joins;
    } cases[] = {
        {"known, right pass phrase", air, PassPhrase, true},
        {"known, wrong pass phrase", air, QStringLiteral("not-the-pass-phrase"), false},
        {"unknown network", QByteArray("Elsewhere"), PassPhrase, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Device device({{air, PassPhrase}});
        const std::optional<Error> answer = device.associate(network(c.ssid), c.passPhrase);
        EXPECT_EQ(device.sim->state().value(QStringLiteral("joined")).toBool(), c.joins);
        EXPECT_EQ(device.sim->state().value(QStringLiteral("refused")).toBool(), !c.joins);
        if (c.joins) {
            EXPECT_FALSE(answer);
        } else {
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->code, 7);
        }
    }
}
