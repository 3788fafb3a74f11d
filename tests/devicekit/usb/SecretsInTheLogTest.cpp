// The program's log at its most detailed level (7) while a request that carries a Wi-Fi pass
// phrase, a WEP key, an administrator's password and the web-setup client's secret goes over the
// USB stream and over the network stream, and the device echoes them: the streams log method,
// path, status and lengths, never a body; and no form a secret travels in (as it is,
// percent-encoded throughout or in part, hex, base64 alone or in Basic credentials, JSON-escaped
// throughout or in part) reaches the log file, whatever line carried it, nor the USB trace of
// what the device sent.
#include "base/logging/com_qz_SharedLogger.h"
#include "base/logging/com_qz_tarvik_defaults.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnectionConsumer.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "devicekit/usb/VKUSBStreamProvider.h"
#include "devicekit/usb/VKUSBTrace.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogSecrets.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "tests/devicekit/http/HTTPTestSupport.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace com_qz_tarvik_defaults;

const QString kSerial = QStringLiteral("QZSN0042");

struct Secret {
    const char *what;
    QString value;
    QString identity; // the name that goes with it in Basic credentials; empty: none
};

const Secret kSecrets[] = {
    {"Wi-Fi pass phrase", QStringLiteral("Harbour Lights/2026 \"north\""), {}},
    {"WEP key of five characters", QStringLiteral("k3/Y!"), {}},
    {"administrator password", QStringLiteral("Adm1n:S3cret&more"), QStringLiteral("admin")},
    {"client secret", QStringLiteral("5ec2e7a1-b0c9+4d3f=8e6a"), QStringLiteral("pravon-client")},
};

QString json(const QString &s) {
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(2, a.size() - 4));
}

// Percent-encoded where the character is not a letter or a digit, a blank as "+"; the other
// characters as they are.
QString formEncodedInPart(const QString &s) {
    QString out;
    for (const QChar c : s) {
        if (c == u' ')
            out += u'+';
        else if (c.isLetterOrNumber())
            out += c;
        else
            out += QString::fromLatin1(QUrl::toPercentEncoding(QString(c), "", "abcdefghijklmnopqrstuvwxyz"));
    }
    return out;
}

