// The request body stream (encoded message, then document data), copying what follows a
// response, and the URIs of the local print server and its queues.
#include "ipp/IPPInputStreamExtensions.h"
#include "ipp/IPPMessageStream.h"
#include "ipp/IPPServerSettings.h"
#include "ipp/IPPServerURIs.h"
#include "platform/foundation/UserDefaults.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::TVKFallbackURLs;

namespace {

TEST(IPPMessageStream, YieldsTheHeaderThenTheData) {
    const QByteArray header(20, 'h');
    auto data = std::make_shared<QBuffer>();
    data->setData(QByteArray(100, 'd'));
    auto stream = IPPMessageStream::make(header, data);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->open(QIODevice::ReadOnly));
    EXPECT_TRUE(stream->hasBytesAvailable());
    std::vector<qint64> reads;
    QByteArray all;
    char buf[64];
    for (qint64 n; (n = stream->read(buf, sizeof buf)) > 0;) {
        reads.push_back(n);
        all.append(buf, n);
    }
    EXPECT_EQ(reads, (std::vector<qint64>{20, 64, 36}));
    EXPECT_EQ(all, header + QByteArray(100, 'd'));
    EXPECT_TRUE(stream->atEnd());
    EXPECT_FALSE(stream->hasBytesAvailable());
}

TEST(IPPMessageStream, WithoutDataReadsTheHeaderAloneAndAnEmptyHeaderGivesNone) {
    auto stream = IPPMessageStream::make(QByteArray("header"));
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->open(QIODevice::ReadOnly));
    EXPECT_EQ(stream->readAll(), QByteArray("header"));
    EXPECT_TRUE(stream->atEnd());
    EXPECT_EQ(IPPMessageStream::make(QByteArray()), nullptr);
}

// Accepts at most 1000 bytes per write.
class SlowSink : public QBuffer {
protected:
    qint64 writeData(const char *data, qint64 len) override { return QBuffer::writeData(data, std::min<qint64>(len, 1000)); }
};

TEST(IPPInputStreamExtensions, TransferDeliversEveryByte) {
    QByteArray source(10000, '\0');
    for (int i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7);
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    SlowSink out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(IPP_NSInputStreamExtensions::transferContentsTo(in, &out), source.size());
    EXPECT_EQ(out.data(), source);
    EXPECT_EQ(IPP_NSInputStreamExtensions::transferContentsTo(in, nullptr), 0);
}

class IPPServerURIs : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("CUPS_SERVER");
        qunsetenv("CUPS_SERVER");
        IPPServerSettings::setLocalServer({});
    }
    void TearDown() override {
        IPPServerSettings::setLocalServer({});
        if (!saved_.isNull())
            qputenv("CUPS_SERVER", saved_);
    }
    QByteArray saved_;
};

