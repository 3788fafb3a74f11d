// The Vesk engine against the simulated device: the whole configuration of a device in setup
// mode (with the exact writes in the device's PUT log), each failing request with its code, a
// device that never joins, credentials asked once and refused, the device's read-only state, and
// cancellation in every state leaving no request open on the device.
#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/vesk/VKVeskError.h"
#include "netconfig/vesk/TVKVeskEngine.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "tests/netconfig/vesk/VeskEngineTestSupport.h"
#include "tests/support/RunLoopWait.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// Builds one scripted answer for `control.script`: the status to send and how many requests get
// it. The default of 20 is meant to outlast the engine's own retries, so a failing road stays
// failing; a small count such as 2 lets a later attempt reach the ordinary answer.
QJsonObject status(int code, int count = 20) {
    return {{QStringLiteral("status"), code}, {QStringLiteral("count"), count}};
}

// "Cellar": a network the device's scan does not list.
const QString kUnlistedSSID = QStringLiteral("43656C6C6172");

} // namespace

// One engine carries the device through the whole setup, and the steps depend on one another: the
// name information read first is handed to the rename and to the later read-back, and the final
// check compares the writes in the order the calls were made. Moving a step changes the expected
// PUT list below.
TEST_F(VeskEngineTest, TakesTheDeviceFromSetupModeOntoTheNetwork) {
    // The join is delayed by 1500 ms while `makeEngine` sets check cycles of 200 ms, so the engine
    // finds the device still unjoined on its early cycles and has to keep reading the adapters.
    ASSERT_TRUE(control.setJoin(QStringLiteral("join"), 1500));
    auto engine = makeEngine();
    EXPECT_TRUE(engine->IPPQueue().isNull()) << "nothing was read yet";
    EXPECT_FALSE(engine->isScanManifestDeclared());

    // The callback writes into this local by reference, so the wait has to end before the local
    // goes out of scope. The same pattern holds for the other completions in these tests.
    Completion<QStringList> product;
    engine->scheduleRetrievingProductConfiguration([&](const QString &model, const QString &description,
                                                       const QString &uuid, const QString &serial,
                                                       const std::optional<Error> &error) {
        product.finish({model, description, uuid, serial}, error);
    });
    ASSERT_TRUE(product.wait());
    // The streamed message dereferences the optional error, which is sound because gtest evaluates
    // the streamed part only when the assertion fails, that is, when an error is present.
    ASSERT_FALSE(product.error) << product.error->toString().toStdString();
    EXPECT_EQ(
        product.value,
        (QStringList{QStringLiteral("QZ Tarrow 300"), QStringLiteral("QZ Tarrow 300 Series"),
                     QStringLiteral("5A3C1E00-0000-4000-8000-00000000A1B2"), QStringLiteral("SIM0000001")}));
    // Both values were unset before the read and are filled in by it, so a caller has to retrieve
    // the product configuration before relying on the queue or on the scan manifest flag.
    EXPECT_EQ(engine->IPPQueue(), QStringLiteral("/ipp/print"));
    EXPECT_TRUE(engine->isScanManifestDeclared());

    Completion<TVKVeskBonjourNameInfoPtr> info;
    engine->scheduleRetrievingBonjourNameInfo(
        [&](const TVKVeskBonjourNameInfoPtr &i, const std::optional<Error> &error) {
            info.finish(i, error);
        });
    ASSERT_TRUE(info.wait());
    // The info object is dereferenced below and passed to the rename, so a null one has to end the
    // test here instead of merely being recorded as a failure.
    ASSERT_TRUE(info.value);
    EXPECT_FALSE(info.error);
    EXPECT_TRUE(info.value->isBonjourNameChangeSupported());
    EXPECT_EQ(info.value->configurationAccessRequestName(), QStringLiteral("NetApsConfiguration"));

    Completion<bool> renamed;
    engine->scheduleBonjourNameChange(
        QStringLiteral("Pravon Test Printer"), info.value,
        [&](const std::optional<Error> &error) { renamed.finish(true, error); });
    ASSERT_TRUE(renamed.wait());
    EXPECT_FALSE(renamed.error) << renamed.error->toString().toStdString();

    // Both calls take the same kind of completion, so one loop drives them through a pointer to
    // member. Bonjour runs first, and it alone leaves a PUT in the log; direct printing succeeds
    // without writing.
    for (auto schedule : {&TVKVeskEngine::scheduleEnableBonjour, &TVKVeskEngine::scheduleEnableDirectPrint}) {
        Completion<bool> enabled;
        ((*engine).*schedule)([&](const std::optional<Error> &error) { enabled.finish(true, error); });
        ASSERT_TRUE(enabled.wait());
        EXPECT_FALSE(enabled.error) << enabled.error->toString().toStdString();
    }

    Completion<TVKVeskWirelessNetworkPtr> associated;
    // Kept in a variable because the completion is expected to hand back this very object: the
    // later comparison is between shared pointers, and a second `homeNetwork()` would be a
    // different object with equal contents.
    const auto home = homeNetwork();
    engine->scheduleAssociationToWirelessNetwork(
        home,
        TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(
            QStringLiteral("secret12")),
        [&](const TVKVeskWirelessNetworkPtr &network, const std::optional<Error> &error) {
            associated.finish(network, error);
        });
    // Checked before the run loop turns again, so the flag has to be set by the scheduling call
    // itself and not by a later step of the association.
    EXPECT_TRUE(engine->isNetworkAssociationInProgress());
    ASSERT_TRUE(associated.wait(60s));
    EXPECT_FALSE(associated.error) << associated.error->toString().toStdString();
    EXPECT_EQ(associated.value, home);
    EXPECT_TRUE(engine->isNetworkAssociationInProgress()) << "a finished association leaves the engine spent";

    Completion<bool> snapjoin;
    engine->scheduleSnapjoinDisable([&](const std::optional<Error> &error) { snapjoin.finish(true, error); });
    ASSERT_TRUE(snapjoin.wait());
    EXPECT_FALSE(snapjoin.error) << snapjoin.error->toString().toStdString();

    // The device's documents show the writes.
    Completion<QString> name;
    // Reads the name back from the device through the same info object the rename used, which
    // shows that the write took effect and was not merely accepted.
    engine->scheduleRetrievingBonjourNameForInfo(
        info.value, [&](const QString &n, const std::optional<Error> &error) { name.finish(n, error); });
    ASSERT_TRUE(name.wait());
    EXPECT_EQ(name.value, QStringLiteral("Pravon Test Printer"));

    // The exact writes, in order: the rename and Bonjour on the NetApps configuration, nothing for
    // direct printing (on already), the profile, and the automatic wireless connection off.
    const QJsonArray puts = control.requestsFor(QString(), QStringLiteral("PUT"));
    // An assertion that ends the test on a mismatch, since the lines below index the array from 0
    // to 3. The request dump is printed with the failure to show which write was missing or extra.
    ASSERT_EQ(paths(puts), (QStringList{kNetApps, kNetApps, kProfile, kSecureConfiguration})) << dump(puts);
    EXPECT_TRUE(body(puts[0]).contains(QStringLiteral(">Pravon Test Printer</nadyn:ServiceName>")));
    // The rename must carry the name alone. Were the Bonjour switch sent along with it, renaming
    // could change a setting the user did not touch.
    EXPECT_FALSE(body(puts[0]).contains(QStringLiteral("MDNSSupport")));
    EXPECT_TRUE(body(puts[1]).contains(QStringLiteral("<dd:MDNSSupport>enabled</dd:MDNSSupport>")));
    // The SSID travels as the hex of its bytes: "Home" is 48 6F 6D 65. The pattern accepts either
    // case for F and D, the two letters among the digits, so the encoder's choice of case does not
    // matter.
    EXPECT_TRUE(
        body(puts[2]).contains(QRegularExpression(QStringLiteral("<wifi:SSID>486[fF]6[dD]65</wifi:SSID>"))));
    EXPECT_TRUE(body(puts[3]).contains(QStringLiteral("<nasdyn:State>disabled</nasdyn:State>")));
    // The scan list was read once (the network was listed), the adapters until the device joined.
    EXPECT_EQ(control.requestsFor(kNetworks, QStringLiteral("GET")).size(), 1);
    // A lower bound, because the number of cycles before the join depends on how fast the machine
    // runs. The scan count above can be exact, as a listed network is not looked up again.
    EXPECT_GE(control.requestsFor(kAdapters, QStringLiteral("GET")).size(), 2);
    EXPECT_TRUE(control.state().value(QStringLiteral("joined")).toBool());
}

