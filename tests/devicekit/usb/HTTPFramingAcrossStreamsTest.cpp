// One table of response headers through every stream kind that reads them: the network stream
// (libcurl, which the IPP transport, the downloads and the listing client share) and the USB
// stream (the kit's own parser, which the Vesk session uses over USB). A header breaking the
// field rules (a control byte in a framing field or in another field, a framing field that is
// not exactly what HTTP allows) fails as a malformed response on each; its well-formed
// neighbours give their body on each. An answer framed by neither a length nor chunked coding
// ends with the connection on the network and where the device falls quiet over USB: its body on
// each. Over USB, a refused answer's unread rest is gone from the device when the row ends. The
// table runs twice: each response in one piece, and written in pieces split at every line end,
// since no outcome may depend on how the transport cuts the bytes.
#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "devicekit/usb/VKUSBStreamProvider.h"
#include "devicekit/usb/VKUSBTrace.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/devicekit/http/FramingCases.h"
#include "tests/devicekit/http/HTTPTestSupport.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace pravon {
namespace {

using test::FramingCase;
using test::lineEnds;

const QString kSerial = QStringLiteral("QZSN0042");

// The pause between two pieces of a response written in pieces.
constexpr int kPiecePauseMs = 5;

// Answers every request with the same raw bytes, at once or in pieces split at the line ends
// (from a thread of its own, with a pause before each piece after the first, which gives up when
// the device has gone).
class RawAnswer : public ISimulatedUsbFunction {
public:
    RawAnswer(QByteArray bytes, bool inPieces) : bytes_(std::move(bytes)), inPieces_(inPieces) {}
    void received(SimulatedUsbDevice &device, std::uint8_t number, QByteArrayView bytes) override {
        if (!QByteArrayView(bytes).contains("\r\n\r\n"))
            return;
        if (!inPieces_) {
            device.queueInput(number, bytes_);
            return;
        }
        QList<QByteArray> pieces;
        qsizetype from = 0;
        for (int at : lineEnds(bytes_)) {
            pieces.append(bytes_.mid(from, at - from));
            from = at;
        }
        pieces.append(bytes_.mid(from));
        device.queueInput(number, pieces.takeFirst());
        std::weak_ptr<SimulatedUsbDevice> weak = device.shared_from_this();
        std::thread([weak, number, pieces, sent = sent_] {
            for (const QByteArray &piece : pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPiecePauseMs));
                if (auto live = weak.lock())
                    live->queueInput(number, piece);
            }
            *sent = true;
        }).detach();
    }
    bool allSent() const { return !inPieces_ || *sent_; }

private:
    QByteArray bytes_;
    bool inPieces_;
    std::shared_ptr<std::atomic<bool>> sent_ = std::make_shared<std::atomic<bool>>(false);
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

    Outcome overNetwork(const QByteArray &raw, bool inPieces) {
        test::HTTPScriptedResponse answer;
        answer.raw = raw;
        if (inPieces) {
            answer.splitAt = lineEnds(raw);
            answer.pauseMs = kPiecePauseMs;
        }
        server.enqueue(answer);
        return exchange(std::make_shared<VKNetworkHTTPStreamProvider>(false, true), server.url("/x"));
    }

    Outcome overUSB(const QByteArray &raw, bool inPieces) {
        const auto function = std::make_shared<RawAnswer>(raw, inPieces);
        device->setFunction(test::VeskSimUsbFunction::kVeskInterface, function);
        VKUSBHTTPStreamTiming quick;
        quick.readNoDataTimeout = 0.2;
        quick.readPause = 0.003;
        quick.drainQuiet = 0.2;
        // Pieces come 5 ms apart, however late a busy machine runs the device's thread.
        quick.unframedEndQuiet = 1;
        auto provider = std::make_shared<VKUSBStreamProvider>(QUrl(QStringLiteral("veskusb://QZSN0042/")),
                                                              backend, quick);
        provider->startResolving();
        EXPECT_TRUE(provider->isResolved());
        const Outcome outcome = exchange(provider, QUrl(QStringLiteral("veskusb://QZSN0042/x")));
        // An answer refused before its end leaves nothing behind on the interface: the next row
        // reads its own answer from its first byte. (Pieces may still come after the stream
        // closed, however late the machine runs the device's thread; the next row drops them.)
        if (!inPieces) {
            EXPECT_FALSE(device->takeInput(test::VeskSimUsbFunction::kVeskInterface, 1 << 20))
                << "bytes of the answer left unread on the device";
        }
        EXPECT_TRUE(test::pollUntil([&] { return function->allSent(); }, std::chrono::seconds(60)));
        return outcome;
    }

    QTemporaryDir dir;
    test::NoProxyEnvironment noProxy;
    test::HTTPTestServer server;
    std::shared_ptr<SimulatedUsbBackend> backend = SimulatedUsbBackend::make();
    std::shared_ptr<SimulatedUsbDevice> device;
};

TEST_F(HTTPFramingAcrossStreams, EveryStreamKindGivesOneOutcomeInOnePieceAndSplitAtLineEnds) {
    QList<FramingCase> cases = test::framingCases();
    cases.append({"framed by the end of the data", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nhello", false});
    for (const bool inPieces : {false, true}) {
        SCOPED_TRACE(inPieces ? "split at every line end" : "in one piece");
        for (const FramingCase &c : cases) {
            SCOPED_TRACE(c.name);
            for (const char *kind : {"network", "USB"}) {
                SCOPED_TRACE(kind);
                const Outcome o =
                    QByteArrayView(kind) == "USB" ? overUSB(c.raw, inPieces) : overNetwork(c.raw, inPieces);
                if (c.malformed) {
                    if (!o.error) {
                        ADD_FAILURE() << "read as a response (status " << o.status.value_or(0) << ")";
                        continue;
                    }
                    EXPECT_EQ(o.error->domain, VKHTTPStreamError::domain());
                    EXPECT_EQ(o.error->code, VKHTTPStreamError::MalformedResponse)
                        << o.error->toString().toStdString();
                    // The network stream hands the body on as it comes: in pieces, what came
                    // before the fault.
                    if (inPieces) {
                        EXPECT_TRUE(QByteArray("hello").startsWith(o.body)) << o.body.toStdString();
                    } else {
                        EXPECT_TRUE(o.body.isEmpty());
                    }
                } else {
                    EXPECT_FALSE(o.error.has_value()) << o.error->toString().toStdString();
                    EXPECT_EQ(o.status, 200);
                    EXPECT_EQ(o.body, QByteArray("hello"));
                }
            }
        }
    }
}

} // namespace
} // namespace pravon
