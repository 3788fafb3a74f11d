// Road 2's world, a device in Wi-Fi setup mode, for the road tests that walk it (by pointer in
// RoadTest.cpp, by keyboard in KeyboardRoadTest.cpp): the computer's Wi-Fi mocked on the
// namespace's private system bus (NetworkManager, wpa_supplicant and polkit, started by road-net)
// with a radio on the user's home network, its profile active, and the device's setup network in
// range, its beacon carrying the maker's element (the model QZ Model 700, a live-UI model); behind
// it a simulated Vesk device on loopback (the setting SetupModeVeskURL names it, since the
// device's fixed setup address cannot be reached in a test) that joins the home network written to
// it, with its pass phrase, and then announces its IPP service over DNS-SD: the test printer of
// the peer wifi-printer, the device's printing on the home network. The device's documents say
// QZ Model 400, as the road's printer's do. The mocks' helpers read the computer's network state
// back for the walks' checks.
// Header-only. Threads: the main (GUI) thread. Owns the Vesk device; the settings it makes are
// removed when it goes.
#pragma once

#include "netconfig/processor/TVKWirelessPrinterConfigurationProcessor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/wifi/NetworkManagerClient.h"
#include "tests/discovery/setupmode/ScriptedWifiScans.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/TestPaths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHostAddress>
#include <QStringList>
#include <gtest/gtest.h>

namespace pravon::test {

// A method of a mock on the namespace's private system bus; its first answer as text.
inline QString mockCall(const QString &service, const QString &path, const QString &method,
                 const QVariantList &arguments,
                 const QString &interface = QStringLiteral("org.freedesktop.DBus.Mock")) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}
inline QString networkManager(const QString &method, const QVariantList &arguments) {
    return mockCall(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath, method, arguments);
}
// The names of NetworkManager's profiles, sorted.
inline QStringList profileNames() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        NetworkManagerClient::Service, NetworkManagerClient::SettingsPath,
        NetworkManagerClient::SettingsInterface, QStringLiteral("ListConnections"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
    QStringList names;
    const NetworkManagerClient client;
    for (const QString &path : NetworkManagerClient::objectPaths(reply.arguments().value(0)))
        names << client.connectionSettings(path)
                     .value(QStringLiteral("connection"))
                     .value(QStringLiteral("id"))
                     .toString();
    names.sort();
    return names;
}
// What `device` is connected with, as NetworkManager says: "<profile path> state <n>" of the
// device's active connection, which must be among the manager's active connections; empty when
// the device has none.
inline QString deviceConnection(const QString &device) {
    const NetworkManagerClient client;
    const Result<QVariant> active =
        client.property(NetworkManagerClient::Service, device, NetworkManagerClient::DeviceInterface,
                        QStringLiteral("ActiveConnection"));
    const QString activePath = active ? NetworkManagerClient::objectPath(active.value()) : QString();
    if (activePath.isEmpty() || activePath == QLatin1String("/"))
        return {};
    const Result<QVariant> listed =
        client.property(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath,
                        NetworkManagerClient::ManagerInterface, QStringLiteral("ActiveConnections"));
    if (!listed || !NetworkManagerClient::objectPaths(listed.value()).contains(activePath))
        return activePath + QStringLiteral(" (not among the manager's active connections)");
    const Result<QVariant> profile =
        client.property(NetworkManagerClient::Service, activePath,
                        NetworkManagerClient::ActiveConnectionInterface, QStringLiteral("Connection"));
    const Result<QVariant> state =
        client.property(NetworkManagerClient::Service, activePath,
                        NetworkManagerClient::ActiveConnectionInterface, QStringLiteral("State"));
    return QStringLiteral("%1 state %2")
        .arg(profile ? NetworkManagerClient::objectPath(profile.value()) : QStringLiteral("?"),
             state ? QString::number(state.value().toUInt()) : QStringLiteral("?"));
}

struct SetupModeRoadWorld {
    const QString home = QStringLiteral("Home-Road");
    const QString passPhrase = QStringLiteral("home-pass-phrase-7");
    const QString setupName = QStringLiteral("QZ-Setup-7F-Road");
    const QString setupBSSID = QStringLiteral("0A:51:7E:00:00:09");
    // The device's printing once it is on the home network (the peer wifi-printer).
    const QString printerName = qEnvironmentVariable("WIFI_PRINTER_NAME", QStringLiteral("QZ Model 400 [1A2B3C]"));
    const QString printerPort = qEnvironmentVariable("WIFI_PRINTER_PORT", QStringLiteral("8505"));
    const QString printerUuid = QStringLiteral("5a3c1e00-0000-4000-8000-00000000a1b2");
    test::VeskSimDevice device{veskSimDeviceDir()};
    QString radio;              // the computer's Wi-Fi device
    QString profile;            // the user's profile of the home network
    QStringList profilesBefore; // NetworkManager's profiles before the walk

    SetupModeRoadWorld() = default;
    SetupModeRoadWorld(const SetupModeRoadWorld &) = delete;
    SetupModeRoadWorld &operator=(const SetupModeRoadWorld &) = delete;
    ~SetupModeRoadWorld() {
        UserDefaults::standard().removeObject(TVKWirelessPrinterConfigurationProcessor::VeskURLKey);
        UserDefaults::standard().removeObject(TVKWirelessPrinterConfigurationProcessor::FoundDeviceVeskAttemptsKey);
    }

