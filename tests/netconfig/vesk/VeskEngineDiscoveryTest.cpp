// The whole road of a device in setup mode to "joined and discovered": the engine reads the
// device's UUID and moves it onto the network; the simulated device, once joined, announces its
// IPP service over DNS-SD (inside the isolated network), where the configured-printer search
// finds it by that UUID.
#include "discovery/bonjour/TVKBonjourServices.h"
#include "discovery/network/TVKConfiguredPrinterSearcher.h"
#include "discovery/network/TVKNetworkPrintersManager.h"
#include "netconfig/wifi/TVKWirelessAuthenticationInfo.h"
#include "platform/dispatch/OperationQueue.h"
#include "tests/discovery/network/QuietImageLoader.h"
#include "tests/netconfig/vesk/VeskEngineTestSupport.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// Counts the calls, so the test can poll for the first one while the event loop runs. The printer
// itself is read from the searcher afterwards.
class SearchRecorder : public TVKConfiguredPrinterSearcherDelegate {
public:
    void configuredPrinterSearcherDidFindPrinter(TVKConfiguredPrinterSearcher &) override { ++found; }
    int found = 0;
};

} // namespace

TEST_F(VeskEngineTest, TheJoinedDeviceIsFoundByItsUUID) {
    TVKBonjourServices::registerClasses();
    ASSERT_TRUE(control.setJoin(QStringLiteral("join"), 500, true));
    auto engine = makeEngine();
    Completion<QString> product;
    engine->scheduleRetrievingProductConfiguration(
        [&](const QString &, const QString &, const QString &uuid, const QString &,
            const std::optional<Error> &error) { product.finish(uuid, error); });
    ASSERT_TRUE(product.wait());
    // The UUID is the only link between the two halves of the test: the search below is given this
    // value and nothing else to go by.
    ASSERT_FALSE(product.value.isEmpty());

    Completion<bool> associated;
    engine->scheduleAssociationToWirelessNetwork(
        homeNetwork(),
        TVKWirelessAuthenticationInfo::com_qz_tarvik_authenticationInfoWithWPAPassPhrase(
            QStringLiteral("secret12")),
        [&](const TVKVeskWirelessNetworkPtr &, const std::optional<Error> &error) {
            // The value only fills the slot; success is judged by the error being absent.
            associated.finish(true, error);
        });
    ASSERT_TRUE(associated.wait(60s));
    ASSERT_FALSE(associated.error) << associated.error->toString().toStdString();
    // The association can complete before the device's announcement is out, so this is waited for
    // separately. A failure here points to the announcement and not to the search.
    ASSERT_TRUE(pollUntil([&] { return control.state().value(QStringLiteral("announced")).toBool(); }, 30s))
        << "the device did not announce itself (is avahi-publish installed?)";

    const auto loader = test::quietImageLoader();
    auto searcher = test::networkPrintersSearcher(loader);
    SearchRecorder recorder;
    searcher->setDelegate(&recorder);
    searcher->findPrinterWithDeviceIdentifier(product.value, std::nullopt);
    ASSERT_TRUE(pollUntil([&] { return recorder.found > 0; }, 60s));
    ASSERT_TRUE(searcher->printer());
    // Both sides are put in upper case because the announced UUID may differ from the configured
    // one in letter case.
    EXPECT_EQ(searcher->printer()->deviceUUIDString().toUpper(), product.value.toUpper());

    searcher->printer()->cancelLoadPrinterImage();
    // The recorder is declared after the searcher and so is destroyed before it. The delegate is
    // cleared first, so that the searcher is not left pointing at a destroyed object.
    searcher->setDelegate(nullptr);
    searcher->cancel();
    // Waiting comes last, after the image load and the search are cancelled, so that no image
    // operation outlives the objects of this test.
    loader->operationQueue()->waitUntilAllOperationsAreFinished();
}
