// Pravon's reader of Pakrun's streams: what it reports for a sequence of messages, and whom it
// lets speak on the channel.
#include "software/installer/TVKIPCMessageSender.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerOutputReader.h"
#include "software/installer/TVKInstallerOutputReaderDelegate.h"
#include "tests/support/EventLoopWait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pravon {

namespace {

// Checks what the installer output reader tells its delegate, by writing each delegate call into
// one ordered list of short strings and comparing that list with the expected one. The table test
// hands messages straight to the reader, with no socket and no event loop. The two socket tests
// put reader and sender in the same process, joined through a path in a temporary directory, and
// must let the event loop run before a call can show up. In each of them the delegate, and the
// peer check where there is one, is set before the reader is opened.
class ReaderEvents : public TVKInstallerOutputReaderDelegate {
public:
    // Calls in the order they came, so that one comparison covers their number, order and values
    // together.
    QStringList events;
    void installerOutputReaderIsReadyForData(TVKInstallerOutputReader &, TVKIPCSocketRef) override { events << "ready"; }
    void installerOutputReaderDidStartProcessingPackage(TVKInstallerOutputReader &, const QString &path) override {
        events << "start " + path;
    }
    void installerOutputReaderDidReportProgress(TVKInstallerOutputReader &, float progress) override {
        // The figures expected here, such as 12.5 and 20.25, are exact in binary, so widening the
        // float to double adds no stray digits to the text. A value like 12.3 would print with a
        // long tail. Whole numbers print without a point: 25.0 becomes "progress 25".
        events << QStringLiteral("progress %1").arg(double(progress));
    }
    void installerOutputReaderDidFinish(TVKInstallerOutputReader &) override { events << "finish"; }
    void installerOutputReaderDidReportError(TVKInstallerOutputReader &, const Error &error) override {
        // The angle brackets make an empty message visible as "error 5 <>" and show a line break
        // left at the end of a text.
        events << QStringLiteral("error %1 <%2>").arg(error.code).arg(error.userInfo.value("InstallerErrorMessage").toString());
    }
};

// One message as it reaches the reader. Where a text is cut into messages matters: a package
// marker must fill one message exactly, while figures, the end marker and the error marker may run
// across several.
struct Piece {
    quint32 id;
    QByteArray text;
};

// Output and error stream each end with their own copy of this marker, and "finish" is expected
// only once both have arrived.
const QByteArray kEnd = "[---- end of stream ----]\n";
// The error text gathered before this marker becomes the message of the error, without the line
// break at its end: "first\n" followed by the marker gives "first".
const QByteArray kErr = "[---- installer error ----]\n";
// Sent by Pakrun, this marker is dropped from the error message; printed by the package tool, it
// stays in as ordinary text.
const QByteArray kBegin = "[---- begin of stream ----]\n";

} // namespace

