// HTTP over USB on the simulated backend: resolving a "veskusb" URL, the exchange's writes,
// reads and time-outs, interface preference and the open attempts (on a test clock), and Basic
// authentication. The device answers through the simulated Vesk device's responder.
#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/usb/VKUSBHTTPStream.h"
#include "devicekit/usb/VKUSBInterfaceError.h"
#include "devicekit/usb/VKUSBStreamAuthenticationRequest.h"
#include "devicekit/usb/VKUSBStreamProvider.h"
#include "devicekit/usb/VKUSBTrace.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/RecordingProgramLogger.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::VeskSimDevice;
using test::VeskSimUsbFunction;

const QString kSerial = QStringLiteral("QZSN0001");
const QUrl kBase(QStringLiteral("veskusb://QZSN0001/"));

// A clock that moves only when the stream waits; it records the waits.
class TestClock : public VKUSBStreamClock {
public:
    RunLoop::TimePoint now() override { return now_; }
    bool wait(RunLoop &loop, double seconds, const std::function<bool()> &cancelled) override {
        waits.push_back(seconds);
        now_ += std::chrono::duration_cast<RunLoop::Clock::duration>(std::chrono::duration<double>(seconds));
        loop.runOnce(RunLoop::Clock::now());
        return cancelled && cancelled();
    }
    std::vector<double> waits;

private:
    RunLoop::TimePoint now_ = RunLoop::Clock::now();
};

// Times a hundred times shorter than the device's.
VKUSBHTTPStreamTiming quick() {
    VKUSBHTTPStreamTiming t;
    t.openDeadline = 0.6;
    t.attemptPause = 0.03;
    t.sendDelay = 0.001;
    t.writeRetryPause = 0.005;
    t.readNoDataTimeout = 0.2;
    t.readCompletionTimeout = 0.6;
    t.readPause = 0.003;
    t.responseTimeout = 0.4;
    t.cancelAfter = 0.1;
    t.unframedEndQuiet = 0.2;
    t.drainQuiet = 0.2;
    return t;
}

struct Collector : VKHTTPStreamDelegate {
    std::optional<int> status;
    QByteArray body;
    int ends = 0;
    std::optional<Error> error;
    // Closes the stream as soon as the header is in, as a caller that wants no more does.
    bool closeOnResponse = false;
    bool closed = false;
    void streamDidFailWithError(IVKHTTPStream &, const Error &e) override { error = e; }
    void streamDidReceiveResponse(IVKHTTPStream &s) override {
        status = s.statusCode();
        if (closeOnResponse) {
            closed = true;
            s.close();
        }
    }
    void streamDidReceiveData(IVKHTTPStream &, const QByteArray &d) override { body += d; }
    void streamDidEnd(IVKHTTPStream &s) override {
        ++ends;
        if (!status)
            status = s.statusCode();
    }
    bool done() const { return ends > 0 || error.has_value() || closed; }
};

class USBStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        VKUSBTrace::setPath(dir.filePath("TarvikUSB.log"));
        responder = std::make_shared<VeskSimDevice>(pravon::test::veskSimDeviceDir());
        device = VeskSimUsbFunction::makeDevice(responder, kSerial, VKUSBConstatns::QZVendorID());
        backend->plug(device);
    }
    void TearDown() override { VKUSBTrace::setPath({}); }

    std::unique_ptr<VKUSBStreamProvider> resolved(VKUSBHTTPStreamTiming timing = quick(),
                                                  std::shared_ptr<VKUSBStreamClock> clock = nullptr) {
        auto provider = std::make_unique<VKUSBStreamProvider>(kBase, backend, timing, std::move(clock));
        provider->startResolving();
        EXPECT_TRUE(provider->isResolved());
        return provider;
    }

    // Runs one request to its end.
    std::shared_ptr<IVKHTTPStream> exchange(VKUSBStreamProvider &provider, const VKHTTPMessageRef &request,
                                            Collector &collector, std::function<bool()> cancellation = {}) {
        auto stream = provider.streamForRequest(request);
        stream->setDelegate(&collector);
        const Status opened = stream->openInRunLoop(nullptr, 30s, cancellation);
        if (!opened) {
            collector.error = opened.error();
            return stream;
        }
        EXPECT_TRUE(test::spinUntil([&] { return collector.done(); }, 60s));
        return stream;
    }

    static VKHTTPMessageRef get(const QString &path) {
        return VKHTTPMessage::makeRequest("GET", QUrl(QStringLiteral("veskusb://QZSN0001") + path));
    }

    QTemporaryDir dir;
    std::shared_ptr<SimulatedUsbBackend> backend = SimulatedUsbBackend::make();
    std::shared_ptr<VeskSimDevice> responder;
    std::shared_ptr<SimulatedUsbDevice> device;
};

