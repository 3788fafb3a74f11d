// Printer-URI resolving end to end: a Vesk session given only a printer URI finds the device's
// base URL for each scheme (a local folder, "veskusb" and "usb" on a simulated USB device, a
// numeric host and a host name on in-process simulated devices listening on port 80 of their
// loopback addresses, a DNS-SD service published with avahi-publish as "dnssd" and "ippusb"),
// or fails with Vesk error 7 (nothing answered) or 9 (something answered, not with Vesk).
#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "devicekit/usb/VKUSBTrace.h"
#include "devicekit/vesk/VKPrinterURLParser.h"
#include "devicekit/vesk/VKPrinterURLResolver.h"
#include "devicekit/vesk/VKVeskError.h"
#include "devicekit/vesk/VKVeskSession.h"
#include "platform/dnssd/DNSSDBackend.h"
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "platform/usb/UsbBackend.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::VeskSimDevice;

// Port 80 of these loopback addresses belongs to this test.
const QHostAddress kNumericHost(QStringLiteral("127.0.15.1"));
// The failure cases spell these addresses out in their URIs, so the text there has to change with
// the constants. A device is started on this one, while nothing is started on the next, where a
// connection is refused.
const QHostAddress kNotVeskHost(QStringLiteral("127.0.15.2"));
const QHostAddress kNobodyHost(QStringLiteral("127.0.15.3"));
// A port no peer of the isolated network takes (the named peers keep to tests/peers/ports.env).
constexpr quint16 kServicePort = 8691;
// The dnssd and ippusb URIs below carry this name percent-encoded, with %20 for each space. A
// changed name has to be changed there too, or the service is not found.
const QString kServiceName = QStringLiteral("Pravon URI Resolving Test");

// What one resolve reported. The done flag tells a success, which leaves error empty, from a
// callback that has not come yet.
struct Outcome {
    bool done = false;
    QVariantMap info;
    std::optional<Error> error;
};

// Schedules the resolve and waits for its callback. A timeout is recorded with EXPECT, because
// ASSERT cannot be used in a function that returns a value; the caller then gets an outcome whose
// done is still false.
Outcome resolve(const VKVeskSessionRef &session, std::chrono::milliseconds limit = 120s) {
    Outcome outcome;
    session->schedulePrinterResolve([&](const QVariantMap &info, const std::optional<Error> &error) {
        outcome.done = true;
        outcome.info = info;
        outcome.error = error;
    });
    EXPECT_TRUE(test::spinUntil([&] { return outcome.done; }, limit));
    return outcome;
}

// The probe of each access URL is retried as often as the product retries it, with a short pause
// of the test's own between the attempts (the product's is two seconds).
VKVeskSessionRef session(const QString &uri) {
    // The base URL is left empty, so the session has nothing but the printer URI and must resolve
    // it before it can send a request.
    auto made = VKVeskSession::makeWithPrinterURIText(uri, QUrl(), false, false, {},
                                                      std::make_shared<VKMemoryCredentialStore>());
    VKPrinterResolvingOperation::ProbeRetries retries;
    retries.pause = Seconds(0.1);
    // Set before the session is handed out, and so before a resolve can be scheduled with the
    // longer pause.
    made->setResolvingProbeRetries(retries);
    return made;
}

// Gives each test a USB bus with one device, serial number QZSN0001, and a trace file of its own.
// Network devices are not started here, because they take fixed ports; a test starts those it
// needs with startDevice.
class PrinterURIResolvingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(traceDir.isValid());
        VKUSBTrace::setPath(traceDir.filePath("TarvikUSB.log"));
        UsbBackend::setShared(usb);
        usbResponder = std::make_shared<VeskSimDevice>(pravon::test::veskSimDeviceDir());
        usb->plug(test::VeskSimUsbFunction::makeDevice(usbResponder, QStringLiteral("QZSN0001"),
                                                       VKUSBConstatns::QZVendorID()));
    }
    // Both settings are process-wide and would otherwise reach into the tests that run later in
    // the same process.
    void TearDown() override {
        UsbBackend::setShared(nullptr);
        VKUSBTrace::setPath({});
    }
    // The caller owns the device and keeps it for as long as it has to answer. Taking port 80 can
    // fail, for want of rights or because it is in use; that is reported with the device's error
    // text, and the device is returned all the same.
    std::unique_ptr<VeskSimDevice> startDevice(const QHostAddress &address, quint16 port) {
        auto device = std::make_unique<VeskSimDevice>(pravon::test::veskSimDeviceDir());
        EXPECT_TRUE(device->start(address, port)) << qPrintable(device->errorString());
        return device;
    }

    QTemporaryDir traceDir;
    std::shared_ptr<SimulatedUsbBackend> usb = SimulatedUsbBackend::make();
    std::shared_ptr<VeskSimDevice> usbResponder;
};

