// The installer channel's pieces on their own: the message form, the UTF-8 cut, the socket and
// the peer identity from /proc.
#include "software/installer/TVKIPCPeerIdentity.h"
#include "software/installer/TVKIPCSocket.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pravon {

namespace {

// Builds the 12-byte header by hand, so malformed datagrams can be made without going through
// encode: four bytes of magic, then identifier and length, both little-endian. ("QZI1", 3, 5)
// gives 51 5A 49 31, 03 00 00 00, 05 00 00 00.
QByteArray channelHeader(const char *magic, quint32 id, quint32 length) {
    QByteArray h(12, '\0');
    // Copies exactly four bytes and no terminator, so the magic passed in must have at least four
    // characters.
    std::memcpy(h.data(), magic, 4);
    qToLittleEndian<quint32>(id, h.data() + 4);
    qToLittleEndian<quint32>(length, h.data() + 8);
    return h;
}

} // namespace

TEST(InstallerMessageCodec, RoundTripsEveryMessage) {
    // The sizes sit on the limits where an off-by-one would show: an output of exactly
    // MaxPayloadBytes, and a ready message both empty and with exactly MaxReadyNonceBytes.
    const QList<QPair<quint32, QByteArray>> messages = {
        {TVKInstallerMessageStop, "stop"},
        {TVKInstallerMessageStartMarker, "6F1C2E4A-0000-4000-8000-000000000001"},
        {TVKInstallerMessagePackageList, "M/a.deb;/b.deb"},
        {TVKInstallerMessageOutput, QByteArray(TVKInstallerMessageCodec::MaxPayloadBytes, 'x')},
        {TVKInstallerMessageError, "\xC3\xA9"},
        {TVKInstallerMessageReady, {}},
        {TVKInstallerMessageReady, QByteArray(TVKInstallerMessageCodec::MaxReadyNonceBytes, 'n')},
        {TVKInstallerMessageRelayedOutput, "Unpacking qz-test (1.0) ...\n"},
        {TVKInstallerMessageRelayedError, "dpkg: error processing package qz-test\n"},
    };
    for (const auto &[id, payload] : messages) {
        const Result<TVKInstallerMessage> decoded = TVKInstallerMessageCodec::decode(TVKInstallerMessageCodec::encode(id, payload));
        ASSERT_TRUE(decoded.ok()) << id;
        EXPECT_EQ(decoded.value().identifier, id);
        EXPECT_EQ(decoded.value().payload, payload);
    }
}

TEST(InstallerMessageCodec, RefusesMalformedDatagrams) {
    struct Case {
        const char *name;
        QByteArray datagram;
        int code;
    };
    const qsizetype max = TVKInstallerMessageCodec::MaxPayloadBytes;
    // Each row breaks one rule and names the error expected for it. "Half a header" keeps 7 of the
    // 12 bytes. Identifier 0xFFFFFFFF is -1 when read as signed, so a check against the upper
    // bound alone would let it through. The row near 4 GiB carries no payload at all yet expects
    // TooLarge, not LengthMismatch, so the limit has to be tested before the lengths are compared.
    const std::vector<Case> cases = {
        {"empty", {}, TVKInstallerMessageCodec::Truncated},
        {"half a header", channelHeader("QZI1", 3, 0).left(7), TVKInstallerMessageCodec::Truncated},
        {"other magic", channelHeader("QZI2", 3, 1) + "a", TVKInstallerMessageCodec::BadMagic},
        {"identifier 8", channelHeader("QZI1", 8, 0), TVKInstallerMessageCodec::UnknownIdentifier},
        {"identifier wraps negative", channelHeader("QZI1", 0xFFFFFFFF, 0), TVKInstallerMessageCodec::UnknownIdentifier},
        {"length says more", channelHeader("QZI1", 3, 5) + "abc", TVKInstallerMessageCodec::LengthMismatch},
        {"length says less", channelHeader("QZI1", 3, 1) + "abc", TVKInstallerMessageCodec::LengthMismatch},
        {"length beyond the limit", channelHeader("QZI1", 3, quint32(max + 1)) + QByteArray(max + 1, 'x'),
         TVKInstallerMessageCodec::TooLarge},
        {"length near 4 GiB", channelHeader("QZI1", 3, 0xFFFFFFF0u), TVKInstallerMessageCodec::TooLarge},
        {"ready with more than a nonce", channelHeader("QZI1", 5, 65) + QByteArray(65, 'x'),
         TVKInstallerMessageCodec::UnexpectedPayload},
    };
    for (const Case &c : cases) {
        const Result<TVKInstallerMessage> decoded = TVKInstallerMessageCodec::decode(c.datagram);
        // Stops before error() is read from a result that succeeded; the row's name tells which
        // case failed.
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().code, c.code) << c.name;
    }
}