TEST_F(USBStreamTest, ResolvingFindsTheDeviceBySerialNumber) {
    auto provider = resolved();
    EXPECT_EQ(provider->state(), VKUSBStreamProvider::Resolved);
    EXPECT_TRUE(provider->isResolveCacheSupported());

    // Another serial number: still resolving until the caller gives up.
    VKUSBStreamProvider elsewhere(QUrl(QStringLiteral("veskusb://NOSUCH/")), backend, quick());
    elsewhere.startResolving();
    EXPECT_EQ(elsewhere.state(), VKUSBStreamProvider::Resolving);
    elsewhere.cancelResolving();
    EXPECT_EQ(elsewhere.state(), VKUSBStreamProvider::Idle);

    // No "VeskDIS:" in the device ID: code 6.
    auto blueprint = VeskSimUsbFunction::deviceBlueprint(QStringLiteral("PLAIN1"), VKUSBConstatns::QZVendorID());
    blueprint.settings[0].deviceID = "MFG:QZ;MDL:QZ Model 100;";
    backend->plug(SimulatedUsbDevice::make(blueprint));
    VKUSBStreamProvider plain(QUrl(QStringLiteral("veskusb://PLAIN1/")), backend, quick());
    plain.startResolving();
    ASSERT_TRUE(plain.isResolvingCompleted());
    EXPECT_FALSE(plain.isResolved());
    EXPECT_EQ(plain.resolvingError()->code, VKHTTPStreamError::NoVeskInterface);

    // The search cannot start: code 1 with the search's error underneath.
    backend->failNextMonitor(UsbStatus::GeneralError);
    VKUSBStreamProvider failing(kBase, backend, quick());
    failing.startResolving();
    ASSERT_TRUE(failing.isResolvingCompleted());
    EXPECT_EQ(failing.resolvingError()->code, VKHTTPStreamError::OtherFailure);
    EXPECT_EQ(failing.resolvingError()->underlyingError()->domain, QStringLiteral("NSURLErrorDomain"));

    // A finished request disconnects the device: the next resolving searches again.
    const int searches = backend->monitorCount();
    Collector collector;
    auto stream = exchange(*provider, get("/DevMgmt/DiscoveryTree.xml"), collector);
    stream->close();
    EXPECT_FALSE(provider->isResolveCacheSupported());
    provider->startResolving();
    EXPECT_TRUE(provider->isResolved());
    EXPECT_EQ(backend->monitorCount(), searches + 1);
}

TEST_F(USBStreamTest, ReadsADocumentAndWritesInPiecesAndPackets) {
    auto provider = resolved();
    Collector got;
    auto stream = exchange(*provider, get("/DevMgmt/DiscoveryTree.xml"), got);
    ASSERT_FALSE(got.error) << got.error->toString().toStdString();
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, responder->document("/DevMgmt/DiscoveryTree.xml"));
    EXPECT_EQ(got.ends, 1);
    EXPECT_TRUE(stream->canBeInterrupted());
    stream->close();

    // A 1500-byte request goes out as pieces of 1024 and 476 bytes, each in 512-byte packets.
    provider->startResolving();
    auto put =
        VKHTTPMessage::makeRequest("PUT", QUrl("veskusb://QZSN0001/IoMgmt/Adapters/wifi0/Profiles/Active"));
    put->setHeaderField("Content-Type", "text/xml");
    put->setBody(QByteArray(1500 - put->serializedRequest().size() - 22, 'p'));
    put->setHeaderField("Content-Length", QString::number(put->body().size()));
    ASSERT_EQ(put->serializedRequest().size(), 1500);
    const auto before = device->writeSizes().size();
    // The first try of the first piece fails; the second succeeds and sending goes on.
    device->failNextWrites(1);
    Collector wrote;
    exchange(*provider, put, wrote)->close();
    ASSERT_FALSE(wrote.error);
    EXPECT_EQ(wrote.status, 200);
    const auto sizes = device->writeSizes();
    EXPECT_EQ(std::vector<std::uint32_t>(sizes.begin() + qsizetype(before), sizes.end()),
              (std::vector<std::uint32_t>{512, 512, 476}));
    int puts = 0;
    for (const auto &r : responder->recordedRequests())
        puts += r.toObject().value("method").toString() == "PUT";
    EXPECT_EQ(puts, 1);
}