// Each road of a failing request, with the code the engine reports and the kit error under it.
TEST_F(VeskEngineTest, FailingRequestsReportTheirCodes) {
    enum class Operation { ProductConfiguration, WirelessNetworks, Rename };
    // A copy of the device's own discovery tree with the IoMgmt resource renamed. It is served
    // with status 200, so the request itself succeeds and the failure comes from the entry the
    // engine cannot find.
    QString treeWithoutIoMgmt = deviceDocument(kTree);
    treeWithoutIoMgmt.replace(QStringLiteral("vesk:qzVeskIoMgmt"),
                              QStringLiteral("vesk:qzVeskSomethingElse"));
    // One row of the table: `actions` is scripted for `path` and `method`, then `operation` is run
    // on a fresh engine and must end with `code`. The path need not be what the operation is
    // after: a failing tree also stops the reading of the networks.
    struct Road {
        const char *name;
        QString path;
        QString method;
        QJsonArray actions;
        Operation operation;
        int code; // 0: success
    };
    // The codes depend on both the document and the status. On the tree, 403 gives 2 while 401,
    // 404 and 500 give 1; on the product configuration, 404 gives 2 while 403 and 500 give 3. The
    // row with two 202 answers expects success, since the third request gets the real document.
    const Road roads[] = {
        {"tree 403", kTree, "GET", {status(403)}, Operation::ProductConfiguration, 2},
        {"tree 404", kTree, "GET", {status(404)}, Operation::ProductConfiguration, 1},
        {"tree 401", kTree, "GET", {status(401)}, Operation::ProductConfiguration, 1},
        {"tree 500", kTree, "GET", {status(500)}, Operation::ProductConfiguration, 1},
        {"tree 500 under the networks", kTree, "GET", {status(500)}, Operation::WirelessNetworks, 1},
        {"product configuration 404", kProduct, "GET", {status(404)}, Operation::ProductConfiguration, 2},
        {"product configuration 403", kProduct, "GET", {status(403)}, Operation::ProductConfiguration, 3},
        {"product configuration 500", kProduct, "GET", {status(500)}, Operation::ProductConfiguration, 3},
        {"product configuration 202 twice",
         kProduct,
         "GET",
         {status(202, 2)},
         Operation::ProductConfiguration,
         0},
        {"networks 500", kNetworks, "GET", {status(500)}, Operation::WirelessNetworks, 3},
        {"no IoMgmt in the tree",
         kTree,
         "GET",
         {QJsonObject{{QStringLiteral("status"), 200},
                      {QStringLiteral("body"), treeWithoutIoMgmt},
                      {QStringLiteral("count"), 20}}},
         Operation::WirelessNetworks,
         2},
        {"rename refused", kNetApps, "PUT", {status(500)}, Operation::Rename, 8},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        // Without the reset, what is left of a script with a count of 20 would answer the next
        // road too. The engine is made anew as well, because it caches the tree and could
        // otherwise pass a scripted tree failure by.
        ASSERT_TRUE(control.reset());
        ASSERT_TRUE(control.script(road.path, road.actions, road.method));
        auto engine = makeEngine();
        Completion<bool> done;
        switch (road.operation) {
        case Operation::ProductConfiguration:
            engine->scheduleRetrievingProductConfiguration([&](const QString &model, const QString &,
                                                               const QString &uuid, const QString &,
                                                               const std::optional<Error> &error) {
                // A failed read leaves every string nil.
                done.finish(!model.isNull() && !uuid.isNull(), error);
            });
            break;
        case Operation::WirelessNetworks:
            engine->scheduleRetrievingAvailableWirelessNetworksWithBlock(
                [&](const std::optional<QList<TVKVeskWirelessNetworkPtr>> &networks,
                    const std::optional<Error> &error) { done.finish(networks.has_value(), error); });
            break;
        // The name information has to be read before it can be changed. That read gets through
        // because the script covers PUT on the NetApps document and leaves GET alone, so the
        // failure falls on the write.
        case Operation::Rename: {
            Completion<TVKVeskBonjourNameInfoPtr> read;
            engine->scheduleRetrievingBonjourNameInfo(
                [&](const TVKVeskBonjourNameInfoPtr &i, const std::optional<Error> &error) {
                    read.finish(i, error);
                });
            ASSERT_TRUE(read.wait());
            engine->scheduleBonjourNameChange(
                QStringLiteral("Renamed"), read.value,
                [&](const std::optional<Error> &error) { done.finish(false, error); });
            break;
        }
        }
        ASSERT_TRUE(done.wait(60s));
        if (road.code == 0) {
            EXPECT_FALSE(done.error) << done.error->toString().toStdString();
            EXPECT_TRUE(done.value);
            continue;
        }
        ASSERT_TRUE(done.error);
        EXPECT_EQ(done.error->domain, TVKVeskEngineError::domain());
        EXPECT_EQ(done.error->code, road.code) << done.error->toString().toStdString();
        EXPECT_FALSE(done.value);
        // The engine wraps the failure in its own domain and code, and keeps the kit's error
        // underneath for the cause.
        const auto underlying = done.error->underlyingError();
        ASSERT_TRUE(underlying);
        EXPECT_EQ(underlying->domain, VKVeskError::domain());
    }
}