TEST(InstallerMessageCodec, CutsTextBetweenCharacters) {
    struct Case {
        const char *name;
        QByteArray bytes;
        qsizetype limit;
        qsizetype expected;
    };
    const QByteArray euro = "\xE2\x82\xAC";        // three bytes
    const QByteArray smile = "\xF0\x9F\x98\x80";   // four bytes
    // "ab" plus the euro sign is 5 bytes: a limit of 4 falls inside the sign, so the cut moves
    // back to 2, while a limit of 5 keeps it whole. A character still incomplete at the end is
    // left out even when the limit is far off, so the answer can be 0. Continuation bytes with no
    // lead byte can never become a character, so they are passed on instead of being held back.
    const std::vector<Case> cases = {
        {"ascii within the limit", "abc", 10, 3},
        {"ascii at the limit", "abcdef", 4, 4},
        {"limit inside a three-byte character", "ab" + euro, 4, 2},
        {"limit after a whole character", "ab" + euro + "c", 5, 5},
        {"incomplete character at the end", "ab" + euro.left(2), 10, 2},
        {"incomplete four-byte character", smile.left(3), 10, 0},
        {"complete four-byte character", smile, 10, 4},
        {"stray continuation bytes pass", "\x80\x80\x80\x80\x80", 10, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVKInstallerMessageCodec::utf8PrefixLength(c.bytes, c.limit), c.expected) << c.name;
}

TEST(InstallerChannel, NamesAndMarkers) {
    const QString name = TVKInstallerChannel::makeServiceName(QStringLiteral("com.qz.pravon"));
    // The expected form is the given prefix, a hyphen and an upper-case UUID without braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^com\\.qz\\.pravon-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    // The same prefix must give a new name on each call, or two channels would meet at one
    // address.
    EXPECT_NE(name, TVKInstallerChannel::makeServiceName(QStringLiteral("com.qz.pravon")));
    // The path holds a blank and "%@" to show that it is put in literally and not read as a
    // format.
    EXPECT_EQ(TVKInstallerChannel::packageMarker(QStringLiteral("/t/a %@.deb")), QStringLiteral("[---- running package </t/a %@.deb> ---]"));
}

TEST(IPCSocket, CarriesDatagramsAndSeesThePeerGo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s"));
    Result<TVKIPCSocketRef> listener = TVKIPCSocket::listenAt(path);
    ASSERT_TRUE(listener.ok()) << listener.error().toString().toStdString();
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
    // The first listener is still open, so its socket file must not be taken over.
    EXPECT_FALSE(TVKIPCSocket::listenAt(path).ok()) << "a second listener at the same path";

    // Connecting and accepting can run one after the other in a single thread because the kernel
    // queues the connection until it is accepted.
    Result<TVKIPCSocketRef> client = TVKIPCSocket::connectTo(path);
    ASSERT_TRUE(client.ok());
    auto accepted = listener.value()->accept();
    // Two things are checked: that accept did not fail, and that it really holds a connection,
    // since an ok result may be empty.
    ASSERT_TRUE(accepted.ok() && accepted.value());
    const TVKIPCSocketRef server = *accepted.value();

    const Result<TVKIPCSocket::Credentials> creds = server->peerCredentials();
    ASSERT_TRUE(creds.ok());
    // Both ends belong to this process, so the peer's process id is our own.
    EXPECT_EQ(creds.value().pid, ::getpid());

    // Both are sent before either is read, so a byte stream could hand over "onetwo!" in one
    // piece; datagrams must keep their bounds.
    ASSERT_TRUE(client.value()->send("one").ok());
    ASSERT_TRUE(client.value()->send("two!").ok());
    auto first = server->receive(5000, 100);
    auto second = server->receive(5000, 100);
    ASSERT_TRUE(first.ok() && first.value() && second.ok() && second.value());
    EXPECT_EQ(*first.value(), "one");
    EXPECT_EQ(*second.value(), "two!");

    // Nothing is queued, and a wait of -1 must come back at once with an ok result and no value,
    // which keeps "no message yet" apart from a failure.
    auto none = server->receive(-1, 100);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value());

    // Seven bytes against a limit of 3 must be an error, not the cut-off text "too". The datagram
    // is used up by this, as the next receive expects Closed and not the same message again.
    ASSERT_TRUE(client.value()->send("toolong").ok());
    auto oversized = server->receive(5000, 3);
    ASSERT_FALSE(oversized.ok());
    EXPECT_EQ(oversized.error().code, TVKIPCSocket::Oversized);

    client.value()->close();
    auto closed = server->receive(5000, 100);
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().code, TVKIPCSocket::Closed);
    EXPECT_FALSE(server->send("x").ok());

    listener.value()->close();
    EXPECT_FALSE(QFileInfo::exists(path)) << "the socket file goes with the listener";
}

