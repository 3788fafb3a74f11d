// The Vesk engine over the transports a device in setup mode offers, against simulated devices of
// its own (plain HTTP and HTTPS with a self-signed certificate, on free loopback ports): the whole
// road works over HTTPS, and a profile write answered with a redirection goes nowhere else, the
// pass phrase included, and fails; over USB, an interface another program holds gives code 18.
#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "devicekit/usb/VKUSBStreamClock.h"
#include "devicekit/vesk/VKVeskError.h"
#include "netconfig/vesk/TVKVeskEngine.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "platform/usb/UsbBackend.h"
#include "tests/netconfig/vesk/VeskEngineTestSupport.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/http/HTTPTestServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

const QString kPassPhrase = QStringLiteral("hunter22-relay");

// A simulated device of this test alone.
std::unique_ptr<VeskSimDevice> startDevice(bool tls) {
    auto device = std::make_unique<VeskSimDevice>(veskSimDeviceDir());
    if (!device->start(QHostAddress(QHostAddress::LocalHost), 0, tls))
        return nullptr;
    return device;
}

TVKVeskEngineRef makeEngine(const QUrl &baseURL) {
    auto engine = TVKVeskEngine::make(baseURL, TVKVeskEngine::DefaultInitialRetriesCount, {},
                                      std::make_shared<VKMemoryCredentialStore>());
    engine->setAssociationCheckTiming(std::chrono::milliseconds(200), std::chrono::seconds(60));
    return engine;
}

Completion<TVKVeskWirelessNetworkPtr> associate(const TVKVeskEngineRef &engine, const TVKVeskWirelessNetworkPtr &network) {
    Completion<TVKVeskWirelessNetworkPtr> associated;
    engine->scheduleAssociationToWirelessNetwork(
        network, TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(kPassPhrase),
        [&](const TVKVeskWirelessNetworkPtr &n, const std::optional<Error> &error) { associated.finish(n, error); });
    EXPECT_TRUE(associated.wait(60s));
    return associated;
}

// The pass phrase as the profile carries it: in clear or hex-encoded.
bool carriesPassPhrase(const QString &text) {
    return text.contains(kPassPhrase) ||
           text.contains(QString::fromLatin1(kPassPhrase.toUtf8().toHex()), Qt::CaseInsensitive);
}

QJsonArray puts(const VeskSimDevice &device) {
    QJsonArray result;
    for (const auto &record : device.recordedRequests())
        if (record.toObject().value(QStringLiteral("method")).toString() == QLatin1String("PUT"))
            result.append(record);
    return result;
}

// A clock whose waits pass at once: the USB stream's open attempts (a minute of them) take no time.
class InstantClock : public VKUSBStreamClock {
public:
    RunLoop::TimePoint now() override { return now_; }
    bool wait(RunLoop &loop, double seconds, const std::function<bool()> &cancelled) override {
        now_ += std::chrono::duration_cast<RunLoop::Clock::duration>(std::chrono::duration<double>(seconds));
        loop.runOnce(RunLoop::Clock::now());
        return cancelled && cancelled();
    }

private:
    RunLoop::TimePoint now_ = RunLoop::Clock::now();
};

// Over USB, a Vesk interface that another program holds ends the read with code 18; the same
// device with its interface free answers.
TEST(VeskEngineTransport, ABusyUSBInterfaceGivesCode18) {
    const auto usb = SimulatedUsbBackend::make();
    UsbBackend::setShared(usb);
    VKUSBStreamClock::setShared(std::make_shared<InstantClock>());
    const QString serial = QStringLiteral("QZBUSY%1").arg(::getpid());
    const auto responder = std::make_shared<VeskSimDevice>(veskSimDeviceDir());
    const auto device = VeskSimUsbFunction::makeDevice(responder, serial, VKUSBConstatns::QZVendorID());
    usb->plug(device);
    const struct {
        bool held;
        int code; // 0: read
    } cases[] = {{true, TVKVeskEngineError::DeviceConnectionRefused}, {false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held ? "held elsewhere" : "free");
        device->setHeldElsewhere(VeskSimUsbFunction::kVeskInterface, c.held);
        const auto engine = makeEngine(QUrl(QStringLiteral("veskusb://%1/").arg(serial)));
        Completion<bool> done;
        engine->scheduleRetrievingProductConfiguration(
            [&](const QString &model, const QString &, const QString &uuid, const QString &,
                const std::optional<Error> &error) { done.finish(!model.isNull() && !uuid.isNull(), error); });
        ASSERT_TRUE(done.wait(120s));
        if (c.code == 0) {
            EXPECT_FALSE(done.error) << done.error->toString().toStdString();
            EXPECT_TRUE(done.value);
            continue;
        }
        ASSERT_TRUE(done.error);
        EXPECT_EQ(done.error->domain, TVKVeskEngineError::domain());
        EXPECT_EQ(done.error->code, c.code);
        EXPECT_FALSE(done.value);
    }
    usb->unplug(device);
    VKUSBStreamClock::setShared(nullptr);
    UsbBackend::setShared(nullptr);
}

} // namespace

