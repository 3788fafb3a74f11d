// The PPD reader against libcups, and the queue inventory against lpstat:
//   read the facts the program needs (driver origin, fax, scanner, model, icon) from a large PPD
//   file (about 40,000 lines), with TVKPPDParser and with ppdOpenFile + ppdFindAttr;
//   list the 200 queues of a private cupsd through the queue inventory (the loader of the running
//   system, then the queue list: names, device URIs, the default) and with `lpstat -v` on the
//   same server (names and device URIs);
//   list them and read every queue's PPD facts, as judging them with a device's matching block
//   does, against libcups doing the same work in this process: one connection, CUPS-Get-Printers,
//   then a GET of each queue's PPD, parsed with ppdOpenFd.
// Run inside the isolated network (scripts/bench bench_printqueues); it starts its own cupsd with
// tests/peers/peer and fills it (every queue with the same PPD of the maker's driver). After the
// table it prints our time / theirs for each pair with its verdict (goals: at most 1.0 for the PPD,
// 1.2 for the listing; the listing with PPD facts has none and is shown for like work).
#include "ipp/IPPServerSettings.h"
#include "platform/print/PrintSystemTypes.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "printqueues/ppd/TVKPPDParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <map>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>
#pragma GCC diagnostic pop

using namespace pravon;

namespace {

constexpr int kQueues = 200;
constexpr int kPort = 8634; // the benchmark's own cupsd in the isolated network

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "bench_printqueues: %s\n", message.c_str());
    std::exit(1);
}

// A PPD of the maker's driver with many media sizes and options; the keywords read are at its end.
QByteArray largePPD() {
    QByteArray ppd = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                     "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"QZ400.PPD\"\n"
                     "*Manufacturer: \"QZ\"\n*Product: \"(QZ Model 400)\"\n*ShortNickName: \"QZ Model 400\"\n"
                     "*NickName: \"QZ Model 400\"\n*PSVersion: \"(3010.000) 0\"\n*ColorDevice: True\n"
                     "*cupsVersion: 2.4\n*cupsFilter: \"application/vnd.cups-raster 0 /opt/qz/filter/rastertoqz\"\n";
    ppd += "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: S0\n";
    for (int i = 0; i < 8000; ++i)
        ppd += "*PageSize S" + QByteArray::number(i) + "/Size " + QByteArray::number(i) + ": \"<</PageSize[" +
               QByteArray::number(100 + i % 500) + " " + QByteArray::number(200 + i % 700) + "]>>setpagedevice\"\n";
    ppd += "*CloseUI: *PageSize\n";
    for (int o = 0; o < 400; ++o) {
        ppd += "*OpenUI *Opt" + QByteArray::number(o) + "/Option " + QByteArray::number(o) + ": PickOne\n";
        ppd += "*DefaultOpt" + QByteArray::number(o) + ": C0\n";
        for (int c = 0; c < 20; ++c)
            ppd += "*Opt" + QByteArray::number(o) + " C" + QByteArray::number(c) + "/Choice " + QByteArray::number(c) +
                   ": \"<</Opt" + QByteArray::number(o) + " " + QByteArray::number(c) + ">>setpagedevice\"\n";
        ppd += "*CloseUI: *Opt" + QByteArray::number(o) + "\n";
    }
    ppd += "*ModelName: \"QZ Model 400\"\n*QZPrinterIconPath: \"/opt/qz/icons/Model 400.png\"\n"
           "*APICADriver: True\n*APScannerUUID: \"4509A320-00A0-008F-00B6-002507510EEB\"\n*cupsFax: False\n";
    return ppd;
}

QString ppdPath;