TEST(PrinterURLParserTest, BonjourNamesAndUSBSerialNumbers) {
    // The instance name itself contains a dot, so it cannot simply end at the first one: it runs
    // up to "._ipp._tcp" and is then percent-decoded, from "QZ%20M.400%20(2)" to "QZ M.400 (2)".
    // The type comes back without a trailing dot, the domain with one.
    const auto bonjour = VKPrinterURLParser::parseBonjourURL(QStringLiteral("dnssd://QZ%20M.400%20(2)._ipp._tcp.local./?uuid=1"));
    ASSERT_TRUE(bonjour);
    EXPECT_EQ(bonjour->name, QStringLiteral("QZ M.400 (2)"));
    EXPECT_EQ(bonjour->type, QStringLiteral("_ipp._tcp"));
    EXPECT_EQ(bonjour->domain, QStringLiteral("local."));
    // A host without a service type, and below it an empty host, are not Bonjour names and give no
    // result.
    EXPECT_FALSE(VKPrinterURLParser::parseBonjourURL(QStringLiteral("dnssd://printer/")));
    EXPECT_FALSE(VKPrinterURLParser::parseBonjourURL(QStringLiteral("dnssd:///x")));

    struct Case {
        const char *uri;
        std::optional<QString> serial;
    };
    // The third URI has its question mark encoded as %3F, so for a URL parser the serial number
    // belongs to the path and the query is empty; it must be found even so. In the second, the
    // ampersand ends the value. An empty value counts as no serial number, not as an empty one.
    const QList<Case> cases = {
        {"usb://QZ/Model%20400?serial=ABC123", QStringLiteral("ABC123")},
        {"usb://QZ/Model?serial=ABC123&interface=1", QStringLiteral("ABC123")},
        {"usb://QZ/Model%3Fserial=ABC123", QStringLiteral("ABC123")},
        {"usb://QZ/Model", std::nullopt},
        {"usb://QZ/Model?serial=", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VKPrinterURLParser::serialNumberFromUSBURL(QString::fromUtf8(c.uri)), c.serial) << c.uri;
}

// Runs without the fixture and with no device plugged in: for the USB schemes the resolver builds
// its answer from the URI text alone. Whether such a device exists is found out later, when the
// access URL is probed.
TEST(PrinterURLResolverTest, DirectAnswersAndResolverChoice) {
    const auto usbResolver = VKPrinterURLResolver::resolverWithPrinterURI(QStringLiteral("usb://QZ/M?serial=ABC123"));
    ASSERT_NE(usbResolver, nullptr);
    EXPECT_TRUE(usbResolver->isUSBPrinter());
    QVariantMap info;
    // The block is called before startResolving returns, which is why info can be read on the next
    // line without waiting.
    EXPECT_TRUE(usbResolver->startResolving([&](const QVariantMap &answer) { info = answer; }));
    EXPECT_EQ(info.value(VKPrinterURLResolver::ConnectionTypeKey).toInt(), 1);
    EXPECT_EQ(info.value(VKPrinterURLResolver::USBSerialNumberKey).toString(), QStringLiteral("ABC123"));
    const QVariantList urls = info.value(VKPrinterURLResolver::AccessURLsKey).toList();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.first().toUrl().scheme(), QStringLiteral("veskusb"));
    // QUrl turns host names into lower case, so the serial number is compared in upper case here.
    EXPECT_EQ(urls.first().toUrl().host(QUrl::FullyDecoded).toUpper(), QStringLiteral("ABC123"));
    EXPECT_EQ(urls.first().toUrl().path(), QStringLiteral("/"));

    const auto veskusb = VKPrinterURLResolver::resolverWithPrinterURI(QStringLiteral("veskusb://SerialAB/"));
    ASSERT_NE(veskusb, nullptr);
    veskusb->startResolving([&](const QVariantMap &answer) { info = answer; });
    // The serial number under its own key keeps the spelling of the URI, "SerialAB", which the
    // lower-cased host of a QUrl could not give back.
    EXPECT_EQ(info.value(VKPrinterURLResolver::USBSerialNumberKey).toString(), QStringLiteral("SerialAB"));

    // Without a serial number there is nothing to find the device by, so no resolver is made. The
    // failure test below shows what a session makes of this: error 7.
    EXPECT_EQ(VKPrinterURLResolver::resolverWithPrinterURI(QStringLiteral("usb://QZ/M")), nullptr);
    EXPECT_EQ(VKPrinterURLResolver::resolverWithPrinterURI(QString()), nullptr);
    // The scheme is matched without regard to case. An ippusb printer counts as USB even though
    // its address comes from a DNS-SD service name.
    EXPECT_TRUE(VKPrinterURLResolver::resolverWithPrinterURI(QStringLiteral("IPPUSB://x._ipp._tcp.local./"))->isUSBPrinter());
    EXPECT_FALSE(VKPrinterURLResolver::resolverWithPrinterURI(QStringLiteral("ipp://10.0.0.1/"))->isUSBPrinter());
}

