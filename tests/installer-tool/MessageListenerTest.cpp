// Pakrun's message listener on a socket pair: what it drops before the ready message (everything
// already queued, empty datagrams included), what it skips while waiting (datagrams that are no
// message of the channel), and the peer's close.
#include "installer-tool/TVKIPCMessageListener.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace pravon {

namespace {

struct ListenerPair {
    TVKIPCSocketRef pravonEnd;
    std::unique_ptr<TVKIPCMessageListener> listener;
    ListenerPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        pravonEnd = TVKIPCSocket::adopt(fds[0]);
        listener = TVKIPCMessageListener::listenerWithMachPort(TVKIPCSocket::adopt(fds[1]), false);
    }
};

const QByteArray kStart = TVKInstallerMessageCodec::encode(TVKInstallerMessageStartMarker, "6F1C2E4A-STALE");
const QByteArray kList = TVKInstallerMessageCodec::encode(TVKInstallerMessagePackageList, "6F1C2E4A-STALE/a.deb");

} // namespace

// Whatever is queued when the discard runs goes, however it is made up; the first message sent
// after it is the first one read.
TEST(PakrunMessageListener, DiscardsEverythingQueuedBeforeTheReadyMessage) {
    struct Case {
        const char *name;
        std::vector<QByteArray> queued;
    };
    const std::vector<Case> cases = {
        {"two messages", {kStart, kList}},
        {"an empty datagram before the messages", {QByteArray(), kStart, kList}},
        {"empty datagrams between and after", {kStart, QByteArray(), QByteArray(), kList, QByteArray()}},
        {"a datagram of another protocol first", {QByteArray("not ours"), kStart}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListenerPair pair;
        ASSERT_TRUE(pair.listener);
        for (const QByteArray &datagram : c.queued)
            ASSERT_TRUE(pair.pravonEnd->send(datagram).ok());

        EXPECT_EQ(pair.listener->discardQueuedMessages(), int(c.queued.size()));
        const auto nothing = pair.listener->receiveMessageWithTimeout(200);
        ASSERT_TRUE(nothing.ok()) << nothing.error().toString().toStdString();
        EXPECT_FALSE(nothing.value()) << "a message queued before the discard was read after it: id "
                                      << nothing.value()->messageID;

        const QByteArray fresh = TVKInstallerMessageCodec::encode(TVKInstallerMessageStartMarker, "FRESH");
        ASSERT_TRUE(pair.pravonEnd->send(fresh).ok());
        const auto first = pair.listener->receiveMessageWithTimeout(60000);
        ASSERT_TRUE(first.ok() && first.value());
        EXPECT_EQ(first.value()->messageID, std::int32_t(TVKInstallerMessageStartMarker));
        EXPECT_EQ(first.value()->messageData.value_or(QByteArray()), "FRESH");
    }
}

// While waiting, an empty datagram is skipped like any datagram that is no message; the peer's
// close ends the wait with an error.
TEST(PakrunMessageListener, SkipsEmptyDatagramsAndEndsAtTheClose) {
    ListenerPair pair;
    ASSERT_TRUE(pair.listener);
    ASSERT_TRUE(pair.pravonEnd->send(QByteArray()).ok());
    ASSERT_TRUE(pair.pravonEnd->send(kStart).ok());
    ASSERT_TRUE(pair.pravonEnd->send(QByteArray()).ok());
    pair.pravonEnd->close();

    const auto message = pair.listener->receiveMessageWithTimeout(60000);
    ASSERT_TRUE(message.ok()) << message.error().toString().toStdString();
    ASSERT_TRUE(message.value()) << "the empty datagram ended the wait";
    EXPECT_EQ(message.value()->messageID, std::int32_t(TVKInstallerMessageStartMarker));
    const auto closed = pair.listener->receiveMessageWithTimeout(60000);
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().domain, TVKInstallerChannel::ListenerErrorDomain);
}

} // namespace pravon