// Writes pass the kit's error unchanged; a refused profile ends the association at once.
TEST_F(VeskEngineTest, RefusedWritesPassTheKitErrorOn) {
    ASSERT_TRUE(control.script(kNetApps, {status(500)}, QStringLiteral("PUT")));
    ASSERT_TRUE(control.script(kProfile, {status(500)}, QStringLiteral("PUT")));
    auto engine = makeEngine();
    Completion<bool> bonjour;
    engine->scheduleEnableBonjour([&](const std::optional<Error> &error) { bonjour.finish(true, error); });
    ASSERT_TRUE(bonjour.wait());
    ASSERT_TRUE(bonjour.error);
    EXPECT_EQ(bonjour.error->domain, VKVeskError::domain());

    Completion<TVKVeskWirelessNetworkPtr> associated;
    engine->scheduleAssociationToWirelessNetwork(
        homeNetwork(),
        TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(
            QStringLiteral("secret12")),
        [&](const TVKVeskWirelessNetworkPtr &network, const std::optional<Error> &error) {
            associated.finish(network, error);
        });
    ASSERT_TRUE(associated.wait(60s));
    ASSERT_TRUE(associated.error);
    EXPECT_EQ(associated.error->domain, VKVeskError::domain());
    // A refused profile returns no network, whereas an association that fails later, in the check
    // cycles, returns the network together with its error.
    EXPECT_FALSE(associated.value);
    EXPECT_FALSE(engine->isNetworkAssociationInProgress()) << "a refused profile frees the engine";
    // One read of the adapters is tolerated but not required; repeated reads would mean the engine
    // went on to wait for a join after the write had failed.
    EXPECT_TRUE(control.requestsFor(kAdapters, QStringLiteral("GET")).size() <= 1) << "no check cycle ran";
}

