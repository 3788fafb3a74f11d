// Against the real peers in the isolated network: the printer-attribute client reads the device
// data of the ippeveprinter test device over IPP and over IPPS (a certificate made at test time),
// a plain request refuses that certificate, a private cupsd of these tests lists its queues for
// CUPS-Get-Printers, and the wake-up lists the destinations of the configured print server.
#include "discovery/ipp/TVKIPPClient.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "ipp/IPPServerSettings.h"
#include "ipp/IPPServerURIs.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "ipp/transport/IPPRequest.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/net/URLError.h"
#include "tests/ipp/transport/TransportTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// qEnvironmentVariableIntValue() gives 0 for a variable that is unset or not a number, so both
// cases, like a negative number, lead to the fallback.
int envPort(const char *name, int fallback) {
    const int port = qEnvironmentVariableIntValue(name);
    return port > 0 ? port : fallback;
}
int ippevePort() {
    return envPort("IPPEVE_PORT", 8501);
}
// Fixed when the tests are built, unlike the plain port, which the environment can change at run
// time.
int tlsPort() {
    return PRAVON_IPPEVE_TLS_PORT;
}

// What a completion delivered. The counter tells "not called" from "called with nothing", and
// shows a second call.
struct Resolved {
    int calls = 0;
    std::shared_ptr<TVKIPPDeviceData> data;
    std::optional<Error> error;
};

// The completion keeps a reference to r, so r has to stay alive for as long as the client may
// still call it.
TVKIPPClient::Completion recorder(Resolved &r) {
    return [&r](const std::shared_ptr<TVKIPPDeviceData> &data, const std::optional<Error> &error) {
        ++r.calls;
        r.data = data;
        r.error = error;
    };
}

// Runs a program to its end with its output passed on to the test's own. A program that can't be
// started or takes more than 60 seconds gives -1, so a comparison with 0 covers these failures
// too.
int run(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitCode();
}

// The tests' own cupsd (fixture ipptransport_cupsd) and its logs.
const QString kCupsd = QStringLiteral("ipptransport-cupsd");
// The suffix is appended directly to the name: "-error.log" gives ipptransport-cupsd-error.log in
// the peers directory.
QString cupsdLog(const QString &suffix) {
    return outputDir() + QStringLiteral("/peers/") + kCupsd + suffix;
}

// What the cupsd's logs end with, for a failure message: a peer that went away says why there.
std::string cupsdState() {
    std::string out;
    for (const QString &suffix : {QStringLiteral(".log"), QStringLiteral("-error.log")}) {
        QFile f(cupsdLog(suffix));
        // A log that can't be opened is skipped, since this text only supports a failure message
        // and must not fail by itself.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray all = f.readAll();
        // Only the last 3000 bytes are kept; a shorter log is taken whole.
        out += "---- end of " + f.fileName().toStdString() + "\n" + all.right(3000).toStdString() + "\n";
    }
    return out;
}

} // namespace

