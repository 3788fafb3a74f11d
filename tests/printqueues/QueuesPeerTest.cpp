// Against a private cupsd of these tests' own (their CUPS_SERVER): queues made with lpadmin from
// the fixture PPDs come back as print queues with their device URIs, PPD facts (read from the
// server), papers and default flag; both loaders list them; the device searcher follows lpadmin
// adding and deleting a queue and keeps its target while the server cannot be reached; device
// images find a queue's icon through a queue inventory of the running system. Through a relay in
// front of the server that never answers the queues' PPDs, the device searcher still finds the
// device's queue (by a typed-address device's own matching rule), tells the print server's
// failure within its poll limit, with the main loop turning all the while, and reads the PPD once
// the server answers again.
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "ipp/IPPServerSettings.h"
#include "platform/print/CupsPrintSystemBackend.h"
#include "printqueues/inventory/TVKCUPSQueueLoader.h"
#include "printqueues/icons/TVKInstalledDeviceIconSource.h"
#include "printqueues/inventory/TVKDeviceQueueSearcher.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "tests/printqueues/StallingIPPRelay.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QStringList>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// lpadmin against the tests' server; its output goes to the test's log.
bool lpadmin(const QStringList &arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("lpadmin", arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString ppd(const QString &name) {
    return fixture("printqueues/fixtures/" + name);
}

// Deletes the queues it was given when the test ends, whatever happened.
struct Queues {
    QStringList names;
    ~Queues() {
        for (const QString &name : names)
            (void)lpadmin({"-x", name});
    }
    bool add(const QString &name, const QString &uri, const QString &ppdFile = QString()) {
        names.append(name);
        QStringList arguments{"-p", name, "-E", "-v", uri};
        if (!ppdFile.isEmpty())
            arguments << "-P" << (QFileInfo(ppdFile).isAbsolute() ? ppdFile : ppd(ppdFile));
        return lpadmin(arguments);
    }
};

TVKPrinterQueueRef find(const TVKPrinterQueueSet &queues, const QString &name) {
    for (const auto &q : queues)
        if (q->identifier() == name)
            return q;
    return nullptr;
}

int refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST(QueuesPeer, QueuesFromFixturePPDsCarryTheirFacts) {
    Queues made;
    ASSERT_TRUE(made.add("facts_driverless", "ipp://127.0.0.1:8501/ipp/print", "driverless.ppd"));
    ASSERT_TRUE(made.add("facts_qz", "ipp://192.0.2.10/ipp/print", "qz-driver.ppd"));
    ASSERT_TRUE(made.add("facts_fax", "ipp://192.0.2.10/ipp/faxout", "fax.ppd"));
    ASSERT_TRUE(made.add("facts_shared", "ipps://office.local:631/printers/shared", "shared.ppd"));
    ASSERT_TRUE(made.add("facts_scanner", "ipp://192.0.2.11/ipp/print", "scanner.ppd"));
    ASSERT_TRUE(made.add("facts_raw", "file:///dev/null"));
    ASSERT_TRUE(lpadmin({"-d", "facts_qz"}));

    const TVKPrinterQueueSet queues = TVKPrinterQueue::printersPassingTest(
        [](const TVKPrinterQueue &q) { return q.identifier().startsWith("facts_"); });
    ASSERT_EQ(queues.size(), 6u);

    struct Row {
        const char *queue;
        QString uri;
        TVKDriverOrigin origin;
        bool fax;
        std::optional<QString> model;
        std::optional<QString> scannerUUID;
    };
    const Row rows[] = {
        {"facts_driverless", "ipp://127.0.0.1:8501/ipp/print", TVKDriverOriginAirPrint, false,
         QString("QZ Model 400 driverless"), std::nullopt},
        {"facts_qz", "ipp://192.0.2.10/ipp/print", TVKDriverOriginQZ, false, QString("QZ Model 400"), std::nullopt},
        {"facts_fax", "ipp://192.0.2.10/ipp/faxout", TVKDriverOriginGeneric, true, QString("QZ Model 400 Fax"),
         std::nullopt},
        {"facts_shared", "ipps://office.local:631/printers/shared", TVKDriverOriginGeneric, false,
         QString("QZ Model 400 shared"), std::nullopt},
        {"facts_scanner", "ipp://192.0.2.11/ipp/print", TVKDriverOriginAirPrint, false, QString("QZ Model 400 MFP"),
         QString("4509A320-00A0-008F-00B6-002507510EEB")},
        {"facts_raw", "file:///dev/null", TVKDriverOriginNone, false, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.queue);
        const TVKPrinterQueueRef q = find(queues, row.queue);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->deviceURI().value_or(QString()).toStdString(), row.uri.toStdString());
        EXPECT_EQ(q->driverOrigin(), row.origin);
        EXPECT_EQ(q->isFax(), row.fax);
        EXPECT_EQ(q->printerModelName(), row.model);
        EXPECT_EQ(q->ICDeviceUUIDString(), row.scannerUUID);
        EXPECT_EQ(q->isDefault(), QString(row.queue) == "facts_qz");
    }
    EXPECT_EQ(find(queues, "facts_qz")->iconURL(), QUrl::fromLocalFile("/opt/qz/icons/Model 400.png"));

    // Papers from the queue's media: PWG names as paper identifiers, margins in points.
    const auto papers = find(queues, "facts_qz")->papers();
    QStringList identifiers;
    for (const auto &paper : papers)
        identifiers.append(paper->identifier());
    ASSERT_TRUE(identifiers.contains("iso-a4")) << identifiers.join(", ").toStdString();
    ASSERT_TRUE(identifiers.contains("na-letter")) << identifiers.join(", ").toStdString();
    for (const auto &paper : papers) {
        if (paper->identifier() != "iso-a4")
            continue;
        EXPECT_NEAR(paper->size().width, 595.28, 1.0);
        EXPECT_NEAR(paper->size().height, 841.89, 1.0);
        if (!paper->isBorderless()) {
            EXPECT_NEAR(paper->margins().left, 12, 1.0);
            EXPECT_NEAR(paper->margins().top, 12, 1.0);
        }
    }
    // One queue by its identifier.
    EXPECT_EQ(TVKPrinterQueue::queueWithID("facts_fax")->name(), "facts_fax");
    EXPECT_EQ(TVKPrinterQueue::queueWithID("facts_nobody"), nullptr);
}

TEST(QueuesPeer, BothLoadersListTheServersQueues) {
    Queues made;
    ASSERT_TRUE(made.add("listed_1", "ipp://192.0.2.20/ipp/print", "driverless.ppd"));
    ASSERT_TRUE(made.add("listed_2", "file:///dev/null"));

    TVKDeviceQueuesProvider provider;
    QStringList names;
    for (const auto &q : provider.obtainAvailableQueues())
        names.append(q->identifier());
    EXPECT_TRUE(names.contains("listed_1") && names.contains("listed_2")) << names.join(", ").toStdString();
    EXPECT_FALSE(provider.lastLoadFailed());

    std::optional<QStringList> listed;
    auto loader = std::make_shared<TVKCUPSQueueLoader>(
        [&](const QStringList &n, const std::optional<Error> &e) { listed = e ? QStringList() : n; });
    loader->scheduleQueuesLoading();
    ASSERT_TRUE(spinUntil([&] { return listed.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(listed->contains("listed_1") && listed->contains("listed_2")) << listed->join(", ").toStdString();
}

TEST(QueuesPeer, TheDeviceSearcherFollowsLpadminAndKeepsItsTargetWhileTheServerIsAway) {
    struct Recorder : TVKDeviceQueueSearcherDelegate {
        int changes = 0;
        QList<QSet<QString>> added;
        void deviceQueueSearcherDidFoundTargetQueueChange(TVKDeviceQueueSearcher &) override { ++changes; }
        void deviceQueueSearcherDidFoundAddedNonTargetQueues(TVKDeviceQueueSearcher &,
                                                             const QSet<QString> &ids) override {
            added.append(ids);
        }
    } recorder;
    const QString server = IPPServerSettings::localServer();
    Queues made;
    auto searcher = TVKDeviceQueueSearcher::make([](const TVKQueueFacts &q) {
        return q.deviceURI() == QString("ipp://192.0.2.30/ipp/print") ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
    });
    searcher->setDelegate(&recorder);
    searcher->startTracking();
    // The first poll finds no queue of the device.
    ASSERT_TRUE(spinUntil([&] { return recorder.changes == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(searcher->targetQueue(), nullptr);

    // Another queue appears: reported as added, not as the target.
    ASSERT_TRUE(made.add("follow_other", "file:///dev/null"));
    ASSERT_TRUE(spinUntil(
        [&] { return std::any_of(recorder.added.cbegin(), recorder.added.cend(),
                                 [](const QSet<QString> &s) { return s.contains("follow_other"); }); },
        std::chrono::seconds(60)));

    ASSERT_TRUE(made.add("follow_mine", "ipp://192.0.2.30/ipp/print", "qz-driver.ppd"));
    ASSERT_TRUE(spinUntil([&] { return searcher->targetQueue() != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(searcher->targetQueue()->identifier(), "follow_mine");
    EXPECT_EQ(searcher->matchResult(), TVKQueueMatchThisDevice);
    const int changes = recorder.changes;

    // The server cannot be reached for a while: the loads fail and the target stays.
    IPPServerSettings::setLocalServer(QStringLiteral("127.0.0.1:%1").arg(refusedPort()));
    spinFor(std::chrono::milliseconds(3500));
    IPPServerSettings::setLocalServer(server);
    EXPECT_EQ(recorder.changes, changes);
    ASSERT_NE(searcher->targetQueue(), nullptr);

    // Deleted with lpadmin: the target goes.
    ASSERT_TRUE(lpadmin({"-x", "follow_mine"}));
    ASSERT_TRUE(spinUntil([&] { return searcher->targetQueue() == nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(searcher->matchResult(), TVKQueueMatchNone);
    searcher->stopTracking();
    searcher->setDelegate(nullptr);
}

TEST(QueuesPeer, DeviceImagesFindTheIconOfTheDevicesQueue) {
    // The maker's PPD, naming an icon that is there.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString icon = dir.filePath("Model 400.png");
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(icon, "PNG"));
    QFile fixturePPD(ppd("qz-driver.ppd"));
    ASSERT_TRUE(fixturePPD.open(QIODevice::ReadOnly));
    QFile iconPPD(dir.filePath("qz-icon.ppd"));
    ASSERT_TRUE(iconPPD.open(QIODevice::WriteOnly));
    iconPPD.write(fixturePPD.readAll().replace("/opt/qz/icons/Model 400.png", icon.toUtf8()));
    iconPPD.close();

    Queues made;
    ASSERT_TRUE(made.add("icon_qz", "ipp://192.0.2.40/ipp/print", iconPPD.fileName()));
    ASSERT_TRUE(made.add("icon_other", "ipp://192.0.2.41/ipp/print", "driverless.ppd"));
    // An inventory that waits for the server's list far longer than the shared one's 3 s, which
    // a loaded machine may need.
    const auto source =
        std::make_shared<TVKInstalledDeviceIconSource>(std::make_shared<TVKDeviceQueuesProvider>(
            TVKDeviceQueuesProvider::LoaderFactory{}, nullptr, Seconds(60.0)));
    EXPECT_EQ(source->queueIconURL(
                  [](const TVKQueueFacts &q) {
                      return q.identifier() == "icon_qz" ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
                  },
                  60.0),
              QUrl::fromLocalFile(icon));
    // A queue whose PPD names no icon gives none.
    EXPECT_EQ(source->queueIconURL(
                  [](const TVKQueueFacts &q) {
                      return q.identifier() == "icon_other" ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
                  },
                  60.0),
              std::nullopt);
}

// A print server that lists its queues but never answers for their PPDs (the relay leaves
// CUPS-Get-PPD unanswered): the device's existing queue is still found, by the device's own
// matching rule, with its driver unknown rather than "no driver"; the print server's failure is
// told within the poll's limit, as the PPDs' failure; only the device's queue's PPD is asked for;
// the main loop never waits on the server. Once the server answers again, the driver is read.
TEST(QueuesPeer, APrintServerThatNeverAnswersThePPDsIsToldWithinThePollLimit) {
    struct Recorder : TVKDeviceQueueSearcherDelegate {
        int changes = 0;
        QList<TVKPrintQueueFailure> failures;
        void deviceQueueSearcherDidFoundTargetQueueChange(TVKDeviceQueueSearcher &) override { ++changes; }
        void deviceQueueSearcherDidFailToLoadQueues(TVKDeviceQueueSearcher &, const TVKPrintQueueFailure &f) override {
            failures.append(f);
        }
    } recorder;
    Queues made;
    ASSERT_TRUE(made.add("stall_mine", "ipp://192.0.2.50/ipp/print", "qz-driver.ppd"));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(made.add(QStringLiteral("stall_other_%1").arg(i), QStringLiteral("ipp://192.0.2.%1/ipp/print").arg(60 + i),
                             "driverless.ppd"));
    const QString server = IPPServerSettings::localServer();
    StallingIPPRelay relay(server.section(':', -1).toInt(), 0x400F);
    ASSERT_TRUE(relay.start());
    IPPServerSettings::setLocalServer(relay.address());

    // The device the user reached by its address.
    auto device = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{"192.0.2.50"});
    device->setBaseURL(QUrl("http://192.0.2.50/"));
    device->setModelName("QZ Model 400");
    MainLoopStallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    auto searcher = TVKDeviceQueueSearcher::make(device->queueMatchingBlock());
    searcher->setDelegate(&recorder);
    searcher->startTracking();
    // Within the poll's limit, with room for a loaded machine, but far below the time the
    // PPDs of every queue one after another would take.
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(TVKDeviceQueueSearcher::kPollTimeLimit);
    ASSERT_TRUE(spinUntil([&] { return !recorder.failures.isEmpty(); }, limit + std::chrono::seconds(15)))
        << "no failure told after " << clock.elapsed() << " ms";
    EXPECT_EQ(recorder.failures.front().subject, TVKPrintQueueFailureSubject::DriverFiles);
    EXPECT_EQ(recorder.failures.front().kind, TVKPrintQueueFailureKind::PrintServerUnreachable);
    ASSERT_NE(searcher->targetQueue(), nullptr) << "the device's queue was not found";
    EXPECT_EQ(searcher->targetQueue()->identifier(), "stall_mine");
    EXPECT_FALSE(searcher->targetQueue()->isDriverOriginKnown());
    EXPECT_EQ(recorder.changes, 1);
    EXPECT_EQ(relay.stalled(), 1) << "PPDs other than the device's queue's were asked for";
    EXPECT_LT(stalls.longestStall(), std::chrono::milliseconds(2000)) << "the main loop waited on the server";

    // The server answers again: the driver is read and told.
    relay.setStalledOperation(0);
    ASSERT_TRUE(spinUntil([&] { return recorder.changes == 2; }, std::chrono::seconds(90)));
    EXPECT_TRUE(searcher->targetQueue()->isDriverOriginKnown());
    EXPECT_EQ(searcher->targetQueue()->driverOrigin(), TVKDriverOriginQZ);
    searcher->stopTracking();
    searcher->setDelegate(nullptr);
    IPPServerSettings::setLocalServer(server);
}