// A device that does not come back: it leaves the setup network (code 6 on the first cycle), or
// never reports the network connected (code 7 once the check time is up, marked "not discovered"
// only for a discoverable network that the device never listed).
TEST_F(VeskEngineTest, ADeviceThatNeverJoinsEndsTheCheck) {
    // `mode` is the simulated device's join behaviour, and `notDiscovered` says whether the
    // error's user info must hold the marker. The marker depends on two inputs: the SSID being
    // absent from the scan and the network being discoverable.
    struct Road {
        const char *name;
        const char *mode;
        QString ssid;
        bool discoverable;
        int code;
        bool notDiscovered;
    };
    // 486F6D65 is "Home", which the scan lists. The last two rows share the unlisted SSID and
    // differ only in `discoverable`, which isolates that flag as the reason for the marker.
    const Road roads[] = {
        {"leaves the setup network", "leave", QStringLiteral("486F6D65"), true, 6, false},
        {"never joins a listed network", "never", QStringLiteral("486F6D65"), true, 7, false},
        {"never joins an unlisted network", "never", kUnlistedSSID, true, 7, true},
        {"never joins a hidden network", "never", kUnlistedSSID, false, 7, false},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(control.reset());
        ASSERT_TRUE(control.setJoin(QString::fromLatin1(road.mode)));
        auto engine = makeEngine();
        // The check time is short only where the road waits for it to run out; the device that
        // leaves must be seen gone on the first cycle, however slowly the machine runs.
        engine->setAssociationCheckTiming(200ms, road.code == 7 ? 2s : 60s);
        const auto target =
            std::make_shared<TVKVeskWirelessNetwork>(road.ssid, QString(), 0.6, QStringLiteral("WPA2"),
                                                     QStringLiteral("infrastructure"), road.discoverable);
        Completion<TVKVeskWirelessNetworkPtr> associated;
        QElapsedTimer checking;
        // Started before the scheduling call, so the measured span covers the whole check time and
        // the lower bound of 2000 ms further down can hold.
        checking.start();
        engine->scheduleAssociationToWirelessNetwork(
            target,
            TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(
                QStringLiteral("secret12")),
            [&](const TVKVeskWirelessNetworkPtr &network, const std::optional<Error> &error) {
                associated.finish(network, error);
            });
        // Longer than the 60 s check time given to the leaving device, so an engine that missed
        // the departure would still report its own time-out and fail on the code, not on a missing
        // completion.
        ASSERT_TRUE(associated.wait(90s));
        const qint64 elapsedMs = checking.elapsed();
        ASSERT_TRUE(associated.error);
        EXPECT_EQ(associated.value, target);
        if (road.code == 7) {
            EXPECT_GE(elapsedMs, 2000) << "the time-out came before the check time was up";
        }
        EXPECT_EQ(associated.error->domain, TVKVeskEngineError::domain());
        EXPECT_EQ(associated.error->code, road.code);
        // The key's presence is tested and not just its value: in the other roads it has to be
        // absent altogether, not set to false.
        EXPECT_EQ(associated.error->userInfo.contains(TVKVeskEngineError::networkIsNotDiscoveredKey()),
                  road.notDiscovered);
        if (road.notDiscovered) {
            EXPECT_EQ(associated.error->userInfo.value(TVKVeskEngineError::networkIsNotDiscoveredKey()),
                      QVariant(true));
        }
        const qsizetype scans = control.requestsFor(kNetworks, QStringLiteral("GET")).size();
        // The two codes leave the engine in different states. After 6 it still counts as
        // associating and takes no further association; after 7 it is free for another try. With 6
        // the scan is never read, since the first cycle already fails.
        if (road.code == 6) {
            EXPECT_TRUE(associated.error->underlyingError().has_value());
            EXPECT_EQ(scans, 0);
            EXPECT_TRUE(engine->isNetworkAssociationInProgress());
        } else {
            EXPECT_FALSE(engine->isNetworkAssociationInProgress());
            if (!road.discoverable) {
                EXPECT_EQ(scans, 0) << "a hidden network is not looked for in the scan";
            } else if (road.notDiscovered) {
                EXPECT_GE(scans, 2) << "the scan is read every cycle until the network shows";
            } else {
                EXPECT_EQ(scans, 1) << "a listed network is not looked for again";
            }
        }
    }
}

