// The print-queue model over a simulated print system: the selection of a device's queues by
// match class and driver origin, a queue's values and PPD facts, the Bonjour service of a dnssd
// device URI with the accessibility check, the papers (PWG names, margins) and the test page's
// paper choice, and the keyed archive of a paper.
#include "platform/dnssd/SimulatedDNSSDBackend.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/queue/TVKPaperChooser.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "tests/support/RunLoopWait.h"

#include <QHash>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// The tests put queues with chosen PPD text, device URI and papers into a simulated print system,
// then read them back through TVKPrinterQueue. The helpers build such a queue, grade queues by
// identifier in place of a real matching rule, and flatten a selection into sorted identifiers.
// Selection, queue values and papers come from the print system, while the accessibility check
// goes through a simulated DNS-SD backend and needs the run loop to turn before a browse can
// answer. The paper chooser and the paper's archive are tested on papers made by hand.
const QString kMakersDriverPPD = "*cupsFilter: \"application/vnd.cups-raster 0 /opt/qz/filter/rastertoqz\"\n";
const QString kGenericPPD = "*cupsFilter: \"application/pdf 0 -\"\n";
const QString kAirPrintPPD = "*cupsFilter: \"image/urf 0 -\"\n";

// Without a value for ppd the queue's PPD stays unset, which is how the tests make a queue that
// has no driver file. The printer's name is not filled in either, so a test that reads it must set
// it.
SimulatedPrintSystemBackend::Queue queue(const QString &id, std::optional<QString> ppd = kGenericPPD,
                                         std::optional<QString> uri = std::nullopt) {
    SimulatedPrintSystemBackend::Queue q;
    q.printer.identifier = id;
    q.printer.deviceURI = uri;
    if (ppd)
        q.ppd = ppd->toUtf8();
    return q;
}

// Sorting makes the comparison independent of the order of the set. A missing set and an empty one
// both give an empty list, so a caller that cares about the difference has to check has_value()
// itself.
QStringList ids(const std::optional<TVKPrinterQueueSet> &queues) {
    QStringList out;
    if (queues)
        for (const auto &q : *queues)
            out.append(q->identifier());
    out.sort();
    return out;
}

// A queue missing from the table is graded 0. The cast lets through numbers that are no match
// class, such as the 7 used below. The counter is held by pointer and must outlive the block.
TVKQueueMatchingBlock grades(QHash<QString, int> classes, int *calls = nullptr) {
    return [classes, calls](const TVKQueueFacts &q) {
        if (calls)
            ++*calls;
        return static_cast<TVKQueueMatchResult>(classes.value(q.identifier(), 0));
    };
}

} // namespace