void ppdOurs(benchmark::State &state) {
    for (auto _ : state) {
        const Result<QByteArray> text = readPPDFile(ppdPath);
        const TVKPPDParser parser(text ? std::optional<QString>(QString::fromUtf8(text.value())) : std::nullopt);
        benchmark::DoNotOptimize(parser.driverOrigin());
        benchmark::DoNotOptimize(parser.isFax());
        benchmark::DoNotOptimize(parser.isScanCapable());
        benchmark::DoNotOptimize(parser.scannerUUID());
        benchmark::DoNotOptimize(parser.modelName());
        benchmark::DoNotOptimize(parser.iconURL());
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void ppdCups(benchmark::State &state) {
    const QByteArray path = QFile::encodeName(ppdPath);
    for (auto _ : state) {
        ppd_file_t *ppd = ppdOpenFile(path.constData());
        if (!ppd)
            fail("libcups could not open the PPD");
        benchmark::DoNotOptimize(ppdFindAttr(ppd, "cupsFilter", nullptr));
        benchmark::DoNotOptimize(ppdFindAttr(ppd, "APAirPrint", nullptr));
        benchmark::DoNotOptimize(ppdFindAttr(ppd, "cupsFax", nullptr));
        benchmark::DoNotOptimize(ppdFindAttr(ppd, "APICADriver", nullptr));
        benchmark::DoNotOptimize(ppdFindAttr(ppd, "APScannerUUID", nullptr));
        benchmark::DoNotOptimize(ppdFindAttr(ppd, "ModelName", nullptr));
        benchmark::DoNotOptimize(ppdFindAttr(ppd, "QZPrinterIconPath", nullptr));
        ppdClose(ppd);
    }
}
#pragma GCC diagnostic pop

void queuesOurs(benchmark::State &state) {
    TVKDeviceQueuesProvider provider;
    for (auto _ : state) {
        provider.clearAvailableQueueNames();
        const TVKPrinterQueueSet queues = provider.obtainAvailableQueues();
        if (queues.size() != static_cast<size_t>(kQueues))
            fail("the inventory listed " + std::to_string(queues.size()) + " queues");
        benchmark::DoNotOptimize(queues.front()->deviceURI());
    }
}

// Every queue's facts read, as a matching block judging the queues has them read.
void factsOurs(benchmark::State &state) {
    TVKDeviceQueuesProvider provider;
    for (auto _ : state) {
        provider.clearAvailableQueueNames();
        int faxes = 0;
        const TVKPrinterQueueSet queues = provider.obtainAvailableQueuesWithMatchingBlock([&](const TVKQueueFacts &q) {
            faxes += q.isFax() ? 1 : 0;
            return TVKQueueMatchSameModel;
        });
        if (queues.size() != static_cast<size_t>(kQueues) || faxes != 0 ||
            queues.front()->driverOrigin() != TVKDriverOriginQZ)
            fail("the inventory judged " + std::to_string(queues.size()) + " queues without their facts");
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The same in libcups: the queue list and each queue's PPD over one connection.
void factsLibcups(benchmark::State &state) {
    for (auto _ : state) {
        http_t *http = httpConnect2("127.0.0.1", kPort, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000,
                                    nullptr);
        if (!http)
            fail("libcups could not connect");
        ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        static const char *const wanted[] = {"printer-name", "printer-info", "device-uri"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
        ipp_t *response = cupsDoRequest(http, request, "/");
        std::vector<std::string> names;
        for (ipp_attribute_t *a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); a;
             a = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME))
            names.emplace_back(ippGetString(a, 0, nullptr));
        ippDelete(response);
        int faxes = 0, qz = 0;
        for (const std::string &name : names) {
            const int fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0)
                fail("no temporary file");
            if (cupsGetFd(http, ("/printers/" + name + ".ppd").c_str(), fd) != HTTP_STATUS_OK)
                fail("libcups could not read the PPD of " + name);
            lseek(fd, 0, SEEK_SET);
            ppd_file_t *ppd = ppdOpenFd(fd);
            if (!ppd)
                fail("libcups could not open the PPD of " + name);
            ppd_attr_t *fax = ppdFindAttr(ppd, "cupsFax", nullptr);
            faxes += fax && fax->value && std::string(fax->value) == "True" ? 1 : 0;
            ppd_attr_t *filter = ppdFindAttr(ppd, "cupsFilter", nullptr);
            qz += filter && filter->value && std::string(filter->value).find("/opt/qz/") != std::string::npos ? 1 : 0;
            benchmark::DoNotOptimize(ppdFindAttr(ppd, "ModelName", nullptr));
            benchmark::DoNotOptimize(ppdFindAttr(ppd, "APScannerUUID", nullptr));
            benchmark::DoNotOptimize(ppdFindAttr(ppd, "QZPrinterIconPath", nullptr));
            ppdClose(ppd);
            close(fd);
        }
        httpClose(http);
        if (names.size() != static_cast<size_t>(kQueues) || faxes != 0 || qz != kQueues)
            fail("libcups read " + std::to_string(names.size()) + " queues");
    }
}
#pragma GCC diagnostic pop

void queuesLpstat(benchmark::State &state) {
    for (auto _ : state) {
        QProcess p;
        p.start("lpstat", {"-h", QStringLiteral("127.0.0.1:%1").arg(kPort), "-v"});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            fail("lpstat -v failed");
        const QByteArray out = p.readAllStandardOutput();
        if (out.count('\n') != kQueues)
            fail("lpstat listed " + std::to_string(out.count('\n')) + " queues");
    }
}

void startServer(const QString &source) {
    if (QProcess::execute(source + "/tests/peers/peer", {"start", "cupsd", "bench-cupsd", QString::number(kPort)}) != 0)
        fail("cupsd did not start");
    qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(kPort).toUtf8());
    IPPServerSettings::setLocalServer(QStringLiteral("127.0.0.1:%1").arg(kPort));
    const QString ppd = source + "/tests/printqueues/fixtures/qz-driver.ppd";
    for (int i = 0; i < kQueues; ++i) {
        const QString name = QStringLiteral("bench_queue_%1").arg(i);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels); // lpadmin warns that PPDs are deprecated
        p.start("lpadmin", {"-p", name, "-E", "-v", QStringLiteral("ipp://192.0.2.%1/ipp/print").arg(i % 250 + 1), "-P", ppd});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fail("lpadmin failed for " + name.toStdString() + ": " + p.readAll().toStdString());
    }
}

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
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("PRAVON_ISOLATED_NET") != QLatin1String("1"))
        fail("run me inside tests/peers/isolated-net (scripts/bench bench_printqueues)");
    const QString source = qEnvironmentVariable("PRAVON_SOURCE_DIR");
    if (source.isEmpty())
        fail("PRAVON_SOURCE_DIR is not set");
    QTemporaryDir dir;
    ppdPath = dir.filePath("large.ppd");
    QFile file(ppdPath);
    const QByteArray ppd = largePPD();
    if (!file.open(QIODevice::WriteOnly) || file.write(ppd) != ppd.size())
        fail("cannot write the PPD");
    file.close();
    startServer(source);

    benchmark::RegisterBenchmark("ppd/large/ours", ppdOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ppd/large/libcups", ppdCups)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("queues/200/ours", queuesOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("queues/200/lpstat", queuesLpstat)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("facts/200/ours", factsOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("facts/200/libcups", factsLibcups)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nour time / theirs\n");
    struct Pair {
        const char *name;
        double goal; // 0: none
        const char *what;
    };
    for (const Pair &p : {Pair{"ppd/large", 1.0, "the PPD reader against ppdOpenFile"},
                          Pair{"queues/200", 1.2, "200 queues listed against lpstat -v"},
                          Pair{"facts/200", 0, "200 queues listed with their PPD facts against libcups, like work"}}) {
        const std::string pair = p.name;
        auto ours = reporter.times.end(), theirs = reporter.times.end();
        for (auto it = reporter.times.begin(); it != reporter.times.end(); ++it) {
            if (it->first.rfind(std::string(pair) + "/ours", 0) == 0)
                ours = it;
            else if (it->first.rfind(std::string(pair) + "/", 0) == 0)
                theirs = it;
        }
        // A pair without both times (a side failed or was filtered out) is said so; a goal it
        // has is not met.
        if (ours == reporter.times.end() || theirs == reporter.times.end() || theirs->second <= 0) {
            if (p.goal > 0)
                std::printf("  %-12s not measured  (goal: at most %.1f) goal not met  %s\n", p.name, p.goal, p.what);
            else
                std::printf("  %-12s not measured  (no goal)  %s\n", p.name, p.what);
            continue;
        }
        const double ratio = ours->second / theirs->second;
        if (p.goal > 0)
            std::printf("  %-12s %6.2f  (goal: at most %.1f) %s  %s\n", p.name, ratio, p.goal,
                        ratio <= p.goal ? "goal met" : "goal not met", p.what);
        else
            std::printf("  %-12s %6.2f  (no goal)  %s\n", p.name, ratio, p.what);
    }
    std::printf("  (PPD %lld bytes, %d queues)\n", static_cast<long long>(ppd.size()), kQueues);
    QProcess::execute(source + "/tests/peers/peer", {"stop", "bench-cupsd"});
    return 0;
}
