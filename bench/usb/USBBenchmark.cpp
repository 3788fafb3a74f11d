// A 10 MB body read through HTTP over simulated USB pipes (the USB stream provider and stream,
// the simulated backend, 512-byte bulk packets, the USB trace on) against the same body over
// loopback TCP through the network stream, both through the URL connection, in one run. Run
// with: scripts/bench bench_usb. Prints both times, their ratio (USB / TCP) and the USB
// throughput against its goal (at least 35 MB/s, the practical limit of USB 2.0).
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "devicekit/usb/VKUSBStreamProvider.h"
#include "devicekit/usb/VKUSBTrace.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace pravon;

namespace {

constexpr qsizetype kBodySize = 10 * 1024 * 1024;

// The device's side: every complete request is answered with the body.
class BodyFunction : public ISimulatedUsbFunction {
public:
    explicit BodyFunction(QByteArray answer) : answer_(std::move(answer)) {}
    void received(SimulatedUsbDevice &device, std::uint8_t number, QByteArrayView bytes) override {
        buffer_.append(bytes.data(), bytes.size());
        while (test::HTTPRecordedRequest::takeFromBuffer(buffer_))
            device.queueInput(number, answer_);
    }

private:
    QByteArray answer_;
    QByteArray buffer_;
};

struct Counter : VKURLConnectionConsumer {
    qint64 bytes = 0;
    void processResponseData(const QByteArray &d) override { bytes += d.size(); }
};

double seconds(const QUrl &url, const IVKHTTPStreamProviderRef &provider) {
    provider->startResolving();
    if (!provider->isResolved())
        return -1;
    auto counter = std::make_shared<Counter>();
    auto connection = VKURLConnection::connectionWithGETRequest(url, provider, counter);
    QElapsedTimer t;
    t.start();
    if (!connection || !connection->openWithError().ok())
        return -1;
    while (!connection->isLoadingCompleted())
        RunLoop::current()->runOnce();
    connection->close();
    const double s = double(t.nsecsElapsed()) / 1e9;
    return counter->bytes == kBodySize ? s : -1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir traceDir;
    VKUSBTrace::setPath(traceDir.filePath(VKUSBTrace::FileName));
    const QByteArray body(kBodySize, 'b');
    const QByteArray answer = test::HTTPScriptedResponse::ok(body, "application/octet-stream").serialize();

    auto backend = SimulatedUsbBackend::make();
    SimulatedUsbDevice::Blueprint blueprint;
    blueprint.vendorID = VKUSBConstatns::QZVendorID();
    blueprint.product = QStringLiteral("QZ Model 400");
    blueprint.serialNumber = QStringLiteral("BENCH1");
    blueprint.settings = {
        {0, 0, 7, 1, 2, {}, "MFG:QZ;VeskDIS:USB#FF#01#02;", SimulatedUsbDevice::bulkPair(512, 1)},
        {1, 0, 0xFF, 1, 2, {}, {}, SimulatedUsbDevice::bulkPair(512, 2)}};
    auto device = SimulatedUsbDevice::make(blueprint);
    device->setFunction(1, std::make_shared<BodyFunction>(answer));
    backend->plug(device);
    const QUrl usbURL(QStringLiteral("veskusb://BENCH1/body"));

    test::HTTPTestServer server;
    server.route("/body", test::HTTPScriptedResponse::ok(body, "application/octet-stream"));
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const QUrl tcpURL = server.url("/body");

    double usb = 1e9, tcp = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double u =
            seconds(usbURL, std::make_shared<VKUSBStreamProvider>(QUrl("veskusb://BENCH1/"), backend));
        const double n = seconds(tcpURL, std::make_shared<VKNetworkHTTPStreamProvider>(false, true));
        if (u < 0 || n < 0) {
            std::fprintf(stderr, "10 MB GET failed (USB %.3f s, TCP %.3f s)\n", u, n);
            return 1;
        }
        usb = std::min(usb, u);
        tcp = std::min(tcp, n);
    }
    // MB/s in units of 2^20 bytes (the body is 10 of them); the whole exchange counts, with the
    // stream's pause between opening the interface and sending.
    const double rate = double(kBodySize) / 1048576.0 / usb;
    std::printf(
        "10 MB GET, best of 3: USB (simulated pipes) %.3f s, TCP (loopback) %.3f s, ratio USB/TCP %.2f\n",
        usb, tcp, usb / tcp);
    std::printf("USB throughput %.1f MB/s (goal: at least 35): %s\n", rate,
                rate >= 35 ? "goal met" : "goal not met");
    return 0;
}