// The grades are 0 for no match, 1 for the same model, 2 for this device and 3 for this device to
// be redone. Class 3 normally beats class 2, but one queue of class 2 on the maker's driver turns
// that round: with a=2 generic, q=2 maker's and b=3, both a and q are selected and b is left out.
TEST(PrinterQueue, SelectionPrefersTheMakersDriverThenRedoThenThisDeviceThenSameModel) {
    struct Row {
        const char *name;
        QList<std::pair<QString, QString>> queues; // identifier, PPD
        QHash<QString, int> classes;
        QStringList expected;
        TVKQueueMatchResult match;
    };
    const Row rows[] = {
        {"class 2 on a generic driver loses to class 3",
         {{"a", kGenericPPD}, {"b", kAirPrintPPD}}, {{"a", 2}, {"b", 3}}, {"b"}, TVKQueueMatchThisDeviceRedo},
        {"class 2 with one queue on the maker's driver wins over class 3",
         {{"a", kGenericPPD}, {"q", kMakersDriverPPD}, {"b", kAirPrintPPD}}, {{"a", 2}, {"q", 2}, {"b", 3}},
         {"a", "q"}, TVKQueueMatchThisDevice},
        {"class 2 alone", {{"a", kGenericPPD}, {"b", kGenericPPD}}, {{"a", 2}}, {"a"}, TVKQueueMatchThisDevice},
        {"only class 1", {{"a", kGenericPPD}, {"b", kGenericPPD}}, {{"a", 1}, {"b", 1}}, {"a", "b"},
         TVKQueueMatchSameModel},
        {"class 1 loses to class 3", {{"a", kGenericPPD}, {"b", kGenericPPD}}, {{"a", 1}, {"b", 3}}, {"b"},
         TVKQueueMatchThisDeviceRedo},
        {"no queue matches", {{"a", kGenericPPD}}, {{"a", 0}}, {}, TVKQueueMatchNone},
        {"answers outside the classes are ignored", {{"a", kGenericPPD}}, {{"a", 7}}, {}, TVKQueueMatchNone},
        {"no queues", {}, {}, {}, TVKQueueMatchNone},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto system = std::make_shared<SimulatedPrintSystemBackend>();
        for (const auto &[id, ppd] : row.queues)
            system->addQueue(queue(id, ppd));
        // No row expects -1, so the comparison below also proves that the call wrote the out value
        // when it selected nothing.
        TVKQueueMatchResult match = static_cast<TVKQueueMatchResult>(-1);
        int calls = 0;
        const auto selected = TVKPrinterQueue::printerQueuesWithMatchingBlock(grades(row.classes, &calls), &match, system);
        EXPECT_EQ(ids(selected), row.expected);
        // A selection without queues comes back as no value, not as an empty set.
        EXPECT_EQ(selected.has_value(), !row.expected.isEmpty());
        EXPECT_EQ(match, row.match);
        EXPECT_EQ(calls, row.queues.size()); // the block is asked once per queue
    }
}

TEST(PrinterQueue, WithoutABlockNothingIsSelectedAndTheOutValueStays) {
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    system->addQueue(queue("a"));
    // The value differs from what a call without a match would write, so an overwrite by either
    // call without a block would show.
    TVKQueueMatchResult match = TVKQueueMatchThisDeviceRedo;
    EXPECT_FALSE(TVKPrinterQueue::printerQueuesWithMatchingBlock({}, &match, system));
    EXPECT_FALSE(TVKPrinterQueue::queuesWithIDsMatchingBlock({"a"}, {}, &match, system));
    EXPECT_EQ(match, TVKQueueMatchThisDeviceRedo);
    // Identifiers that name no queue are skipped.
    EXPECT_EQ(ids(TVKPrinterQueue::queuesWithIDsMatchingBlock({"a", "gone"}, grades({{"a", 1}, {"gone", 2}}),
                                                              &match, system)),
              QStringList{"a"});
    // The grade 2 given to "gone" would have won over the 1 of "a" had it been counted; the result
    // shows that a skipped identifier has no say in the match either.
    EXPECT_EQ(match, TVKQueueMatchSameModel);
}

