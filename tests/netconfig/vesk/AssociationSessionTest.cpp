// The association write through a session against the simulated device: the candidate profiles
// are offered in turn, the Wi-Fi adapter that is on already gets no write, and a manifest whose
// profile path leaves the device makes the write fail without sending anything.
#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/vesk/VKVeskError.h"
#include "devicekit/vesk/VKVeskSession.h"
#include "netconfig/vesk/TVKNetworkAssociationOperationDescriptor.h"
#include "netconfig/vesk/TVKTurnWiFiOnOperationDescriptor.h"
#include "netconfig/vesk/TVKVeskIOManagementCapabilities.h"
#include "netconfig/vesk/TVKVeskIOManagementManifest.h"
#include "netconfig/vesk/TVKVeskWirelessAdapters.h"
#include "netconfig/vesk/TVKVeskWirelessProfile.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "tests/sim/vesk/VeskSimDevice.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;
using pravon::test::pollUntil;
using pravon::test::VeskSimControl;

namespace {

// The session and the control must use the same address, because the control scripts and reads
// back the traffic that the session sends there. Two of the bases in the second test differ from
// it in just one part, the host or the scheme.
const QUrl kSimURL(QStringLiteral("http://127.0.0.1:8601/"));
const QString kManifest = QStringLiteral("/IoMgmt/IoMgmt.xml");
const QString kProfile = QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active");

// The tests wait on the count and not on the error, since a successful write leaves the error
// empty and would look like no answer yet.
struct Outcome {
    int calls = 0;
    std::optional<Error> error;
    // The returned block holds a pointer to this object, so the object must stay in place and
    // outlive the request. A copy of it would never see the result.
    VKVeskSession::CompletionBlock block() {
        return [this](const VKObjectPtr &, const std::optional<Error> &e) {
            ++calls;
            error = e;
        };
    }
};

class AssociationSessionTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so an absent simulator gives one
    // clear message instead of a 30 second wait. The request counts below also rely on starting
    // from a reset device.
    void SetUp() override { ASSERT_TRUE(control.reset()) << "the simulated device does not answer on 8601"; }

    // The requests the association depends on, as the engine registers them; the profile and
    // the capabilities at the device's fixed paths.
    VKVeskSessionRef makeSession() {
        // Each session gets its own new credential store, so nothing stored there by one session
        // reaches the session of the next base address.
        auto session = VKVeskSession::make(QUrl(), kSimURL, false, false, {},
                                           std::make_shared<VKMemoryCredentialStore>());
        // The second test replaces the document at this path, so the name and path here must stay
        // in step with the scripted one.
        session->registerDataRetrievingRequestWithName(QStringLiteral("IoManagementManifest"), kManifest,
                                                       &TVKVeskIOManagementManifest::staticClass(), 3, true);
        // The profile is read from the same path that the association later writes to, which is
        // why the script in the first test is limited to PUT.
        session->registerDataRetrievingRequestWithName(QStringLiteral("ActiveWirelessProfile"), kProfile,
                                                       &TVKVeskWirelessProfile::staticClass(), 3, false);
        session->registerDataRetrievingRequestWithName(
            QStringLiteral("IoManagementCapabilities"), QStringLiteral("/IoMgmt/IoMgmtCap.xml"),
            &TVKVeskIOManagementCapabilities::staticClass(), 3, true);
        session->registerDataRetrievingRequestWithName(QStringLiteral("WirelessAdapters"),
                                                       QStringLiteral("/IoMgmt/Adapters"),
                                                       &TVKVeskWirelessAdapters::staticClass(), 3, false);
        // Registering the turn-on write gives the session a second kind of upload it could send.
        // Without it, the first test's count of all PUT requests would prove little.
        session->registerDataUploadingRequestWithDescriptor(
            std::make_shared<TVKTurnWiFiOnOperationDescriptor>());
        return session;
    }

    // Builds a new descriptor for each call, so the rounds of the second test share none. The SSID
    // is given as hexadecimal bytes (486F6D65 is "Home"), while the pass phrase is given as plain
    // text.
    static std::shared_ptr<TVKNetworkAssociationOperationDescriptor> association() {
        return std::make_shared<TVKNetworkAssociationOperationDescriptor>(
            std::make_shared<TVKVeskWirelessNetwork>(QStringLiteral("486F6D65"), QString(), 0.6,
                                                     QStringLiteral("WPA2"), QStringLiteral("infrastructure"),
                                                     true),
            TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(
                QStringLiteral("secret12")));
    }

