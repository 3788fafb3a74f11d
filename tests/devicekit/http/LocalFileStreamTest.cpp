// A folder answers as a device through the local-file stream.
#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/http/VKLocalFileHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "platform/net/URLError.h"
#include "tests/devicekit/http/HTTPTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

struct Events : VKURLDataAccumulationConsumer {
    QStringList order;
    void streamDidFailWithError(IVKHTTPStream &s, const Error &e) override {
        order << QStringLiteral("fail %1").arg(e.code);
        VKURLDataAccumulationConsumer::streamDidFailWithError(s, e);
    }
    void streamDidReceiveResponse(IVKHTTPStream &s) override {
        order << "response";
        VKURLDataAccumulationConsumer::streamDidReceiveResponse(s);
    }
    void streamDidReceiveData(IVKHTTPStream &s, const QByteArray &d) override {
        order << "data";
        VKURLDataAccumulationConsumer::streamDidReceiveData(s, d);
    }
    void streamDidEnd(IVKHTTPStream &s) override {
        order << "end";
        VKURLDataAccumulationConsumer::streamDidEnd(s);
    }
};

class LocalFileStream : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("DevMgmt");
        write("DevMgmt/DiscoveryTree.xml", "<tree/>");
        write("index", "index page");
    }
    void write(const QString &rel, const QByteArray &content) {
        QFile f(QDir(dir.path()).filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QUrl url(const QString &rel) const { return QUrl::fromLocalFile(QDir(dir.path()).filePath(rel)); }
    struct Outcome {
        QStringList order;
        bool opened;
        std::optional<QByteArray> data;
        std::optional<int> status;
        bool hasHeader;
    };
    Outcome run(std::unique_ptr<VKURLConnection> conn, const std::shared_ptr<Events> &e) {
        const bool opened = conn->openWithError().ok();
        conn->close();
        return {e->order, opened, e->responseData(), e->responseStatusCode(), e->responseHeader().has_value()};
    }
    QTemporaryDir dir;
    IVKHTTPStreamProviderRef provider = std::make_shared<VKLocalFileHTTPStreamProvider>();
};

TEST_F(LocalFileStream, AnswersLikeADevice) {
    struct Row {
        const char *name;
        QByteArray method;
        QString path;
        QStringList order;
        bool opened;
        QByteArray data; // null: no data
    };
    const Row rows[] = {
        {"get file", "GET", "DevMgmt/DiscoveryTree.xml", {"response", "data", "end"}, true, "<tree/>"},
        {"get folder reads index", "GET", "", {"response", "data", "end"}, true, "index page"},
        {"get missing", "GET", "DevMgmt/Missing.xml", {"fail 2"}, false, {}},
        {"head existing", "HEAD", "DevMgmt/DiscoveryTree.xml", {"response", "end"}, true, {}},
        {"head missing", "HEAD", "nothing", {QStringLiteral("fail %1").arg(URLError::FileDoesNotExist)}, false, {}},
        {"post answers only", "POST", "DevMgmt/DiscoveryTree.xml", {"response", "end"}, true, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto e = std::make_shared<Events>();
        auto m = VKHTTPMessage::makeRequest(row.method, url(row.path));
        auto o = run(VKURLConnection::connectionWithHTTPMessage(m, provider, e, m->url()), e);
        EXPECT_EQ(o.order, row.order);
        EXPECT_EQ(o.opened, row.opened);
        EXPECT_EQ(o.data.value_or(QByteArray()), row.data);
        EXPECT_FALSE(o.hasHeader);
        if (row.order.contains("response")) {
            EXPECT_EQ(o.status, 200);
        }
    }
}

TEST_F(LocalFileStream, PutWritesTheBodyAndWithoutBodyFailsButStillAnswers) {
    auto e = std::make_shared<Events>();
    auto o = run(VKURLConnection::connectionWithPUTRequest(url("DevMgmt/New.xml"), provider, e, QByteArray("<new/>"),
                                                           "text/xml"),
                 e);
    EXPECT_TRUE(o.opened);
    QFile f(QDir(dir.path()).filePath("DevMgmt/New.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<new/>"));

    auto e2 = std::make_shared<Events>();
    auto empty = run(VKURLConnection::connectionWithPUTRequest(url("DevMgmt/Empty.xml"), provider, e2, QByteArray(),
                                                               "text/xml"),
                     e2);
    EXPECT_FALSE(empty.opened);
    EXPECT_EQ(empty.order, (QStringList{"fail 2", "response", "end"}));
}

} // namespace
