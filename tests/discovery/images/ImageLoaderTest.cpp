// The image loader against a scripted device and device-data server on loopback: look-up order,
// one download per model, the cache, the concurrency limit, cancellation, the time-out of
// a device that never answers and the size limit of a body.
#include "discovery/images/TVKImageLoader.h"
#include "discovery/images/TVKImageLoadingIconServerInfo.h"
#include "discovery/images/TVKImageLoadingLocalInfo.h"
#include "discovery/images/TVKImageLoadingNetworkInfo.h"
#include "discovery/images/TVKImageWithData.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"

#include <QBuffer>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

const QByteArray MapPath = "/dca/device_data/QZBaseCommunication/ModelNameMapper.xml";
const QByteArray ImagesPath = "/dca/device_data/QZBaseCommunication/Images/";

QByteArray pngOfWidth(int width) {
    QImage image(width, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Generous: the outcome comes long before on an idle machine; a loaded one may be slow at it.
constexpr std::chrono::seconds LoaderWaitLimit{60};

struct Answer {
    QImage image;
    QString modelName;
};

class RecordingDelegate : public TVKImageLoaderDelegate {
public:
    void imageLoaderDidFinishLoadingImage(TVKImageLoader &, const QImage &image, const QString &modelName) override {
        answers.push_back({image, modelName});
    }
    std::vector<Answer> answers;
};

class ImageLoader : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *n : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(n);
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        server.route(MapPath, HTTPScriptedResponse::ok("<Map><Models ProductClass=\"Model X100 series\">"
                                                       "<ModelName>QZ Model X100</ModelName></Models></Map>",
                                                       "text/xml"));
    }
    void TearDown() override {
        if (loader) {
            loader->operationQueue()->cancelAllOperations();
            loader->operationQueue()->waitUntilAllOperationsAreFinished();
        }
        server.stop();
    }
    std::shared_ptr<TVKImageLoader> makeLoader(double timeout = 30.0) {
        TVKImageLoader::Configuration configuration;
        configuration.deviceDataServerURL = server.url("/");
        configuration.networkTimeout = timeout;
        loader = TVKImageLoader::make(configuration);
        return loader;
    }
    TVKImageLoadingInfoRef device(const QByteArray &path) {
        return TVKImageLoadingNetworkInfo::loadingInfoForLocalDevice(server.url(QString::fromLatin1(path)));
    }
    int requestsFor(const QByteArray &path) const {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.path() == path;
        return n;
    }
    QList<QByteArray> paths() const {
        QList<QByteArray> list;
        for (const auto &r : server.requests())
            list.append(r.path());
        return list;
    }

    HTTPTestServer server;
    std::shared_ptr<TVKImageLoader> loader;
};

