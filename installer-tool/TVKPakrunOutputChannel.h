// Pakrun's sending end of the installer channel: the ready message and its output and error
// texts to Pravon, either at once or in the background (the installer's output, in the order in
// which it was scheduled), and a wait until every background send is done.
//
// Threads: the at-once sends and synchronize() on Pakrun's main thread; background sends on the
// channel's serial queue. A background send whose channel has gone by then is dropped. Owns: its
// sender (and so the connection) and its queue.
#pragma once

#include "software/installer/TVKIPCMessageSender.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pravon {

class DispatchGroup;
class DispatchQueue;

class TVKPakrunOutputChannel : public std::enable_shared_from_this<TVKPakrunOutputChannel> {
public:
    // A channel to the socket registered under `portName`; nullptr when none can be made.
    static std::shared_ptr<TVKPakrunOutputChannel> channelWithPortName(const QString &portName);
    explicit TVKPakrunOutputChannel(TVKIPCMessageSenderRef messageSender);
    ~TVKPakrunOutputChannel();

    const TVKIPCMessageSenderRef &messageSender() const { return messageSender_; }

    // Message 5. The reply comes back on the same connection.
    Status writeReadyMarker();
    // Messages 3 and 4 at once. An empty text sends nothing and succeeds; a text longer than one
    // message goes out in several, cut between characters.
    Status writeOutput(const QString &text);
    Status writeError(const QString &text);
    // Message 3 in the background; empty bytes are dropped.
    void scheduleOutputData(const QByteArray &bytes);
    // Returns when every background send scheduled so far has finished.
    void synchronize();

private:
    Status writeString(const QString &text, std::uint32_t messageID);
    static Status sendPieces(const TVKIPCMessageSender &sender, const QByteArray &bytes, std::uint32_t messageID);

    TVKIPCMessageSenderRef messageSender_;
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<DispatchGroup> dispatchGroup_;
};

using TVKPakrunOutputChannelRef = std::shared_ptr<TVKPakrunOutputChannel>;

} // namespace pravon