TEST(InstallerOutputReader, StreamCases) {
    struct Case {
        const char *name;
        std::vector<Piece> pieces;
        QStringList expected;
    };
    // The table tells texts apart by identifier: only those sent as O and E can carry a marker or
    // a figure that counts. Relayed error text still ends up in the message of an error that
    // Pakrun itself signals.
    const quint32 O = TVKInstallerMessageOutput, E = TVKInstallerMessageError, R = TVKInstallerMessageReady;
    // What the package tool printed, relayed apart from Pakrun's own texts.
    const quint32 RO = TVKInstallerMessageRelayedOutput, RE = TVKInstallerMessageRelayedError;
    // "progress 100" comes from the end of the output stream and needs no figure: the case whose
    // error stream stays open still expects it, but no "finish". A figure is read from the joined
    // text, so "% 1" and "2.5 [" give 12.5 once. After an error neither "progress 100" nor
    // "finish" follows, even when both end markers arrive later.
    const std::vector<Case> cases = {
        {"two packages, end reports 100",
         {{R, {}}, {O, "[---- running package </d/a.deb> ---]"}, {O, "unpacking\n"}, {O, "[---- running package </d/b.deb> ---]"},
          {O, kEnd}, {E, kEnd}},
         {"ready", "start /d/a.deb", "start /d/b.deb", "progress 100", "finish"}},
        {"a second ready message is ignored", {{R, {}}, {R, {}}, {O, kEnd}, {E, kEnd}}, {"ready", "progress 100", "finish"}},
        // Pakrun sends each package marker as a message of its own: the whole message is the
        // marker, and its path everything between the marker's head and tail.
        {"a path with spaces", {{O, "[---- running package </d/a b.deb> ---]"}, {O, kEnd}, {E, kEnd}},
         {"start /d/a b.deb", "progress 100", "finish"}},
        {"a marker split across messages is none; the end marker may be split",
         {{O, "[---- running pack"}, {O, "age </d/a b.deb> ---]log"}, {O, "\n" + kEnd.left(10)}, {O, kEnd.mid(10)}, {E, kEnd}},
         {"progress 100", "finish"}},
        {"a figure cut across messages counts, a marker cut at every awkward place is none",
         {{O, "% 1"}, {O, "2.5 ["}, {O, "---- running package </p"}, {O, "ath> ---"}, {O, "]"}, {O, kEnd}, {E, kEnd}},
         {"progress 12.5", "progress 100", "finish"}},
        {"a marker inside a longer text is none",
         {{O, "log [---- running package </x> ---]"}, {O, "[---- running package </y> ---]\n"}, {O, kEnd}, {E, kEnd}},
         {"progress 100", "finish"}},
        {"a downloaded file's name holding a marker's pieces is one path",
         {{O, "[---- running package </d/setup> ---][---- running package <other.deb> ---]"}, {O, kEnd}, {E, kEnd}},
         {"start /d/setup> ---][---- running package <other.deb", "progress 100", "finish"}},
        {"a path breaking the marker's line names no package",
         {{O, "[---- running package </d/line\nbreak.deb> ---]"}, {O, kEnd}, {E, kEnd}}, {"progress 100", "finish"}},
        {"end marker split across the error stream",
         {{O, kEnd}, {E, kEnd.left(5)}, {E, kEnd.mid(5)}},
         {"progress 100", "finish"}},
        {"two markers back to back are two packages",
         {{O, "[---- running package </a> ---]"}, {O, "[---- running package </b> ---]"}, {O, kEnd}, {E, kEnd}},
         {"start /a", "start /b", "progress 100", "finish"}},
        {"several figures in one text report the last; figures before a marker come first",
         {{O, "%  10.5 % 20.25\n"}, {O, "[---- running package </a> ---]"}, {O, "% 30.0 %40.5"}, {O, kEnd}, {E, kEnd}},
         {"progress 20.25", "start /a", "progress 40.5", "progress 100", "finish"}},
        {"figures without a decimal point are not progress", {{O, "50% done, % 7\n"}, {O, kEnd}, {E, kEnd}},
         {"progress 100", "finish"}},
        // The first installer-error marker judges the run at once (Pakrun stops there): the
        // package whose marker came last is the one that failed, and nothing later counts.
        {"error text with its marker", {{E, "Corrupted package"}, {E, kErr}, {O, kEnd}, {E, kEnd}},
         {"error 5 <Corrupted package>"}},
        {"marker alone gives an empty message", {{E, kErr}, {O, kEnd}, {E, kEnd}}, {"error 5 <>"}},
        {"an error mid-run is judged before any later text",
         {{O, "[---- running package </a> ---]"}, {O, "[---- running package </b> ---]"}, {O, "installer:%25.0\n"},
          {E, kBegin + "dpkg: b is broken\n"}, {E, kErr}, {O, "[---- running package </c> ---]"}, {O, kEnd}, {E, kEnd}},
         {"start /a", "start /b", "progress 25", "error 5 <dpkg: b is broken>"}},
        {"a second error marker comes too late to count",
         {{E, "first\n" + kErr}, {E, "second\n" + kErr}, {O, kEnd}, {E, kEnd}}, {"error 5 <first>"}},
        {"an error marker split across messages still judges the run",
         {{E, "why\n" + kErr.left(7)}, {E, kErr.mid(7)}, {O, kEnd}}, {"error 5 <why>"}},
        {"begin-of-stream marker alone is success", {{E, kBegin}, {O, kEnd}, {E, kEnd}}, {"progress 100", "finish"}},
        {"invalid UTF-8 and empty texts are ignored",
         {{E, "\xC3\x28" + kErr}, {E, {}}, {O, kEnd}, {E, kEnd}},
         {"progress 100", "finish"}},
        {"no judgement before both streams end", {{O, kEnd}, {E, "late"}}, {"progress 100"}},
        {"texts after a stream's end are not part of it", {{O, kEnd}, {O, "[---- running package </x> ---]"}, {E, kEnd}},
         {"progress 100", "finish"}},
        // A package's scripts may print any text, the markers' and the progress lines' too:
        // relayed, it is never a marker and never moves the progress.
        {"the package tool's output holding every marker names no package and ends nothing",
         {{O, "[---- running package </d/a.deb> ---]"},
          {RO, "[---- running package </d/b.deb> ---]\n" + kEnd + kErr + kBegin + "installer:%50.0\n"}, {RO, kEnd},
          {O, "[---- running package </d/b.deb> ---]"}, {RO, "installer:%100.0\n"}, {O, kEnd}, {E, kEnd}},
         {"start /d/a.deb", "start /d/b.deb", "progress 100", "finish"}},
        {"the package tool's figures never move the progress, Pakrun's own do",
         {{O, "[---- running package </d/a.deb> ---]"}, {RO, "% 12.3\n"}, {O, "installer:%50.0\n"},
          {RO, "Progress: % 99.9 done\n"}, {O, "installer:%75.0\n"}, {O, kEnd}, {E, kEnd}},
         {"start /d/a.deb", "progress 50", "progress 75", "progress 100", "finish"}},
        {"the package tool's error text ending in the end marker does not end the error stream",
         {{O, "[---- running package </d/a.deb> ---]"}, {E, "a:all is left unpacked\n\n"}, {RE, "dpkg: a failed\n" + kEnd},
          {E, kErr}, {O, kEnd}, {E, kEnd}},
         {"start /d/a.deb", "error 5 <a:all is left unpacked\n\ndpkg: a failed\n[---- end of stream ----]>"}},
        {"an error marker in the package tool's error text is no error",
         {{RE, kErr}, {RE, "why\n"}, {O, kEnd}, {E, kEnd}}, {"progress 100", "finish"}},
        {"the error marker removed is Pakrun's own, not one the package tool printed",
         {{RE, "why " + kErr}, {E, kErr}, {O, kEnd}, {E, kEnd}}, {"error 5 <why [---- installer error ----]>"}},
        {"a begin marker the package tool printed is kept",
         {{RE, kBegin + "why\n"}, {E, kErr}}, {"error 5 <[---- begin of stream ----]\nwhy>"}},
        {"unknown and Pravon-bound identifiers are ignored",
         {{TVKInstallerMessageStop, "stop"}, {TVKInstallerMessagePackageList, "x"}, {O, kEnd}, {E, kEnd}},
         {"progress 100", "finish"}},
    };
    for (const Case &c : cases) {
        // A new reader for each case, so that half a marker or an ended stream cannot leak into
        // the next one. The name is not used, because the messages are handed over by hand below.
        TVKInstallerOutputReader reader(nullptr, QStringLiteral("unused"));
        ReaderEvents events;
        reader.setDelegate(&events);
        reader.open();
        // The calls reach the delegate before handlePortMessage returns, which is why the list can
        // be compared right after this loop without waiting.
        for (const Piece &p : c.pieces)
            reader.handlePortMessage(p.id, p.text);
        EXPECT_EQ(events.events, c.expected) << c.name << "\n got: " << events.events.join(" | ").toStdString();
    }
}