TEST_F(VeskEngineTest, ASecondAssociationIsRefusedWhileOneRuns) {
    ASSERT_TRUE(control.setJoin(QStringLiteral("join"), 1000));
    auto engine = makeEngine();
    const QVariantMap auth = TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(
        QStringLiteral("secret12"));
    Completion<TVKVeskWirelessNetworkPtr> first;
    engine->scheduleAssociationToWirelessNetwork(
        homeNetwork(), auth,
        [&](const TVKVeskWirelessNetworkPtr &network, const std::optional<Error> &error) {
            first.finish(network, error);
        });
    // A valid network and a null one are both tried, and both get the same answer: while an
    // association runs, the refusal does not depend on the argument.
    for (const auto &network : {homeNetwork(), TVKVeskWirelessNetworkPtr()}) {
        Completion<TVKVeskWirelessNetworkPtr> refused;
        engine->scheduleAssociationToWirelessNetwork(
            network, auth, [&](const TVKVeskWirelessNetworkPtr &n, const std::optional<Error> &error) {
                refused.finish(n, error);
            });
        // No wait here: the run loop is not turned, so the completion must have been called inside
        // the scheduling call. This also keeps the first association from advancing between the
        // two attempts.
        ASSERT_TRUE(refused.finished) << "answered before returning";
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->code, -1);
        EXPECT_FALSE(refused.value);
    }
    ASSERT_TRUE(first.wait(60s));
    EXPECT_FALSE(first.error) << first.error->toString().toStdString();
    // A single profile write shows that the refused calls sent nothing and did not disturb the
    // running association.
    EXPECT_EQ(control.requestsFor(kProfile, QStringLiteral("PUT")).size(), 1);
}