// Every scheme of the table resolves to the URL where the device answers. One test, so that port
// 80 of the loopback addresses is taken once at a time.
TEST_F(PrinterURIResolvingTest, EachSchemeResolvesToTheDevicesBaseURL) {
    // The three devices live until the end of the test, since the sessions talk to them in the
    // loop and again after it. The second one answers for "localhost", the third for the published
    // service.
    const auto numeric = startDevice(kNumericHost, 80);
    const auto named = startDevice(QHostAddress(QStringLiteral("127.0.0.1")), 80);
    const auto service = startDevice(QHostAddress(QStringLiteral("127.0.0.1")), kServicePort);
    test::AvahiPublisher publisher(kServiceName, QStringLiteral("_ipp._tcp"), kServicePort,
                                   {QStringLiteral("usb_SER=QZSN0001")});
    // The DNS-SD cases need the service to be visible, so the test goes no further until the
    // publisher reports it as established.
    ASSERT_TRUE(publisher.waitEstablished());
    // The trailing slash marks the URL as a folder. Without it, resolving a relative path against
    // the URL would replace the last folder name instead of going below it.
    const QString folder = QUrl::fromLocalFile(pravon::test::veskSimDeviceDir() + QLatin1Char('/')).toString();

    struct Case {
        const char *name;
        QString uri;
        // A predicate rather than a fixed URL, because not every base can be written down
        // beforehand: the host of a DNS-SD service depends on the machine, and the host of a
        // veskusb URL may differ in case.
        std::function<bool(const QUrl &)> expectedBase;
        int connectionType; // 0: not given
    };
    const QList<Case> cases = {
        {"local folder", folder, [&](const QUrl &u) { return u == QUrl(folder); }, 3},
        {"veskusb", QStringLiteral("veskusb://QZSN0001/"),
         [](const QUrl &u) { return u.scheme() == "veskusb" && u.host().toUpper() == "QZSN0001"; }, 1},
        {"usb with serial", QStringLiteral("usb://QZ/QZ%20Model%20400?serial=QZSN0001"),
         [](const QUrl &u) { return u.scheme() == "veskusb" && u.host().toUpper() == "QZSN0001" && u.path() == "/"; },
         1},
        {"ipp, numeric host: port 80, not the URI's", QStringLiteral("ipp://127.0.15.1:631/ipp/print"),
         [](const QUrl &u) { return u == QUrl("http://127.0.15.1/"); }, 0},
        {"ipp, host name", QStringLiteral("ipps://localhost/ipp/print"),
         [](const QUrl &u) { return u == QUrl("http://127.0.0.1/"); }, 0},
        {"dnssd service on this machine keeps its port",
         QStringLiteral("dnssd://Pravon%20URI%20Resolving%20Test._ipp._tcp.local./?uuid=1"),
         [](const QUrl &u) { return u.port() == kServicePort && u.path() == "/"; }, 0},
        {"ippusb service", QStringLiteral("ippusb://Pravon%20URI%20Resolving%20Test._ipp._tcp.local./"),
         [](const QUrl &u) { return u.port() == kServicePort; }, 0},
    };
    for (const Case &c : cases) {
        // An ASSERT that fails ends the whole test, so the message has to name the case it stopped
        // in.
        SCOPED_TRACE(c.name);
        // A new session for each case, so that no base URL found earlier can satisfy this one.
        const auto s = session(c.uri);
        const Outcome outcome = resolve(s);
        ASSERT_FALSE(outcome.error) << outcome.error->code;
        EXPECT_EQ(s->printerResolvingState(), VKVeskSession::Resolved);
        EXPECT_TRUE(s->checkResolvingStatus({}));
        // The base URL is read from the context of the resolving operation, because that is where
        // the probe's result is kept for the session.
        const QUrl base = s->printerResolvingOperation()->resolvingContext()->baseVeskURL();
        EXPECT_TRUE(c.expectedBase(base)) << qPrintable(base.toString());
        EXPECT_FALSE(outcome.info.value(VKPrinterURLResolver::AccessURLsKey).toList().isEmpty());
        if (c.connectionType) {
            EXPECT_EQ(outcome.info.value(VKPrinterURLResolver::ConnectionTypeKey).toInt(), c.connectionType);
        }
    }

    // A request of a session that has only the printer URI goes to the resolved device.
    const auto s = session(QStringLiteral("ipp://127.0.15.1/ipp/print"));
    bool done = false;
    std::optional<Error> error;
    // No resolve was scheduled on this session. The request itself sets it off and waits until the
    // base URL is known.
    s->scheduleDataRetrievingForPath(QStringLiteral("/DevMgmt/ProductConfigDyn.xml"), nullptr,
                                     [&](const VKObjectPtr &, const std::optional<Error> &e) {
                                         done = true;
                                         error = e;
                                     });
    ASSERT_TRUE(test::spinUntil([&] { return done; }, 120s));
    EXPECT_FALSE(error);
    EXPECT_EQ(s->printerResolvingState(), VKVeskSession::Resolved);
    bool sawProbe = false, sawRequest = false;
    // The discovery tree is what the resolver probes. ProductConfigDyn.xml is asked for by this
    // last session alone, so its record proves that the request went to the resolved host.
    for (const QJsonValue &record : numeric->recordedRequests()) {
        const QString path = record.toObject().value("path").toString();
        sawProbe = sawProbe || path == "/DevMgmt/DiscoveryTree.xml";
        sawRequest = sawRequest || path == "/DevMgmt/ProductConfigDyn.xml";
    }
    EXPECT_TRUE(sawProbe);
    EXPECT_TRUE(sawRequest);
}