// Answers every request with fixed raw bytes, in two parts with a pause between them.
class RawFunction : public ISimulatedUsbFunction {
public:
    RawFunction(QByteArray first, QByteArray second = {}, int pauseMs = 0)
        : first_(std::move(first)), second_(std::move(second)), pauseMs_(pauseMs) {}
    ~RawFunction() override {
        if (thread_.joinable())
            thread_.join();
    }
    void received(SimulatedUsbDevice &device, std::uint8_t number, QByteArrayView bytes) override {
        if (!QByteArrayView(bytes).contains("\r\n\r\n"))
            return;
        device.queueInput(number, first_);
        if (second_.isEmpty())
            return;
        if (thread_.joinable())
            thread_.join();
        thread_ = std::thread([&device, number, this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
            device.queueInput(number, second_);
        });
    }

private:
    QByteArray first_, second_;
    int pauseMs_;
    std::thread thread_;
};

TEST_F(USBStreamTest, ResponseTimesAndFraming) {
    // An answer that comes from another thread must come within the response time-out, however
    // slowly that thread runs: the device's own time-out for it.
    VKUSBHTTPStreamTiming patient = quick();
    patient.responseTimeout = VKUSBHTTPStreamTiming{}.responseTimeout;
    struct Case {
        const char *name;
        std::shared_ptr<ISimulatedUsbFunction> function;
        std::optional<int> status;
        QByteArray body;
        int errorCode; // 0: none
        VKUSBHTTPStreamTiming timing = quick();
    };
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234";
    const Case cases[] = {
        {"a 404 without length or body ends where the device falls quiet, without error",
         std::make_shared<RawFunction>("HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n"),
         404,
         {},
         0},
        // As the end of the connection ends such an answer on the network.
        {"a 200 without length or chunked coding: its body ends where the device falls quiet",
         std::make_shared<RawFunction>("HTTP/1.1 200 OK\r\nServer: x\r\n\r\nhello"), 200, "hello", 0},
        {"a 404 without length: its body too",
         std::make_shared<RawFunction>("HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\nnot here"), 404,
         "not here", 0},
        {"no answer at all: code 4",
         std::make_shared<RawFunction>(QByteArray()),
         std::nullopt,
         {},
         VKHTTPStreamError::TimedOut},
        {"the second half later is read in the same call, delivered once",
         std::make_shared<RawFunction>(head, "56789", 100), 200, "0123456789", 0, patient},
        {"a malformed answer: code 3",
         std::make_shared<RawFunction>("SMTP ready\r\n\r\n"),
         std::nullopt,
         {},
         VKHTTPStreamError::MalformedResponse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        device->setFunction(VeskSimUsbFunction::kVeskInterface, c.function);
        auto provider = resolved(c.timing);
        Collector collector;
        exchange(*provider, get("/x"), collector)->close();
        EXPECT_EQ(collector.status, c.status);
        EXPECT_EQ(collector.body, c.body);
        EXPECT_EQ(collector.error ? collector.error->code : 0, c.errorCode);
    }
}

// Answers the requests in turn: each with bytes at once and, when given, the rest of them later:
// after a pause (from a thread of its own, as a device still sending, which gives up when the
// device has gone meanwhile), when the test releases it, or just before the answer to the next
// request (a device that answers a request late, in order).
class AnswersInTurn : public ISimulatedUsbFunction {
public:
    enum class RestWhen { AfterPause, Released, BeforeNextAnswer };
    struct Answer {
        QByteArray now;
        QByteArray later = {};
        RestWhen when = RestWhen::AfterPause;
        int pauseMs = 0;
    };
    explicit AnswersInTurn(QList<Answer> answers) : answers_(std::move(answers)) {}
    void received(SimulatedUsbDevice &device, std::uint8_t number, QByteArrayView bytes) override {
        if (!QByteArrayView(bytes).contains("\r\n\r\n") || next_ >= answers_.size())
            return;
        if (!beforeNext_.isEmpty()) {
            device.queueInput(number, beforeNext_);
            beforeNext_.clear();
            ++*laterSent_;
        }
        const Answer answer = answers_[next_++];
        device.queueInput(number, answer.now);
        if (answer.later.isEmpty())
            return;
        switch (answer.when) {
        case RestWhen::Released:
            released_ = answer.later;
            return;
        case RestWhen::BeforeNextAnswer:
            beforeNext_ = answer.later;
            return;
        case RestWhen::AfterPause:
            break;
        }
        std::weak_ptr<SimulatedUsbDevice> weak = device.shared_from_this();
        std::thread([weak, number, answer, sent = laterSent_] {
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.pauseMs));
            if (auto live = weak.lock())
                live->queueInput(number, answer.later);
            ++*sent;
        }).detach();
    }
    // Sends the rest held for the test.
    void release(SimulatedUsbDevice &device, std::uint8_t number) {
        if (released_.isEmpty())
            return;
        device.queueInput(number, released_);
        released_.clear();
        ++*laterSent_;
    }
    // Later parts sent so far.
    int laterSent() const { return *laterSent_; }