    VeskSimControl control{kSimURL};
};

} // namespace

TEST_F(AssociationSessionTest, CandidatesAreOfferedUntilOneIsAccepted) {
    // One PUT is answered with 400, and the next falls through to the simulator's own answer.
    // Reads of the same path are not scripted, so the profile can still be fetched.
    ASSERT_TRUE(control.script(kProfile,
                               {QJsonObject{{QStringLiteral("status"), 400}, {QStringLiteral("count"), 1}}},
                               QStringLiteral("PUT")));
    auto session = makeSession();
    Outcome outcome;
    // Only the association is scheduled by the test. The documents it needs are fetched through
    // the requests registered in makeSession.
    session->scheduleRequestWithDescriptor(association(), outcome.block());
    ASSERT_TRUE(pollUntil([&] { return outcome.calls > 0; }, 30s));
    // The error is dereferenced only when the expectation fails, that is, when there is one.
    EXPECT_FALSE(outcome.error) << outcome.error->toString().toStdString();
    const QJsonArray puts = control.requestsFor(kProfile, QStringLiteral("PUT"));
    // This has to be fatal, since both entries are indexed below. Two writes mean one refused
    // candidate and one accepted.
    ASSERT_EQ(puts.size(), 2);
    EXPECT_TRUE(puts[0]
                    .toObject()
                    .value(QStringLiteral("body"))
                    .toString()
                    .contains(QStringLiteral("<wifi:AuthenticationMode>WPA_PSK</wifi:AuthenticationMode>")));
    const QString accepted = puts[1].toObject().value(QStringLiteral("body")).toString();
    EXPECT_TRUE(accepted.contains(QStringLiteral("<wifi:AuthenticationMode>WPA2</wifi:AuthenticationMode>")));
    // The pass phrase travels as the hexadecimal form of its bytes: "secret12" is 73 65 63 72 65
    // 74 31 32.
    EXPECT_TRUE(accepted.contains(QStringLiteral("<wifi:PassPhrase>7365637265743132</wifi:PassPhrase>")));
    // The Wi-Fi adapter is on: nothing else was written.
    int allPuts = 0;
    // The comparison adds 1 for each PUT to whatever path, so a total equal to the two profile
    // writes rules out a write elsewhere.
    for (const auto &request : control.requests())
        allPuts += request.toObject().value(QStringLiteral("method")).toString() == QLatin1String("PUT");
    EXPECT_EQ(allPuts, 2);
}

// Each round serves a manifest whose base address points elsewhere: another host, another scheme,
// or a text with three leading slashes and no scheme. The write must end in BadRequest.
TEST_F(AssociationSessionTest, AProfilePathOffTheDeviceIsRefused) {
    QFile file(pravon::test::veskSimDeviceDir() + kManifest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString manifest = QString::fromUtf8(file.readAll());
    for (const char *base :
         {"http://127.0.0.2:8601/IoMgmt", "https://127.0.0.1:8601/IoMgmt", "///127.0.0.2/IoMgmt"}) {
        // Clears the script and the recorded requests of the previous base, so that the check for
        // PUT covers this round alone.
        ASSERT_TRUE(control.reset());
        QString hostile = manifest;
        hostile.replace(QStringLiteral("<dd:ResourceURI>/IoMgmt</dd:ResourceURI>"),
                        QStringLiteral("<dd:ResourceURI>%1</dd:ResourceURI>").arg(QString::fromLatin1(base)));
        // The replacement silently does nothing if the manifest no longer holds that exact
        // element. The round would then run with the good manifest, so it stops here.
        ASSERT_NE(hostile, manifest);
        ASSERT_TRUE(control.script(
            kManifest, {QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), hostile}}}));
        auto session = makeSession();
        Outcome outcome;
        session->scheduleRequestWithDescriptor(association(), outcome.block());
        ASSERT_TRUE(pollUntil([&] { return outcome.calls > 0; }, 30s)) << base;
        // Fatal because the next two checks read through the optional.
        ASSERT_TRUE(outcome.error) << base;
        EXPECT_EQ(outcome.error->domain, VKVeskError::domain()) << base;
        EXPECT_EQ(outcome.error->code, VKVeskError::BadRequest) << base;
        // Reads are expected, as the manifest itself has to be fetched before it can be refused.
        // Only the method PUT is ruled out.
        for (const auto &request : control.requests())
            EXPECT_NE(request.toObject().value(QStringLiteral("method")).toString(), QStringLiteral("PUT"))
                << base;
    }
}
