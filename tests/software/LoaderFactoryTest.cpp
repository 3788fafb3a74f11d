// The loader factory against the simulated Vesk device: the classification it traces for each
// kind of device (live, product configuration answered, Vesk refused or silent), that it always
// answers a listing loader, and that it answers at once, without a loop of its own, the
// classification following once the device has answered or the probe's limit has passed.
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKListingTrace.h"

#include "platform/dispatch/RunLoop.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

const QUrl kVeskSim(QStringLiteral("http://127.0.0.1:8601/"));

class VeskPrinter : public test::SettablePrinter {
public:
    std::optional<QUrl> vesk;
    std::optional<QUrl> baseVeskURL() const override { return vesk; }
};

// Collects the trace lines while it lives.
class TraceRecorder {
public:
    TraceRecorder() {
        TVKListingTrace::setSink([this](const QString &line) { lines.append(line); });
    }
    ~TraceRecorder() { TVKListingTrace::setSink({}); }
    QStringList caseLines() const {
        QStringList cases;
        for (const QString &line : lines)
            if (line.startsWith(QStringLiteral("Nimbo1 tvksoftwarecomponentinfoloader case ")))
                cases.append(line.mid(QStringLiteral("Nimbo1 tvksoftwarecomponentinfoloader ").size()));
        return cases;
    }
    QStringList lines;
};

QUrl refusingURL() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

struct FactoryCase {
    const char *name;
    QString model;
    bool airPrint;
    QUrl vesk;
    QStringList cases;
    QString liveLine;
    QString deviceModel = QString(); // the device's own model name; empty: the same as `model`
};

TEST(LoaderFactoryTest, ClassifiesTheDeviceAndAlwaysAnswersAListingLoader) {
    TVKSoftwareComponentsInfoLoader::setProbeTimeLimit(Seconds(30));
    const QString live = QStringLiteral(" Support live ui device");
    const QString notLive = QStringLiteral(" doesn't support live   ui");
    const FactoryCase cases[] = {
        {"live, configuration answered", QStringLiteral("QZ Tarrow 500"), true, kVeskSim, {}, live},
        {"not live, configuration, AirPrint", QStringLiteral("QZ Model 400"), true, kVeskSim, {"case 2"}, notLive},
        {"not live, configuration, no AirPrint", QStringLiteral("QZ Model 400"), false, kVeskSim,
         {"case 2", "case 3"}, notLive},
        {"skivorn model", QStringLiteral("QZ skivorn 10"), true, kVeskSim, {"case 1"}, notLive},
        {"Skivorn with a capital is not caught", QStringLiteral("QZ Skivorn 10"), true, kVeskSim, {"case 2"}, notLive},
        {"Vesk refused", QStringLiteral("QZ Tarrow 500"), true, refusingURL(), {"case 1"}, live},
        // The classification reads the device's model name, not the name the listing is asked for.
        {"live device asked under another name", QStringLiteral("QZ Model 400"), true, kVeskSim, {}, live,
         QStringLiteral("QZ Tarrow 500")},
        {"skivorn device asked under another name", QStringLiteral("QZ Model 400"), true, kVeskSim, {"case 1"}, notLive,
         QStringLiteral("QZ skivorn 10")},
        {"plain device asked under a skivorn name", QStringLiteral("QZ skivorn 10"), true, kVeskSim, {"case 2"}, notLive,
         QStringLiteral("QZ Model 400")},
    };
    for (const FactoryCase &c : cases) {
        VeskPrinter printer;
        printer.model = c.deviceModel.isEmpty() ? c.model : c.deviceModel;
        printer.airPrint = c.airPrint;
        printer.vesk = c.vesk;
        TraceRecorder trace;
        const auto loader = TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(
            c.model, {QStringLiteral("HTTPS")}, 20.0, &printer);
        ASSERT_TRUE(loader) << c.name;
        // The classification follows the probe's answer.
        ASSERT_TRUE(test::spinUntil([&] { return !trace.lines.filter(QStringLiteral("theResult1")).isEmpty(); }))
            << c.name;
        EXPECT_EQ(loader->modelName(), c.model) << c.name;
        EXPECT_EQ(loader->fallbackURLSchemes(), QStringList{QStringLiteral("HTTPS")}) << c.name;
        EXPECT_EQ(loader->loadingTimeout(), 20.0) << c.name;
        EXPECT_FALSE(loader->isLoading()) << c.name;
        EXPECT_EQ(trace.caseLines(), c.cases) << c.name << "\n" << trace.lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_GE(trace.lines.size(), 3) << c.name;
        EXPECT_EQ(trace.lines.at(0), QStringLiteral("Nimbo1 tvksoftwarecomponentinfoloader")) << c.name;
        EXPECT_EQ(trace.lines.at(1), QStringLiteral("Nimbo1 tvksoftwarecomponentinfoloader %1").arg(c.airPrint ? 1 : 0))
            << c.name;
        EXPECT_EQ(trace.lines.at(2), QStringLiteral("Nimbo1 tvksoftwarecomponentinfoloader") + c.liveLine) << c.name;
        EXPECT_TRUE(trace.lines.filter(QStringLiteral("theResult1")).size() == 1) << c.name;
    }
}

