// The typed-address search end to end, in a network namespace of the test's own (never outside
// tests/peers/isolated-net): a veth interface gives the subnets (10.77.0.0/24,
// fd77::/64 and a link-local address), simulated Vesk devices answer on port 80 of 127.0.0.1,
// fd77::1 and fe80::77:1 on that interface, ippeveprinter answers IPP on port 631 of 127.0.0.1
// and ::1 only, a scripted responder answers NetBIOS queries for one name, and 198.51.100.7 lies
// outside every subnet (no route: nothing is sent).
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "discovery/typedaddress/TVKNotPublishedPrinterSearcher.h"
#include "netconfig/vesk/TVKVeskEngineError.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLError.h"
#include "tests/discovery/netbios/NetBIOSTestAnswers.h"
#include "tests/discovery/sockets/SocketTestSupport.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/IpCommand.h"
#include "tests/support/http/HTTPTestServer.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

// Runs whole searches, from the typed text to the one report the delegate receives. The fixture
// builds the network interface first and then starts the Vesk servers on its addresses, since a
// server can only bind an address that exists; all of them answer from one shared simulated
// device. The search helper creates the searcher, keeps the event loop running until a report
// arrives and returns what was recorded. Retry counts and time limits are shortened through the
// environment of a search or through the user defaults, and the latter are process-wide and
// therefore reset after each test.
const QString kNetBIOSName = QStringLiteral("QZPRINTER7");

// Blocks for up to one second and needs no event loop. The connection is dropped again when the
// socket goes out of scope.
bool portOpen(const QString &host, quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(host, port);
    return socket.waitForConnected(1000);
}

// Records the latest report and counts them all, so that a second report for one search shows up
// as a wrong count. The object must outlive its role as delegate, because the searcher is given
// only its address.
struct SearchOutcome : TVKNotPublishedPrinterSearcherDelegate {
    int calls = 0;
    std::optional<Error> error;
    std::shared_ptr<TVKNotPublishedPrinter> printer;
    void notPublishedPrinterSearcherDidFindPrinter(TVKNotPublishedPrinterSearcher &searcher,
                                                   const std::optional<Error> &e) override {
        ++calls;
        error = e;
        // The callback passes only the error, so the printer is fetched from the searcher while it
        // is reporting. After a failure the tests expect null here.
        printer = searcher.printer();
    }
};

class TypedAddressSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp before its first ip command, and the test body does not run.
        if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
            GTEST_SKIP() << "needs tests/peers/isolated-net";
        // The result is not checked because normally there is nothing to delete. Removing one end
        // of a veth pair removes the other too, so a leftover tyd1 goes with it.
        test::runIp({"link", "del", "tyd0"}); // left by an earlier run in this namespace
        // A veth pair; only tyd0 carries addresses (IPv6 off on its peer, so that tyd0 is the one
        // interface a link-local address can be asked on).
        ASSERT_TRUE(test::runIp({"link", "add", "tyd0", "type", "veth", "peer", "name", "tyd1"}));
        // This has to happen before tyd1 is brought up, or the kernel would give it a link-local
        // address of its own. The file is closed at once because the write is buffered and only
        // reaches the kernel when it is flushed.
        QFile disable(QStringLiteral("/proc/sys/net/ipv6/conf/tyd1/disable_ipv6"));
        ASSERT_TRUE(disable.open(QIODevice::WriteOnly) && disable.write("1") == 1);
        disable.close();
        ASSERT_TRUE(test::runIp({"addr", "add", "10.77.0.1/24", "dev", "tyd0"}));
        // Left without a server here, so that port 80 is free for the stalling device of the
        // time-out test.
        ASSERT_TRUE(test::runIp({"addr", "add", "10.77.0.2/24", "dev", "tyd0"}));
        // Without nodad the address would stay tentative during duplicate address detection, and
        // binding a server to it right after SetUp could fail.
        ASSERT_TRUE(test::runIp({"-6", "addr", "add", "fd77::1/64", "dev", "tyd0", "nodad"}));
        ASSERT_TRUE(test::runIp({"-6", "addr", "add", "fe80::77:1/64", "dev", "tyd0", "nodad"}));
        // Both ends must be up: a veth interface has no carrier while its peer is down.
        ASSERT_TRUE(test::runIp({"link", "set", "tyd1", "up"}));
        ASSERT_TRUE(test::runIp({"link", "set", "tyd0", "up"}));
        // NetBIOS broadcasts stay on loopback.
        test::runIp({"route", "add", "255.255.255.255/32", "dev", "lo", "table", "local"});

        // One device object stands behind all three servers, so a search finds the same model,
        // serial number and UUID whichever address it used.
        responder_ = std::make_shared<test::VeskSimDevice>(pravon::test::veskSimDeviceDir());
        // The link-local address needs its zone, since the same fe80 address could exist on any
        // interface and binding it requires the interface index.
        for (const char *address : {"127.0.0.1", "fd77::1", "fe80::77:1%tyd0"})
            ASSERT_TRUE(serveVesk(QHostAddress(QString::fromLatin1(address)), responder_)) << address;
    }
    // Runs after a failed assertion too, so a test may return early without leaving its time
    // limit, servers or printer process to the next one. The servers go before the interface whose
    // addresses they listen on.
    void TearDown() override {
        UserDefaults::standard().removeObject(TVKNotPublishedPrinterSearcher::VeskTimeLimitKey);
        servers_.clear();
        if (ippeve_.state() != QProcess::NotRunning) {
            ippeve_.terminate();
            // The process gets ten seconds to end by itself before it is killed. The second wait
            // collects it either way, so that it is not still running when the QProcess object is
            // destroyed.
            if (!ippeve_.waitForFinished(10000))
                ippeve_.kill();
            ippeve_.waitForFinished(10000);
        }
        test::runIp({"link", "del", "tyd0"});
    }

    // Starts a server for the device and keeps it in servers_ until TearDown. A failed start
    // records the reason as a test failure and returns false; callers assert on the result because
    // the rest of the test depends on the server.
    bool serveVesk(const QHostAddress &address, const std::shared_ptr<test::VeskSimDevice> &device) {
        test::HTTPTestServer::Options options;
        options.address = address;
        // The port is fixed because the base URL made from a typed address names none, and http
        // then means port 80.
        options.port = 80;
        auto server = std::make_unique<test::HTTPTestServer>(options);
        // The handler holds its own reference to the device, so the device lives at least as long
        // as the server that answers with it.
        server->setHandler([device](const test::HTTPRecordedRequest &request) -> std::optional<test::HTTPScriptedResponse> {
            return device->answer(request);
        });
        if (!server->start()) {
            ADD_FAILURE() << qPrintable(server->errorString());
            return false;
        }
        servers_.push_back(std::move(server));
        return true;
    }

    // ippeveprinter named "localhost": it listens on 127.0.0.1 and ::1 only.
    bool startIPPDevice() {
        // The directory receives both the log and the printer's spool files, so there is no point
        // in starting without it.
        if (!spool_.isValid())
            return false;
        ippeve_.setProcessChannelMode(QProcess::MergedChannels);
        ippeve_.setStandardOutputFile(spool_.filePath(QStringLiteral("ippeveprinter.log")));
        ippeve_.start(QStringLiteral("ippeveprinter"),
                      {"-p", "631", "-n", "localhost", "-M", "QZ", "-m", "Model 400", "-r", "off", "-d",
                       spool_.path(), "QZ Typed Address Test"});
        // Up to 600 rounds with a pause of 100 ms, so at least a minute before giving up. Both
        // loopback addresses must accept connections, because the IPP-only case uses ::1.
        for (int i = 0; i < 600; ++i) {
            if (portOpen(QStringLiteral("127.0.0.1"), 631) && portOpen(QStringLiteral("::1"), 631))
                return true;
            if (ippeve_.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }

    // Runs one search to its end and returns a copy of what was reported. The wait ends with the
    // first report; the further 200 ms give a wrong second one time to arrive, and the count is
    // compared only after that.
    SearchOutcome search(const QString &typed, TVKNotPublishedPrinterSearcher::Environment environment) {
        SearchOutcome outcome;
        const auto searcher = TVKNotPublishedPrinterSearcher::make(typed, std::move(environment));
        searcher->setDelegate(&outcome);
        searcher->startSearching();
        EXPECT_TRUE(test::pollUntil([&] { return outcome.calls > 0; }, 180s)) << qPrintable(typed);
        test::spinFor(200ms);
        EXPECT_EQ(outcome.calls, 1) << qPrintable(typed);
        EXPECT_FALSE(searcher->isSearching());
        // The delegate is a local variable of this function, so it is detached before the function
        // returns.
        searcher->setDelegate(nullptr);
        return outcome;
    }

    std::shared_ptr<test::VeskSimDevice> responder_;
    std::vector<std::unique_ptr<test::HTTPTestServer>> servers_;
    // Declared before the process, so it is destroyed after it: the directory is still there while
    // the process object exists.
    QTemporaryDir spool_;
    QProcess ippeve_;
};

TEST_F(TypedAddressSearchTest, OutcomesByWhatIsTyped) {
    ASSERT_TRUE(startIPPDevice());
    test::ScriptedUDPResponder netBIOS([](int, const QByteArray &request) {
        if (TVKNBNSQuery::nameOfRequest(request) != TVKNBNSQuery::netBIOSNameForHostName(kNetBIOSName))
            return QList<QByteArray>{};
        return QList<QByteArray>{test::netBIOSAnswerTo(request, {test::ipv4Bytes(127, 0, 0, 1), test::ipv4Bytes(10, 77, 0, 9)})};
    });
    TVKNotPublishedPrinterSearcher::Environment environment;
    environment.netBIOSPort = netBIOS.port();
    environment.netBIOSRetriesTimeout = 0.3;

    enum Kind { VeskDevice, IPPOnly, VeskError, OutsideSubnet };
    const struct {
        const char *name;
        QString typed;
        Kind kind;
        QString baseURL;                // of the printer found
        // An empty set on a row that finds a printer means that the addresses are not compared, as
        // for "localhost".
        QSet<QString> addresses;        // of the printer found
    } cases[] = {
        {"numeric IPv4, Vesk device", "127.0.0.1", VeskDevice, "http://127.0.0.1/", {"127.0.0.1"}},
        {"numeric IPv6, Vesk device", "fd77::1", VeskDevice, "http://[fd77::1]/", {"fd77::1"}},
        {"link-local without zone: asked on the interface", "fe80::77:1", VeskDevice, "http://[fe80::77:1%25tyd0]/",
         {"fe80::77:1"}},
        {"host name", "localhost", VeskDevice, "http://localhost/", {}},
        {"NetBIOS name: first address asked, both kept", kNetBIOSName, VeskDevice, "http://127.0.0.1/",
         {"127.0.0.1", "10.77.0.9"}},
        {"IPP-only device", "::1", IPPOnly, "http://[::1]/", {"::1"}},
        {"nothing there, inside the subnet", "10.77.0.1", VeskError, {}, {}},
        {"unknown name: never judged by subnet", "nosuchdevice", VeskError, {}, {}},
        {"outside every subnet", "198.51.100.7", OutsideSubnet, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Short retries where nobody answers (the search waits them out); the answered name keeps
        // the usual interval, so that its answer is in before the tries run out on a loaded machine.
        TVKNotPublishedPrinterSearcher::Environment caseEnvironment = environment;
        if (c.typed == kNetBIOSName)
            caseEnvironment.netBIOSRetriesTimeout = TVKNotPublishedPrinterSearcher::NetBIOSRetriesTimeout;
        // Where no Vesk device answers, the search waits out the discovery tree's attempts: two
        // of them (one retry after the engine's pause) instead of the usual ten.
        if (c.kind != VeskDevice)
            caseEnvironment.veskDiscoveryAttempts = 2;
        const SearchOutcome outcome = search(c.typed, caseEnvironment);
        switch (c.kind) {
        case VeskDevice:
        case IPPOnly: {
            // The message reads the error only when the assertion fails, which is exactly when
            // there is one.
            ASSERT_FALSE(outcome.error) << qPrintable(outcome.error->domain) << outcome.error->code;
            ASSERT_TRUE(outcome.printer);
            const auto &p = *outcome.printer;
            EXPECT_EQ(p.baseURL().value_or(QUrl()).toString(QUrl::FullyEncoded), c.baseURL);
            EXPECT_EQ(p.locationDetails(), c.typed);
            EXPECT_EQ(p.locationType(), TVKPrinterLocationTypeManual);
            if (!c.addresses.isEmpty()) {
                EXPECT_EQ(p.hostIPAddresses(), c.addresses);
            }
            // The Vesk identity comes from the simulated device. A printer found through IPP alone
            // has a model name, but neither a serial number nor a device identifier.
            if (c.kind == VeskDevice) {
                EXPECT_EQ(p.modelName(), QStringLiteral("QZ Tarrow 300"));
                EXPECT_EQ(p.serialNumber(), QStringLiteral("SIM0000001"));
                EXPECT_EQ(p.deviceUUIDString(), QStringLiteral("5a3c1e00-0000-4000-8000-00000000a1b2"));
            } else {
                EXPECT_TRUE(p.modelName().contains(QStringLiteral("Model 400"))) << qPrintable(p.modelName());
                EXPECT_TRUE(p.serialNumber().isEmpty());
                EXPECT_TRUE(p.deviceIdentifier().isEmpty());
            }
            break;
        }
        // An address inside a subnet and an unknown name both end with the Vesk step's own error
        // as the outer one; the subnet error must not replace it.
        case VeskError:
            EXPECT_FALSE(outcome.printer);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain, TVKVeskEngineError::domain());
            break;
        case OutsideSubnet: {
            EXPECT_FALSE(outcome.printer);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain, TVKNotPublishedPrinterSearcher::ErrorDomain);
            EXPECT_EQ(outcome.error->code, TVKNotPublishedPrinterSearcher::AddressOutsideSubnet);
            const std::optional<Error> underlying = outcome.error->underlyingError();
            ASSERT_TRUE(underlying);
            EXPECT_EQ(underlying->domain, TVKVeskEngineError::domain());
            break;
        }
        }
    }
}