TEST(PrinterQueue, QueueValuesAndPPDFacts) {
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    // The PPD lines appended here are the source of the model name, icon and scanner UUID read
    // back below. The maker's driver is recognised although the filter line is followed by other
    // keywords.
    auto q = queue("QZ_Model_400",
                   kMakersDriverPPD + "*ModelName: \"QZ Model 400\"\n*QZPrinterIconPath: \"/opt/qz/i.png\"\n"
                                      "*APScannerUUID: \"ABC-1\"\n",
                   QString("ipp://10.0.0.5/ipp/print"));
    q.printer.name = "QZ Model 400 (office)";
    q.printer.isDefault = true;
    system->addQueue(q);
    system->addQueue(queue("fax", "*cupsFax: True\n"));
    system->addQueue(queue("raw", std::nullopt));

    EXPECT_EQ(TVKPrinterQueue::queueWithID("", system), nullptr);
    EXPECT_EQ(TVKPrinterQueue::queueWithID("nobody", system), nullptr);
    const auto found = TVKPrinterQueue::queueWithID("QZ_Model_400", system);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name(), "QZ Model 400 (office)");
    EXPECT_EQ(found->deviceURI(), QString("ipp://10.0.0.5/ipp/print"));
    EXPECT_TRUE(found->isDefault());
    EXPECT_EQ(found->driverOrigin(), TVKDriverOriginQZ);
    EXPECT_EQ(found->printerModelName(), QString("QZ Model 400"));
    EXPECT_EQ(found->iconURL(), QUrl::fromLocalFile("/opt/qz/i.png"));
    EXPECT_EQ(found->ICDeviceUUIDString(), QString("ABC-1"));
    EXPECT_FALSE(found->isFax());
    // The service type exists only for a dnssd device URI, and this queue has an ipp one.
    EXPECT_EQ(found->printServiceType(), std::nullopt);

    EXPECT_TRUE(TVKPrinterQueue::queueWithID("fax", system)->isFax());
    // A queue without a PPD is still found; its PPD facts answer with no value, no origin or
    // false.
    const auto raw = TVKPrinterQueue::queueWithID("raw", system);
    EXPECT_EQ(raw->PPDURL(), std::nullopt);
    EXPECT_EQ(raw->driverOrigin(), TVKDriverOriginNone);
    EXPECT_EQ(raw->printerModelName(), std::nullopt);
    EXPECT_FALSE(raw->isFax());
    EXPECT_FALSE(raw->isDefault());
    EXPECT_TRUE(raw->papers().isEmpty());

    // The PPD facts were read with the list: a reading asks the print system nothing, so it
    // answers the same once the system fails (only the papers are asked for each time).
    const auto listed = TVKPrinterQueue::queueWithID("QZ_Model_400", system);
    ASSERT_NE(listed, nullptr);
    // The failure is set only after the queue has been fetched, because a lookup made after it
    // finds nothing, as the last check of this test shows.
    system->setFailure(Error("test", 1));
    EXPECT_EQ(listed->driverOrigin(), TVKDriverOriginQZ);
    EXPECT_EQ(listed->printerModelName(), QString("QZ Model 400"));
    EXPECT_EQ(listed->iconURL(), QUrl::fromLocalFile("/opt/qz/i.png"));
    EXPECT_EQ(listed->ICDeviceUUIDString(), QString("ABC-1"));
    EXPECT_FALSE(listed->isFax());

    // A failing print system gives no queues, not an error.
    EXPECT_TRUE(TVKPrinterQueue::printersPassingTest({}, system).empty());
    EXPECT_EQ(TVKPrinterQueue::queueWithID("fax", system), nullptr);
}