// A silent device: the factory answers at once, without running the main loop inside the call
// (work queued on it waits for the call's return); the classification comes once the probe's
// limit has passed, as for a device without a product configuration.
TEST(LoaderFactoryTest, ASilentDeviceNeverHoldsTheMainThreadAndIsClassifiedAtTheLimit) {
    test::HTTPTestServer silent;
    test::HTTPScriptedResponse stall;
    stall.stall = true;
    silent.setHandler([stall](const test::HTTPRecordedRequest &) { return std::optional(stall); });
    ASSERT_TRUE(silent.start());
    constexpr Seconds limit(2.0);
    // Far below the default limit, so that a wait that kept to the default one shows.
    static_assert(TVKSoftwareComponentsInfoLoader::DefaultProbeTimeLimit >= limit * 5.0);
    TVKSoftwareComponentsInfoLoader::setProbeTimeLimit(limit);

    VeskPrinter printer;
    printer.vesk = silent.url();
    TraceRecorder trace;
    bool mainLoopServed = false;
    RunLoop::main()->perform([&] { mainLoopServed = true; });
    const auto start = RunLoop::Clock::now();
    const auto loader = TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(printer.model, &printer);
    const auto held = RunLoop::Clock::now() - start;

    ASSERT_TRUE(loader);
    EXPECT_FALSE(mainLoopServed) << "the factory ran the main loop inside its call";
    EXPECT_LT(held, limit) << "the factory waited for the probe";
    EXPECT_TRUE(trace.caseLines().isEmpty()) << "classified before the device could answer";

    ASSERT_TRUE(test::spinUntil([&] { return !trace.caseLines().isEmpty(); }, std::chrono::seconds(60)));
    const auto classified = RunLoop::Clock::now() - start;
    TVKSoftwareComponentsInfoLoader::setProbeTimeLimit(TVKSoftwareComponentsInfoLoader::DefaultProbeTimeLimit);
    EXPECT_TRUE(mainLoopServed);
    EXPECT_GE(classified, limit);
    // At the limit set here, not the default one: the margin up to that is for a loaded machine.
    EXPECT_LT(classified, TVKSoftwareComponentsInfoLoader::DefaultProbeTimeLimit);
    EXPECT_EQ(trace.caseLines(), QStringList{QStringLiteral("case 1")});
    EXPECT_TRUE(trace.lines.filter(QStringLiteral("theResult1")).isEmpty()); // the device still silent
    // The probe did ask the device (on a loaded machine, perhaps only after the limit).
    EXPECT_TRUE(test::pollUntil([&] { return silent.requests().size() >= 1; }));
}

TEST(LoaderFactoryTest, NoModelNameGivesNoLoaderNoTraceAndNoProbe) {
    test::HTTPTestServer device;
    ASSERT_TRUE(device.start());
    VeskPrinter printer;
    printer.vesk = device.url();
    TraceRecorder trace;
    EXPECT_FALSE(TVKSoftwareComponentsInfoLoader::loaderForPrinterModel(QString(), &printer));
    EXPECT_TRUE(trace.lines.isEmpty());
    EXPECT_TRUE(device.requests().isEmpty());
}

} // namespace
