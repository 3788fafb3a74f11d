// The connection step's manager: the initial scan capability as a table, resolving an undecided
// one from the device's PPDs (a scanning PPD, none, text that is not UTF-8), a released manager
// that ignores its fetch, stopping, and the queue watch over scripted queue loads.
#include "printqueues/connection/TVKDeviceConnectionManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "tests/support/SettablePrinter.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/support/RunLoopWait.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

// The two PPDs differ only in the value of APICADriver, so a different outcome between them can
// come from that line alone.
const QByteArray kScannerPPD = "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*APICADriver: True\n";
const QByteArray kPrinterPPD = "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 400\"\n*APICADriver: False\n";

// A fetch whose answer the test gives; it records the products asked for and its cancel.
class ScriptedPPDsFetcher : public ITVKPPDsFetcher {
public:
    QStringList products;
    // Kept from the start call, so that the test decides when, and whether, the fetch completes.
    CompletionBlock completion;
    bool cancelled = false;

    // Set: answers within the start, as a fetcher that has completed before does.
    std::optional<QList<QByteArray>> answerAtOnce;

    void startFetchingWithCompletionBlock(CompletionBlock block) override {
        // Stored before the immediate answer, because answer() calls the stored block.
        completion = std::move(block);
        if (answerAtOnce)
            answer(*answerAtOnce);
    }
    // Only sets the flag. answer() looks at it, so a cancelled fetch delivers nothing even if the
    // test answers it later.
    void cancel() override { cancelled = true; }
    void answer(const QList<QByteArray> &ppds) {
        // A local copy, so that the block stays alive for the whole call even if the manager lets
        // go of this fetcher from inside it. No member is touched after the call.
        const auto block = completion;
        if (block && !cancelled)
            block(ppds);
    }
};

// Writes the manager's callbacks down in the order they come, so that a test can compare the whole
// sequence at once.
struct ConnectionEvents : TVKDeviceConnectionManagerDelegate {
    QStringList log;
    QList<QSet<QString>> newQueues;
    void deviceConnectionManagerDidStartResolveScanCapabilities(TVKDeviceConnectionManager &) override {
        log << QStringLiteral("start");
    }
    void deviceConnectionManagerDidResolveScanCapabilities(TVKDeviceConnectionManager &m) override {
        // Reads the capability from the manager during the callback, so the entry also shows that
        // the new value was in place before the delegate was told.
        log << QStringLiteral("resolved %1").arg(qint64(m.deviceScanCapabilities()));
    }
    void deviceConnectionManagerDidUpdateQueueSearchResult(TVKDeviceConnectionManager &) override {
        log << QStringLiteral("queue");
    }
    void deviceConnectionManagerDidFoundNewQueues(TVKDeviceConnectionManager &,
                                                  const QSet<QString> &q) override {
        // Kept apart from `log`, so that the exact comparisons of `log` do not depend on this
        // callback.
        newQueues << q;
    }
};

std::shared_ptr<SettablePrinter> printerAt(TVKPrinterLocationType location) {
    auto p = SettablePrinter::make();
    p->place = location;
    return p;
}

// A manager over a scripted fetch; `fetchers` collects every fetch it made.
std::shared_ptr<TVKDeviceConnectionManager>
managerWithScriptedFetch(std::shared_ptr<SettablePrinter> device, bool useAirPrint,
                         std::vector<std::shared_ptr<ScriptedPPDsFetcher>> &fetchers) {
    // The block holds `fetchers` by reference, so the caller's vector has to exist for as long as
    // the manager may start a fetch. The vector shares ownership of each fetcher, which lets a
    // test look at one or answer it after the manager has dropped it. The nullopt stands for a
    // device without a scan report.
    return TVKDeviceConnectionManager::make(device, useAirPrint, std::nullopt,
                                            [&fetchers](const QStringList &products) {
                                                auto fetcher = std::make_shared<ScriptedPPDsFetcher>();
                                                fetcher->products = products;
                                                fetchers.push_back(fetcher);
                                                return fetcher;
                                            });
}

} // namespace