TEST(IPPTransportPeerTest, ClientReadsTheDeviceDataOverIPPAndIPPS) {
    struct Case {
        const char *name;
        bool secure;
        int port;
    };
    const Case cases[] = {{"ipp", false, ippevePort()}, {"ipps, self-signed certificate", true, tlsPort()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto client = c.secure ? TVKIPPClient::secureIPPClientWithHostname(
                                     QStringLiteral("127.0.0.1"), c.port, QStringLiteral("ipp/print"))
                               : TVKIPPClient::IPPClientWithHostname(QStringLiteral("127.0.0.1"), c.port,
                                                                     QStringLiteral("ipp/print"));
        ASSERT_TRUE(client);
        EXPECT_EQ(client->printerURI().scheme(), c.secure ? "ipps" : "ipp");
        // The default limit, checked before this test replaces it.
        EXPECT_EQ(client->timeoutInterval(), 10s);
        // A TLS exchange with the test device took longer than that limit on a loaded machine:
        // this case, not about the limit, gives the query a minute, and waits past it.
        client->setTimeoutInterval(60s);
        Resolved r;
        client->startResolvingWithCompletion(recorder(r));
        // Starting returns before the answer is there; the completion comes during the wait below.
        EXPECT_TRUE(client->isResolving());
        // Twice the client's own limit, so a query that runs out of time ends with the client's
        // error, which the next line prints, and not with a bare failure of the wait.
        ASSERT_TRUE(spinUntil([&] { return r.calls > 0; }, 120s));
        ASSERT_TRUE(r.data) << (r.error ? r.error->toString().toStdString() : "no data");
        const QString authority = QStringLiteral("127.0.0.1:%1").arg(c.port);
        EXPECT_EQ(r.data->modelName(), "QZ Model 400");
        // The addresses are the ones the device reports and don't follow the scheme of the query:
        // icon and information page are https in the plain case too, and the IPP address stays ipp
        // in the secure one. Only the port differs between the cases. An absent address becomes an
        // empty string, so the failure shows both texts.
        EXPECT_EQ(r.data->imageURL().value_or(QUrl()).toString().toStdString(),
                  QStringLiteral("https://%1/icon-lg.png").arg(authority).toStdString());
        EXPECT_EQ(r.data->moreInfoURL().value_or(QUrl()).toString().toStdString(),
                  QStringLiteral("https://%1/").arg(authority).toStdString());
        EXPECT_EQ(r.data->IPPURL().value_or(QUrl()).toString().toStdString(),
                  QStringLiteral("ipp://%1/ipp/print").arg(authority).toStdString());
        EXPECT_EQ(r.data->deviceDescription(), std::nullopt) << "the device ID has no DES field";
        EXPECT_FALSE(client->isResolving());
    }
}

TEST(IPPTransportPeerTest, ClientIgnoresASecondStartAndResolvesAgainAfterAnAnswer) {
    auto client = TVKIPPClient::IPPClientWithHostname(QStringLiteral("127.0.0.1"), ippevePort(),
                                                      QStringLiteral("ipp/print"));
    // Not about the limit: the answers of the shared test device may be slow on a loaded machine.
    client->setTimeoutInterval(60s);
    Resolved first, ignored, again;
    client->startResolvingWithCompletion(recorder(first));
    // Comes while the first query is still open. This start is dropped together with its
    // completion, which is neither queued nor called with an error.
    client->startResolvingWithCompletion(recorder(ignored));
    ASSERT_TRUE(spinUntil([&] { return first.calls > 0; }, 120s));
    // The earlier answer has put the client back to rest, so the same object can be started again.
    client->startResolvingWithCompletion(recorder(again));
    ASSERT_TRUE(spinUntil([&] { return again.calls > 0; }, 120s));
    // Leaves time for a late or doubled call before the counts are checked; without it a stray
    // completion could go unseen.
    spinFor(100ms);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(ignored.calls, 0);
    EXPECT_TRUE(again.data);

    Resolved cancelled;
    client->startResolvingWithCompletion(recorder(cancelled));
    // Cancelling is silent: the completion isn't called, not even with an error, so a caller that
    // waits for one must do its own tidying up. The half second after it gives a wrong call the
    // chance to appear.
    client->cancel();
    spinFor(500ms);
    EXPECT_EQ(cancelled.calls, 0);
    EXPECT_FALSE(client->isResolving());
}

// The device is reachable but has no printer at this path, so the completion gets an error from
// the IPP domain and no data. Host names are checked earlier: an empty one yields no client at
// all.
TEST(IPPTransportPeerTest, ClientAnswersWithoutDataWhenThePrinterIsNotThere) {
    auto client = TVKIPPClient::IPPClientWithHostname(QStringLiteral("127.0.0.1"), ippevePort(),
                                                      QStringLiteral("ipp/nothing"));
    Resolved r;
    client->startResolvingWithCompletion(recorder(r));
    ASSERT_TRUE(spinUntil([&] { return r.calls > 0; }));
    EXPECT_FALSE(r.data);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain, "IPPErrorDomain");
    EXPECT_EQ(TVKIPPClient::IPPClientWithHostname(QString(), 631, QStringLiteral("ipp/print")), nullptr);
    // An IPv6 host with a zone must be put in brackets, and its percent sign must itself be
    // encoded, so "%lo" becomes "%25lo".
    EXPECT_EQ(
        TVKIPPClient::IPPClientWithHostname(QStringLiteral("fe80::1%lo"), 631, QStringLiteral("ipp/print"))
            ->printerURI()
            .toString(QUrl::FullyEncoded),
        "ipp://[fe80::1%25lo]:631/ipp/print");
}