// The device asks for credentials: the engine's block is asked once per challenge, and a refusal
// ends the read with the discovery tree's code; given credentials, the read succeeds.
TEST_F(VeskEngineTest, CredentialsAreAskedOnceAndMayBeRefused) {
    for (const bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refused" : "given");
        ASSERT_TRUE(control.reset());
        ASSERT_TRUE(
            control.setAuth(QStringLiteral("basic"), QStringLiteral("admin"), QStringLiteral("pass1234")));
        // Declared before the engine, whose block holds a reference to it: locals are destroyed in
        // reverse order, so the counter outlives the engine.
        int asked = 0;
        auto engine = makeEngine([&](const VKURLAuthenticationChallengeRef &challenge, quint64) {
            ++asked;
            if (refuse)
                challenge->cancellChallenge();
            else
                challenge->completeChallengeWithUserName(QStringLiteral("admin"), QStringLiteral("pass1234"));
        });
        Completion<QString> product;
        engine->scheduleRetrievingProductConfiguration(
            [&](const QString &, const QString &, const QString &uuid, const QString &,
                const std::optional<Error> &error) { product.finish(uuid, error); });
        ASSERT_TRUE(product.wait(60s));
        // The read fetches the tree and then the product configuration, yet the block is asked
        // once, so credentials given for the first request also serve the next. After a refusal
        // the engine does not ask again.
        EXPECT_EQ(asked, 1);
        if (refuse) {
            ASSERT_TRUE(product.error);
            EXPECT_EQ(product.error->code, 1) << product.error->toString().toStdString();
            EXPECT_TRUE(product.value.isNull());
        } else {
            EXPECT_FALSE(product.error) << product.error->toString().toStdString();
            EXPECT_EQ(product.value, QStringLiteral("5A3C1E00-0000-4000-8000-00000000A1B2"));
        }
    }
}

