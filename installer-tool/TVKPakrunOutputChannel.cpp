/*
 * Sends text over one IPC connection by two paths. Direct writes run sendPieces on the calling
 * thread and return its Status. Scheduled pieces are queued under mutex_, and one sending thread
 * swaps out the whole queue and sends it with the lock released, discarding send results. Nothing
 * orders the two paths against each other, so a direct write that must follow scheduled output
 * needs synchronize() first.
 */
#include "installer-tool/TVKPakrunOutputChannel.h"

#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

namespace pravon {

std::shared_ptr<TVKPakrunOutputChannel> TVKPakrunOutputChannel::channelWithPortName(const QString &portName) {
    TVKIPCMessageSenderRef sender = TVKIPCMessageSender::senderForRegisteredListenerWithName(portName);
    if (!sender)
        return nullptr;
    return std::make_shared<TVKPakrunOutputChannel>(std::move(sender));
}

// thread_ is declared last, so the mutex, condition, queue and flags it uses exist before
// sendScheduled() starts.
TVKPakrunOutputChannel::TVKPakrunOutputChannel(TVKIPCMessageSenderRef messageSender)
    : messageSender_(std::move(messageSender)), thread_([this] { sendScheduled(); }) {}

TVKPakrunOutputChannel::~TVKPakrunOutputChannel() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex although atomic: otherwise the sender could test its wait condition,
        // miss the notification and sleep on, and join() would hang.
        stopping_ = true;
        scheduled_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void TVKPakrunOutputChannel::sendScheduled() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !scheduled_.empty(); });
        if (stopping_)
            return;
        // Everything scheduled so far goes out as one burst, in order.
        std::deque<Scheduled> burst;
        burst.swap(scheduled_);
        // Raised before unlocking, since the queue is already empty and synchronize() would
        // otherwise return with the burst still unsent.
        sending_ = true;
        lock.unlock();
        sendBurst(burst);
        lock.lock();
        sending_ = false;
        if (scheduled_.empty())
            changed_.notify_all();
    }
}

void TVKPakrunOutputChannel::sendBurst(const std::deque<Scheduled> &burst) {
    // Consecutive pieces share a message, up to the payload limit. A piece that is not valid
    // UTF-8 goes in a message of its own, so that the reader, which drops such a message, loses
    // that piece alone and not its neighbours.
    QByteArray joined;
    const auto sendJoined = [&] {
        if (!joined.isEmpty())
            (void)sendPieces(*messageSender_, joined, TVKInstallerMessageRelayedOutput);
        joined.clear();
    };
    for (const Scheduled &scheduled : burst) {
        // Read without the lock between pieces, so that destruction need not wait for the rest of
        // a long burst; text gathered in joined is dropped too.
        if (stopping_.load(std::memory_order_relaxed))
            return;
        const QByteArray &piece = scheduled.bytes;
        if (scheduled.own) {
            // Earlier tool output must leave first to keep the scheduled order.
            sendJoined();
            (void)sendPieces(*messageSender_, piece, TVKInstallerMessageOutput);
            continue;
        }
        const bool valid = QByteArrayView(piece).isValidUtf8();
        // With 10 bytes of room left, a 20-byte piece sends what is gathered and starts the next
        // message whole.
        if (!valid || joined.size() + piece.size() > TVKInstallerMessageCodec::MaxPayloadBytes)
            sendJoined();
        if (!valid || piece.size() > TVKInstallerMessageCodec::MaxPayloadBytes) {
            (void)sendPieces(*messageSender_, piece, TVKInstallerMessageRelayedOutput);
            continue;
        }
        if (joined.isEmpty())
            joined.reserve(TVKInstallerMessageCodec::MaxPayloadBytes);
        joined.append(piece);
    }
    sendJoined();
}

Status TVKPakrunOutputChannel::writeReadyMarker(const QByteArray &nonce) {
    return messageSender_->sendMessageWithID(TVKInstallerMessageReady, nonce, 0);
}

Status TVKPakrunOutputChannel::writeOutput(const QString &text) {
    return writeString(text, TVKInstallerMessageOutput);
}

Status TVKPakrunOutputChannel::writeError(const QString &text) {
    return writeString(text, TVKInstallerMessageError);
}

Status TVKPakrunOutputChannel::writeRelayedError(const QString &text) {
    return writeString(text, TVKInstallerMessageRelayedError);
}

Status TVKPakrunOutputChannel::writeString(const QString &text, std::uint32_t messageID) {
    if (text.isEmpty())
        return {};
    return sendPieces(*messageSender_, text.toUtf8(), messageID);
}

Status TVKPakrunOutputChannel::sendPieces(const TVKIPCMessageSender &sender, const QByteArray &bytes,
                                          std::uint32_t messageID) {
    QByteArrayView rest(bytes);
    while (!rest.isEmpty()) {
        qsizetype length =
            TVKInstallerMessageCodec::utf8PrefixLength(rest, TVKInstallerMessageCodec::MaxPayloadBytes);
        // A zero prefix would never shorten rest and the loop would not end, so a plain byte cut
        // is taken instead.
        if (length == 0)
            length = std::min(rest.size(), TVKInstallerMessageCodec::MaxPayloadBytes);
        const Status sent = sender.sendMessageWithID(messageID, rest.first(length).toByteArray(), 0);
        // Pieces before the failed one have already gone out.
        if (!sent)
            return sent;
        rest = rest.sliced(length);
    }
    return {};
}

void TVKPakrunOutputChannel::scheduleOutputData(const QByteArray &bytes) {
    schedule({bytes, false});
}

void TVKPakrunOutputChannel::scheduleOwnOutput(const QByteArray &bytes) {
    schedule({bytes, true});
}

void TVKPakrunOutputChannel::schedule(Scheduled piece) {
    if (piece.bytes.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        scheduled_.push_back(std::move(piece));
    }
    // The sender and synchronize() wait on the same condition; waking just one could pick the
    // wrong thread.
    changed_.notify_all();
}

void TVKPakrunOutputChannel::synchronize() {
    std::unique_lock lock(mutex_);
    // Stopping also ends the wait, in which case pieces may have been dropped.
    changed_.wait(lock, [this] { return stopping_ || (scheduled_.empty() && !sending_); });
}

} // namespace pravon