// A peer that ends without reading what it was sent (Pakrun refusing a message and exiting)
// must still be heard to its last message before its close.
TEST(IPCSocket, APeerThatClosesUnreadIsHeardToItsLastMessage) {
    int ends[2];
    // Gives two connected ends with no path or listener. SOCK_SEQPACKET keeps message bounds and
    // still reports the end of the connection.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const TVKIPCSocketRef here = TVKIPCSocket::adopt(ends[0]);
    const TVKIPCSocketRef peer = TVKIPCSocket::adopt(ends[1]);
    // Left unread on purpose: when a Unix socket closes with data still waiting in it, Linux
    // reports a connection reset to the other end, and that error can come up ahead of messages
    // already queued there.
    ASSERT_TRUE(here->send("never read").ok());
    ASSERT_TRUE(peer->send("last words").ok());
    ASSERT_TRUE(peer->send("end").ok());
    peer->close();

    for (const char *expected : {"last words", "end"}) {
        auto message = here->receive(5000, 100);
        ASSERT_TRUE(message.ok()) << message.error().toString().toStdString();
        ASSERT_TRUE(message.value());
        EXPECT_EQ(*message.value(), expected);
    }
    // The close is reported once both queued messages have been read, not in place of one of them.
    auto closed = here->receive(5000, 100);
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().code, TVKIPCSocket::Closed);
}

// On a sequenced-packet socket a datagram of no bytes reads as 0 bytes, as the end of the
// connection does: it is a datagram (with its sender), what follows it is still read, and only
// the real end is the close.
TEST(IPCSocket, AnEmptyDatagramIsNotTheEnd) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const TVKIPCSocketRef here = TVKIPCSocket::adopt(ends[0]);
    const TVKIPCSocketRef peer = TVKIPCSocket::adopt(ends[1]);
    // (Datagrams sent before the receiver passes credentials come with process 0.)
    ASSERT_TRUE(here->passCredentials().ok());
    // An empty datagram comes first, then one with bytes behind it, then two in a row right before
    // the close, where they are hardest to tell from the end.
    for (const QByteArray &datagram : {QByteArray(), QByteArray("after"), QByteArray(), QByteArray()})
        ASSERT_TRUE(peer->send(datagram).ok());
    peer->close();

    for (const QByteArray &expected : {QByteArray(), QByteArray("after"), QByteArray(), QByteArray()}) {
        // Declared inside the loop so that a process id left from the previous message cannot
        // satisfy the check below.
        TVKIPCSocket::Credentials sender;
        auto message = here->receive(5000, 100, &sender);
        ASSERT_TRUE(message.ok()) << "read as the end before \"" << expected.constData() << "\": "
                                  << message.error().toString().toStdString();
        ASSERT_TRUE(message.value());
        EXPECT_EQ(*message.value(), expected);
        EXPECT_EQ(sender.pid, ::getpid());
    }
    // Asked twice because the end must stay the end: a second read may not turn into an empty
    // datagram.
    for (int again = 0; again < 2; ++again) {
        auto closed = here->receive(5000, 100);
        ASSERT_FALSE(closed.ok());
        EXPECT_EQ(closed.error().code, TVKIPCSocket::Closed);
    }
}