TEST_F(PrinterURIResolvingTest, FailuresGiveSevenWhenNothingAnsweredAndNineWhenNotVesk) {
    const auto notVesk = startDevice(kNotVeskHost, 80);
    // The host can be reached and speaks HTTP but refuses the discovery tree, which is the
    // difference between error 9 and error 7.
    notVesk->setScript(QStringLiteral("/DevMgmt/DiscoveryTree.xml"), QStringLiteral("GET"),
                       {VeskSimDevice::Action{404, 1000, {}, {}, 0, false, false}});
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());

    struct Case {
        const char *name;
        QString uri;
        int code;
        VKVeskSession::ResolvingState state;
    };
    // The code and the state go together: 7 with Failed, 9 with NotSupported. The top-level domain
    // "invalid" is reserved and never resolves, so that case does not depend on the network. A
    // refused connection belongs to 9, unlike a host name that yields no address.
    const QList<Case> cases = {
        {"usb without serial number", QStringLiteral("usb://QZ/QZ%20Model%20400"), 7, VKVeskSession::Failed},
        {"veskusb of a device that is not there", QStringLiteral("veskusb://NOSUCH/"), 7, VKVeskSession::Failed},
        {"a host that does not resolve", QStringLiteral("ipp://no-such-printer.invalid/ipp/print"), 7,
         VKVeskSession::Failed},
        {"a service that does not resolve, whose name makes no URL",
         QStringLiteral("dnssd://No%20Such%20Printer._ipp._tcp.local./"), 7, VKVeskSession::Failed},
        {"a device that answers 404", QStringLiteral("ipp://127.0.15.2/ipp/print"), 9, VKVeskSession::NotSupported},
        {"a refused connection", QStringLiteral("socket://127.0.15.3:9100"), 9, VKVeskSession::NotSupported},
        // A file that cannot be read is no answer.
        {"a folder without the discovery tree", QUrl::fromLocalFile(empty.path() + QLatin1Char('/')).toString(), 7,
         VKVeskSession::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = session(c.uri);
        const Outcome outcome = resolve(s);
        // Fatal, because the lines below dereference the error.
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, VKVeskError::domain());
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_TRUE(outcome.error->userInfo.isEmpty());
        EXPECT_EQ(s->printerResolvingState(), c.state);
        // Requests queued behind the resolving fail with its error.
        bool done = false;
        std::optional<Error> requestError;
        // Resolving is already over at this point, so the request gets the stored failure instead
        // of one it waited for.
        s->scheduleDataRetrievingForPath(QStringLiteral("/DevMgmt/DiscoveryTree.xml"), nullptr,
                                         [&](const VKObjectPtr &, const std::optional<Error> &e) {
                                             done = true;
                                             requestError = e;
                                         });
        ASSERT_TRUE(test::spinUntil([&] { return done; }, 60s));
        ASSERT_TRUE(requestError);
        EXPECT_EQ(requestError->code, c.code);
    }
}

