// A Vesk session on a "veskusb" base URL, end to end over the simulated USB device: the session
// picks the USB provider, which finds the device on the simulated backend; the device answers
// with the simulated Vesk device's documents, scripting and credentials.
#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/usb/VKUSBConstatns.h"
#include "devicekit/usb/VKUSBTrace.h"
#include "devicekit/vesk/VKVeskSession.h"
#include "devicekit/vesk/VKVeskSingleOperationDescriptor.h"
#include "devicekit/xml/VKXMLDocument.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "platform/usb/UsbBackend.h"
#include "tests/devicekit/vesk/VeskSessionOutcome.h"
#include "tests/sim/vesk/VeskSimUsbFunction.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::VeskSimDevice;
using test::VeskSimUsbFunction;

// The host part is the serial number that SetUp gives the simulated device, and the USB provider
// finds the device by it, so the two have to change together.
const QUrl kBase(QStringLiteral("veskusb://QZSN0001/"));
const QString kProfile = QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active");

using Outcome = test::VeskSessionOutcome;

// The class passed here sets the type of the result: the answer is parsed as XML and reaches the
// block as a VKXMLDocument, which the first test checks with a cast.
std::shared_ptr<VKVeskSingleOperationDescriptor> get(const QString &name, const QString &path) {
    return std::make_shared<VKVeskSingleOperationDescriptor>(name, path, &VKXMLDocument::staticClass(), false,
                                                             30s, 1, 50ms);
}

// Filters what the device itself recorded, in the order of arrival. The size of the result
// therefore counts the requests that reached the device, not those the session tried to send.
QJsonArray recordsOf(const VeskSimDevice &device, const QString &method) {
    QJsonArray selected;
    for (const QJsonValue &v : device.recordedRequests())
        if (v.toObject().value("method").toString() == method)
            selected.append(v);
    return selected;
}