TEST_F(ImageLoader, PlacesAreTriedNearestFirstAndTheDeviceDataServerLast) {
    struct Row {
        const char *name;
        QString model;
        bool deviceImage, serviceImage;
        QList<QByteArray> expectedPaths;
        int expectedWidth; // 0: no image
    };
    const QByteArray familyImage = ImagesPath + "Model_X100_series_500.png";
    const QByteArray ownImage = ImagesPath + "QZ_Unlisted_7_500.png";
    const Row rows[] = {
        {"device image", "QZ Model X100", true, true, {"/webApps/images/printer.png"}, 11},
        {"service image", "QZ Model X100", false, true, {"/webApps/images/printer.png", "/ipp/icon.png"}, 22},
        {"server image of the family", "QZ Model X100", false, false,
         {"/webApps/images/printer.png", "/ipp/icon.png", MapPath, familyImage}, 33},
        {"server image of an unlisted model", "QZ Unlisted 7", false, false,
         {"/webApps/images/printer.png", "/ipp/icon.png", MapPath, ownImage}, 44},
    };
    for (const Row &row : rows) {
        server.clearRequests();
        server.route("/webApps/images/printer.png", row.deviceImage ? HTTPScriptedResponse::ok(pngOfWidth(11), "image/png")
                                                                    : HTTPScriptedResponse::status_(404, "<html/>"));
        server.route("/ipp/icon.png", row.serviceImage ? HTTPScriptedResponse::ok(pngOfWidth(22), "image/png")
                                                       : HTTPScriptedResponse::ok("not an image"));
        server.route(familyImage, HTTPScriptedResponse::ok(pngOfWidth(33), "image/png"));
        server.route(ownImage, HTTPScriptedResponse::ok(pngOfWidth(44), "image/png"));
        makeLoader();
        RecordingDelegate delegate;
        // Given out of order: the device's own records still come before the outside one.
        loader->loadImageForModelName(row.model, std::nullopt,
                                      {TVKImageLoadingNetworkInfo::loadingInfoForExternalService(std::nullopt),
                                       device("/webApps/images/printer.png"), device("/ipp/icon.png")},
                                      &delegate);
        ASSERT_TRUE(test::pollUntil([&] { return !delegate.answers.empty(); }, LoaderWaitLimit)) << row.name;
        EXPECT_EQ(delegate.answers[0].modelName, row.model) << row.name;
        EXPECT_EQ(delegate.answers[0].image.width(), row.expectedWidth) << row.name;
        QList<QByteArray> got = paths();
        // The map is fetched once per loader; its request may come at any point before the image.
        EXPECT_EQ(got, row.expectedPaths) << row.name;
        loader->removeLoadingDelegate(&delegate);
        loader->operationQueue()->waitUntilAllOperationsAreFinished();
    }
}

TEST_F(ImageLoader, OneDownloadPerModelAnswersEveryAskerAndLaterAskersFromTheCache) {
    HTTPScriptedResponse slow = HTTPScriptedResponse::ok(pngOfWidth(5), "image/png");
    slow.delayMs = 300;
    server.route("/img.png", slow);
    makeLoader();
    RecordingDelegate first, second, third;
    loader->loadImageForModelName("QZ Model 1", std::nullopt, device("/img.png"), &first);
    loader->loadImageForModelName("QZ Model 1", std::nullopt, device("/img.png"), &second);
    ASSERT_TRUE(test::pollUntil([&] { return first.answers.size() == 1 && second.answers.size() == 1; }, LoaderWaitLimit));
    EXPECT_EQ(second.answers[0].image.width(), 5);
    EXPECT_EQ(requestsFor("/img.png"), 1);
    // Cached: answered before the call returns, without a request.
    loader->loadImageForModelName("QZ Model 1", std::nullopt, device("/img.png"), &third);
    ASSERT_EQ(third.answers.size(), 1u);
    EXPECT_EQ(third.answers[0].image.width(), 5);
    EXPECT_EQ(requestsFor("/img.png"), 1);

    // The same URL as default and as service image is fetched once.
    server.route("/missing.png", HTTPScriptedResponse::status_(404));
    RecordingDelegate fourth;
    loader->loadImageForModelName("QZ Model 2", std::nullopt, {device("/missing.png"), device("/missing.png")}, &fourth);
    ASSERT_TRUE(test::pollUntil([&] { return !fourth.answers.empty(); }, LoaderWaitLimit));
    EXPECT_EQ(requestsFor("/missing.png"), 1);

    // A model for which nothing was found leaves the cache: asking again starts afresh.
    ASSERT_FALSE(loader->imageProviders().contains("QZ Model 2"));
    loader->loadImageForModelName("QZ Model 2", std::nullopt, device("/missing.png"), &fourth);
    ASSERT_TRUE(test::pollUntil([&] { return fourth.answers.size() == 2; }, LoaderWaitLimit));
    EXPECT_EQ(requestsFor("/missing.png"), 2);

    // Empty model names are answered at once with no image; a null record does nothing.
    RecordingDelegate fifth;
    loader->loadImageForModelName("", std::nullopt, device("/img.png"), &fifth);
    ASSERT_EQ(fifth.answers.size(), 1u);
    EXPECT_TRUE(fifth.answers[0].image.isNull());
    loader->loadImageForModelName("QZ Model 3", std::nullopt, TVKImageLoadingInfoRef(), &fifth);
    EXPECT_FALSE(loader->imageProviders().contains("QZ Model 3"));
    loader->removeLoadingDelegate(&first);
    loader->removeLoadingDelegate(&second);
    loader->removeLoadingDelegate(&fourth);
}

