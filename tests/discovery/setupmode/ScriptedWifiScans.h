// Wi-Fi scans as a test scripts them: the maker's beacon element built from its fields, access
// points and networks of the computer's scan, and a Wi-Fi browser over a simulated radio whose
// monitoring loop runs on a clock that only the test advances, so that each scripted scan is
// published exactly once and in order. Header-only; main thread.
#pragma once

#include "netconfig/state/TVKWirelessInterface.h"
#include "netconfig/state/TVKWirelessNetworkBrowser.h"
#include "platform/wifi/SimulatedWifiBackend.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/ScriptedBrowserClock.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <chrono>
#include <optional>

namespace pravon::test {

// The fields of the maker's vendor element in a setup network's beacon.
struct SetupBeacon {
    bool connected = false;
    bool configured = false;
    bool supports5GHz = false;
    QByteArray model;
    QByteArray serial;
    QByteArray uuid;           // 16 bytes, or none
    std::optional<quint32> channelBits; // bit n: the n-th 5 GHz channel of 34, 36, 38, ...
    QByteArray oui = QByteArray::fromHex("0A517E");

    QByteArray elements() const {
        const auto tlv = [](quint8 type, const QByteArray &value) {
            return QByteArray(1, char(type)) + QByteArray(1, char(value.size())) + value;
        };
        const char flags = char((configured ? 0x02 : 0) | (connected ? 0x04 : 0) | (supports5GHz ? 0x08 : 0));
        QByteArray body = oui + tlv(0, QByteArray(3, '\0') + QByteArray(1, flags));
        if (!model.isEmpty())
            body += tlv(3, model);
        if (!serial.isEmpty())
            body += tlv(5, serial);
        if (!uuid.isEmpty())
            body += tlv(6, uuid);
        if (channelBits) {
            QByteArray bits(4, '\0');
            for (int i = 0; i < 4; ++i)
                bits[i] = char((*channelBits >> (24 - 8 * i)) & 0xFF);
            body += tlv(11, bits);
        }
        // An SSID element first, as in a real beacon.
        return tlv(0, "x") + tlv(221, body);
    }
};

inline WifiAccessPoint scannedAccessPoint(const QByteArray &ssid, int frequencyMHz = 2437,
                                          const QByteArray &elements = QByteArray(), const QString &bssid = QString()) {
    WifiAccessPoint ap;
    ap.ssid = ssid;
    ap.bssid = bssid.isEmpty() ? QStringLiteral("0A:51:7E:00:%1:%2")
                                     .arg(qHash(ssid) % 90 + 10)
                                     .arg(frequencyMHz % 90 + 10)
                               : bssid;
    ap.frequencyMHz = frequencyMHz;
    ap.rssi = -50;
    ap.informationElements = elements;
    return ap;
}

inline TVKWirelessNetworkPtr scannedNetwork(const QByteArray &ssid, int frequencyMHz = 2437,
                                            const QByteArray &elements = QByteArray()) {
    return std::make_shared<const TVKWirelessNetwork>(
        TVKWirelessInterface::scanRecordOfAccessPoint(scannedAccessPoint(ssid, frequencyMHz, elements)));
}

// A Wi-Fi browser over a simulated radio (powered, nothing in range) with its monitoring loop
// running on the scripted clock.
class ScriptedWifiScans {
public:
    ScriptedWifiScans() : browser(TVKWirelessNetworkBrowser::make(backend, clock.timing())) {}
    ~ScriptedWifiScans() { browser->shutDown(true); }
    ScriptedWifiScans(const ScriptedWifiScans &) = delete;
    ScriptedWifiScans &operator=(const ScriptedWifiScans &) = delete;

    // Starts the monitoring loop and waits for its first turn to end.
    bool startMonitoring() {
        const int before = clock.scheduled();
        browser->startMonitoringInterfaceState();
        return pollUntil([&] { return clock.scheduled() > before; });
    }
    // Runs one turn of the monitoring loop and waits until it has ended.
    bool turn() {
        const int before = clock.scheduled();
        clock.advance(TVKWirelessNetworkBrowser::MonitoringInterval);
        return pollUntil([&] { return clock.scheduled() > before; });
    }
    // Puts `accessPoints` in range and runs turns until the browser has scanned them and
    // published the result (scanning must be on). A result of an earlier scan that was still on
    // its way (the loop's first turn, when the test did not wait for it) is passed over.
    bool scan(const QList<WifiAccessPoint> &accessPoints) {
        backend->setNetworks(accessPoints);
        QStringList expected;
        for (const WifiAccessPoint &ap : accessPoints)
            expected.append(QString::fromUtf8(ap.ssid));
        expected.sort();
        for (int attempt = 0; attempt < 3; ++attempt) {
            const quint64 published = browser->availableNetworksUpdates().get();
            const int scans = backend->counts().scans;
            for (int i = 0; i < 8 && backend->counts().scans == scans; ++i)
                if (!turn())
                    return false;
            if (backend->counts().scans == scans)
                return false;
            if (!spinUntil([&] { return browser->availableNetworksUpdates().get() > published; }))
                return false;
            if (publishedNames() == expected)
                return true;
        }
        return false;
    }
    QStringList publishedNames() const {
        QStringList names;
        for (const TVKWirelessNetworkPtr &network : browser->availableNetworks().get().value_or(
                 TVKWirelessNetworkBrowser::Networks()))
            names.append(network->name());
        names.sort();
        return names;
    }

    ScriptedBrowserClock clock;
    std::shared_ptr<SimulatedWifiBackend> backend = std::make_shared<SimulatedWifiBackend>();
    std::shared_ptr<TVKWirelessNetworkBrowser> browser;
};

} // namespace pravon::test