// The trace path and the shared USB backend are process-wide, so SetUp puts both in place before a
// test makes its session and TearDown clears them again. Responder and device work as a pair: the
// responder holds documents, scripts and records, while the device carries them over simulated
// USB.
class VeskOverUSBTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // GoogleTest builds a new fixture for each test, so the folder is new as well and the
        // trace holds nothing from an earlier test.
        VKUSBTrace::setPath(dir.filePath("TarvikUSB.log"));
        UsbBackend::setShared(backend);
        responder = std::make_shared<VeskSimDevice>(pravon::test::veskSimDeviceDir());
        device = VeskSimUsbFunction::makeDevice(responder, QStringLiteral("QZSN0001"),
                                                VKUSBConstatns::QZVendorID());
        backend->plug(device);
    }
    // Runs before the members are destroyed, so tracing is switched away from the file while its
    // folder still exists.
    void TearDown() override {
        UsbBackend::setShared(nullptr);
        VKUSBTrace::setPath({});
    }
    // The base URL is given and the printer URI is left empty, so nothing has to be resolved
    // first. A new credential store for each session keeps one test's password from answering
    // another's challenge.
    VKVeskSessionRef makeSession(VKVeskSession::CredentialsResolveBlock block = {}) {
        return VKVeskSession::make(QUrl(), kBase, false, false, std::move(block),
                                   std::make_shared<VKMemoryCredentialStore>());
    }
    QByteArray trace() const {
        // Without the flush, lines still held back could be missing from the file read below.
        VKUSBTrace::flush();
        QFile f(dir.filePath("TarvikUSB.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::shared_ptr<SimulatedUsbBackend> backend = SimulatedUsbBackend::make();
    std::shared_ptr<VeskSimDevice> responder;
    std::shared_ptr<SimulatedUsbDevice> device;
};

TEST_F(VeskOverUSBTest, ReadsTheDiscoveryTreeAndWritesAProfileWithoutTracingThePassPhrase) {
    auto session = makeSession();
    Outcome tree;
    session->scheduleRequestWithDescriptor(get("tree", "/DevMgmt/DiscoveryTree.xml"), tree.block());
    ASSERT_TRUE(test::pollUntil([&] { return tree.calls > 0; }, 30s));
    ASSERT_FALSE(tree.error) << tree.error->toString().toStdString();
    ASSERT_TRUE(std::dynamic_pointer_cast<VKXMLDocument>(tree.result));
    // A session made with a base URL counts as resolved, although no printer URI was ever looked
    // up.
    EXPECT_EQ(session->printerResolvingState(), VKVeskSession::Resolved);

    const QByteArray passPhrase = "correct-horse-battery-staple-7731";
    const QByteArray profile =
        "<io:Profile><wifi:Passphrase>" + passPhrase + "</wifi:Passphrase></io:Profile>";
    Outcome put;
    session->scheduleDataUploading(profile, kProfile, put.block());
    ASSERT_TRUE(test::pollUntil([&] { return put.calls > 0; }, 30s));
    ASSERT_FALSE(put.error) << put.error->toString().toStdString();
    // The device merged the written ticket into its profile.
    EXPECT_TRUE(
        responder->document(kProfile).contains("<wifi:Passphrase>" + passPhrase + "</wifi:Passphrase>"));
    const QJsonArray puts = recordsOf(*responder, "PUT");
    // One record means that the write was neither lost nor sent twice.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].toObject().value("body").toString().toUtf8(), profile);

    // The trace shows both exchanges, and the write's line, but never the pass phrase.
    const QByteArray traced = trace();
    // These matches prove that the trace was captured, which gives the two absence checks below
    // their meaning.
    EXPECT_TRUE(traced.contains("GET /DevMgmt/DiscoveryTree.xml HTTP/1.1"));
    EXPECT_TRUE(traced.contains("\n--- Write: Result:0, count: "));
    EXPECT_FALSE(traced.contains(passPhrase));
    EXPECT_FALSE(traced.contains("PUT " + kProfile.toUtf8()));
}

TEST_F(VeskOverUSBTest, BasicCredentialsAreAskedOnceAndStayOutOfTheTrace) {
    VeskSimDevice::Auth auth;
    auth.scheme = QStringLiteral("basic");
    auth.user = QStringLiteral("admin");
    auth.password = QStringLiteral("s3cret-over-usb");
    responder->setAuth(auth);
    // Declared before the session, so it outlives the block that holds a reference to it.
    int asked = 0;
    auto session = makeSession([&](const VKURLAuthenticationChallengeRef &challenge, quint64) {
        ++asked;
        challenge->completeChallengeWithUserName(QStringLiteral("admin"), QStringLiteral("s3cret-over-usb"));
    });
    Outcome product;
    session->scheduleRequestWithDescriptor(get("product", "/DevMgmt/ProductConfigDyn.xml"), product.block());
    ASSERT_TRUE(test::pollUntil([&] { return product.calls > 0; }, 30s));
    ASSERT_FALSE(product.error) << product.error->toString().toStdString();
    EXPECT_EQ(asked, 1);
    const QJsonArray gets = recordsOf(*responder, "GET");
    // The first GET goes out without credentials and is challenged; the second repeats it with the
    // answer from the block.
    ASSERT_EQ(gets.size(), 2);
    EXPECT_FALSE(gets[0].toObject().value("authorization").toBool());
    EXPECT_TRUE(gets[1].toObject().value("authorization").toBool());
    // Basic authentication sends user and password joined by a colon in Base64, so that encoded
    // form is the one to look for.
    EXPECT_FALSE(trace().contains(QByteArray("admin:s3cret-over-usb").toBase64())) << trace().toStdString();
}

TEST_F(VeskOverUSBTest, ALateAnswerAndAFailedWriteTryAreWaitedFor) {
    // The device answers 1.5 s late (within the read's wait for a first byte), and the first try
    // of the request's first piece fails (the write is tried again after half a second).
    responder->setScript(QStringLiteral("/DevMgmt/ProductConfigDyn.xml"), QStringLiteral("GET"),
                         {VeskSimDevice::Action{0, 1, {}, {}, 1500, false, false}});
    // Fails one write only, so the second try gets through.
    device->failNextWrites(1);
    auto session = makeSession();
    Outcome product;
    session->scheduleRequestWithDescriptor(get("product", "/DevMgmt/ProductConfigDyn.xml"), product.block());
    ASSERT_TRUE(test::pollUntil([&] { return product.calls > 0; }, 60s));
    ASSERT_FALSE(product.error) << product.error->toString().toStdString();
    // A single GET shows that the failed try never arrived as a request and that the late answer
    // did not make the session ask again.
    EXPECT_EQ(recordsOf(*responder, "GET").size(), 1);
}

} // namespace
} // namespace pravon
