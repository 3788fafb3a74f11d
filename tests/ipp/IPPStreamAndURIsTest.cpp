// The request body stream (encoded message, then document data), copying what follows a
// response, and the URIs of the local print server and its queues.
#include "ipp/IPPInputStreamExtensions.h"
#include "ipp/IPPMessageStream.h"
#include "ipp/IPPServerSettings.h"
#include "ipp/IPPServerURIs.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/RunLoopWait.h"

#include <QBuffer>
#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::TVKFallbackURLs;

namespace {

// Pins how reads split across the two parts. A read does not run from the header into the data:
// the 64-byte buffer has room for 44 more bytes after the 20 of the header, yet the first read
// stops at 20. The 100 data bytes then arrive as 64 and 36.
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
    // A result of 0 or -1 ends the loop, so both "nothing left" and an error stop it; the size
    // checks below tell a short run from a full one.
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
    // An empty header yields a null pointer rather than a stream that ends at once, so callers of
    // make() have to test the result.
    EXPECT_EQ(IPPMessageStream::make(QByteArray()), nullptr);
}

using Event = IPPMessageStreamDelegate::Event;

// Reads what each "bytes available" announces, 64 bytes at a time, and records every event.
class ReadingDelegate : public IPPMessageStreamDelegate {
public:
    std::vector<Event> events;
    QByteArray read;
    // Reads at most once per announcement and never loops. The stream therefore has to announce
    // again after each read while bytes remain, and the number of HasBytesAvailable events equals
    // the number of reads needed.
    void streamHandleEvent(IPPMessageStream &stream, Event event) override {
        events.push_back(event);
        if (event == Event::HasBytesAvailable) {
            char buf[64];
            if (const qint64 n = stream.read(buf, sizeof buf); n > 0)
                read.append(buf, n);
        }
    }
    // The emptiness check comes first because back() on an empty vector is undefined. True only
    // while the end is the latest event, so an event arriving after it makes this false again.
    bool ended() const { return !events.empty() && events.back() == Event::EndEncountered; }
};

// A data stream that has bytes only once they are fed to it (a pipe), announcing them.
class FedStream : public QIODevice {
public:
    bool isSequential() const override { return true; }
    // The bytes are stored before the signal goes out, because a directly connected slot may read
    // from inside readyRead and must find them.
    void feed(const QByteArray &bytes) {
        pending_ += bytes;
        emit readyRead();
    }
    void finish() {
        finished_ = true;
        emit readChannelFinished();
    }
    // Both conditions are needed: an empty buffer before finish() only means that more may come,
    // and after finish() the bytes still pending have to be read first.
    bool atEnd() const override { return finished_ && pending_.isEmpty(); }
    qint64 bytesAvailable() const override { return pending_.size(); }

protected:
    // Tells "nothing yet" (0) from "no more ever" (-1). With "abc" pending and room for 64, the
    // first call returns 3; later calls return 0 until finish() has been called, then -1.
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = std::min<qint64>(maxSize, pending_.size());
        std::memcpy(data, pending_.constData(), size_t(n));
        pending_.remove(0, n);
        return n == 0 && finished_ ? -1 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray pending_;
    bool finished_ = false;
};

// The whole life of a scheduled stream: NotOpen, then events delivered by the run loop, then
// AtEnd, then Closed. Delegate and run loop are set before open(), so that OpenCompleted has
// somewhere to go.
TEST(IPPMessageStream, ScheduledDelegateHearsOpenBytesAndEndOnItsRunLoop) {
    auto data = std::make_shared<QBuffer>();
    data->setData(QByteArray(100, 'd'));
    auto stream = IPPMessageStream::make(QByteArray(20, 'h'), data);
    ReadingDelegate delegate;
    stream->setDelegate(&delegate);
    stream->scheduleInRunLoop(RunLoop::current(), QStringLiteral("kCFRunLoopDefaultMode"));
    EXPECT_EQ(stream->streamStatus(), IPPMessageStream::Status::NotOpen);
    ASSERT_TRUE(stream->open(QIODevice::ReadOnly));
    EXPECT_TRUE(delegate.events.empty()) << "events come from the run loop, not from inside open()";

    ASSERT_TRUE(test::spinUntil([&] { return delegate.ended(); }));
    EXPECT_EQ(delegate.read, QByteArray(20, 'h') + QByteArray(100, 'd'));
    // Opened, then one announcement per read (header 20, data 64 + 36), then the end.
    EXPECT_EQ(delegate.events,
              (std::vector<Event>{Event::OpenCompleted, Event::HasBytesAvailable, Event::HasBytesAvailable,
                                  Event::HasBytesAvailable, Event::EndEncountered}));
    EXPECT_EQ(stream->streamStatus(), IPPMessageStream::Status::AtEnd);
    stream->close();
    EXPECT_EQ(stream->streamStatus(), IPPMessageStream::Status::Closed);
}