// What the device reports of itself, read without writing anything. The four reads run side by
// side on one engine: they share the cached tree and manifest, which the session's queue and the
// main thread read at once.
TEST_F(VeskEngineTest, ReadsTheDeviceStateWithoutWriting) {
    auto engine = makeEngine();
    Completion<qsizetype> networks;
    engine->scheduleRetrievingAvailableWirelessNetworksWithBlock(
        [&](const std::optional<QList<TVKVeskWirelessNetworkPtr>> &list, const std::optional<Error> &error) {
            // A missing list is recorded as -1, which keeps it apart from an empty list of size 0.
            networks.finish(list ? list->size() : -1, error);
        });
    Completion<bool> supported;
    engine->scheduleWirelessConfigurationSupportRequest(
        [&](bool value, const std::optional<Error> &error) { supported.finish(value, error); });
    Completion<bool> ethernet;
    engine->scheduleRetrievingEthernetConnectionStatus(
        [&](bool value, const std::optional<Error> &error) { ethernet.finish(value, error); });
    Completion<QString> settings;
    engine->scheduleRetrievingWirelessSettings([&](const std::optional<QStringList> &bands,
                                                   const std::optional<QList<int>> &, const QString &band,
                                                   const std::optional<Error> &error) {
        // Folds the bands and the current band into one string to compare, such as "a,b/2.4GHz". A
        // leading "-" stands for an absent list, which the check for "-/" below rules out.
        settings.finish(
            (bands ? bands->join(QLatin1Char(',')) : QStringLiteral("-")) + QLatin1Char('/') + band, error);
    });
    // The waits are written one after another, but each turns the same main run loop, so all four
    // reads advance during the first; a wait whose completion has already come ends at once.
    ASSERT_TRUE(networks.wait(60s) && supported.wait(60s) && ethernet.wait(60s) && settings.wait(60s));
    EXPECT_EQ(networks.value, 3);
    EXPECT_FALSE(networks.error) << networks.error->toString().toStdString();
    EXPECT_TRUE(supported.value) << (supported.error ? supported.error->toString().toStdString() : "no error");
    EXPECT_FALSE(ethernet.value) << "eth0 is not connected";
    EXPECT_TRUE(settings.value.endsWith(QStringLiteral("/2.4GHz"))) << settings.value.toStdString();
    EXPECT_FALSE(settings.value.startsWith(QStringLiteral("-/")));

    // Name information that allows no change answers at once, with nothing.
    Completion<QString> name;
    // Info built from a null pointer allows no name change. The completion is checked without a
    // wait, so the engine has to answer within the call, with a null name and no error.
    engine->scheduleRetrievingBonjourNameForInfo(
        std::make_shared<TVKVeskBonjourNameInfo>(nullptr),
        [&](const QString &n, const std::optional<Error> &error) { name.finish(n, error); });
    EXPECT_TRUE(name.finished);
    EXPECT_TRUE(name.value.isNull());
    EXPECT_FALSE(name.error);

    EXPECT_TRUE(control.requestsFor(QString(), QStringLiteral("PUT")).isEmpty());
}

// Here a failing request is not reported: with the capabilities answering 500, the caller gets no
// bands, no channels and a null band, and no error. Callers have to test the values themselves, as
// the error does not tell them.
TEST_F(VeskEngineTest, UnreadableCapabilitiesGiveEmptyWirelessSettingsWithoutError) {
    ASSERT_TRUE(control.script(QStringLiteral("/IoMgmt/IoMgmtCap.xml"), {status(500)}));
    auto engine = makeEngine();
    Completion<bool> settings;
    engine->scheduleRetrievingWirelessSettings([&](const std::optional<QStringList> &bands,
                                                   const std::optional<QList<int>> &channels,
                                                   const QString &band, const std::optional<Error> &error) {
        // True only if all three values are missing, so a partly filled answer fails the test as
        // well.
        settings.finish(!bands && !channels && band.isNull(), error);
    });
    ASSERT_TRUE(settings.wait(60s));
    EXPECT_TRUE(settings.value);
    EXPECT_FALSE(settings.error);
}