// JSON-escaped with "/" as "\/" and the letters in turn as \u escapes.
QString jsonEscapedInPart(const QString &s) {
    QString out;
    int letters = 0;
    for (const QChar c : json(s)) {
        if (c == u'/')
            out += QStringLiteral("\\/");
        else if (c.isLetter() && letters++ % 2 == 0)
            out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The forms a secret travels in, by name.
QList<std::pair<QString, QString>> formsOf(const Secret &s) {
    const QByteArray bytes = s.value.toUtf8();
    QList<std::pair<QString, QString>> forms = {
        {"as it is", s.value},
        {"percent-encoded", QString::fromLatin1(QUrl::toPercentEncoding(s.value))},
        {"form-encoded in part", formEncodedInPart(s.value)},
        {"hex", QString::fromLatin1(bytes.toHex())},
        {"hex in upper case", QString::fromLatin1(bytes.toHex().toUpper())},
        {"base64", QString::fromLatin1(bytes.toBase64())},
        {"JSON-escaped", json(s.value)},
        {"JSON-escaped in part", jsonEscapedInPart(s.value)},
    };
    if (!s.identity.isEmpty())
        forms.append({"Basic credentials", QString::fromLatin1((s.identity.toUtf8() + ':' + bytes).toBase64())});
    return forms;
}

// A body that carries every secret in every form: a wireless profile's hex pass phrase, a form's
// percent-encoded field, a JSON document; the element name marks the body itself.
QByteArray bodyCarryingTheSecrets() {
    QByteArray body = "<wifi:BodyMarker>";
    for (const Secret &s : kSecrets)
        for (const auto &[name, form] : formsOf(s))
            body += "<v>" + form.toUtf8() + "</v>";
    return body + "</wifi:BodyMarker>";
}

// Answers the request, once it has come whole, with the body echoed.
class EchoAnswer : public ISimulatedUsbFunction {
public:
    explicit EchoAnswer(QByteArray answer) : answer_(std::move(answer)) {}
    void received(SimulatedUsbDevice &device, std::uint8_t number, QByteArrayView bytes) override {
        received_ += bytes;
        if (!answered_ && received_.endsWith("</wifi:BodyMarker>")) {
            answered_ = true;
            device.queueInput(number, answer_);
        }
    }

private:
    QByteArray answer_;
    QByteArray received_;
    bool answered_ = false;
};

class SecretsInTheLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const Secret &s : kSecrets)
            ASSERT_TRUE(LogSecrets::registerSecret(s.value, s.identity)) << s.what;
        qputenv("XDG_STATE_HOME", dir.filePath("state").toUtf8());
        defaults = std::make_unique<UserDefaults>(dir.filePath("settings.ini"), &center);
        defaults->setValue(LogLevelKey, 7);
        defaults->setValue(LogFileNameKey, QStringLiteral("Pravon.log"));
        logger = com_qz_SharedLogger::make(*defaults, center);
        door = std::make_shared<Door>();
        door->target = logger;
        Log::install(door);
        VKUSBTrace::setPath(dir.filePath("TarvikUSB.log"));
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        device = test::VeskSimUsbFunction::makeDevice(
            std::make_shared<test::VeskSimDevice>(test::veskSimDeviceDir()), kSerial,
            VKUSBConstatns::QZVendorID());
        backend->plug(device);
    }
    void TearDown() override {
        Log::uninstall();
        VKUSBTrace::setPath({});
        qunsetenv("XDG_STATE_HOME");
        // A log call's block on the logger's queue holds the logger a little longer, and the
        // logger leaves the notification center as it goes: the center (this fixture's) must
        // still be there then.
        const std::weak_ptr<com_qz_SharedLogger> gone = logger;
        door.reset();
        logger.reset();
        EXPECT_TRUE(test::pollUntil([&] { return gone.expired(); }, std::chrono::seconds(30)))
            << "the logger outlived its fixture";
    }

    QByteArray answer() const {
        const QByteArray body = bodyCarryingTheSecrets();
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n\r\n" + body;
    }

    // One PUT of the body with the administrator's Basic credentials; a careless log site of the
    // program's own logs what went out and what came back.
    void put(const IVKHTTPStreamProviderRef &provider, const QUrl &url) {
        auto consumer = std::make_shared<VKURLDataAccumulationConsumer>();
        auto connection = VKURLConnection::connectionWithPUTRequest(url, provider, consumer, bodyCarryingTheSecrets(),
                                                                    QStringLiteral("text/xml"));
        ASSERT_TRUE(connection);
        const Secret &admin = kSecrets[2];
        connection->requestMessage()->setHeaderField(
            QStringLiteral("Authorization"),
            QStringLiteral("Basic ") + formsOf(admin).back().second);
        ASSERT_TRUE(test::runConnection(*connection, 30.0));
        ASSERT_FALSE(consumer->loadingError().has_value()) << consumer->loadingError()->toString().toStdString();
        EXPECT_EQ(consumer->responseStatusCode(), 200);
        EXPECT_EQ(consumer->responseData().value_or(QByteArray()), bodyCarryingTheSecrets());
        VKLog(LogLevel::Debug, "[Test] - sent %@ with %@, received %@",
              QString::fromUtf8(bodyCarryingTheSecrets()),
              connection->requestMessage()->headerField(QStringLiteral("Authorization")).value_or(QString()),
              QString::fromUtf8(consumer->responseData().value_or(QByteArray())));
    }

    QByteArray logText() {
        logger->logFlushInstance();
        QFile f(QDir(com_qz_shared_logger_logDirectoryPath()).filePath(QStringLiteral("Pravon.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QByteArray traceText() const {
        VKUSBTrace::flush();
        QFile f(dir.filePath("TarvikUSB.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void expectNoSecretIn(const QByteArray &log) {
        const QString text = QString::fromUtf8(log);
        for (const Secret &s : kSecrets)
            for (const auto &[name, form] : formsOf(s))
                EXPECT_FALSE(text.contains(form, Qt::CaseInsensitive))
                    << s.what << ", " << name.toStdString() << ": " << form.toStdString();
        EXPECT_TRUE(text.contains(LogSecrets::Redaction)) << "the careless line was written, redacted";
    }

    // The lines of one component.
    static QList<QByteArray> linesOf(const QByteArray &log, const QByteArray &component) {
        QList<QByteArray> out;
        for (const QByteArray &line : log.split('\n'))
            if (line.contains(component))
                out << line;
        return out;
    }

    struct Door : ILogger {
        std::shared_ptr<com_qz_SharedLogger> target;
        void logWithLevel(unsigned level, const QString &message) override {
            target->logWithLevelInstance(level, message);
        }
    };

    QTemporaryDir dir;
    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<com_qz_SharedLogger> logger;
    std::shared_ptr<Door> door;
    test::NoProxyEnvironment noProxy;
    test::HTTPTestServer server;
    std::shared_ptr<SimulatedUsbBackend> backend = SimulatedUsbBackend::make();
    std::shared_ptr<SimulatedUsbDevice> device;
};

TEST_F(SecretsInTheLog, NoFormOfASecretReachesTheLogThroughTheUSBStream) {
    device->setFunction(test::VeskSimUsbFunction::kVeskInterface, std::make_shared<EchoAnswer>(answer()));
    VKUSBHTTPStreamTiming quick;
    quick.readNoDataTimeout = 0.2;
    quick.readPause = 0.003;
    auto provider = std::make_shared<VKUSBStreamProvider>(QUrl(QStringLiteral("veskusb://QZSN0042/")), backend, quick);
    provider->startResolving();
    ASSERT_TRUE(provider->isResolved());
    put(provider, QUrl(QStringLiteral("veskusb://QZSN0042/IoMgmt/Adapters/Wifi0/Profiles/Active")));

    const QByteArray log = logText();
    expectNoSecretIn(log);
    // The stream's own lines: the request's method, path and length, the status, the body's
    // length; no header field, no byte of a body.
    const QList<QByteArray> stream = linesOf(log, "[VKUSBStream]");
    ASSERT_FALSE(stream.isEmpty()) << log.toStdString();
    const QByteArray all = stream.join('\n');
    EXPECT_TRUE(all.contains("Sending request to Vesk interface: PUT /IoMgmt/Adapters/Wifi0/Profiles/Active, " +
                             QByteArray::number(bodyCarryingTheSecrets().size()) + " bytes of body"))
        << all.toStdString();
    EXPECT_TRUE(all.contains("Response status 200")) << all.toStdString();
    for (const char *absent : {"BodyMarker", "Authorization", "Content-Type", "<secret>"})
        EXPECT_FALSE(all.contains(absent)) << absent << " in " << all.toStdString();

    // The USB trace holds what the device sent, in packets of 512 bytes: the secrets in it are
    // replaced too, those a packet's end cut in two as well.
    const QByteArray trace = traceText();
    EXPECT_TRUE(trace.contains("BodyMarker")) << "the answer is in the trace";
    SCOPED_TRACE("the USB trace");
    expectNoSecretIn(trace);
}

TEST_F(SecretsInTheLog, NoFormOfASecretReachesTheLogThroughTheNetworkStream) {
    test::HTTPScriptedResponse echo;
    echo.raw = answer();
    server.enqueue(echo);
    put(std::make_shared<VKNetworkHTTPStreamProvider>(false, true), server.url("/IoMgmt/Adapters/Wifi0/Profiles/Active"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().body, bodyCarryingTheSecrets()) << "the secrets went out whole";

    const QByteArray log = logText();
    expectNoSecretIn(log);
    for (const QByteArray &line : linesOf(log, "[VKNetwork"))
        EXPECT_FALSE(line.contains("BodyMarker")) << line.toStdString();
}

} // namespace
} // namespace pravon