TEST_F(PrinterURIResolvingTest, AFinishedContextIsOnlyCopied) {
    auto context = std::make_shared<VKVeskResolvingContext>();
    // The context is finished before the operation sees it, and the URI names the device that
    // SetUp plugged in. Were the operation to resolve after all, it would find that device, so the
    // error can come from nowhere but the context.
    context->finishWithError(VKVeskError::make(VKVeskError::VeskNotSupported));
    auto operation = std::make_shared<VKPrinterResolvingOperation>(QStringLiteral("usb://QZ/M?serial=QZSN0001"), false,
                                                                   false, context);
    // Called directly, without a queue, so the work is done on this thread and the results can be
    // checked straight away.
    operation->start();
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->code, VKVeskError::VeskNotSupported);
    // Nothing was looked up, so there is no information about the printer either.
    EXPECT_TRUE(operation->resolutionInfo().isEmpty());
}

TEST_F(PrinterURIResolvingTest, CancelledResolvingLeavesTheContextUnfinished) {
    // The service never answers: the resolution waits (up to its 30 seconds) until cancelled.
    const DNSSDServiceKey key{QStringLiteral("Never Answers"), QStringLiteral("_ipp._tcp."), QStringLiteral("local.")};
    const auto dnssd = SimulatedDNSSDBackend::make();
    // The service is published and then told never to answer, so the operation stays in its wait
    // and the cancel has something to interrupt.
    dnssd->publish(key, DNSSDResolvedService{});
    dnssd->setResolveBehaviour(key, SimulatedDNSSDBackend::ResolveBehaviour::Never);
    // Put in place before the operation is queued, since the resolution must run against this
    // backend and not against the real network.
    DNSSDBackend::setShared(dnssd);
    auto context = std::make_shared<VKVeskResolvingContext>();
    auto operation = std::make_shared<VKPrinterResolvingOperation>(
        QStringLiteral("dnssd://Never%20Answers._ipp._tcp.local./"), false, false, context);
    auto queue = OperationQueue::make(QStringLiteral("cancel-test"));
    queue->addOperation(operation);
    // Changed on the queue's thread: polled.
    ASSERT_TRUE(test::pollUntil([&] { return operation->isExecuting() || operation->isFinished(); }));
    // Gives the operation time to get into the wait for the service. That it is still unfinished
    // afterwards shows that the cancel below meets a running resolution.
    test::spinFor(200ms);
    ASSERT_FALSE(operation->isFinished());
    operation->cancel();
    ASSERT_TRUE(test::pollUntil([&] { return operation->isFinished(); }, 60s));
    // The operation has finished and no longer needs the backend. TearDown resets the USB backend
    // but not this one, so the test does it here.
    DNSSDBackend::setShared(nullptr);
    // Cancelling is neither a success nor a failure: no error is set and the context stays open. A
    // finished context would be copied by the next operation, as the test above shows, and would
    // pass the cancelled attempt off as a result.
    EXPECT_FALSE(operation->error());
    EXPECT_FALSE(context->isFinished());
}

} // namespace
} // namespace pravon