// TVKIPPClient reads from this same port and accepts the self-signed certificate. That leniency
// belongs to the client: a request sent directly must refuse it.
TEST(IPPTransportPeerTest, APlainRequestDoesNotAcceptTheDevicesCertificate) {
    const QUrl target(QStringLiteral("ipps://127.0.0.1:%1/ipp/print").arg(tlsPort()));
    auto request = IPPRequest::printerAttributesRequest(target);
    std::optional<Error> error;
    bool done = false;
    request->sendTo(target,
                    [&](IPPRequest &, const std::shared_ptr<IPPResponse> &, const std::optional<Error> &e) {
                        error = e;
                        done = true;
                    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_TRUE(error);
    // A failure of the connection is reported as an IPP status, 0x0502, the service being
    // unavailable. The cause is kept one level down as the underlying error, and only there can an
    // untrusted certificate be told from, say, a refused connection.
    EXPECT_EQ(error->code, 0x0502);
    ASSERT_TRUE(error->underlyingError());
    EXPECT_EQ(error->underlyingError()->code, URLError::ServerCertificateUntrusted);
}

TEST(IPPTransportPeerTest, LocalPrintServerListsItsQueues) {
    const QString queue = QStringLiteral("IPPTransport_Queue");
    // The order of the arguments matters to lpadmin: after -p, -E enables the queue and lets it
    // accept jobs, while before it -E asks for encryption. The device throws its data away.
    ASSERT_EQ(run(QStringLiteral("lpadmin"), {"-p", queue, "-E", "-v", "file:///dev/null"}), 0) << cupsdState();
    auto request = IPPRequest::serverAvailablePrintersRequest();
    // printer-type is asked for because localPrintQueues() sorts by it. A queue without one counts
    // as local, so leaving it out would make the last check pass without proof.
    request->setRequestedAttributes({QStringLiteral("printer-name"), QStringLiteral("printer-type")});
    std::shared_ptr<IPPResponse> response;
    std::optional<Error> error;
    bool done = false;
    const QUrl server = TVKFallbackURLs::localServerURI();
    EXPECT_EQ(server.port(), envPort("CUPSD_PORT", 8631)) << "the configured local server";
    request->sendTo(server,
                    [&](IPPRequest &, const std::shared_ptr<IPPResponse> &r, const std::optional<Error> &e) {
                        response = r;
                        error = e;
                        done = true;
                    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // Removes the queue before the checks on the response, since a failing ASSERT there would
    // leave the test and keep the queue on the server.
    run(QStringLiteral("lpadmin"), {"-x", queue});
    ASSERT_TRUE(response) << (error ? error->toString().toStdString() : "") << cupsdState();
    EXPECT_FALSE(error);
    EXPECT_TRUE(response->availablePrintQueues().contains(queue));
    EXPECT_TRUE(response->localPrintQueues().contains(queue));
}

TEST(IPPTransportPeerTest, WakeUpListsTheConfiguredServersDestinations) {
    // The configured server is a recorder that answers every IPP request with an empty success:
    // what the wake-up sent is seen there when the blocking call returns, however loaded the
    // machine.
    HTTPTestServer server;
    server.setHandler([](const HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
        // The length is given because the header contains zero bytes, at which a QByteArray made
        // from a plain C string would end.
        QByteArray answer("\x02\x00\x00\x00", 4);
        answer += request.body.mid(4, 4); // request-id
        // The literals are split so that a hex escape ends where it should: in "\x12attributes"
        // the letter a would be read as a further hex digit. The length is the sum of the pieces,
        // 64 bytes; when a name or value changes, its length bytes and its term in the sum must
        // change with it.
        answer += QByteArray("\x01\x47\x00\x12"
                             "attributes-charset"
                             "\x00\x05"
                             "utf-8"
                             "\x48\x00\x1b"
                             "attributes-natural-language"
                             "\x00\x02"
                             "en"
                             "\x03",
                             1 + 3 + 18 + 2 + 5 + 3 + 27 + 2 + 2 + 1);
        HTTPScriptedResponse response = HTTPScriptedResponse::ok(answer, "application/ipp");
        response.keepAlive = true;
        return response;
    });
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // Must be set before the wake-up, which takes its target from this setting. The port is known
    // only once the server has started.
    IPPServerSettings::setLocalServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    IPPConnectionHandler::launchCUPSDeamon();
    // The setting is shared by the whole process, so it is given up straight after the call and
    // ahead of the checks.
    IPPServerSettings::setLocalServer(QString());
    QList<int> operations;
    for (const HTTPRecordedRequest &request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        // The operation code is in bytes 2 and 3, high byte first: 0x40 and 0x02 give (0x40 << 8)
        // | 0x02 = 0x4002. The casts keep bytes from 0x80 up from turning negative, and a body too
        // short to hold a code is passed over.
        if (request.body.size() >= 4)
            operations.append((quint8(request.body[2]) << 8) | quint8(request.body[3]));
    }
    // Looks for the one operation among those recorded, so the wake-up may send others as well, in
    // whatever order.
    EXPECT_TRUE(operations.contains(0x4002))
        << "CUPS-Get-Printers reached the configured server; operations: "
        << ::testing::PrintToString(std::vector<int>(operations.begin(), operations.end()));
}
