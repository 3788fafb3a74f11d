// Our IPP codec against libcups on the same buffers:
//   decode and encode a Get-Printer-Attributes response (captured from the print server) and a
//   CUPS-Get-Printers response with 200 queues (made from a captured one), and look up
//   attributes by name in a message of 5,000 attributes (ippFindAttribute for libcups).
// Run with `scripts/bench bench_ipp`; after the table it prints libcups time / our time for each
// pair (above 1: ours is faster).
#include "ipp/IPPMessage.h"

#include <QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <cups/ipp.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace pravon;

namespace {

QByteArray fixture(const char *name) {
    QString dir = qEnvironmentVariable("PRAVON_SOURCE_DIR");
    dir =
        dir.isEmpty() ? QStringLiteral(PRAVON_IPP_FIXTURES_DIR) : dir + QStringLiteral("/tests/ipp/fixtures");
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("bench_ipp: fixture %s not found in %s", name, qPrintable(dir));
    return f.readAll();
}

struct Source {
    const QByteArray *bytes;
    qsizetype pos;
};

ssize_t readCallback(void *context, ipp_uchar_t *buffer, size_t n) {
    auto *s = static_cast<Source *>(context);
    const qsizetype take = std::min<qsizetype>(static_cast<qsizetype>(n), s->bytes->size() - s->pos);
    std::memcpy(buffer, s->bytes->constData() + s->pos, static_cast<size_t>(take));
    s->pos += take;
    return take;
}

ssize_t writeCallback(void *context, ipp_uchar_t *buffer, size_t n) {
    static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(buffer),
                                               static_cast<qsizetype>(n));
    return static_cast<ssize_t>(n);
}

ipp_t *cupsDecode(const QByteArray &bytes) {
    Source src{&bytes, 0};
    ipp_t *ipp = ippNew();
    if (ippReadIO(&src, readCallback, 1, nullptr, ipp) != IPP_STATE_DATA)
        qFatal("bench_ipp: libcups could not read the buffer");
    return ipp;
}

IPPMessagePtr ourDecode(const QByteArray &bytes) {
    auto m = IPPMessage::fromData(bytes);
    if (!m.ok())
        qFatal("bench_ipp: %s", qPrintable(m.error().toString()));
    return m.value();
}