// The last three labels of the host are the type and domain, and what precedes them is the name.
// "Office.Printer._ipps._tcp.local." therefore gives "_ipps._tcp." and "Office.Printer", with the
// dot inside the name kept. No value means that the URI is missing or has another scheme; a dnssd
// URI without the suffix still gives a value.
TEST(PrinterQueue, ServiceTypeAndNameOfADnssdDeviceURI) {
    struct Row {
        const char *name;
        std::optional<QString> uri;
        std::optional<QString> type;
        std::optional<QString> service;
    };
    const Row rows[] = {
        {"an encoded service name", QString("dnssd://QZ%20Model%20400%20%5B3C4A92%5D._ipp._tcp.local./?uuid=a1b2"),
         QString("_ipp._tcp."), QString("QZ Model 400 [3C4A92]")},
        {"capitals kept, scheme in any case", QString("DNSSD://Office.Printer._ipps._tcp.local./"),
         QString("_ipps._tcp."), QString("Office.Printer")},
        {"a host without the three-part suffix", QString("dnssd://printer.local/"), QString(""), QString("")},
        {"another scheme", QString("usb://QZ/Model%20400?serial=1"), std::nullopt, std::nullopt},
        {"no device URI", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the printer record is handed over and the queue is never added to a print system,
        // so the answers can come from the device URI alone.
        const auto q = TVKPrinterQueue::make(queue("q", kGenericPPD, row.uri).printer,
                                             std::make_shared<SimulatedPrintSystemBackend>());
        EXPECT_EQ(q->printServiceType(), row.type);
        EXPECT_EQ(q->printServiceName(), row.service);
    }
}

TEST(PrinterQueue, AccessibilityCheckFindsTheServiceByItsExactName) {
    auto dnssd = SimulatedDNSSDBackend::make();
    // The published name begins with the name looked for later, so a comparison by prefix would
    // wrongly find it.
    dnssd->publish({"QZ Model 400 copy", "_ipp._tcp.", "local."}, {});
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    auto make = [&](const QString &uri) {
        return TVKPrinterQueue::make(queue("q", kGenericPPD, uri).printer, system, dnssd);
    };

    // No service name: NO at once.
    std::optional<bool> answer;
    make("dnssd://printer.local/")->checkAccessibilityWithCompletion([&](bool ok) { answer = ok; });
    // The run loop has not turned since the call, so this holds only if the completion ran inside
    // it.
    EXPECT_EQ(answer, false);

    const auto q = make("dnssd://QZ%20Model%20400._ipp._tcp.local./");
    // The count runs over both checks of this queue that are expected to answer: one that times
    // out and one that finds its service.
    int calls = 0;
    answer.reset();
    // A time of the test's own (the product's is kAccessibilityTimeout): the simulated browser
    // reports the published service at the run loop's next pass.
    q->checkAccessibilityWithCompletion(
        [&](bool ok) {
            ++calls;
            answer = ok;
        },
        Seconds(1.0));
    // Only another name is published: NO once the check's time is up.
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(answer, false);

    // A second check replaces the first, whose completion is never called.
    int replaced = 0;
    // This check is still waiting when the next one starts on the same queue object. A separate
    // object from make() would not show the replacement.
    q->checkAccessibilityWithCompletion([&](bool) { ++replaced; });
    answer.reset();
    q->checkAccessibilityWithCompletion([&](bool ok) {
        ++calls;
        answer = ok;
    });
    // The service is published after the check has started, so the check must also notice a
    // service that appears while it is browsing.
    dnssd->publish({"QZ Model 400", "_ipp._tcp.", "local."}, {});
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(answer, true);
    // The extra turns of the loop give a repeated answer, or one from the replaced check, time to
    // arrive before the counts are compared.
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(replaced, 0);
}

TEST(PrinterQueue, PapersComeFromThePrintSystemInPoints) {
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    auto q = queue("q");
    // Each entry holds identifier, display name, width, height and four margins. The letter paper
    // has all margins at 0, which is what makes it borderless below.
    q.papers = {{"iso-a4", "A4", 595.28, 841.89, 12, 12, 12, 12}, {"na-letter", "US Letter", 612, 792, 0, 0, 0, 0}};
    system->addQueue(q);
    const auto papers = TVKPrinterQueue::queueWithID("q", system)->papers();
    ASSERT_EQ(papers.size(), 2);
    EXPECT_EQ(papers[0]->identifier(), "iso-a4");
    EXPECT_EQ(papers[0]->localizedName(), "A4");
    EXPECT_EQ(papers[0]->size(), (TVKPaperSize{595.28, 841.89}));
    EXPECT_FALSE(papers[0]->isBorderless());
    EXPECT_TRUE(papers[1]->isBorderless());

    // A name of three parts divided by underscores loses its last part, the size, and the first
    // two are joined by a hyphen. A hyphen already inside a part stays, as in "na-index-4x6".
    // Names with fewer parts come back unchanged.
    EXPECT_EQ(pwgMediaIdentifier("iso_a4_210x297mm"), "iso-a4");
    EXPECT_EQ(pwgMediaIdentifier("na_letter_8.5x11in"), "na-letter");
    EXPECT_EQ(pwgMediaIdentifier("na_index-4x6_4x6in"), "na-index-4x6");
    EXPECT_EQ(pwgMediaIdentifier("Letter"), "Letter");
    EXPECT_EQ(pwgMediaIdentifier("custom_name"), "custom_name");
    // 21000 hundredths are 210 mm, and 210 / 25.4 * 72 is about 595.276 points, within the
    // tolerance of 595.28.
    EXPECT_NEAR(hundredthsOfMillimetreToPoints(21000), 595.28, 0.01);
}

TEST(PaperChooser, PicksTheTestPagePaper) {
    // The default margins are not zero, so a paper counts as bordered unless a row asks otherwise.
    auto paper = [](const QString &id, double w, double h, TVKPaperMargins m = {12, 12, 12, 12}) {
        auto p = std::make_shared<TVKPaper>(TVKPaperSize{w, h}, m);
        p->setIdentifier(id);
        return p;
    };
    const QLocale metric(QLocale::German, QLocale::Germany);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const auto a4first = paper("a4-like", 595, 842);
    const auto a4 = paper("iso-a4", 595, 842);
    const auto letter = paper("na-letter", 612, 792);
    const auto photo = paper("4x6", 288, 432);
    // Name and size both fit A4 here, so only the zero margins can be the reason for refusing it.
    const auto borderlessA4 = paper("iso-a4", 595.29, 841.9, {0, 0, 0, 0});
    const auto oneMarginA4 = paper("iso-a4", 595, 842, {0, 0, 0, 1});
    struct Row {
        const char *name;
        TVKPaperChooser::PaperList papers;
        QLocale locale;
        std::shared_ptr<TVKPaper> expected;
    };
    // In the metric locale the order is the paper named iso-a4, then the first of A4 size, then
    // 4x6. The first row lists the unnamed A4 paper ahead of the named one to show that the name
    // outranks the position.
    const Row rows[] = {
        {"metric: the A4 paper named iso-a4", {a4first, a4}, metric, a4},
        {"metric: the first A4-sized paper without the name", {a4first, paper("other", 595.5, 841.5)}, metric,
         a4first},
        {"metric without A4: the 4x6 paper", {letter, photo}, metric, photo},
        {"US: letter", {a4, letter}, us, letter},
        {"borderless papers are never chosen", {borderlessA4}, metric, nullptr},
        {"neither size", {paper("a5", 420, 595)}, metric, nullptr},
        {"margins 0, 0, 0, 1 are not borderless", {borderlessA4, oneMarginA4}, metric, oneMarginA4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The shared pointers are compared by address, so the chooser must return the very object
        // from the list; an equal paper, such as a4 in place of a4first, would fail.
        EXPECT_EQ(TVKPaperChooser::paperFromSupportedPapers(row.papers, row.locale), row.expected);
    }
    // Sizes match when both sides differ by less than a point: 0.9 off in width and in height
    // passes, while a width off by exactly 1 does not.
    EXPECT_TRUE(TVKPaperChooser::isPaperSize({595, 842}, {595.9, 841.1}));
    EXPECT_FALSE(TVKPaperChooser::isPaperSize({595, 842}, {596, 842}));
}

TEST(Paper, KeyedArchiveKeepsAllValues) {
    TVKPaper::registerCodingClasses();
    // The four margins differ from one another, as do width and height, so values swapped on the
    // way through the archive would be noticed.
    auto paper = std::make_shared<TVKPaper>(TVKPaperSize{595.28, 841.89}, TVKPaperMargins{1.5, 2.5, 3.5, 4.5});
    paper->setIdentifier("iso-a4");
    paper->setLocalizedName("A4");
    const Result<QByteArray> data = KeyedArchiver::archivedData(CodingObject(paper));
    ASSERT_TRUE(data.ok());
    const auto back = KeyedUnarchiver::unarchivedObjectOfClass<TVKPaper>(data.value(), {TVKPaper::ClassName});
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value()->identifier(), "iso-a4");
    EXPECT_EQ(back.value()->localizedName(), "A4");
    EXPECT_EQ(back.value()->size(), paper->size());
    EXPECT_EQ(back.value()->margins(), paper->margins());
}
