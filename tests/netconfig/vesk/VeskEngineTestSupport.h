// What the Vesk engine's tests share: a fixture on the simulated device of the CTest fixture
// "vesk_sim" (reset before and after each test), engines with an in-memory credential store and
// a short check interval, a completion recorder that waits on the main run loop, and readers of
// the device's request log. Main thread only.
#pragma once

#include "devicekit/http/VKMemoryCredentialStore.h"
#include "netconfig/vesk/TVKVeskEngine.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace pravon::test {

// The simulated device's resources the engine reads and writes.
inline const QString kTree = QStringLiteral("/DevMgmt/DiscoveryTree.xml");
inline const QString kProduct = QStringLiteral("/DevMgmt/ProductConfigDyn.xml");
inline const QString kNetApps = QStringLiteral("/DevMgmt/NetAppsDyn.xml");
inline const QString kSecureConfiguration = QStringLiteral("/DevMgmt/NetAppsSecure/Configuration.xml");
inline const QString kAdapters = QStringLiteral("/IoMgmt/Adapters");
inline const QString kNetworks = QStringLiteral("/IoMgmt/Adapters/wifi0/WifiNetworks");
inline const QString kProfile = QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active");

inline const QUrl kVeskSimURL(QStringLiteral("http://127.0.0.1:8601/"));

// One completion: whether it came, how often, its value and error.
template <typename T> struct Completion {
    bool finished = false;
    int calls = 0;
    T value{};
    std::optional<Error> error;
    void finish(T v, const std::optional<Error> &e) {
        finished = true;
        ++calls;
        value = std::move(v);
        error = e;
    }
    // Runs the main run loop until the completion came or the (generous) limit passed.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return pollUntil([this] { return finished; }, limit);
    }
};

// "Home", a WPA2 network the device's scan lists.
inline TVKVeskWirelessNetworkPtr homeNetwork() {
    return std::make_shared<TVKVeskWirelessNetwork>(QStringLiteral("486F6D65"), QString(), 0.6,
                                                    QStringLiteral("WPA2"), QStringLiteral("infrastructure"),
                                                    true);
}

inline QStringList paths(const QJsonArray &records) {
    QStringList result;
    for (const auto &record : records)
        result.append(record.toObject().value(QStringLiteral("path")).toString());
    return result;
}

inline QString body(const QJsonValue &record) {
    return record.toObject().value(QStringLiteral("body")).toString();
}

inline std::string dump(const QJsonArray &records) {
    QStringList lines;
    for (const auto &record : records)
        lines.append(record.toObject().value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                     record.toObject().value(QStringLiteral("path")).toString());
    return lines.join(QLatin1Char('\n')).toStdString();
}

// A document of the simulated device's folder, as it starts.
inline QString deviceDocument(const QString &path) {
    QFile file(pravon::test::veskSimDeviceDir() + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class VeskEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(control.reset()) << "the simulated device does not answer on 8601"; }
    void TearDown() override { (void)control.reset(); }

    // An engine on the device, credentials only from `block`, check cycles every 200 ms.
    TVKVeskEngineRef makeEngine(TVKVeskEngine::CredentialsResolveBlock block = {}) {
        auto engine = TVKVeskEngine::make(kVeskSimURL, TVKVeskEngine::DefaultInitialRetriesCount,
                                          std::move(block), std::make_shared<VKMemoryCredentialStore>());
        engine->setAssociationCheckTiming(std::chrono::milliseconds(200), std::chrono::seconds(60));
        return engine;
    }

    VeskSimControl control{kVeskSimURL};
};

} // namespace pravon::test