TEST_F(ImageLoader, DescriptionsSeparateCacheEntriesOnlyForModelNamesWithAHyphen) {
    EXPECT_EQ(TVKImageLoader::operationKey("QZ X-100", QString("Color")), QString("QZ X-100Color"));
    EXPECT_EQ(TVKImageLoader::operationKey("QZ X100", QString("Color")), QString("QZ X100"));
    EXPECT_EQ(TVKImageLoader::operationKey("QZ X-100", std::nullopt), QString("QZ X-100"));
}

TEST_F(ImageLoader, AtMostFiveLoadsRunAtOnce) {
    // Every answer is held back until the count is taken: a sixth request before then can only
    // come from a sixth load running at once, however loaded the machine.
    auto released = std::make_shared<std::atomic<bool>>(false);
    HTTPScriptedResponse held = HTTPScriptedResponse::ok(pngOfWidth(2), "image/png");
    held.holdUntil = [released] { return released->load(); };
    server.setHandler([held](const HTTPRecordedRequest &) -> std::optional<HTTPScriptedResponse> { return held; });
    makeLoader();
    RecordingDelegate delegate;
    for (int i = 0; i < 8; ++i)
        loader->loadImageForModelName(QString("QZ Model %1").arg(i), std::nullopt,
                                      device("/m" + QByteArray::number(i) + ".png"), &delegate);
    ASSERT_TRUE(server.waitForRequests(5));
    QThread::msleep(400); // nothing more arrives
    EXPECT_EQ(server.requests().size(), 5);
    released->store(true);
    ASSERT_TRUE(test::pollUntil([&] { return delegate.answers.size() == 8; }, LoaderWaitLimit));
    EXPECT_EQ(server.requests().size(), 8);
    loader->removeLoadingDelegate(&delegate);
}

TEST_F(ImageLoader, RemovingTheLastDelegateCancelsAndAskingAgainResumes) {
    // The first place's refusal is held back until the load was cancelled, however slowly this
    // thread runs, and then written unless the cancel closed the connection: a load that still
    // listened would go on to the second place.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    HTTPScriptedResponse slow = HTTPScriptedResponse::status_(404);
    slow.holdUntil = [cancelled, answered] {
        if (!cancelled->load())
            return false;
        answered->store(true);
        return true;
    };
    server.route("/slow.png", slow);
    server.route("/second.png", HTTPScriptedResponse::ok(pngOfWidth(9), "image/png"));
    makeLoader();
    RecordingDelegate delegate;
    loader->loadImageForModelName("QZ Model 5", std::nullopt, {device("/slow.png"), device("/second.png")}, &delegate);
    ASSERT_TRUE(server.waitForRequests(1));
    loader->removeLoadingDelegate(&delegate);
    cancelled->store(true);
    ASSERT_TRUE(loader->imageProviders().contains("QZ Model 5"));
    EXPECT_EQ(loader->imageProviders().value("QZ Model 5")->imageLoadingOperation(), nullptr);
    ASSERT_TRUE(test::pollUntil([&] { return answered->load() || server.openConnectionCount() == 0; },
                                LoaderWaitLimit));
    test::spinFor(std::chrono::seconds(2));
    EXPECT_TRUE(delegate.answers.empty());
    EXPECT_EQ(requestsFor("/second.png"), 0);
    // Asked again with the cancelled record: the remaining record is kept and comes first, the
    // cancelled one joins behind it.
    loader->loadImageForModelName("QZ Model 5", std::nullopt, device("/slow.png"), &delegate);
    ASSERT_TRUE(test::pollUntil([&] { return !delegate.answers.empty(); }, LoaderWaitLimit));
    EXPECT_EQ(delegate.answers[0].image.width(), 9);
    EXPECT_EQ(requestsFor("/slow.png"), 1);
    EXPECT_EQ(requestsFor("/second.png"), 1);
    ASSERT_EQ(loader->imageProviders().value("QZ Model 5")->loadingInfoArray().size(), 1u);
    loader->removeLoadingDelegate(&delegate);
}