// Only the process the reader was told to expect may speak; anyone else who finds the socket
// is turned away before a single message counts.
TEST(InstallerOutputReader, TurnsAwayAProcessItDoesNotExpect) {
    // Declared first and so destroyed last: the directory that holds the socket outlives the
    // reader and the senders.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("com.qz.pravon-test"));
    // The reader has to be registered before a sender looks up the same path. No reader comes back
    // if that fails, hence the assert.
    std::unique_ptr<TVKInstallerOutputReader> reader = TVKInstallerOutputReader::outputReaderRegisteredWithName(path);
    ASSERT_TRUE(reader);
    ReaderEvents events;
    reader->setDelegate(&events);
    // Both ends live in this process, so each connection carries the test's own process id. One
    // more than that is an id the connection cannot have, and the check refuses it.
    pid_t expected = ::getpid() + 1;
    // The variable is captured by reference: changing it further down changes the answer of this
    // same check, without setting a new one on an open reader.
    reader->setPeerCheck([&expected](const TVKIPCPeerIdentity &peer) { return peer.pid == expected; });
    reader->open();

    // Connecting still succeeds, since the refusal comes only when the reader looks at its peer.
    // The results of the sends are dropped because the connection may be closed before or after
    // them.
    const TVKIPCMessageSenderRef foreign = TVKIPCMessageSender::senderForRegisteredListenerWithName(path);
    ASSERT_TRUE(foreign);
    (void)foreign->sendEmptyMessageWithID(TVKInstallerMessageReady);
    (void)foreign->sendMessageWithID(TVKInstallerMessageOutput, kEnd);
    (void)foreign->sendMessageWithID(TVKInstallerMessageError, kEnd);
    // The refusal closes the connection: a receive on it sees the end.
    ASSERT_TRUE(test::waitFor([&] {
        auto r = foreign->port()->receive(-1, 100);
        return !r.ok();
    }));
    // Looked at only after the refusal was seen. Earlier, an empty list could just mean that the
    // messages had not been handled yet.
    EXPECT_TRUE(events.events.isEmpty()) << events.events.join(" | ").toStdString();

    // From here on this process is the expected one. The refused connection must not have used up
    // the single place, or the next sender would be turned away too.
    expected = ::getpid();
    const TVKIPCMessageSenderRef pakrun = TVKIPCMessageSender::senderForRegisteredListenerWithName(path);
    ASSERT_TRUE(pakrun);
    ASSERT_TRUE(pakrun->sendEmptyMessageWithID(TVKInstallerMessageReady).ok());
    ASSERT_TRUE(test::waitFor([&] { return events.events == QStringList {"ready"}; }));

    // A second connection, even from the expected process, is refused once one is taken.
    const TVKIPCMessageSenderRef second = TVKIPCMessageSender::senderForRegisteredListenerWithName(path);
    // This connection is made as well, but its text must not count. Had the error marker been
    // taken, the list would hold an error 5 and not end in "finish".
    ASSERT_TRUE(second);
    (void)second->sendMessageWithID(TVKInstallerMessageError, kErr);
    // The first connection has to keep working after the second was refused, so these sends must
    // succeed.
    ASSERT_TRUE(pakrun->sendMessageWithID(TVKInstallerMessageOutput, kEnd).ok());
    ASSERT_TRUE(pakrun->sendMessageWithID(TVKInstallerMessageError, kEnd).ok());
    // Three entries are "ready", "progress 100" and "finish". Waiting for the count and comparing
    // afterwards shows the actual entries when they differ.
    ASSERT_TRUE(test::waitFor([&] { return events.events.size() == 3; }));
    EXPECT_EQ(events.events, (QStringList {"ready", "progress 100", "finish"}));
}

