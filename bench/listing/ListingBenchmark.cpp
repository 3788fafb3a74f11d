// Benchmark of the software listing, run by `scripts/bench bench_listing`: one listing operation
// for 30 components from the simulated listing service, which adds 20 ms to every request (the
// listing and each HEAD). The first load measures every package size; the cached load takes them
// from the component info cache. Prints the median of several rounds of both and two goals, each
// with its verdict: cached ÷ first, both beyond the listing request's own 20 ms (goal: at most
// 0.2), and first ÷ the serial sum of the first load's request latencies (31 × 20 ms; goal: at
// most 0.5, which only size requests running side by side meet). Every load asks the service for
// its listing (nothing in the answer says for how long it stays fresh), the cached one too, so
// the two loads' plain ratio has that request's latency as its floor whatever the cache saves:
// it is printed too, without a goal.
// The components are of a kind without an installed-version check: that check is the same in
// both loads and is not what is measured here.
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKSoftwareComponentsInfoCache.h"

#include "platform/dispatch/OperationQueue.h"
#include "tests/sim/listing/ListingSimService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pravon;
using test::ListingSimService;

namespace {

constexpr int kComponents = 30;
constexpr int kDelayMs = 20;
constexpr int kRounds = 7;

// Milliseconds of one operation, or -1 when it did not deliver every component with its size.
double loadOnce(const QUrl &url) {
    auto operation = std::make_shared<TVKDorskComponentsLoadingOperation>(url, QStringList(), 60);
    auto queue = OperationQueue::make();
    QElapsedTimer timer;
    timer.start();
    queue->addOperation(operation);
    operation->waitUntilFinished();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const auto components = operation->components();
    if (!components || components->size() != kComponents)
        return -1;
    for (const TVKSoftwareComponent &component : *components)
        if (component.size() == 0)
            return -1;
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ListingSimService sim;
    if (!sim.start()) {
        std::fprintf(stderr, "listing service: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    QList<ListingSimService::Component> components;
    for (int i = 0; i < kComponents; ++i) {
        const QString file = QStringLiteral("bench-%1.deb").arg(i);
        sim.addFile(file, 100000 + i);
        components.append({QStringLiteral("qz-bench-%1").arg(i), QStringLiteral("1.0"), file, QStringLiteral("MACSW")});
    }
    sim.script(QStringLiteral("en"), QStringLiteral("us"), QStringLiteral("QZ Model 400"),
               ListingSimService::Answer::listing(components));
    sim.setRequestDelayMs(kDelayMs);
    const QUrl url = TVKDorskComponentsInfoLoader::serviceURL(
        sim.baseURL().toString(),
        TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("en"), QStringLiteral("us")),
        QStringLiteral("QZ Model 400"));

    std::vector<double> firsts, cacheds;
    for (int round = 0; round <= kRounds; ++round) {
        TVKSoftwareComponentsInfoCache::sharedInstance().removeAllObjects();
        sim.clearRequests();
        const double first = loadOnce(url);
        const int heads = sim.headCount();
        const double cached = loadOnce(url);
        if (first < 0 || cached < 0 || heads != kComponents || sim.headCount() != kComponents) {
            std::fprintf(stderr, "round %d: the listing was incomplete (HEAD requests: %d)\n", round, sim.headCount());
            return 1;
        }
        if (round == 0)
            continue; // warm-up
        firsts.push_back(first);
        cacheds.push_back(cached);
    }
    const double first = median(firsts);
    const double cached = median(cacheds);
    const double serialSum = double((kComponents + 1) * kDelayMs);
    std::printf("listing of %d components, %d ms added per request, median of %d rounds\n", kComponents, kDelayMs,
                kRounds);
    std::printf("  first load   %8.1f ms (%d HEAD requests)\n", first, kComponents);
    std::printf("  cached load  %8.1f ms (no HEAD request)\n", cached);
    std::printf("  serial sum of the first load's request latencies %8.1f ms\n", serialSum);
    const auto verdict = [](bool met) { return met ? "goal met" : "goal not met"; };
    const double beyondRequest = (cached - kDelayMs) / (first - kDelayMs);
    std::printf("  beyond the listing request's own %d ms: first %.1f ms, cached %.1f ms\n", kDelayMs,
                first - kDelayMs, cached - kDelayMs);
    std::printf("ratio cached / first beyond the listing request: %.3f (goal: at most 0.2) %s\n", beyondRequest,
                verdict(beyondRequest <= 0.2));
    std::printf("  plain ratio cached / first: %.3f (no goal: each load makes the listing request)\n", cached / first);
    std::printf("ratio first / serial sum: %.3f (goal: at most 0.5) %s\n", first / serialSum,
                verdict(first / serialSum <= 0.5));
    return 0;
}