// The device's first contact is HTTPS with a certificate nothing can validate: the engine reads,
// writes the profile and sees the device join over it.
TEST(VeskEngineTransport, AssociatesADeviceOverHTTPSWithASelfSignedCertificate) {
    auto device = startDevice(true);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->baseURL().scheme(), QStringLiteral("https"));
    VeskSimDevice::Join join;
    join.delayMs = 300;
    device->setJoin(join);
    auto engine = makeEngine(device->baseURL());
    const auto home = homeNetwork();
    const auto associated = associate(engine, home);
    EXPECT_FALSE(associated.error) << associated.error->toString().toStdString();
    EXPECT_EQ(associated.value, home);
    EXPECT_TRUE(device->state().value(QStringLiteral("joined")).toBool());
    const QJsonArray written = puts(*device);
    ASSERT_EQ(paths(written), QStringList{kProfile})
        << dump(written);
    EXPECT_TRUE(carriesPassPhrase(body(written[0]))) << body(written[0]).toStdString();
}

// A profile write answered with a redirection, to another host or to the device itself, over
// plain HTTP and over HTTPS: the write is sent to the device only, nothing reaches the other
// host, and the association fails with the kit's error.
TEST(VeskEngineTransport, AProfileWriteFollowsNoRedirection) {
    HTTPTestServer plainProbe;
    ASSERT_TRUE(plainProbe.start());
    HTTPTestServer::Options tlsOptions;
    tlsOptions.tls = true;
    HTTPTestServer tlsProbe(tlsOptions);
    ASSERT_TRUE(tlsProbe.start()) << tlsProbe.errorString().toStdString();
    for (HTTPTestServer *probe : {&plainProbe, &tlsProbe})
        probe->setHandler([](const HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> {
            return HTTPScriptedResponse::ok("<ok/>", "text/xml");
        });

    struct Row {
        bool tls;
        int status;
        bool toDeviceItself;
    };
    for (const Row &row : {Row{false, 302, false}, Row{false, 307, false}, Row{false, 308, false},
                           Row{true, 302, false}, Row{true, 307, false}, Row{true, 308, false},
                           Row{false, 307, true}, Row{true, 307, true}}) {
        SCOPED_TRACE(std::string(row.tls ? "https " : "http ") + std::to_string(row.status) +
                     (row.toDeviceItself ? " to the device" : " elsewhere"));
        auto device = startDevice(row.tls);
        ASSERT_TRUE(device);
        HTTPTestServer &probe = row.tls ? tlsProbe : plainProbe;
        const QString location = row.toDeviceItself ? QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Other")
                                                     : probe.url(kProfile).toString();
        VeskSimDevice::Action redirect;
        redirect.status = row.status;
        redirect.location = location.toUtf8();
        redirect.count = 20; // every attempt
        device->setScript(kProfile, QStringLiteral("PUT"), {redirect});

        auto engine = makeEngine(device->baseURL());
        const auto associated = associate(engine, homeNetwork());
        ASSERT_TRUE(associated.error) << "a redirected write was taken for the device's\n" << dump(device->recordedRequests());
        EXPECT_EQ(associated.error->domain, VKVeskError::domain()) << associated.error->toString().toStdString();
        EXPECT_FALSE(associated.value);
        // Each profile the device may take was offered to the device alone.
        const QJsonArray written = puts(*device);
        ASSERT_FALSE(written.isEmpty());
        for (const QString &path : paths(written))
            EXPECT_EQ(path, kProfile) << dump(written);
        EXPECT_TRUE(carriesPassPhrase(body(written[0]))) << "the write went to the device";
    }
    EXPECT_TRUE(plainProbe.requests().isEmpty()) << plainProbe.requests().size() << " requests reached the other host";
    EXPECT_TRUE(tlsProbe.requests().isEmpty()) << tlsProbe.requests().size() << " requests reached the other host";
}
