// Pakrun's sending end of the installer channel: the ready message and its output and error
// texts to Pravon, either at once or in the background (the installer's output, in the order in
// which it was scheduled), and a wait until every background send is done. Pakrun's own texts
// (messages 3 and 4, the only ones read for markers) and the package tool's (messages 6 and 7)
// go apart.
//
// Threads: the at-once sends and synchronize() on Pakrun's main thread; background sends on the
// channel's own sending thread, one after another. Pieces still waiting when the channel goes are
// dropped. Owns: its sender (and so the connection) and its sending thread.
#pragma once

#include "software/installer/TVKIPCMessageSender.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace pravon {

class TVKPakrunOutputChannel {
public:
    // A channel to the socket registered under `portName`; nullptr when none can be made.
    static std::shared_ptr<TVKPakrunOutputChannel> channelWithPortName(const QString &portName);
    explicit TVKPakrunOutputChannel(TVKIPCMessageSenderRef messageSender);
    ~TVKPakrunOutputChannel();
    TVKPakrunOutputChannel(const TVKPakrunOutputChannel &) = delete;
    TVKPakrunOutputChannel &operator=(const TVKPakrunOutputChannel &) = delete;

    const TVKIPCMessageSenderRef &messageSender() const { return messageSender_; }

    // Message 5 with its nonce. The reply comes back on the same connection.
    Status writeReadyMarker(const QByteArray &nonce);
    // Pakrun's own texts, messages 3 and 4, at once. An empty text sends nothing and succeeds; a
    // text longer than one message goes out in several, cut between characters.
    Status writeOutput(const QString &text);
    Status writeError(const QString &text);
    // The package tool's error text at once, as message 7 (the same cuts).
    Status writeRelayedError(const QString &text);
    // The package tool's output, message 6, in the background; empty bytes are dropped. Pieces scheduled while the sending
    // thread is busy go out together: as many whole pieces per message as fit, in order (a
    // piece longer than a message is cut between characters, as writeOutput does).
    void scheduleOutputData(const QByteArray &bytes);
    // A text of Pakrun's own (its progress lines), message 3, in the background, in order with
    // the package tool's output: a message of its own, never joined with the tool's.
    void scheduleOwnOutput(const QByteArray &bytes);
    // Returns when every background send scheduled so far has finished.
    void synchronize();

private:
    Status writeString(const QString &text, std::uint32_t messageID);
    static Status sendPieces(const TVKIPCMessageSender &sender, const QByteArray &bytes,
                             std::uint32_t messageID);

    struct Scheduled {
        QByteArray bytes;
        bool own = false;
    };
    void schedule(Scheduled piece);
    void sendScheduled();
    void sendBurst(const std::deque<Scheduled> &burst);

    TVKIPCMessageSenderRef messageSender_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Scheduled> scheduled_;
    bool sending_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

using TVKPakrunOutputChannelRef = std::shared_ptr<TVKPakrunOutputChannel>;

} // namespace pravon
