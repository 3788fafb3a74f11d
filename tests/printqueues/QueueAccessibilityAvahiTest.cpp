// A queue's accessibility check against avahi-daemon in the isolated network: a service that
// avahi-publish announces under the queue's service name is found; under another name it is not.
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "tests/support/AvahiPublisher.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

// Two queues are checked one after the other against a single service announced through
// avahi-daemon: the first carries the announced name in its dnssd URI and must answer true, the
// second carries a longer name that nobody announces and must answer false.
TEST(QueueAccessibilityAvahi, TheQueuesServiceIsFoundByItsName) {
    AvahiPublisher published("PQ Accessibility Printer", "_ipp._tcp", 8599, {"ty=QZ Model 400"});
    ASSERT_TRUE(published.waitEstablished());
    auto system = std::make_shared<SimulatedPrintSystemBackend>();
    auto queueFor = [&](const QString &uri) {
        PrintSystemPrinter printer;
        printer.identifier = "accessibility";
        printer.deviceURI = uri;
        return TVKPrinterQueue::make(printer, system);
    };

    // Each %20 stands for a space, so the name looked for is "PQ Accessibility Printer", exactly
    // what was published above.
    const auto present = queueFor("dnssd://PQ%20Accessibility%20Printer._ipp._tcp.local./?uuid=1");
    std::optional<bool> answer;
    present->checkAccessibilityWithCompletion([&](bool ok) { answer = ok; });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(answer, true);

    const auto absent = queueFor("dnssd://PQ%20Accessibility%20Printer%20Gone._ipp._tcp.local./");
    // Without the reset the next wait would end at once on the first check's true.
    answer.reset();
    absent->checkAccessibilityWithCompletion([&](bool ok) { answer = ok; });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(answer, false);
}
