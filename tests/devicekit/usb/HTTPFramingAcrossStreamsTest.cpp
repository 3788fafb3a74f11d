// One table of response headers through every stream kind that reads them: the network stream
// (libcurl, which the IPP transport, the downloads and the listing client share) and the USB
// stream (the kit's own parser, which the Vesk session uses over USB). A header breaking the
// field rules (a control byte in a framing field or in another field, a framing field that is
// not exactly what HTTP allows) fails as a malformed response on each; its well-formed
// neighbours give their body on each. Over USB, a refused answer's unread rest is gone from the
// device when the row ends.
#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "devicekit/usb/VKUSBStreamProvider.h"
#include "devicekit/usb/VKUSBTrace.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/devicekit/http/FramingCases.h"
#include "tests/devicekit/http/HTTPTestSupport.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/TestPaths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using test::FramingCase;

const QString kSerial = QStringLiteral("QZSN0042");

// Answers every request with the same raw bytes.
class RawAnswer : public ISimulatedUsbFunction {
public:
    explicit RawAnswer(QByteArray bytes) : bytes_(std::move(bytes)) {}
    void received(SimulatedUsbDevice &device, std::uint8_t number, QByteArrayView bytes) override {
        if (QByteArrayView(bytes).contains("\r\n\r\n"))
            device.queueInput(number, bytes_);
    }

private:
    QByteArray bytes_;
};

struct Outcome {
    std::optional<Error> error;
    std::optional<int> status;
    QByteArray body;
};

class HTTPFramingAcrossStreams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        VKUSBTrace::setPath(dir.filePath("TarvikUSB.log"));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        device = test::VeskSimUsbFunction::makeDevice(
            std::make_shared<test::VeskSimDevice>(test::veskSimDeviceDir()), kSerial,
            VKUSBConstatns::QZVendorID());
        backend->plug(device);
    }
    void TearDown() override { VKUSBTrace::setPath({}); }

    // One GET through a connection over the provider, answered with `raw`.
    Outcome exchange(const IVKHTTPStreamProviderRef &provider, const QUrl &url) {
        auto consumer = std::make_shared<VKURLDataAccumulationConsumer>();
        auto connection = VKURLConnection::connectionWithGETRequest(url, provider, consumer);
        EXPECT_TRUE(test::runConnection(*connection));
        return {consumer->loadingError(), consumer->responseStatusCode(),
                consumer->responseData().value_or(QByteArray())};
    }

    Outcome overNetwork(const QByteArray &raw) {
        test::HTTPScriptedResponse answer;
        answer.raw = raw;
        server.enqueue(answer);
        return exchange(std::make_shared<VKNetworkHTTPStreamProvider>(false, true), server.url("/x"));
    }

    Outcome overUSB(const QByteArray &raw) {
        device->setFunction(test::VeskSimUsbFunction::kVeskInterface, std::make_shared<RawAnswer>(raw));
        VKUSBHTTPStreamTiming quick;
        quick.readNoDataTimeout = 0.2;
        quick.readPause = 0.003;
        quick.drainQuiet = 0.2;
        auto provider = std::make_shared<VKUSBStreamProvider>(QUrl(QStringLiteral("veskusb://QZSN0042/")),
                                                              backend, quick);
        provider->startResolving();
        EXPECT_TRUE(provider->isResolved());
        const Outcome outcome = exchange(provider, QUrl(QStringLiteral("veskusb://QZSN0042/x")));
        // An answer refused before its end leaves nothing behind on the interface: the next row
        // reads its own answer from its first byte.
        EXPECT_FALSE(device->takeInput(test::VeskSimUsbFunction::kVeskInterface, 1 << 20))
            << "bytes of the answer left unread on the device";
        return outcome;
    }

    QTemporaryDir dir;
    test::NoProxyEnvironment noProxy;
    test::HTTPTestServer server;
    std::shared_ptr<SimulatedUsbBackend> backend = SimulatedUsbBackend::make();
    std::shared_ptr<SimulatedUsbDevice> device;
};

TEST_F(HTTPFramingAcrossStreams, AHeaderBreakingTheFieldRulesIsMalformedOnEveryStreamKind) {
    for (const FramingCase &c : test::framingCases()) {
        SCOPED_TRACE(c.name);
        for (const char *kind : {"network", "USB"}) {
            SCOPED_TRACE(kind);
            const Outcome o = QByteArrayView(kind) == "USB" ? overUSB(c.raw) : overNetwork(c.raw);
            if (c.malformed) {
                if (!o.error) {
                    ADD_FAILURE() << "read as a response (status " << o.status.value_or(0) << ")";
                    continue;
                }
                EXPECT_EQ(o.error->domain, VKHTTPStreamError::domain());
                EXPECT_EQ(o.error->code, VKHTTPStreamError::MalformedResponse)
                    << o.error->toString().toStdString();
                EXPECT_TRUE(o.body.isEmpty());
            } else {
                EXPECT_FALSE(o.error.has_value()) << o.error->toString().toStdString();
                EXPECT_EQ(o.status, 200);
                EXPECT_EQ(o.body, QByteArray("hello"));
            }
        }
    }
}

} // namespace
} // namespace pravon