// A host that accepts the connection and never answers ends the search with a time-out once the
// Vesk step's limit has passed (the device's own time-outs and retries would take minutes).
TEST_F(TypedAddressSearchTest, StalledVeskStepEndsWithTimeOutAtTheLimit) {
    // A separate device is scripted, which leaves the shared responder answering normally on its
    // own addresses.
    auto stalling = std::make_shared<test::VeskSimDevice>(pravon::test::veskSimDeviceDir());
    test::VeskSimDevice::Action stall;
    stall.stall = true;
    // A high count, so that repeated requests for the discovery tree meet the stall as well and
    // the search cannot recover through a retry.
    stall.count = 1000;
    stalling->setScript(QStringLiteral("/DevMgmt/DiscoveryTree.xml"), QStringLiteral("GET"), {stall});
    ASSERT_TRUE(serveVesk(QHostAddress(QStringLiteral("10.77.0.2")), stalling));
    // Set before the search starts. TearDown removes it again, even if an assertion below ends the
    // test early.
    UserDefaults::standard().setValue(TVKNotPublishedPrinterSearcher::VeskTimeLimitKey, 2);

    const SearchOutcome outcome = search(QStringLiteral("10.77.0.2"), {});
    EXPECT_FALSE(outcome.printer);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, TVKVeskEngineError::domain());
    // The time-out is expected one level down: the outer error belongs to the Vesk domain and the
    // URL error beneath it carries the code. The domain is compared along with the code because a
    // code has meaning only within its domain.
    const std::optional<Error> underlying = outcome.error->underlyingError();
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain, URLError::domain());
    EXPECT_EQ(underlying->code, URLError::TimedOut);
}