TEST_F(IPPServerURIs, LocalServerURIs) {
    const struct {
        QUrl url;
        const char *expected;
    } cases[] = {
        {localServerURI(), "ipp://localhost:631/"},
        {localServerAdminURI(), "ipp://localhost:631/admin"},
        {localServerAdminConfURI(), "ipp://localhost:631/admin/conf"},
        {localServerAdminLogURI(), "ipp://localhost:631/admin/log"},
        {localServerClassesURI(), "ipp://localhost:631/classes"},
        {localServerNamedClassURI(QStringLiteral("Team")), "ipp://localhost:631/Team"},
        {localServerJobsURI(), "ipp://localhost:631/jobs"},
        {localServerJobURI(12), "ipp://localhost:631/12"},
        {localServerPrintersURI(), "ipp://localhost:631/printers"},
        {localServerNamedPrinterURI(QStringLiteral("Office_Printer")), "ipp://localhost:631/printers/Office_Printer"},
        {localServerNamedPrinterPPDURI(QStringLiteral("Office_Printer")), "ipp://localhost/printers/Office_Printer.ppd"},
        {namedIPPServerNamedPrinterURI(QStringLiteral("host:8631"), QStringLiteral("ipp/print")), "ipp://host:8631/ipp/print"},
        {namedServerURI(QStringLiteral("mac.local")), "ipp://mac.local/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.url.toString(), QString::fromLatin1(c.expected));
    EXPECT_FALSE(localServerNamedPrinterURI(QStringLiteral("Office Printer")).isValid());
    EXPECT_FALSE(namedIPPServerNamedPrinterURI(QStringLiteral("h"), QString()).isValid());
    EXPECT_FALSE(namedServerURI(QString()).isValid());
    EXPECT_EQ(defaultIPPPort(), 631);
}

TEST_F(IPPServerURIs, TheLocalServerIsASetting) {
    qputenv("CUPS_SERVER", "127.0.0.1:8631");
    EXPECT_EQ(localServerURI().toString(), QStringLiteral("ipp://127.0.0.1:8631/"));
    EXPECT_TRUE(isLocalCUPSServerURL(QUrl(QStringLiteral("ipp://127.0.0.1:8631/"))));
    EXPECT_FALSE(isLocalCUPSServerURL(QUrl(QStringLiteral("ipp://127.0.0.1:631/"))));
    IPPServerSettings::setLocalServer(QStringLiteral("printhost:9631"));
    EXPECT_EQ(localServerNamedPrinterPPDURI(QStringLiteral("Q")).toString(), QStringLiteral("ipp://printhost/printers/Q.ppd"));
    qputenv("CUPS_SERVER", "/run/cups/cups.sock"); // a socket path is not a server address
    IPPServerSettings::setLocalServer({});
    EXPECT_EQ(localServerURI().toString(), QStringLiteral("ipp://localhost:631/"));
    // The stored setting counts when neither the override nor the environment names a server.
    UserDefaults::standard().setValue(IPPServerSettings::LocalServerKey, QStringLiteral("127.0.0.1:8632"));
    EXPECT_EQ(localServerURI().toString(), QStringLiteral("ipp://127.0.0.1:8632/"));
    UserDefaults::standard().removeObject(IPPServerSettings::LocalServerKey);
    EXPECT_EQ(localServerURI().toString(), QStringLiteral("ipp://localhost:631/"));
}

TEST_F(IPPServerURIs, RecognisesServerPrinterAndJobURLs) {
    EXPECT_TRUE(isLocalCUPSServerURL(QUrl(QStringLiteral("http://localhost:631/"))));
    EXPECT_FALSE(isLocalCUPSServerURL(QUrl(QStringLiteral("ipp://localhost/"))));
    EXPECT_FALSE(isLocalCUPSServerURL(QUrl(QStringLiteral("ipp://printer.local:631/"))));
    EXPECT_TRUE(isIPPURL(QUrl(QStringLiteral("ipps://h/"))));
    EXPECT_FALSE(isIPPURL(QUrl(QStringLiteral("ftp://h/"))));
    EXPECT_FALSE(isIPPURL(QUrl(QStringLiteral("ipp://h/") + QString(1020, QLatin1Char('a')))));
    EXPECT_EQ(jobId(QUrl(QStringLiteral("ipp://localhost:631/jobs/12"))), 12);
    EXPECT_EQ(jobId(QUrl(QStringLiteral("ipp://localhost:631/printers/x"))), std::nullopt);
    EXPECT_EQ(printQueueName(QUrl(QStringLiteral("ipp://localhost:631/printers/Office"))), QStringLiteral("Office"));
    EXPECT_EQ(printQueueName(QUrl(QStringLiteral("ipp://localhost:631/classes/Office"))), std::nullopt);
    EXPECT_EQ(hostURL(QUrl(QStringLiteral("ipp://h:8631/printers/x"))).toString(), QStringLiteral("ipp://h:8631/"));
    EXPECT_EQ(hostURL(QUrl(QStringLiteral("ipp://h/printers/x"))).toString(), QStringLiteral("ipp://h/"));
    // An IPv6 host keeps its brackets and its zone.
    EXPECT_EQ(hostURL(QUrl(QStringLiteral("ipp://[::1]:45027/printers/x"))).toString(QUrl::FullyEncoded),
              QStringLiteral("ipp://[::1]:45027/"));
    EXPECT_EQ(hostURL(QUrl(QStringLiteral("ipps://[fe80::1%25eth0]/ipp/print"))).toString(QUrl::FullyEncoded),
              QStringLiteral("ipps://[fe80::1%25eth0]/"));
    EXPECT_TRUE(hostURL(QUrl(QStringLiteral("ipp://[::1]:45027/printers/x"))).isValid());
}

} // namespace