TEST(IPPMessageStream, ADataStreamThatFillsLaterIsAnnouncedAsItFills) {
    auto data = std::make_shared<FedStream>();
    auto stream = IPPMessageStream::make(QByteArray("hdr"), data);
    ReadingDelegate delegate;
    stream->setDelegate(&delegate);
    stream->scheduleInRunLoop(RunLoop::current(), QStringLiteral("mode"));
    // Unbuffered keeps QIODevice from moving bytes into its own read buffer. FedStream's atEnd()
    // and bytesAvailable() look at pending_ alone and would not count bytes held there.
    ASSERT_TRUE(data->open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    ASSERT_TRUE(stream->open(QIODevice::ReadOnly));
    // The header is delivered while the data stream is still empty; it does not wait for the first
    // data bytes.
    ASSERT_TRUE(test::spinUntil([&] { return delegate.read == "hdr"; }));
    data->feed("abc");
    ASSERT_TRUE(test::spinUntil([&] { return delegate.read == "hdrabc"; }));
    // The data stream is drained here but not finished, which must not be taken for the end.
    EXPECT_FALSE(delegate.ended());
    // No bytes come with this, so readChannelFinished is the only signal from which the stream can
    // learn that the end is reached.
    data->finish();
    ASSERT_TRUE(test::spinUntil([&] { return delegate.ended(); }));
    EXPECT_EQ(delegate.read, "hdrabc");
}

TEST(IPPMessageStream, UnscheduledOrFailedStreamsTellAccordingly) {
    // Removed from its only run loop: the delegate hears nothing.
    auto data = std::make_shared<QBuffer>();
    data->setData("d");
    auto quiet = IPPMessageStream::make(QByteArray("h"), data);
    ReadingDelegate silent;
    quiet->setDelegate(&silent);
    quiet->scheduleInRunLoop(RunLoop::current(), QStringLiteral("mode"));
    quiet->removeFromRunLoop(RunLoop::current(), QStringLiteral("mode"));
    ASSERT_TRUE(quiet->open(QIODevice::ReadOnly));
    // Reading directly works without a run loop; only the events depend on being scheduled.
    EXPECT_EQ(quiet->readAll(), "hd");
    // An absence can't be waited for with a condition, so the loop runs for a fixed time in which
    // a stray event would have been delivered.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(silent.events.empty());

    // A data stream that cannot be opened: the error, and the stream's status says so.
    auto missing = std::make_shared<QFile>(QStringLiteral("/nonexistent/pravon-document.ppd"));
    auto failing = IPPMessageStream::make(QByteArray("h"), missing);
    ReadingDelegate told;
    failing->setDelegate(&told);
    failing->scheduleInRunLoop(RunLoop::current(), QStringLiteral("mode"));
    // The failure is told twice: at once by the return value, and later to the delegate through
    // the run loop. OpenCompleted is not sent in this case.
    EXPECT_FALSE(failing->open(QIODevice::ReadOnly));
    ASSERT_TRUE(test::spinUntil([&] { return !told.events.empty(); }));
    EXPECT_EQ(told.events, std::vector<Event>{Event::ErrorOccurred});
    EXPECT_EQ(failing->streamStatus(), IPPMessageStream::Status::Error);
    ASSERT_TRUE(failing->streamError());
    EXPECT_EQ(failing->streamError()->domain, IPPMessageStream::ErrorDomain);

    // A stream gone before its queued events run: they are dropped.
    auto gone = IPPMessageStream::make(QByteArray("h"));
    ReadingDelegate late;
    gone->setDelegate(&late);
    gone->scheduleInRunLoop(RunLoop::current(), QStringLiteral("mode"));
    ASSERT_TRUE(gone->open(QIODevice::ReadOnly));
    // The delegate outlives the stream here, so it would still record an event that was delivered
    // after all.
    gone.reset();
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(late.events.empty());
}

// Accepts at most 1000 bytes per write.
class SlowSink : public QBuffer {
protected:
    // A short write is legal for a QIODevice, so the copy has to go on from the first byte not
    // accepted. The 10000 bytes below need at least ten writes.
    qint64 writeData(const char *data, qint64 len) override { return QBuffer::writeData(data, std::min<qint64>(len, 1000)); }
};

TEST(IPPInputStreamExtensions, TransferDeliversEveryByte) {
    QByteArray source(10000, '\0');
    // The values repeat only every 256 bytes. Since 1000 is not a multiple of 256, a piece of that
    // size written at the wrong place shows up in the comparison.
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

// Starts each test with neither an override nor CUPS_SERVER, so that localhost:631 is the expected
// server. The stored setting is not handled here: a test that writes it has to remove it itself.
class IPPServerURIs : public ::testing::Test {
protected:
    void SetUp() override {
        // A null result means the variable was not set, and TearDown then has no value to put
        // back.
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
    // The URLs are built when this table is initialised, inside the test body and so after SetUp
    // has cleared the settings.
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
    // A space in a queue name gives an invalid URL; it is not percent-encoded.
    EXPECT_FALSE(localServerNamedPrinterURI(QStringLiteral("Office Printer")).isValid());
    EXPECT_FALSE(namedIPPServerNamedPrinterURI(QStringLiteral("h"), QString()).isValid());
    EXPECT_FALSE(namedServerURI(QString()).isValid());
    EXPECT_EQ(defaultIPPPort(), 631);
}

TEST_F(IPPServerURIs, TheLocalServerIsASetting) {
    qputenv("CUPS_SERVER", "127.0.0.1:8631");
    EXPECT_EQ(localServerURI().toString(), QStringLiteral("ipp://127.0.0.1:8631/"));
    EXPECT_TRUE(isLocalCUPSServerURL(QUrl(QStringLiteral("ipp://127.0.0.1:8631/"))));
    // The host matches but the port does not: both count.
    EXPECT_FALSE(isLocalCUPSServerURL(QUrl(QStringLiteral("ipp://127.0.0.1:631/"))));
    IPPServerSettings::setLocalServer(QStringLiteral("printhost:9631"));
    // The PPD address takes only the host from the setting and drops port 9631.
    EXPECT_EQ(localServerNamedPrinterPPDURI(QStringLiteral("Q")).toString(), QStringLiteral("ipp://printhost/printers/Q.ppd"));
    qputenv("CUPS_SERVER", "/run/cups/cups.sock"); // a socket path is not a server address
    IPPServerSettings::setLocalServer({});
    EXPECT_EQ(localServerURI().toString(), QStringLiteral("ipp://localhost:631/"));
    // The stored setting counts when neither the override nor the environment names a server.
    UserDefaults::standard().setValue(IPPServerSettings::LocalServerKey, QStringLiteral("127.0.0.1:8632"));
    // CUPS_SERVER still holds the socket path, so such a value does not hide the stored setting
    // either.
    EXPECT_EQ(localServerURI().toString(), QStringLiteral("ipp://127.0.0.1:8632/"));
    UserDefaults::standard().removeObject(IPPServerSettings::LocalServerKey);
    EXPECT_EQ(localServerURI().toString(), QStringLiteral("ipp://localhost:631/"));
}

TEST_F(IPPServerURIs, RecognisesServerPrinterAndJobURLs) {
    // The scheme is not compared, so http is accepted for the same host and port.
    EXPECT_TRUE(isLocalCUPSServerURL(QUrl(QStringLiteral("http://localhost:631/"))));
    // A missing port is not filled in with 631, so this does not match the local server.
    EXPECT_FALSE(isLocalCUPSServerURL(QUrl(QStringLiteral("ipp://localhost/"))));
    EXPECT_FALSE(isLocalCUPSServerURL(QUrl(QStringLiteral("ipp://printer.local:631/"))));
    EXPECT_TRUE(isIPPURL(QUrl(QStringLiteral("ipps://h/"))));
    EXPECT_FALSE(isIPPURL(QUrl(QStringLiteral("ftp://h/"))));
    // The scheme is right, but the URL is 8 + 1020 = 1028 characters long and is refused for its
    // length.
    EXPECT_FALSE(isIPPURL(QUrl(QStringLiteral("ipp://h/") + QString(1020, QLatin1Char('a')))));
    EXPECT_EQ(jobId(QUrl(QStringLiteral("ipp://localhost:631/jobs/12"))), 12);
    EXPECT_EQ(jobId(QUrl(QStringLiteral("ipp://localhost:631/printers/x"))), std::nullopt);
    EXPECT_EQ(printQueueName(QUrl(QStringLiteral("ipp://localhost:631/printers/Office"))), QStringLiteral("Office"));
    // Only a path under /printers names a queue here; a class of the same name gives no value.
    EXPECT_EQ(printQueueName(QUrl(QStringLiteral("ipp://localhost:631/classes/Office"))), std::nullopt);
    EXPECT_EQ(hostURL(QUrl(QStringLiteral("ipp://h:8631/printers/x"))).toString(), QStringLiteral("ipp://h:8631/"));
    // A port that is absent stays absent; the default is not written into the result.
    EXPECT_EQ(hostURL(QUrl(QStringLiteral("ipp://h/printers/x"))).toString(), QStringLiteral("ipp://h/"));
    // An IPv6 host keeps its brackets and its zone.
    EXPECT_EQ(hostURL(QUrl(QStringLiteral("ipp://[::1]:45027/printers/x"))).toString(QUrl::FullyEncoded),
              QStringLiteral("ipp://[::1]:45027/"));
    // The zone is written as %25eth0, where %25 is the encoded percent sign. FullyEncoded makes
    // the comparison see that form and not a decoded one.
    EXPECT_EQ(hostURL(QUrl(QStringLiteral("ipps://[fe80::1%25eth0]/ipp/print"))).toString(QUrl::FullyEncoded),
              QStringLiteral("ipps://[fe80::1%25eth0]/"));
    EXPECT_TRUE(hostURL(QUrl(QStringLiteral("ipp://[::1]:45027/printers/x"))).isValid());
}

} // namespace
