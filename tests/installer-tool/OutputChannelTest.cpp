// Pakrun's output channel on a socket pair: background pieces in order, synchronize() waiting for
// them, empty texts not sent, long texts cut between characters.
#include "installer-tool/TVKPakrunOutputChannel.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace pravon {

namespace {

struct ChannelPair {
    TVKIPCSocketRef pravonEnd;
    TVKPakrunOutputChannelRef channel;
    ChannelPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        pravonEnd = TVKIPCSocket::adopt(fds[0]);
        channel = std::make_shared<TVKPakrunOutputChannel>(
            TVKIPCMessageSender::senderForMachPort(TVKIPCSocket::adopt(fds[1]), false));
    }
    // Every message that has arrived.
    std::vector<TVKInstallerMessage> received() const {
        std::vector<TVKInstallerMessage> all;
        for (;;) {
            auto d = pravonEnd->receive(-1, TVKInstallerMessageCodec::MaxDatagramBytes);
            if (!d.ok() || !d.value())
                return all;
            auto m = TVKInstallerMessageCodec::decode(*d.value());
            if (m.ok())
                all.push_back(m.value());
        }
    }
};

} // namespace

TEST(PakrunOutputChannel, BackgroundPiecesArriveInOrderBeforeWhatFollowsSynchronize) {
    ChannelPair pair;
    ASSERT_TRUE(pair.channel);
    // Few enough that the socket's queue holds them all while nobody reads.
    for (int i = 0; i < 50; ++i)
        pair.channel->scheduleOutputData(QByteArray::number(i));
    pair.channel->scheduleOutputData({});
    pair.channel->synchronize();
    ASSERT_TRUE(pair.channel->writeError(QStringLiteral("after")).ok());
    const std::vector<TVKInstallerMessage> messages = pair.received();
    ASSERT_EQ(messages.size(), 51u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(messages[size_t(i)].identifier, quint32(TVKInstallerMessageOutput));
        EXPECT_EQ(messages[size_t(i)].payload, QByteArray::number(i));
    }
    EXPECT_EQ(messages.back().identifier, quint32(TVKInstallerMessageError));
    EXPECT_EQ(messages.back().payload, "after");
}

TEST(PakrunOutputChannel, SendsNoEmptyTextAndCutsLongOnesBetweenCharacters) {
    ChannelPair pair;
    ASSERT_TRUE(pair.channel);
    EXPECT_TRUE(pair.channel->writeOutput(QString()).ok());
    EXPECT_TRUE(pair.received().empty());

    // One byte short of the limit, then a two-byte character that does not fit.
    const QString text = QString(TVKInstallerMessageCodec::MaxPayloadBytes - 1, QLatin1Char('a')) + QStringLiteral("\u00e9tail");
    ASSERT_TRUE(pair.channel->writeOutput(text).ok());
    const std::vector<TVKInstallerMessage> messages = pair.received();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].payload.size(), TVKInstallerMessageCodec::MaxPayloadBytes - 1);
    EXPECT_EQ(QString::fromUtf8(messages[0].payload + messages[1].payload), text);
    EXPECT_EQ(messages[1].payload, QStringLiteral("\u00e9tail").toUtf8());

    ASSERT_TRUE(pair.channel->writeReadyMarker("0123456789ABCDEF0123456789ABCDEF").ok());
    const std::vector<TVKInstallerMessage> ready = pair.received();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].identifier, quint32(TVKInstallerMessageReady));
    EXPECT_EQ(ready[0].payload, "0123456789ABCDEF0123456789ABCDEF");
}

} // namespace pravon
