// A Wi-Fi device of the test's own on the mocked NetworkManager (and wpa_supplicant) of the
// isolated network's private system bus, with the user's network in range, a browser over it,
// and readings of what NetworkManager holds: the network the device has joined and the profiles.
// Main thread only; only inside tests/peers/isolated-net.
#pragma once

#include "netconfig/state/TVKWirelessNetworkBrowser.h"
#include "platform/wifi/NetworkManagerClient.h"
#include "platform/wifi/NetworkManagerWifiBackend.h"
#include "tests/support/RunLoopWait.h"

#include <QDBusMessage>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pravon::test {

class MockedWifiNetwork {
public:
    static inline const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

    static QVariantList busCall(const QString &service, const QString &path, const QString &interface,
                                const QString &method, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply.arguments();
    }
    static QString networkManagerMock(const QString &method, const QVariantList &arguments) {
        const QVariantList reply = busCall(NetworkManagerClient::Service, NetworkManagerClient::ManagerPath,
                                           MockInterface, method, arguments);
        return reply.isEmpty() ? QString() : reply.first().toString();
    }

    // A device and the user's WPA2 network "Home-<unique>" (2.4 GHz), plus the access points given.
    explicit MockedWifiNetwork(const QString &tag) {
        static int serial = 0;
        unique = QStringLiteral("%1_%2_%3").arg(tag).arg(::getpid()).arg(++serial);
        interfaceName = QStringLiteral("wlp%1").arg(::getpid() % 10000 * 100 + serial);
        homeName = QStringLiteral("Home-%1").arg(unique);
        device = networkManagerMock(QStringLiteral("AddWiFiDevice"),
                                    {QStringLiteral("pravon_wlan_") + unique, interfaceName, uint(30)});
        homeAccessPoint = addAccessPoint(QStringLiteral("home"), homeName, QStringLiteral("00:11:22:33:44:02"), 2412, true);
        NetworkManagerWifiBackend::Options options;
        options.interfaceName = interfaceName;
        options.scanTimeout = std::chrono::seconds(5);
        backend = std::make_shared<NetworkManagerWifiBackend>(NetworkManagerClient(), options);
        browser = TVKWirelessNetworkBrowser::make(backend, {});
    }
    ~MockedWifiNetwork() { browser->shutDown(true); }

    QString addAccessPoint(const QString &key, const QString &ssid, const QString &bssid, uint frequency, bool wpa) {
        return networkManagerMock(QStringLiteral("AddAccessPoint"),
                                  {device, QStringLiteral("pravon_%1_%2").arg(key, unique), ssid, bssid, uint(2),
                                   frequency, uint(54000), uchar(70), uint(wpa ? 0x100 : 0)});
    }

    // Joins through the browser and waits until the browser has read the joined network.
    bool join(const QString &name, const std::optional<QString> &password) {
        bool done = false;
        std::optional<Error> result;
        browser->requestAssociationToNetworkWithName(name, password, [&](const std::optional<Error> &error) {
            result = error;
            done = true;
        });
        if (!spinUntil([&] { return done; }, std::chrono::seconds(60)) || result)
            return false;
        return readState() && browser->associatedNetworkName().get() == std::optional<QString>(name);
    }
    bool readState() {
        bool done = false;
        browser->updateInterfaceState([&] { done = true; });
        return spinUntil([&] { return done; });
    }
    // The name of the network the device has joined, as NetworkManager says; null for none.
    QString joinedName() const {
        NetworkManagerClient client;
        const QString ap = client.joinedAccessPointPath(device);
        return ap.isEmpty() || ap == QLatin1String("/") ? QString() : QString::fromUtf8(client.ssidOfAccessPoint(ap));
    }
    // The ids of every connection profile NetworkManager holds.
    static QStringList profileIds() {
        NetworkManagerClient client;
        QStringList ids;
        const QVariantList reply = busCall(NetworkManagerClient::Service, NetworkManagerClient::SettingsPath,
                                           NetworkManagerClient::SettingsInterface, QStringLiteral("ListConnections"), {});
        for (const QString &path : NetworkManagerClient::objectPaths(reply.value(0)))
            ids.append(client.connectionSettings(path).value(QStringLiteral("connection")).value(QStringLiteral("id")).toString());
        return ids;
    }

    QString unique, interfaceName, homeName, device, homeAccessPoint;
    std::shared_ptr<NetworkManagerWifiBackend> backend;
    std::shared_ptr<TVKWirelessNetworkBrowser> browser;
};

} // namespace pravon::test
