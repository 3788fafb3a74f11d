// Pakrun's output channel on a socket pair: background pieces in order and batched into shared
// messages, synchronize() waiting for them, empty texts not sent, long texts cut between
// characters.
#include "installer-tool/TVKPakrunOutputChannel.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>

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
    // Few enough that the socket's queue holds them all while nobody reads. A piece that is not
    // UTF-8 shares no message with others (the reader drops such a message); a piece longer than
    // a message is cut between characters.
    const QByteArray invalid("\xff\xfe bad");
    const QByteArray longPiece =
        QByteArray(TVKInstallerMessageCodec::MaxPayloadBytes - 1, 'L') + "\xc3\xa9" + "end";
    QList<QByteArray> pieces;
    for (int i = 0; i < 50; ++i)
        pieces << QByteArray::number(i) + ' ';
    pieces.insert(20, invalid);
    pieces.insert(40, longPiece);
    QByteArray expected;
    for (const QByteArray &p : pieces) {
        pair.channel->scheduleOutputData(p);
        pair.channel->scheduleOutputData({});
        expected += p;
    }
    pair.channel->synchronize();
    ASSERT_TRUE(pair.channel->writeError(QStringLiteral("after")).ok());
    const std::vector<TVKInstallerMessage> messages = pair.received();
    ASSERT_GE(messages.size(), 4u);
    QByteArray output;
    for (size_t i = 0; i + 1 < messages.size(); ++i) {
        const QByteArray &payload = messages[i].payload;
        EXPECT_EQ(messages[i].identifier, quint32(TVKInstallerMessageRelayedOutput));
        EXPECT_LE(payload.size(), TVKInstallerMessageCodec::MaxPayloadBytes);
        if (payload.contains('\xff'))
            EXPECT_EQ(payload, invalid);
        else
            EXPECT_TRUE(QByteArrayView(payload).isValidUtf8()) << i;
        output += payload;
    }
    EXPECT_EQ(output, expected);
    EXPECT_EQ(messages.back().identifier, quint32(TVKInstallerMessageError));
    EXPECT_EQ(messages.back().payload, "after");
}

// Pakrun's own texts (the only ones Pravon reads markers in) and the package tool's travel as
// different messages, whatever their text: a marker's text the package printed stays its.
TEST(PakrunOutputChannel, KeepsItsOwnTextsApartFromThePackageTools) {
    ChannelPair pair;
    ASSERT_TRUE(pair.channel);
    const QString end = TVKInstallerChannel::EndOfStreamMarker;
    ASSERT_TRUE(pair.channel->writeOutput(TVKInstallerChannel::packageMarker("/d/a.deb")).ok());
    pair.channel->scheduleOutputData(end.toUtf8());
    pair.channel->synchronize();
    ASSERT_TRUE(pair.channel->writeRelayedError(TVKInstallerChannel::ErrorMarker).ok());
    ASSERT_TRUE(pair.channel->writeError(TVKInstallerChannel::ErrorMarker).ok());
    ASSERT_TRUE(pair.channel->writeOutput(end).ok());
    const std::vector<TVKInstallerMessage> messages = pair.received();
    const std::vector<std::pair<quint32, QString>> expected = {
        {TVKInstallerMessageOutput, TVKInstallerChannel::packageMarker("/d/a.deb")},
        {TVKInstallerMessageRelayedOutput, end},
        {TVKInstallerMessageRelayedError, TVKInstallerChannel::ErrorMarker},
        {TVKInstallerMessageError, TVKInstallerChannel::ErrorMarker},
        {TVKInstallerMessageOutput, end},
    };
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].identifier, expected[i].first) << i;
        EXPECT_EQ(QString::fromUtf8(messages[i].payload), expected[i].second) << i;
    }
}

TEST(PakrunOutputChannel, PiecesScheduledWhileSendingShareMessages) {
    ChannelPair pair;
    ASSERT_TRUE(pair.channel);
    constexpr int kPieces = 20000;
    std::vector<TVKInstallerMessage> messages;
    std::thread reader([&] {
        QByteArray all;
        while (!all.endsWith("end")) {
            auto d = pair.pravonEnd->receive(10000, TVKInstallerMessageCodec::MaxDatagramBytes);
            if (!d.ok() || !d.value())
                return;
            auto m = TVKInstallerMessageCodec::decode(*d.value());
            if (!m.ok())
                return;
            all += m.value().payload;
            messages.push_back(m.value());
        }
    });
    QByteArray expected;
    for (int i = 0; i < kPieces; ++i) {
        const QByteArray p = "piece " + QByteArray::number(i) + '\n';
        pair.channel->scheduleOutputData(p);
        expected += p;
    }
    pair.channel->scheduleOutputData("end");
    expected += "end";
    pair.channel->synchronize();
    reader.join();
    QByteArray output;
    for (const TVKInstallerMessage &m : messages)
        output += m.payload;
    EXPECT_EQ(output, expected);
    // Sending takes far longer than scheduling: the pieces waiting meanwhile go out together.
    EXPECT_LT(messages.size(), size_t(kPieces / 4));
}

TEST(PakrunOutputChannel, SendsNoEmptyTextAndCutsLongOnesBetweenCharacters) {
    ChannelPair pair;
    ASSERT_TRUE(pair.channel);
    EXPECT_TRUE(pair.channel->writeOutput(QString()).ok());
    EXPECT_TRUE(pair.received().empty());

    // One byte short of the limit, then a two-byte character that does not fit.
    const QString text = QString(TVKInstallerMessageCodec::MaxPayloadBytes - 1, QLatin1Char('a')) +
                         QStringLiteral("\u00e9tail");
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
