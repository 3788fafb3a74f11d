// The local-files image of a device from what is installed on this machine: which of the icons
// named by the device's print queues (a simulated print system) and by the installed scan
// modules (folders made at test time) the local-files operation delivers.
#include "discovery/images/TVKImageLoadingLocalInfo.h"
#include "printqueues/icons/TVKInstalledDeviceIconSource.h"
#include "discovery/images/TVKLocalImageLoadingOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"
#include "tests/printqueues/ScriptedQueuesLoader.h"
#include "tests/support/RunLoopWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// QFile does not create missing folders, so the parent path is made first. A failed open or a
// short write gives false, which the callers' ASSERT_TRUE turns into a stop before any row runs.
bool write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A PNG whose width tells which icon was delivered.
bool writePNG(const QString &path, int width) {
    // QImage::save does not create folders either, and the module's Icons folder exists only
    // through this call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only the width carries meaning. A new QImage has undefined pixels, so it is filled before it
    // is saved.
    QImage image(width, 2, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(path, "PNG");
}

// Keeps each delivered image, null ones included. The test waits for the first entry, so an
// operation that finds no icon must still report: its null QImage has width 0, which is what the
// rows without an image expect.
class Recorder : public ITVKImageLoadingOperationDelegate {
public:
    void imageLoaderOperationDidFinishLoadingImage(TVKImageLoadingOperation &, const QImage &image) override {
        images.push_back(image);
    }
    std::vector<QImage> images;
};

// One queue of the simulated print system: its identifier, whether its PPD is the maker's
// driver's, and the icon file its PPD names (none: the PPD names no icon).
struct QueueRow {
    const char *identifier;
    bool makersDriver;
    // A bare file name; the test puts the temporary icons folder in front of it when it writes the
    // PPD.
    const char *icon;
};

// Walks one table of cases over a shared set of icon files. Each row builds its own print system,
// provider and icon source, runs one operation through a queue, and compares the width of the
// first delivered image and the number of queue loads.
TEST(LocalIconSource, TheMakersInstalledResourcesWinThenTheOtherQueuesThenTheScanModule) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // Icons by width: 11 and 12 the maker's queue icons, 21 and 22 other drivers', 33 the scan module's.
    ASSERT_TRUE(writePNG(root + QStringLiteral("/icons/maker.png"), 11));
    ASSERT_TRUE(writePNG(root + QStringLiteral("/icons/maker2.png"), 12));
    ASSERT_TRUE(writePNG(root + QStringLiteral("/icons/other.png"), 21));
    ASSERT_TRUE(writePNG(root + QStringLiteral("/icons/other2.png"), 22));
    // This file exists but cannot be decoded, while the rows' "gone.png" is never written, so the
    // two ways an icon can fail are tested apart.
    ASSERT_TRUE(write(root + QStringLiteral("/icons/broken.png"), "not an image"));
    const QString modules = root + QStringLiteral("/modules");
    ASSERT_TRUE(write(modules + QStringLiteral("/qz/resources/Info.json"),
                      QJsonDocument(QJsonObject{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.qz.scan.x")}})
                          .toJson()));
    // The module lists only "QZ 7", so the row with model "QZ 8" finds nothing. The icon path is
    // relative to the module's resources folder, where qz7.png is written below.
    ASSERT_TRUE(write(modules + QStringLiteral("/qz/resources/DeviceInfo.json"),
                      QJsonDocument(QJsonObject{{QStringLiteral("devices"),
                                                 QJsonObject{{QStringLiteral("QZ 7"),
                                                              QJsonObject{{QStringLiteral("icon file"),
                                                                           QStringLiteral("Icons/qz7.png")}}}}}})
                          .toJson()));
    ASSERT_TRUE(writePNG(modules + QStringLiteral("/qz/resources/Icons/qz7.png"), 33));

    struct Row {
        const char *name;
        std::vector<QueueRow> queues;
        // When false, the operation gets an empty matching block and the test expects no queue
        // load at all.
        bool printCapable; // has a queue-matching block
        bool scanCapable;
        const char *model;
        int expectedWidth; // 0: no image
    };
    // The device's queues are those whose identifier begins with "dev".
    const Row rows[] = {
        {"maker's queue before another driver's queue and the scan module",
         {{"dev-a", false, "other.png"}, {"dev-b", true, "maker.png"}}, true, true, "QZ 7", 11},
        {"maker's queues among themselves in identifier order",
         {{"dev-d", true, "maker.png"}, {"dev-c", true, "maker2.png"}}, true, true, "QZ 7", 12},
        {"another driver's queue when the maker's queue names no icon",
         {{"dev-a", true, nullptr}, {"dev-z", false, "other.png"}}, true, true, "QZ 7", 21},
        {"other drivers' queues in identifier order",
         {{"dev-b", false, "other.png"}, {"dev-a", false, "other2.png"}}, true, false, "QZ 7", 22},
        {"queue icon also for a device that cannot scan", {{"dev-a", false, "other.png"}}, true, false, "QZ 7", 21},
        {"scan module when the queue icon is not an image", {{"dev-a", true, "broken.png"}}, true, true, "QZ 7", 33},
        {"scan module when the icon file is missing", {{"dev-a", true, "gone.png"}}, true, true, "QZ 7", 33},
        {"a later queue's icon when the first one's is missing",
         {{"dev-a", true, "gone.png"}, {"dev-b", true, "maker2.png"}}, true, true, "QZ 7", 12},
        {"another driver's icon when the maker's queue's is missing",
         {{"dev-a", true, "gone.png"}, {"dev-b", false, "other.png"}}, true, true, "QZ 7", 21},
        {"another device's queue is not used", {{"lab-a", true, "maker.png"}}, true, true, "QZ 7", 33},
        {"no queue look-up for a device that cannot print", {{"dev-a", true, "maker.png"}}, false, true, "QZ 7", 33},
        {"no scan module for a device that cannot scan", {{"dev-a", true, nullptr}}, true, false, "QZ 7", 0},
        {"no installed module lists the model", {}, true, true, "QZ 8", 0},
        {"nothing for a device that can neither print nor scan", {{"dev-a", true, "maker.png"}}, false, false, "QZ 7", 0},
    };
    // Everything but the files is made anew for each row, so no queue list or load count carries
    // over from the row before.
    for (const Row &row : rows) {
        auto system = std::make_shared<SimulatedPrintSystemBackend>();
        QStringList names;
        for (const QueueRow &q : row.queues) {
            SimulatedPrintSystemBackend::Queue queue;
            queue.printer.identifier = queue.printer.name = QString::fromLatin1(q.identifier);
            QByteArray ppd = "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ 7\"\n";
            // This filter line is the only difference between a maker's queue and another
            // driver's; the model name is the same in both.
            if (q.makersDriver)
                ppd += "*cupsFilter: \"application/vnd.cups-raster 0 /opt/qz/filter/rastertoqz\"\n";
            if (q.icon)
                ppd += "*QZPrinterIconPath: \"" + (root + QStringLiteral("/icons/")).toUtf8() + q.icon + "\"\n";
            queue.ppd = ppd;
            system->addQueue(queue);
            // The names keep the row's order, unsorted. With dev-d (maker.png) listed before dev-c
            // (maker2.png) the expected width is 12, not 11, so the order must come from the
            // identifiers and not from the list.
            names.append(queue.printer.identifier);
        }
        QueueLoadScript script;
        script.answer(names);
        auto provider = std::make_shared<TVKDeviceQueuesProvider>(script.factory(), system);
        auto source = std::make_shared<TVKInstalledDeviceIconSource>(provider, modules);
        TVKQueueMatchingBlock block;
        if (row.printCapable)
            block = [](const TVKQueueFacts &queue) {
                // A queue such as "lab-a" matches nothing, so its maker's icon is passed over and
                // the scan module's, width 33, is expected.
                return queue.identifier().startsWith(QLatin1String("dev")) ? TVKQueueMatchThisDevice : TVKQueueMatchNone;
            };
        auto operation = std::make_shared<TVKLocalImageLoadingOperation>(
            TVKImageLoadingLocalInfo::loadingInfoForLocalFilesForPrinter(nullptr), QString::fromLatin1(row.model),
            row.scanCapable, block, source);
        Recorder recorder;
        // Set before the operation is queued, since it may start as soon as it is added.
        operation->setDelegate(&recorder);
        auto queue = OperationQueue::make(QStringLiteral("LocalIconSourceTest"));
        queue->addOperation(operation);
        // The assertion also guards the access to images[0] below.
        ASSERT_TRUE(spinUntil([&] { return !recorder.images.empty(); }, std::chrono::seconds(60))) << row.name;
        EXPECT_EQ(recorder.images[0].width(), row.expectedWidth) << row.name;
        // A device that can print costs exactly one load, even when the list comes back empty as
        // in the "QZ 8" row.
        EXPECT_EQ(script.loads(), row.printCapable ? 1 : 0) << row.name;
        // The recorder is a local of this loop pass and the operation refers to it, so the
        // operation must have ended before the pass does.
        queue->waitUntilAllOperationsAreFinished();
    }
}

} // namespace