// The managers here are never run, so the value read is the one each was made with. In the
// expected values the location decides first: a device found by WS-Discovery or addressed by hand
// is unsupported even if it scans. For Bonjour a yes from either the device or the report is
// enough. A USB device with the maker's driver stays undecided, even when the report says no, and
// that is the state the PPDs later resolve.
TEST(DeviceConnectionManager, InitialScanCapability) {
    struct Case {
        const char *label;
        TVKPrinterLocationType location;
        bool deviceScans;
        // nullopt means that there is no report, which is not the same as a report that says no.
        std::optional<bool> reported;
        bool useAirPrint;
        TVKDeviceScanCapabilities expected;
    };
    const std::vector<Case> cases = {
        {"WS-Discovery only, whatever it reports", TVKPrinterLocationTypeWSDiscovery, true, true, false,
         TVKDeviceScanCapabilitiesUnsupported},
        {"addressed by hand", TVKPrinterLocationTypeManual, true, std::nullopt, false,
         TVKDeviceScanCapabilitiesUnsupported},
        {"Bonjour device that says it scans", TVKPrinterLocationTypeBonjour, true, std::nullopt, true,
         TVKDeviceScanCapabilitiesSupported},
        {"Bonjour device whose report says yes", TVKPrinterLocationTypeBonjour, false, true, false,
         TVKDeviceScanCapabilitiesSupported},
        {"Bonjour device whose report says no", TVKPrinterLocationTypeBonjour, false, false, false,
         TVKDeviceScanCapabilitiesUnsupported},
        {"USB device, the maker's driver", TVKPrinterLocationTypeUSB, false, std::nullopt, false,
         TVKDeviceScanCapabilitiesUndecided},
        {"USB device, report no, the maker's driver", TVKPrinterLocationTypeUSB, false, false, false,
         TVKDeviceScanCapabilitiesUndecided},
        {"USB device, the AirPrint driver", TVKPrinterLocationTypeUSB, false, std::nullopt, true,
         TVKDeviceScanCapabilitiesUnsupported},
        {"setup-mode device", TVKPrinterLocationTypeWiFiSetupMode, false, std::nullopt, false,
         TVKDeviceScanCapabilitiesUnsupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto device = printerAt(c.location);
        device->scans = c.deviceScans;
        auto manager = TVKDeviceConnectionManager::make(device, c.useAirPrint, c.reported);
        EXPECT_EQ(manager->deviceScanCapabilities(), c.expected);
        EXPECT_EQ(manager->useAirPrint(), c.useAirPrint);
    }
}

TEST(DeviceConnectionManager, ResolvesAnUndecidedCapabilityFromThePPDs) {
    struct Case {
        const char *label;
        QList<QByteArray> ppds;
        TVKDeviceScanCapabilities expected;
    };
    // The bytes ff and fe never occur in UTF-8. The text still has its "APICADriver: True" line,
    // so the unsupported result expected below comes from the encoding and not from a missing
    // entry.
    QByteArray notUtf8 = kScannerPPD;
    notUtf8.append("*Nickname: \"QZ \xff\xfe\"\n");
    const std::vector<Case> cases = {
        {"one PPD of several scans", {kPrinterPPD, kScannerPPD}, TVKDeviceScanCapabilitiesSupported},
        {"no PPD scans", {kPrinterPPD}, TVKDeviceScanCapabilitiesUnsupported},
        {"no PPD at all", {}, TVKDeviceScanCapabilitiesUnsupported},
        {"a scanning PPD that is not UTF-8", {notUtf8}, TVKDeviceScanCapabilitiesUnsupported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto device = printerAt(TVKPrinterLocationTypeUSB);
        // Two names, so that the comparison below shows the whole list reaching the fetch and not
        // just its first entry.
        device->productNames = QStringList{QStringLiteral("QZ Model 400"), QStringLiteral("QZ Model 400w")};
        std::vector<std::shared_ptr<ScriptedPPDsFetcher>> fetchers;
        auto manager = managerWithScriptedFetch(device, false, fetchers);
        ConnectionEvents events;
        // Set before run(), which already reports the start of the resolving.
        manager->setDelegate(&events);
        manager->run();
        // Checked without spinning the run loop: the fetch has to be made within run() itself.
        ASSERT_EQ(fetchers.size(), 1u);
        EXPECT_EQ(fetchers[0]->products, *device->productNames);
        EXPECT_TRUE(manager->PPDsFetcher());
        // A second resolve while the fetch runs does nothing.
        manager->resolveScanCapabilities();
        EXPECT_EQ(fetchers.size(), 1u);
        // The answer is handled within this call, so the capability, the dropped fetcher and the
        // log can be checked right after it.
        fetchers[0]->answer(c.ppds);
        EXPECT_EQ(manager->deviceScanCapabilities(), c.expected);
        EXPECT_FALSE(manager->PPDsFetcher());
        // The exact list also shows that the second resolve above reported no second start.
        EXPECT_EQ(events.log, (QStringList{"start", QStringLiteral("resolved %1").arg(qint64(c.expected))}));
        // `events` is declared after the manager and so is destroyed before it. Clearing the
        // delegate keeps the manager from holding a pointer to a destroyed object.
        manager->setDelegate(nullptr);
        manager->stop();
    }
}

TEST(DeviceConnectionManager, AFetchThatAnswersWithinItsStartResolves) {
    auto device = printerAt(TVKPrinterLocationTypeUSB);
    auto manager = TVKDeviceConnectionManager::make(device, false, std::nullopt, [](const QStringList &) {
        auto fetcher = std::make_shared<ScriptedPPDsFetcher>();
        // The completion block then runs while the manager is still inside its call that starts
        // the fetch.
        fetcher->answerAtOnce = QList<QByteArray>{kScannerPPD};
        return fetcher;
    });
    ConnectionEvents events;
    manager->setDelegate(&events);
    manager->run();
    EXPECT_EQ(manager->deviceScanCapabilities(), TVKDeviceScanCapabilitiesSupported);
    // Catches the order in which an immediate answer goes wrong: a manager that kept the fetcher
    // only after the start had returned would hold on to one that is already done.
    EXPECT_FALSE(manager->PPDsFetcher());
    EXPECT_EQ(events.log, (QStringList{"start", "resolved 1"}));
    manager->setDelegate(nullptr);
}

TEST(DeviceConnectionManager, AReleasedManagerIgnoresItsFetchAndStopCancelsIt) {
    std::vector<std::shared_ptr<ScriptedPPDsFetcher>> fetchers;
    auto manager = managerWithScriptedFetch(printerAt(TVKPrinterLocationTypeUSB), false, fetchers);
    manager->run();
    ASSERT_EQ(fetchers.size(), 1u);
    // The vector still owns the fetcher and its block, so the answer below can arrive after the
    // manager is gone. There is no result to compare; the call just must not reach the destroyed
    // manager.
    manager.reset(); // released while running: the answer finds nobody
    fetchers[0]->answer({kScannerPPD});

    // Uses the same vector, so this manager's fetch is the second entry, at index 1.
    auto stopped = managerWithScriptedFetch(printerAt(TVKPrinterLocationTypeUSB), false, fetchers);
    stopped->run();
    ASSERT_EQ(fetchers.size(), 2u);
    stopped->stop();
    EXPECT_TRUE(fetchers[1]->cancelled);
    EXPECT_FALSE(stopped->PPDsFetcher());
    EXPECT_FALSE(stopped->isRunning());
    // Stopping is not an answer: the capability stays undecided instead of turning into
    // unsupported.
    EXPECT_EQ(stopped->deviceScanCapabilities(), TVKDeviceScanCapabilitiesUndecided);
}

TEST(DeviceConnectionManager, WithoutAQueueMatchingBlockNothingIsTracked) {
    auto device = printerAt(TVKPrinterLocationTypeBonjour);
    // A Bonjour device that scans is supported from the beginning, as the table above has it,
    // which keeps the resolving of the capability out of this test.
    device->scans = true;
    int searchers = 0;
    auto manager =
        TVKDeviceConnectionManager::make(device, false, std::nullopt, {}, [&](TVKQueueMatchingBlock block) {
            // Counts the calls of the factory, so the 0 expected below means that no searcher was
            // even made, not just that none is tracking.
            ++searchers;
            return TVKDeviceQueueSearcher::make(std::move(block));
        });
    manager->run();
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(searchers, 0);
    EXPECT_FALSE(manager->queueSearcher());
    EXPECT_EQ(manager->printer(), std::nullopt);
    EXPECT_EQ(manager->availablePapers(), std::nullopt);
    manager->stop();
}

TEST(DeviceConnectionManager, FollowsTheDevicesQueue) {
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    SimulatedPrintSystemBackend::Queue queue;
    queue.printer.identifier = QStringLiteral("QZ_Model_400");
    queue.printer.name = QStringLiteral("QZ Model 400 (office)");
    queue.printer.deviceURI = QStringLiteral("usb://QZ/Model%20400?serial=A1B2C3");
    queue.ppd = kPrinterPPD;
    // The size is in points: A4 is 210 x 297 mm, and 210 / 25.4 * 72 = 595.28, 297 / 25.4 * 72 =
    // 841.89.
    queue.papers = {{"iso-a4", "A4", 595.28, 841.89, 12, 12, 12, 12}};
    system->addQueue(queue);
    QueueLoadScript script;
    // The queue is in `system` already, but the scripted load does not list it yet, so the first
    // poll finds no match.
    script.answer({QStringLiteral("Other_Printer")});

    auto device = printerAt(TVKPrinterLocationTypeUSB);
    device->scans = true;
    // Tells the device's queue by its identifier alone, so "Other_Printer" is never taken for it.
    device->matchingBlock = [](const TVKQueueFacts &q) {
        return q.identifier() == QStringLiteral("QZ_Model_400") ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
    };
    auto manager =
        TVKDeviceConnectionManager::make(device, false, std::nullopt, {}, [&](TVKQueueMatchingBlock block) {
            return TVKDeviceQueueSearcher::make(std::move(block), script.factory(), system);
        });
    ConnectionEvents events;
    manager->setDelegate(&events);
    manager->run();
    ASSERT_TRUE(manager->queueSearcher());
    EXPECT_TRUE(manager->queueSearcher()->isTracking());
    // The first poll ends without a target.
    ASSERT_TRUE(spinUntil([&] { return events.log.contains(QStringLiteral("queue")); }));
    // The delegate hears of a poll that found nothing too, and the manager then names no printer.
    EXPECT_EQ(manager->printer(), std::nullopt);

    // Changes what later loads return. The test does not start a new search; it only spins the run
    // loop until a poll of the searcher's own picks the queue up.
    script.answer({QStringLiteral("Other_Printer"), QStringLiteral("QZ_Model_400")});
    ASSERT_TRUE(spinUntil([&] { return manager->printer().has_value(); }));
    EXPECT_EQ(*manager->printer(), QStringLiteral("QZ_Model_400"));
    const auto papers = manager->availablePapers();
    ASSERT_TRUE(papers.has_value());
    EXPECT_EQ(papers->size(), 1);
    // One entry from the poll without a match and one from the poll that found the queue. Polls in
    // between may add more, so the count is a lower bound.
    EXPECT_GE(events.log.count(QStringLiteral("queue")), 2);

    // Taken before stop(), after which the manager no longer gives it out, so that the searcher
    // itself can be checked: it has to have stopped tracking and must not point back to its
    // delegate.
    const auto searcher = manager->queueSearcher();
    manager->stop();
    EXPECT_FALSE(manager->queueSearcher());
    EXPECT_FALSE(searcher->isTracking());
    EXPECT_EQ(searcher->delegate(), nullptr);
    manager->setDelegate(nullptr);
}

} // namespace pravon::test
