// The print server backend's PPD reading against a scripted print server: a list of PPDs is read
// over one connection (CUPS-Get-PPD for each queue, its PPD after the IPP response), each answer
// in the order asked, with a queue without a PPD, a URL of another server and an unreadable file
// answered as errors that do not cost the connection.
#include "platform/print/CupsPrintSystemBackend.h"
#include "tests/printqueues/creator/ScriptedPrintServer.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

constexpr auto attribute = &ScriptedPrintServer::attribute;

// The value of the request's "printer-uri" (an operation attribute); empty when it has none.
QByteArray printerURI(const QByteArray &body) {
    const QByteArray name = "printer-uri";
    const qsizetype at = body.indexOf(name);
    if (at < 0 || at + name.size() + 2 > body.size())
        return {};
    const qsizetype length = (quint8(body[at + name.size()]) << 8) | quint8(body[at + name.size() + 1]);
    return body.mid(at + name.size() + 2, length);
}

// Answers CUPS-Get-PPD from a table of queue URIs and PPDs: the PPD after a successful-ok
// response, or client-error-not-found without data; the connection is kept.
std::optional<HTTPScriptedResponse> answerGetPPD(const HTTPRecordedRequest &request,
                                                 const QHash<QByteArray, QByteArray> &ppds) {
    const QByteArray &body = request.body;
    if (request.method != "POST" || body.size() < 9)
        return HTTPScriptedResponse::status_(400);
    const int operation = (quint8(body[2]) << 8) | quint8(body[3]);
    const auto found = ppds.constFind(printerURI(body));
    const int status = operation != 0x400F ? 0x0501 : found == ppds.constEnd() ? 0x0406 : 0;
    QByteArray out;
    out += char(2);
    out += char(0);
    out += char(status >> 8);
    out += char(status & 0xff);
    out += body.mid(4, 4);
    out += char(0x01);
    attribute(out, 0x47, "attributes-charset", "utf-8");
    attribute(out, 0x48, "attributes-natural-language", "en");
    out += char(0x03);
    if (status == 0)
        out += *found;
    HTTPScriptedResponse response = HTTPScriptedResponse::ok(out, "application/ipp");
    response.keepAlive = true;
    return response;
}

} // namespace

TEST(CupsBackend, ReadsAListOfPPDsOverOneConnection) {
    HTTPTestServer server;
    const QByteArray first = "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n";
    const QByteArray second = "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400 Fax\"\n*cupsFax: True\n";
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    const QByteArray base = "ipp://127.0.0.1:" + QByteArray::number(server.port()) + "/printers/";
    const QHash<QByteArray, QByteArray> ppds{{base + "first", first}, {base + "second", second}};
    server.setHandler([&ppds](const HTTPRecordedRequest &request) { return answerGetPPD(request, ppds); });
    CupsPrintSystemBackend backend(QStringLiteral("127.0.0.1"), server.port());

    const QList<QUrl> urls{backend.ppdURLForQueue("first"),
                           backend.ppdURLForQueue("missing"),
                           QUrl(QStringLiteral("http://192.0.2.1:631/printers/first.ppd")),
                           QUrl::fromLocalFile(QStringLiteral("/nonexistent/missing.ppd")),
                           backend.ppdURLForQueue("second")};
    const std::vector<Result<QByteArray>> answers = backend.copyPPDDataList(urls);
    ASSERT_EQ(answers.size(), size_t(urls.size()));
    ASSERT_TRUE(answers[0]) << answers[0].error().toString().toStdString();
    EXPECT_EQ(answers[0].value(), first);
    ASSERT_FALSE(answers[1]);
    EXPECT_EQ(answers[1].error().code, 0x0406);
    EXPECT_FALSE(answers[2]); // another server's PPD is not fetched
    EXPECT_FALSE(answers[3]);
    ASSERT_TRUE(answers[4]) << answers[4].error().toString().toStdString();
    EXPECT_EQ(answers[4].value(), second);

    // Three requests, for the three queues of this server in order, all on one connection.
    const QList<HTTPRecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    QList<QByteArray> asked;
    for (const HTTPRecordedRequest &request : requests) {
        EXPECT_EQ(request.connection, 1);
        asked << printerURI(request.body);
    }
    EXPECT_EQ(asked, (QList<QByteArray>{base + "first", base + "missing", base + "second"}));
    EXPECT_EQ(server.connectionCount(), 1);

    // One PPD alone is the same read.
    const Result<QByteArray> alone = backend.copyPPDData(backend.ppdURLForQueue("second"));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone.value(), second);
}
