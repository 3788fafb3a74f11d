// The development builds' simulated USB bus named by the environment: which descriptions it
// takes and which it refuses (leaving the real bus), and, once installed, the whole Vesk road over
// it: a session on the device's "veskusb" URL finds the device through the process's shared
// backend, and each exchange reaches the simulated Vesk device on its loopback port over a
// connection that ends with the exchange.
#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/usb/VKUSBSimulatedBus.h"
#include "devicekit/vesk/VKVeskSession.h"
#include "devicekit/vesk/VKVeskSingleOperationDescriptor.h"
#include "devicekit/xml/VKXMLDocument.h"
#include "platform/usb/UsbBackend.h"
#include "tests/devicekit/vesk/VeskSessionOutcome.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;

struct DescriptionCase {
    const char *name;
    QString text;
    bool accepted;
    QString serial;        // accepted: the serial number
    QString model;         // accepted: the model
    std::uint16_t port;    // accepted: the Vesk port
    QString errorContains; // refused: part of the reason
};

TEST(USBSimulatedBus, DescriptionsAreTakenOrRefused) {
    const QString longSerial(33, QLatin1Char('A'));
    const DescriptionCase cases[] = {
        {"serial and port",
         QStringLiteral("serial=ROAD3&vesk-port=8601"),
         true,
         QStringLiteral("ROAD3"),
         QStringLiteral("QZ Model 400"),
         8601,
         {}},
        {"with a model",
         QStringLiteral("model=QZ Model 700&serial=CN-4711&vesk-port=1"),
         true,
         QStringLiteral("CN-4711"),
         QStringLiteral("QZ Model 700"),
         1,
         {}},
        {"no serial", QStringLiteral("vesk-port=8601"), false, {}, {}, 0, QStringLiteral("no serial")},
        {"no port", QStringLiteral("serial=ROAD3"), false, {}, {}, 0, QStringLiteral("no vesk-port")},
        {"port out of range",
         QStringLiteral("serial=ROAD3&vesk-port=65536"),
         false,
         {},
         {},
         0,
         QStringLiteral("vesk-port")},
        {"port not a number",
         QStringLiteral("serial=ROAD3&vesk-port=86x"),
         false,
         {},
         {},
         0,
         QStringLiteral("vesk-port")},
        // The serial number becomes a host name of the Vesk URL and a field of the device ID.
        {"serial with a slash",
         QStringLiteral("serial=a/b&vesk-port=8601"),
         false,
         {},
         {},
         0,
         QStringLiteral("serial")},
        {"serial too long",
         QStringLiteral("serial=%1&vesk-port=8601").arg(longSerial),
         false,
         {},
         {},
         0,
         QStringLiteral("serial")},
        {"model that would end a device-ID field",
         QStringLiteral("serial=R&vesk-port=1&model=QZ;CLS:SCANNER"),
         false,
         {},
         {},
         0,
         QStringLiteral("model")},
        {"unknown key",
         QStringLiteral("serial=R&vesk-port=1&host=192.0.2.1"),
         false,
         {},
         {},
         0,
         QStringLiteral("unknown key \"host\"")},
        {"longer than the limit",
         QStringLiteral("serial=R&vesk-port=1&model=") + QString(600, QLatin1Char('M')),
         false,
         {},
         {},
         0,
         QStringLiteral("longer than")},
    };
    for (const DescriptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto description = VKUSBSimulatedBus::parse(c.text, &error);
        ASSERT_EQ(description.has_value(), c.accepted) << error.toStdString();
        if (c.accepted) {
            EXPECT_EQ(description->serialNumber, c.serial);
            EXPECT_EQ(description->model, c.model);
            EXPECT_EQ(description->veskPort, c.port);
        } else {
            EXPECT_TRUE(error.contains(c.errorContains)) << error.toStdString();
        }
    }
}

// The environment variable for the length of one test.
struct ScopedEnvironment {
    explicit ScopedEnvironment(const QByteArray &value) {
        qputenv(VKUSBSimulatedBus::EnvironmentVariable, value);
    }
    ~ScopedEnvironment() {
        qunsetenv(VKUSBSimulatedBus::EnvironmentVariable);
        UsbBackend::setShared(nullptr);
    }
};

TEST(USBSimulatedBus, ARefusedDescriptionLeavesTheBusAsItWas) {
    const ScopedEnvironment environment("serial=ROAD3");
    auto before = SimulatedUsbBackend::make();
    UsbBackend::setShared(before);
    EXPECT_FALSE(VKUSBSimulatedBus::installFromEnvironment());
    EXPECT_EQ(UsbBackend::shared(), before);
}

TEST(USBSimulatedBus, InstalledTheDeviceAnswersVeskFromItsLoopbackPort) {
    test::VeskSimDevice responder(test::veskSimDeviceDir());
    ASSERT_TRUE(responder.start(QHostAddress(QHostAddress::LocalHost), 0))
        << responder.errorString().toStdString();
    const ScopedEnvironment environment(
        QStringLiteral("serial=SIMBUS1&vesk-port=%1").arg(responder.baseURL().port()).toLatin1());
    ASSERT_TRUE(VKUSBSimulatedBus::installFromEnvironment());

    // The session's USB provider looks the serial number up on the shared backend: only the
    // installed bus has a device of that number.
    auto session = VKVeskSession::make(QUrl(), QUrl(QStringLiteral("veskusb://SIMBUS1/")), false, false, {},
                                       std::make_shared<VKMemoryCredentialStore>());
    test::VeskSessionOutcome tree, product;
    session->scheduleRequestWithDescriptor(
        std::make_shared<VKVeskSingleOperationDescriptor>(QStringLiteral("tree"),
                                                          QStringLiteral("/DevMgmt/DiscoveryTree.xml"),
                                                          &VKXMLDocument::staticClass(), false, 30s, 1, 50ms),
        tree.block());
    ASSERT_TRUE(test::pollUntil([&] { return tree.calls > 0; }, 60s));
    ASSERT_FALSE(tree.error) << tree.error->toString().toStdString();
    session->scheduleRequestWithDescriptor(
        std::make_shared<VKVeskSingleOperationDescriptor>(QStringLiteral("product"),
                                                          QStringLiteral("/DevMgmt/ProductConfigDyn.xml"),
                                                          &VKXMLDocument::staticClass(), false, 30s, 1, 50ms),
        product.block());
    ASSERT_TRUE(test::pollUntil([&] { return product.calls > 0; }, 60s));
    ASSERT_FALSE(product.error) << product.error->toString().toStdString();
    ASSERT_TRUE(std::dynamic_pointer_cast<VKXMLDocument>(product.result));

    // The simulated device on the loopback port saw both requests.
    QStringList paths;
    for (const QJsonValue &record : responder.recordedRequests())
        paths << record.toObject().value(QStringLiteral("path")).toString();
    EXPECT_TRUE(paths.contains(QStringLiteral("/DevMgmt/DiscoveryTree.xml")))
        << paths.join(' ').toStdString();
    EXPECT_TRUE(paths.contains(QStringLiteral("/DevMgmt/ProductConfigDyn.xml")))
        << paths.join(' ').toStdString();
    // Each exchange's connection ends with the release of the interface: none is left open.
    EXPECT_TRUE(test::pollUntil(
        [&] { return responder.state().value(QStringLiteral("openConnections")).toInt() == 0; }, 30s))
        << responder.state().value(QStringLiteral("openConnections")).toInt();
    responder.stop();
}

} // namespace
} // namespace pravon
