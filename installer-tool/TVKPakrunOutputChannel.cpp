#include "installer-tool/TVKPakrunOutputChannel.h"

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

namespace pravon {

std::shared_ptr<TVKPakrunOutputChannel> TVKPakrunOutputChannel::channelWithPortName(const QString &portName) {
    TVKIPCMessageSenderRef sender = TVKIPCMessageSender::senderForRegisteredListenerWithName(portName);
    if (!sender)
        return nullptr;
    return std::make_shared<TVKPakrunOutputChannel>(std::move(sender));
}

TVKPakrunOutputChannel::TVKPakrunOutputChannel(TVKIPCMessageSenderRef messageSender)
    : messageSender_(std::move(messageSender)),
      queue_(DispatchQueue::makeSerial(QStringLiteral("com.qz.pakrun.output"))),
      dispatchGroup_(DispatchGroup::make()) {}

TVKPakrunOutputChannel::~TVKPakrunOutputChannel() = default;

Status TVKPakrunOutputChannel::writeReadyMarker() {
    return messageSender_->sendEmptyMessageWithID(TVKInstallerMessageReady, 0);
}

Status TVKPakrunOutputChannel::writeOutput(const QString &text) { return writeString(text, TVKInstallerMessageOutput); }

Status TVKPakrunOutputChannel::writeError(const QString &text) { return writeString(text, TVKInstallerMessageError); }

Status TVKPakrunOutputChannel::writeString(const QString &text, std::uint32_t messageID) {
    if (text.isEmpty())
        return {};
    return sendPieces(*messageSender_, text.toUtf8(), messageID);
}

Status TVKPakrunOutputChannel::sendPieces(const TVKIPCMessageSender &sender, const QByteArray &bytes, std::uint32_t messageID) {
    QByteArrayView rest(bytes);
    while (!rest.isEmpty()) {
        qsizetype length = TVKInstallerMessageCodec::utf8PrefixLength(rest, TVKInstallerMessageCodec::MaxPayloadBytes);
        if (length == 0)
            length = std::min(rest.size(), TVKInstallerMessageCodec::MaxPayloadBytes);
        const Status sent = sender.sendMessageWithID(messageID, rest.first(length).toByteArray(), 0);
        if (!sent)
            return sent;
        rest = rest.sliced(length);
    }
    return {};
}

void TVKPakrunOutputChannel::scheduleOutputData(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return;
    std::weak_ptr<TVKPakrunOutputChannel> weakSelf = weak_from_this();
    dispatchGroup_->async(queue_, [weakSelf, bytes] {
        if (const std::shared_ptr<TVKPakrunOutputChannel> self = weakSelf.lock())
            (void)sendPieces(*self->messageSender_, bytes, TVKInstallerMessageOutput);
    });
}

void TVKPakrunOutputChannel::synchronize() { dispatchGroup_->wait(); }

} // namespace pravon