    // Starts the device and makes the computer's Wi-Fi; a failure is the calling test's.
    void prepare() {
        ASSERT_TRUE(device.start(QHostAddress(QHostAddress::LocalHost), 0));
        device.amendDocument(
            QStringLiteral("/DevMgmt/ProductConfigDyn.xml"),
            QStringLiteral(
                "<prdcfgdyn:ProductConfigDyn xmlns:prdcfgdyn=\"http://schemas.qz.example/prdcfgdyn/2009/03/16\" "
                "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\"><prdcfgdyn:ProductInformation>"
                "<dd:MakeAndModel>QZ Model 400</dd:MakeAndModel><dd:MakeAndModelBase>QZ Model 400"
                "</dd:MakeAndModelBase></prdcfgdyn:ProductInformation><prdcfgdyn:ProductSettings>"
                "<dd:DeviceName>QZ Model 400</dd:DeviceName></prdcfgdyn:ProductSettings>"
                "</prdcfgdyn:ProductConfigDyn>")
                .toUtf8());
        device.amendDocument(
            QStringLiteral("/DevMgmt/NetAppsDyn.xml"),
            QStringLiteral("<nadyn:NetAppsDyn xmlns:nadyn=\"http://schemas.qz.example/nadyn/2009/06/24\" "
                           "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\"><nadyn:DNSSDConfig>"
                           "<nadyn:ServiceName>%1</nadyn:ServiceName></nadyn:DNSSDConfig></nadyn:NetAppsDyn>")
                .arg(printerName.toHtmlEscaped())
                .toUtf8());
        ASSERT_TRUE(QString::fromUtf8(device.document(QStringLiteral("/DevMgmt/ProductConfigDyn.xml")))
                        .contains(QStringLiteral("<dd:MakeAndModel>QZ Model 400</dd:MakeAndModel>")));
        test::VeskSimDevice::Join join;
        join.delayMs = 300;
        join.announce = true;
        join.ippHost = qEnvironmentVariable("WIFI_PRINTER_HOST", QStringLiteral("qz-wifi-printer.local"));
        join.ippPort = quint16(printerPort.toUInt());
        // The device's air: the home network with its pass phrase. A profile naming another network,
        // another pass phrase or no security is refused, and the device never joins.
        join.networks = {{home.toUtf8(), passPhrase}};
        device.setJoin(join);
        UserDefaults::standard().setValue(TVKWirelessPrinterConfigurationProcessor::VeskURLKey,
                                          device.baseURL().toString());
        // The device found again on the home network is asked on port 80 of its announced host,
        // where nothing serves Vesk here: the writes that finish its configuration are refused,
        // after two attempts each instead of ten.
        UserDefaults::standard().setValue(TVKWirelessPrinterConfigurationProcessor::FoundDeviceVeskAttemptsKey, 2);

        radio = networkManager(QStringLiteral("AddWiFiDevice"),
                                             {QStringLiteral("road_wlan"), QStringLiteral("wlroad0"), uint(30)});
        ASSERT_FALSE(radio.isEmpty());
        const QString homeAP =
            networkManager(QStringLiteral("AddAccessPoint"),
                           {radio, QStringLiteral("road_home"), home, QStringLiteral("00:11:22:33:44:02"),
                            uint(2), uint(2412), uint(54000), uchar(70), uint(0x100)});
        networkManager(QStringLiteral("AddAccessPoint"),
                       {radio, QStringLiteral("road_setup"), setupName, setupBSSID, uint(2), uint(2437),
                        uint(54000), uchar(90), uint(0)});
        const QString supplicant =
            mockCall(NetworkManagerClient::SupplicantService, NetworkManagerClient::SupplicantPath,
                     QStringLiteral("AddInterface"), {QStringLiteral("wlroad0")});
        test::SetupBeacon beacon;
        // A model with the device's own setup pages (a live-UI model), which the Wi-Fi configuration
        // screen sets up.
        beacon.model = "QZ Model 700";
        beacon.serial = "CN4711";
        mockCall(NetworkManagerClient::SupplicantService, NetworkManagerClient::SupplicantPath,
                 QStringLiteral("AddBSS"),
                 {supplicant, QStringLiteral("road_setup"), setupBSSID, setupName,
                  QVariant::fromValue(quint16(2437)), QVariant::fromValue(qint16(-40)), false, QStringList(),
                  QStringList(), beacon.elements()});
        // The user's profile of the home network, active, its pass phrase stored nowhere.
        profile =
            networkManager(QStringLiteral("AddWiFiConnection"),
                           {radio, QStringLiteral("road_home_profile"), home, QStringLiteral("wpa-psk")});
        ASSERT_FALSE(profile.isEmpty());
        ASSERT_FALSE(
            networkManager(QStringLiteral("AddActiveConnection"),
                           {QStringList{radio}, profile, homeAP, QStringLiteral("road_home_active"), uint(2)})
                .isEmpty());
        mockCall(QStringLiteral("org.freedesktop.PolicyKit1"),
                 QStringLiteral("/org/freedesktop/PolicyKit1/Authority"), QStringLiteral("SetAllowed"),
                 {QStringList{QStringLiteral("org.freedesktop.NetworkManager.settings.modify.system"),
                              QStringLiteral("org.freedesktop.NetworkManager.network-control")}});
        profilesBefore = profileNames();
    }
};

} // namespace pravon::test