private:
    QList<Answer> answers_;
    qsizetype next_ = 0;
    QByteArray released_, beforeNext_;
    std::shared_ptr<std::atomic<int>> laterSent_ = std::make_shared<std::atomic<int>>(0);
};

// A 200 answer whose header is padded to exactly one packet (512 bytes) with `rest` at its end:
// what follows it on the pipe is read in a later packet.
QByteArray onePacket(const QByteArray &fields, const QByteArray &rest) {
    const QByteArray head = "HTTP/1.1 200 OK\r\n" + fields + "X-Pad: ";
    const QByteArray tail = "\r\n\r\n" + rest;
    const QByteArray bytes = head + QByteArray(512 - head.size() - tail.size(), 'p') + tail;
    EXPECT_EQ(bytes.size(), 512);
    return bytes;
}

TEST_F(USBStreamTest, AnAnswerLeftBeforeItsEndNeverAnswersTheNextRequest) {
    // Each row's first exchange loses step with the device: its answer stops being read before
    // its end (refused, timed out, closed by the caller) or is followed by bytes nobody asked
    // for, and what follows on the pipe looks like a whole answer of its own. It comes at once,
    // while the stream still reads, after the stream closed and its drain ended, or only as the
    // next request goes out (a device answering late, in order). No later request may take it
    // for its answer: each gets its own or fails, and the last one gets its own.
    const QByteArray smuggled = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nSMUGGLED";
    const QByteArray badChunk = onePacket("Transfer-Encoding: chunked\r\n", "zz\r\n");
    using When = AnswersInTurn::RestWhen;
    // The device pauses before the rest, for well under the quiet time the stream waits for.
    VKUSBHTTPStreamTiming patient = quick();
    patient.drainQuiet = 2;
    struct Case {
        const char *name;
        AnswersInTurn::Answer first;
        int firstError; // 0: none
        QByteArray firstBody = {};
        bool closeOnResponse = false;
        VKUSBHTTPStreamTiming timing = quick();
    };
    const Case cases[] = {
        {"a chunk-size line refused", {badChunk + smuggled}, VKHTTPStreamError::MalformedResponse},
        {"a header refused (two lengths)",
         {onePacket("Content-Length: 5\r\nContent-Length: 6\r\n", "hello") + smuggled},
         VKHTTPStreamError::MalformedResponse},
        {"the rest still arriving after the refusal",
         {badChunk, smuggled, When::AfterPause, 50},
         VKHTTPStreamError::MalformedResponse,
         {},
         false,
         patient},
        {"the rest of a refused answer arriving after the stream closed",
         {badChunk, smuggled, When::Released},
         VKHTTPStreamError::MalformedResponse},
        {"the rest of a refused answer arriving as the next request goes out",
         {badChunk, smuggled, When::BeforeNextAnswer},
         VKHTTPStreamError::MalformedResponse},
        {"an answer after the time-out, after the stream closed",
         {{}, smuggled, When::Released},
         VKHTTPStreamError::TimedOut},
        {"an answer after the time-out, as the next request goes out",
         {{}, smuggled, When::BeforeNextAnswer},
         VKHTTPStreamError::TimedOut},
        {"the caller closing the stream after the header",
         {onePacket("Content-Length: 1000\r\n", {}) + smuggled},
         0,
         {},
         true},
        {"bytes after a complete answer, in a later packet",
         {onePacket("Content-Length: 5\r\n", "hello") + smuggled},
         0,
         "hello"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answers = std::make_shared<AnswersInTurn>(
            QList<AnswersInTurn::Answer>{c.first,
                                         {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond"},
                                         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nthird"}});
        device->setFunction(VeskSimUsbFunction::kVeskInterface, answers);
        auto provider = resolved(c.timing);
        Collector first;
        first.closeOnResponse = c.closeOnResponse;
        exchange(*provider, get("/first"), first)->close();
        EXPECT_EQ(first.error ? first.error->code : 0, c.firstError);
        EXPECT_EQ(first.body, c.firstBody);
        answers->release(*device, VeskSimUsbFunction::kVeskInterface);
        if (c.first.when == When::AfterPause) {
            // All of the first answer has been sent before the next request goes out.
            ASSERT_TRUE(
                test::pollUntil([&] { return answers->laterSent() == (c.first.later.isEmpty() ? 0 : 1); }));
        }

        Collector second;
        exchange(*provider, get("/second"), second)->close();
        Collector third;
        exchange(*provider, get("/third"), third)->close();
        for (const Collector *next : {&second, &third}) {
            EXPECT_NE(next->body, QByteArray("SMUGGLED"));
            if (next->error) {
                EXPECT_EQ(next->error->code, VKHTTPStreamError::TransferFailed)
                    << next->error->toString().toStdString();
                EXPECT_TRUE(next->body.isEmpty());
                EXPECT_FALSE(next->status);
            }
        }
        // Where the rest came before the next request went out, that request got its own answer.
        if (c.first.when != When::BeforeNextAnswer) {
            EXPECT_FALSE(second.error) << second.error->toString().toStdString();
            EXPECT_EQ(second.body, QByteArray("second"));
        }
        EXPECT_FALSE(third.error) << third.error->toString().toStdString();
        EXPECT_EQ(third.status, 200);
        EXPECT_EQ(third.body, QByteArray("third"));
        // Nothing of any answer is left for a further request.
        EXPECT_FALSE(device->takeInput(VeskSimUsbFunction::kVeskInterface, 1 << 20));
    }
}

// The log names a request by its method, its path as it went out and its body's length, whatever
// the path holds: a percent sign followed by digits ("%2F") in it stays as it is.
TEST_F(USBStreamTest, TheLogNamesTheRequestsPathAsItIs) {
    device->setFunction(VeskSimUsbFunction::kVeskInterface,
                        std::make_shared<RawFunction>("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    test::ScopedProgramLogger log;
    auto provider = resolved();
    Collector collector;
    exchange(*provider, get("/Scan%2FJobs/100%25"), collector)->close();
    ASSERT_FALSE(collector.error) << collector.error->toString().toStdString();
    QStringList sent;
    for (const auto &[level, line] : log->lines()) {
        if (line.contains(QStringLiteral("Sending request to Vesk interface")))
            sent << line;
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral(": GET /Scan%2FJobs/100%25, 0 bytes of body")))
        << sent[0].toStdString();
}

TEST_F(USBStreamTest, OpenAttemptsEveryPauseUntilTheDeadline) {
    device->setHeldElsewhere(VeskSimUsbFunction::kVeskInterface, true);
    auto clock = std::make_shared<TestClock>();
    auto provider = resolved(VKUSBHTTPStreamTiming{}, clock);
    Collector collector;
    exchange(*provider, get("/x"), collector);
    ASSERT_TRUE(collector.error);
    EXPECT_EQ(collector.error->code, VKHTTPStreamError::InterfaceBusy);
    EXPECT_EQ(*collector.error->underlyingError(), VKUSBInterfaceError::errorWithCode(0));
    // Attempts at 0, 3, ... 57 seconds: twenty, with a 3-second wait after each.
    EXPECT_EQ(clock->waits, std::vector<double>(20, 3.0));

    // A cancellation during the wait ends the opening at once.
    clock->waits.clear();
    provider->startResolving();
    Collector cancelled;
    exchange(*provider, get("/x"), cancelled, [] { return true; });
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->code, VKHTTPStreamError::InterfaceBusy);
    EXPECT_EQ(clock->waits, std::vector<double>{3.0});

    // The device goes away: the attempts stop at once, stream code 2.
    clock->waits.clear();
    device->setHeldElsewhere(VeskSimUsbFunction::kVeskInterface, false);
    provider->startResolving();
    auto stream = provider->streamForRequest(get("/x"));
    backend->unplug(device);
    const Status gone = stream->openInRunLoop(nullptr, 30s, {});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, VKHTTPStreamError::TransferFailed);
    EXPECT_TRUE(clock->waits.empty());
}

TEST_F(USBStreamTest, DedicatedVeskInterfacesArePreferred) {
    // Interface 0: printer with an IPP-over-USB alternate; 1: Vesk sharing with printing;
    // 2: dedicated Vesk. The device ID names Vesk and IPP over USB.
    auto blueprint = VeskSimUsbFunction::deviceBlueprint(QStringLiteral("PREF1"), VKUSBConstatns::QZVendorID());
    const QByteArray id = "MFG:QZ;VeskDIS:USB#07#01#04,USB#FF#01#02;";
    blueprint.settings = {
        {0, 0, 7, 1, 2, {}, id, SimulatedUsbDevice::bulkPair(512, 1)},
        {0, 1, 7, 1, 4, {}, id, SimulatedUsbDevice::bulkPair(512, 1)},
        {1, 0, 0xFF, 1, 2, {}, {}, SimulatedUsbDevice::bulkPair(512, 2)},
        {1, 1, 7, 1, 2, {}, {}, SimulatedUsbDevice::bulkPair(512, 2)},
        {2, 0, 0xFF, 1, 2, {}, {}, SimulatedUsbDevice::bulkPair(512, 3)},
    };
    backend->plug(SimulatedUsbDevice::make(blueprint));
    VKUSBStreamProvider provider(QUrl("veskusb://PREF1/"), backend, quick());
    provider.startResolving();
    ASSERT_TRUE(provider.isResolved());
    auto stream = std::dynamic_pointer_cast<VKUSBHTTPStream>(provider.streamForRequest(get("/x")));
    const auto sorted = stream->buildSortedInterfaceDescriptorsForLocators();
    ASSERT_TRUE(sorted);
    QStringList order;
    for (const auto &d : *sorted)
        order << QStringLiteral("%1/%2").arg(d->interfaceNumber).arg(d->alternateSetting);
    EXPECT_EQ(order, (QStringList{"2/0", "1/0", "0/1"}));
}

TEST(USBStreamAuthentication, BasicChallengesAndCredentials) {
    struct Case {
        const char *name;
        QString challenge;
        bool made;
        QString realm, method;
    } cases[] = {
        {"realm in quotes", "Basic realm=\"Printer\"", true, "Printer", "Basic"},
        {"only the scheme: the serial number is the realm", "Basic", true, "QZSN0001", "Basic"},
        {"scheme in any case, unquoted realm", "bAsIc REALM=Lab", true, "Lab", "bAsIc"},
        {"Digest is not for this request", "Digest realm=\"x\", nonce=\"y\"", false, {}, {}},
        {"empty", "", false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto response = VKHTTPMessage::makeResponse(401, {});
        response->setHeaderField("WWW-Authenticate", c.challenge);
        const auto request =
            VKUSBStreamAuthenticationRequest::authenticationInfoWithDevice(kSerial, response);
        ASSERT_EQ(bool(request), c.made);
        if (!request)
            continue;
        const VKURLProtectionSpace space = request->protectionSpace();
        EXPECT_EQ(space.host, kSerial);
        EXPECT_EQ(space.port, 0);
        EXPECT_EQ(space.protocol, QStringLiteral("usb"));
        EXPECT_EQ(space.realm, c.realm);
        EXPECT_EQ(space.authenticationMethod, c.method);
    }
    EXPECT_FALSE(VKUSBStreamAuthenticationRequest::authenticationInfoWithDevice(
        std::nullopt, VKHTTPMessage::makeResponse(401, {})));

    VKUSBStreamAuthenticationRequest request({});
    auto message = VKHTTPMessage::makeRequest("GET", QUrl("veskusb://QZSN0001/"));
    ASSERT_TRUE(request.applyCredentialsForRequest(*message, QString(), QStringLiteral("pw")));
    EXPECT_EQ(message->headerField("Authorization"),
              QStringLiteral("Basic ") + QString::fromLatin1(QByteArray(":pw").toBase64()));
    EXPECT_FALSE(request.applyCredentialsForRequest(*message, QStringLiteral("u"), QString()));
}

} // namespace
} // namespace pravon
