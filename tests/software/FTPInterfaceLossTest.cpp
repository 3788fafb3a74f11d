// The local interface vanishing under a stalled FTP transfer fails it with code 9 and nothing
// underneath. The case makes a veth pair, so it runs in a network namespace of its own: a link
// in the shared isolated network would be seen by every test and peer running beside it.
#include "software/downloads/TVKFTPFileDownloadTask.h"
#include "tests/software/DownloadTestPeers.h"
#include "tests/software/DownloadTestSupport.h"
#include "tests/software/FTPDownloadFixture.h"
#include "tests/support/IpCommand.h"
#include "tests/support/RunLoopWait.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::FTPDownloads;

class FTPInterfaceLoss : public FTPDownloads {
protected:
    void SetUp() override {
        FTPDownloads::SetUp();
        if (IsSkipped())
            return;
        test::runIp({"link", "del", "dlA"});
        ASSERT_TRUE(test::runIp({"link", "add", "dlA", "type", "veth", "peer", "name", "dlB"}));
        ASSERT_TRUE(test::runIp({"addr", "add", "192.0.2.46/24", "dev", "dlA"}));
        ASSERT_TRUE(test::runIp({"link", "set", "dlA", "up"}));
        ASSERT_TRUE(test::runIp({"link", "set", "dlB", "up"}));
    }
    void TearDown() override { test::runIp({"link", "del", "dlA"}); }
};

TEST_F(FTPInterfaceLoss, TheInterfaceVanishingUnderAStalledTransferFailsItWithCode9) {
    test::FtpTestServer server;
    ASSERT_TRUE(server.start(root_.path(), QStringLiteral("192.0.2.46"), 0, 16 * 1024))
        << server.errorOutput().toStdString();
    TVKFTPDownloadOperation::Timing timing;
    timing.interfaceCheckInterval = 300ms;
    auto task = makeTask(server.url(QStringLiteral("/pkg.deb")), timing);
    task->start();
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.received > 0; }));
    // The transfer stalls: the server neither sends nor closes, so only the interface's loss can
    // end it (a server that noticed the loss itself would end the transfer with its own error).
    ASSERT_TRUE(server.pause());
    ASSERT_TRUE(test::runIp({"addr", "del", "192.0.2.46/24", "dev", "dlA"}));
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.ended; }, 120s));
    ASSERT_TRUE(delegate_.failed);
    ASSERT_TRUE(delegate_.error.has_value());
    EXPECT_EQ(delegate_.error->domain, QStringLiteral("com.qz.software_installation"));
    EXPECT_EQ(delegate_.error->code, 9);
    EXPECT_FALSE(delegate_.error->underlyingError().has_value());
    EXPECT_EQ(log_->count(4, QStringLiteral("Interface did disconnect")), 1);
    EXPECT_TRUE(test::filesBelow(folder_.path()).isEmpty()) << "the partial file was kept";
}

} // namespace
} // namespace pravon