// A device that accepts the connection and never answers holds its slot only until the load
// times out; the next place is then tried.
TEST_F(ImageLoader, ADeviceThatNeverAnswersTimesOut) {
    HTTPScriptedResponse stall;
    stall.stall = true;
    server.route("/webApps/images/printer.png", stall);
    server.route("/ipp/icon.png", HTTPScriptedResponse::ok(pngOfWidth(7), "image/png"));
    // Short enough to keep the test quick, long enough for the next place's answer on a loaded
    // machine (the time-out bounds every load, that one too).
    makeLoader(5.0);
    RecordingDelegate delegate;
    loader->loadImageForModelName("QZ Model 6", std::nullopt,
                                  {device("/webApps/images/printer.png"), device("/ipp/icon.png")}, &delegate);
    ASSERT_TRUE(test::pollUntil([&] { return !delegate.answers.empty(); }, LoaderWaitLimit));
    EXPECT_EQ(delegate.answers[0].image.width(), 7);
    loader->removeLoadingDelegate(&delegate);
}

// A body larger than any image accepted is read only up to the limit: the next place is tried
// then, not once the load times out, and the body never grows in memory beyond the limit.
TEST_F(ImageLoader, ABodyPastTheSizeLimitEndsTheLoadAtOnce) {
    // The first piece holds more than the limit; the rest would come only after ten minutes.
    HTTPScriptedResponse huge = HTTPScriptedResponse::ok(QByteArray(TVKImageLimits::MaxImageDataSize + 65536, 'x'),
                                                         "image/png");
    huge.splitAt = {int(TVKImageLimits::MaxImageDataSize) + 32768};
    huge.pauseMs = 600000;
    server.route("/webApps/images/printer.png", huge);
    server.route("/ipp/icon.png", HTTPScriptedResponse::ok(pngOfWidth(7), "image/png"));
    makeLoader(600.0);
    RecordingDelegate delegate;
    loader->loadImageForModelName("QZ Model 8", std::nullopt,
                                  {device("/webApps/images/printer.png"), device("/ipp/icon.png")}, &delegate);
    ASSERT_TRUE(test::pollUntil([&] { return !delegate.answers.empty(); }, LoaderWaitLimit));
    EXPECT_EQ(delegate.answers[0].image.width(), 7);
    loader->removeLoadingDelegate(&delegate);
}

TEST(ImageLoadingInfo, RecordsAreEqualByClassLocationAndTheirOwnField) {
    auto url = QUrl("http://10.0.0.5/webApps/images/printer.png");
    EXPECT_TRUE(TVKImageLoadingNetworkInfo::loadingInfoForLocalDevice(url)->isEqual(
        *TVKImageLoadingNetworkInfo::loadingInfoForLocalDevice(url)));
    EXPECT_FALSE(TVKImageLoadingNetworkInfo::loadingInfoForLocalDevice(url)->isEqual(
        *TVKImageLoadingNetworkInfo::loadingInfoForExternalService(url)));
    EXPECT_FALSE(TVKImageLoadingIconServerInfo::loadingInfoForDeviceWithModelName("M")->isEqual(
        *TVKImageLoadingNetworkInfo::loadingInfoForExternalService(url)));
    EXPECT_FALSE(TVKImageLoadingNetworkInfo::loadingInfoForLocalDevice(std::nullopt)->isValid());
    EXPECT_FALSE(TVKImageLoadingIconServerInfo::loadingInfoForDeviceWithModelName("")->isValid());
    EXPECT_FALSE(TVKImageLoadingLocalInfo::loadingInfoForLocalFilesForPrinter(nullptr)->isValid());
    EXPECT_FALSE(TVKImageLoadingInfo(TVKImageLoadingInfo::Device).isValid());
}

} // namespace