// A CUPS-Get-Printers response with `queues` printer groups, from the captured one-queue answer.
// Each queue gets values of its own where a print server's queues differ (names, URIs, ids,
// times); the rest (what the server supports, the model's media) is the same for every queue,
// as on a server whose queues are of one model.
QByteArray manyQueues(int queues) {
    const IPPMessagePtr one = ourDecode(fixture("cupsd-get-printers.bin"));
    IPPMessage many(one->tag(), one->requestId());
    many.addGroup(one->operationGroup());
    const IPPAttributeGroupPtr printer = one->printerGroups().front();
    const auto url = [](const QString &s) { return IPPValue::URI(QUrl(s)); };
    const std::map<std::string, std::function<IPPValuePtr(const QString &, int)>> own = {
        {"printer-name", [](const QString &q, int) { return IPPValue::nameWithoutLanguage(q); }},
        {"printer-info", [](const QString &q, int) { return IPPValue::textWithoutLanguage(q); }},
        {"printer-uri-supported",
         [&](const QString &q, int) { return url("ipp://127.0.0.1:8631/printers/" + q); }},
        {"printer-more-info",
         [&](const QString &q, int) { return url("http://127.0.0.1:8631/printers/" + q); }},
        {"printer-icons",
         [&](const QString &q, int) { return url("http://127.0.0.1:8631/icons/" + q + ".png"); }},
        {"printer-strings-uri",
         [&](const QString &q, int) { return url("http://127.0.0.1:8631/strings/" + q + ".strings"); }},
        {"printer-uuid",
         [&](const QString &, int i) {
             return url(
                 QStringLiteral("urn:uuid:04967408-a459-3c41-5f73-%1").arg(i, 12, 10, QLatin1Char('0')));
         }},
        {"device-uri",
         [&](const QString &, int i) {
             return url(QStringLiteral("ipp://printer-%1.local:631/ipp/print").arg(i));
         }},
        {"printer-id", [](const QString &, int i) { return IPPValue::integer(i + 1); }},
        {"printer-config-change-time",
         [](const QString &, int i) { return IPPValue::integer(1'800'000'000 + i); }},
        {"printer-state-change-time",
         [](const QString &, int i) { return IPPValue::integer(1'800'000'100 + i); }},
    };
    for (int i = 0; i < queues; ++i) {
        IPPAttributeGroupPtr g = printer->copy();
        const QString queue = QStringLiteral("Queue_%1").arg(i);
        for (std::size_t k = 0; k < g->attributes().size(); ++k)
            if (const auto it = own.find(g->attributes()[k].nameBytes()); it != own.end())
                g->setAttributeValue(k, it->second(queue, i));
        many.addGroup(g);
    }
    return many.dataRepresentation();
}

// A response whose printer group holds `count` integer attributes "attribute-<i>".
QByteArray manyAttributes(int count) {
    auto g = IPPAttributeGroup::printerGroup();
    for (int i = 0; i < count; ++i)
        g->addAttribute(IPPAttribute(IPPValue::integer(i), "attribute-" + std::to_string(i)));
    return IPPMessage(0, 1, {g}).dataRepresentation();
}

void decodeOurs(benchmark::State &state, const QByteArray *bytes) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ourDecode(*bytes));
    state.SetBytesProcessed(state.iterations() * bytes->size());
}

void decodeCups(benchmark::State &state, const QByteArray *bytes) {
    for (auto _ : state) {
        ipp_t *ipp = cupsDecode(*bytes);
        benchmark::DoNotOptimize(ipp);
        ippDelete(ipp);
    }
    state.SetBytesProcessed(state.iterations() * bytes->size());
}

void encodeOurs(benchmark::State &state, const QByteArray *bytes) {
    const IPPMessagePtr m = ourDecode(*bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(m->dataRepresentation());
    state.SetBytesProcessed(state.iterations() * bytes->size());
}

void encodeCups(benchmark::State &state, const QByteArray *bytes) {
    ipp_t *ipp = cupsDecode(*bytes);
    for (auto _ : state) {
        // Room for the whole message at once, as our writer sizes its array ahead: the time is
        // then libcups' own, not that of growing the array piece by piece.
        QByteArray out;
        out.reserve(bytes->size());
        ippSetState(ipp, IPP_STATE_IDLE);
        ippWriteIO(&out, writeCallback, 1, nullptr, ipp);
        benchmark::DoNotOptimize(out);
    }
    ippDelete(ipp);
    state.SetBytesProcessed(state.iterations() * bytes->size());
}

// Names looked up: spread over the message, and one that is missing.
std::vector<std::string> lookupNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i += 97)
        names.push_back("attribute-" + std::to_string(i));
    names.push_back("no-such-attribute");
    return names;
}

void lookupOurs(benchmark::State &state, const QByteArray *bytes, int count) {
    const IPPMessagePtr m = ourDecode(*bytes);
    std::vector<QString> names;
    for (const std::string &n : lookupNames(count))
        names.push_back(QString::fromStdString(n));
    for (auto _ : state)
        for (const QString &n : names)
            benchmark::DoNotOptimize(m->attributeForKey(n));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void lookupCups(benchmark::State &state, const QByteArray *bytes, int count) {
    ipp_t *ipp = cupsDecode(*bytes);
    const std::vector<std::string> names = lookupNames(count);
    for (auto _ : state)
        for (const std::string &n : names)
            benchmark::DoNotOptimize(ippFindAttribute(ipp, n.c_str(), IPP_TAG_ZERO));
    ippDelete(ipp);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

// The goal's figure, encoding the 200-queue answer: the two sides timed in turn, round after
// round (a burst of load then falls on both sides alike), each round long enough to be timed
// well; the median of the rounds' ratios (libcups time / ours).
double interleavedEncodeRatio(const QByteArray &bytes, int rounds, double secondsPerSide) {
    const IPPMessagePtr ours = ourDecode(bytes);
    ipp_t *theirs = cupsDecode(bytes);
    const auto timeOurs = [&](int n) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(ours->dataRepresentation());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto timeTheirs = [&](int n) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            QByteArray out;
            out.reserve(bytes.size());
            ippSetState(theirs, IPP_STATE_IDLE);
            ippWriteIO(&out, writeCallback, 1, nullptr, theirs);
            benchmark::DoNotOptimize(out);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Iterations per side for the time asked, from a short trial of each.
    timeOurs(3);
    timeTheirs(3);
    const double slower = std::max(timeOurs(10), timeTheirs(10)) / 10;
    const int n = std::max(10, int(secondsPerSide / std::max(slower, 1e-9)));
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        const double o = timeOurs(n);
        const double t = timeTheirs(n);
        ratios.push_back(t / o);
    }
    ippDelete(theirs);
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv) {
    static const QByteArray gpa = fixture("cupsd-get-printer-attributes.bin");
    static const QByteArray queues = manyQueues(200);
    constexpr int kAttributes = 5000;
    static const QByteArray attributes = manyAttributes(kAttributes);

    const struct {
        const char *label;
        const QByteArray *bytes;
    } messages[] = {{"get-printer-attributes", &gpa}, {"cups-get-printers-200", &queues}};
    for (const auto &m : messages) {
        benchmark::RegisterBenchmark((std::string("decode/") + m.label + "/ours").c_str(), decodeOurs,
                                     m.bytes);
        benchmark::RegisterBenchmark((std::string("decode/") + m.label + "/libcups").c_str(), decodeCups,
                                     m.bytes);
        benchmark::RegisterBenchmark((std::string("encode/") + m.label + "/ours").c_str(), encodeOurs,
                                     m.bytes);
        benchmark::RegisterBenchmark((std::string("encode/") + m.label + "/libcups").c_str(), encodeCups,
                                     m.bytes);
    }
    benchmark::RegisterBenchmark("lookup/5000-attributes/ours", lookupOurs, &attributes, kAttributes);
    benchmark::RegisterBenchmark("lookup/5000-attributes/libcups", lookupCups, &attributes, kAttributes);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nlibcups time / our time (above 1: ours is faster)\n");
    for (const char *pair :
         {"decode/get-printer-attributes", "encode/get-printer-attributes", "decode/cups-get-printers-200",
          "encode/cups-get-printers-200", "lookup/5000-attributes"}) {
        const auto ours = reporter.times.find(std::string(pair) + "/ours");
        const auto theirs = reporter.times.find(std::string(pair) + "/libcups");
        if (ours != reporter.times.end() && theirs != reporter.times.end() && ours->second > 0)
            std::printf("  %-32s %6.2f\n", pair, theirs->second / ours->second);
    }
    std::printf("  (sizes: get-printer-attributes %lld bytes, cups-get-printers-200 %lld bytes)\n",
                static_cast<long long>(gpa.size()), static_cast<long long>(queues.size()));
    const double encodeRatio = interleavedEncodeRatio(queues, 15, 0.1);
    std::printf("\nencode/cups-get-printers-200, sides in turn, median of 15 rounds: libcups / ours %.2f "
                "(goal: at least 2): %s\n",
                encodeRatio, encodeRatio >= 2 ? "goal met" : "goal not met");
    return 0;
}