// A connection that closes before the end markers came is reported with the same code 5 as an
// error marker, but with a fixed message, as no error text was received.
TEST(InstallerOutputReader, AChannelThatClosesEarlyIsAFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("early"));
    std::unique_ptr<TVKInstallerOutputReader> reader = TVKInstallerOutputReader::outputReaderRegisteredWithName(path);
    ASSERT_TRUE(reader);
    ReaderEvents events;
    reader->setDelegate(&events);
    // Anyone is accepted here, because this test is about the closing and not about who speaks.
    reader->setPeerCheck([](const TVKIPCPeerIdentity &) { return true; });
    reader->open();
    {
        // The inner block ends the sender's life and with it the connection. Both messages were
        // sent before that and must still be reported, ahead of the error.
        const TVKIPCMessageSenderRef pakrun = TVKIPCMessageSender::senderForRegisteredListenerWithName(path);
        ASSERT_TRUE(pakrun);
        ASSERT_TRUE(pakrun->sendEmptyMessageWithID(TVKInstallerMessageReady).ok());
        ASSERT_TRUE(pakrun->sendMessageWithID(TVKInstallerMessageOutput, "[---- running package </a> ---]").ok());
    }
    ASSERT_TRUE(test::waitFor([&] { return events.events.size() == 3; }));
    EXPECT_EQ(events.events, (QStringList {"ready", "start /a", "error 5 <The installer tool ended unexpectedly>"}));
    // The test never closes the reader; it has to do so by itself once the channel is gone.
    EXPECT_FALSE(reader->isOpened());
}

} // namespace pravon