TEST_F(TypedAddressSearchTest, CancelledSearchReportsNothing) {
    // Receives and counts queries but never answers, which holds the search in its NetBIOS step
    // until it is cancelled.
    test::ScriptedUDPResponder silent([](int, const QByteArray &) { return QList<QByteArray>{}; });
    TVKNotPublishedPrinterSearcher::Environment environment;
    environment.netBIOSPort = silent.port();
    environment.netBIOSRetriesTimeout = 0.3;
    // Declared before the searcher and therefore destroyed after it, so the delegate address stays
    // valid for the searcher's whole life here.
    SearchOutcome outcome;
    const auto searcher = TVKNotPublishedPrinterSearcher::make(kNetBIOSName, environment);
    searcher->setDelegate(&outcome);
    searcher->startSearching();
    // Cancelled while the NetBIOS query is being retried.
    ASSERT_TRUE(test::pollUntil([&] { return silent.received() > 0; }, 60s));
    searcher->cancel();
    EXPECT_FALSE(searcher->isSearching());
    // The count is taken right after cancelling. One more datagram is tolerated below, since a
    // query may already have been sent but not yet counted.
    const int received = silent.received();
    // Two seconds span about six retry intervals of 0.3, so retries that went on after the cancel
    // would exceed the tolerance of one.
    test::spinFor(2s);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_LE(silent.received(), received + 1);
    // Cancelled searchers do not start again.
    searcher->startSearching();
    test::spinFor(500ms);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_FALSE(searcher->isSearching());
}

} // namespace