// The process-wide umask belongs to every thread: making a listening socket must never change it,
// not even for a moment, and the socket file is 0600 whatever the umask is.
TEST(IPCSocket, ListeningLeavesTheProcessUmaskAlone) {
    QTemporaryDir dir;
    // With umask 0 nothing is masked off, so 0600 has to come from listenAt itself. The old value
    // is kept to be put back after the loop.
    const mode_t original = ::umask(0);
    // Reads the mask from /proc because umask() can report it only by setting it, which would
    // disturb the very thing being watched. "Umask:\t0022" loses its first 6 characters and the
    // tab, and is read as octal. A failure gives -1, which the watcher counts as a change, so an
    // unreadable mask fails the test.
    auto currentUmask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return line.mid(6).trimmed().toInt(nullptr, 8);
        return -1;
    };
    std::atomic<bool> done {false};
    std::atomic<int> changed {0};
    std::thread watcher([&] {
        while (!done.load())
            if (currentUmask() != 0)
                ++changed;
    });
    // A flag and not an ASSERT in the loop: returning early would destroy a thread that has not
    // been joined, which ends the program, and would leave the umask at 0.
    bool modesRight = true;
    // Many rounds give the watcher a fair chance to catch a brief change, and the first one caught
    // ends the loop. Each round uses its own path.
    for (int i = 0; i < 2000 && changed.load() == 0; ++i) {
        const QString path = dir.filePath(QStringLiteral("s%1").arg(i));
        Result<TVKIPCSocketRef> listener = TVKIPCSocket::listenAt(path);
        // Qt gives each class of user one hex digit, so 0x0777 keeps user, group and other and
        // drops the separate owner bits; ReadUser | WriteUser is 0x0600.
        if (!listener.ok() || (QFileInfo(path).permissions() & 0x0777) != (QFile::ReadUser | QFile::WriteUser))
            modesRight = false;
    }
    // Must come before join, or the watcher would loop on and join would not return.
    done = true;
    watcher.join();
    ::umask(original);
    EXPECT_TRUE(modesRight) << "every socket file is 0600 under umask 0";
    EXPECT_EQ(changed.load(), 0) << "another thread saw the umask change";
}

TEST(IPCPeerIdentity, ReadsTheStartTimeWhateverTheCommandName) {
    struct Case {
        const char *name;
        QByteArray stat;
        std::optional<quint64> expected;
    };
    // Starts at field 3 of the stat line, the state. The fillers 4 to 21 equal their own field
    // numbers, so 987654 stands at field 22, the start time, and a miscount shows which field was
    // read.
    const QByteArray tail = " S 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 987654 23 24";
    // The command name may hold blanks and parentheses, so fields can be counted only from the
    // last closing one. Splitting "42 (a) b (c)" at blanks would shift everything by two and give
    // 20 instead of 987654.
    const std::vector<Case> cases = {
        {"plain", "42 (pravon)" + tail, 987654},
        {"blanks and parentheses in the name", "42 (a) b (c)" + tail, 987654},
        {"too few fields", "42 (x) S 1 2 3", std::nullopt},
        {"no parenthesis", "42 x S" + tail, std::nullopt},
        {"not a number", "42 (x) S 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 later 23", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVKIPCPeerIdentity::parseStartTime(c.stat), c.expected) << c.name;
}

TEST(IPCPeerIdentity, KnowsWhenAProcessHasGone) {
    const Result<TVKIPCPeerIdentity> self = TVKIPCPeerIdentity::ofProcess(::getpid());
    ASSERT_TRUE(self.ok());
    EXPECT_EQ(self.value().uid, ::geteuid());
    EXPECT_EQ(self.value().executable, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    EXPECT_TRUE(self.value().isStillRunning());

    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    // The process id is valid only once the child has started.
    ASSERT_TRUE(child.waitForStarted());
    const Result<TVKIPCPeerIdentity> identity = TVKIPCPeerIdentity::ofProcess(pid_t(child.processId()));
    ASSERT_TRUE(identity.ok());
    EXPECT_TRUE(identity.value().isStillRunning());
    child.kill();
    // Waiting also reaps the child; a killed process that has not been reaped would still have its
    // entry in /proc.
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_FALSE(identity.value().isStillRunning());

    // Stands in for a reused process id: the id is that of this running test, but the start time
    // is one off, so the id alone must not be enough.
    TVKIPCPeerIdentity reused = self.value();
    reused.startTime += 1;
    EXPECT_FALSE(reused.isStillRunning()) << "the same id with another start time is another process";
}

} // namespace pravon
