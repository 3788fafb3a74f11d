#include "tests/installer-tool/FakePravon.h"

#include "platform/foundation/UserFolders.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"
#include "tests/installer-tool/PakrunTestbed.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <unistd.h>

namespace pravon::test {

FakePravon::FakePravon(const PakrunTestbed &bed, const QString &serviceName)
    : FakePravon(bed.path(QStringLiteral("runtime/") + serviceName)) {}

FakePravon::FakePravon(const QString &socketPath) : socketPath_(socketPath) {
    Result<TVKIPCSocketRef> listener = TVKIPCSocket::listenAt(socketPath_);
    if (listener)
        listener_ = listener.value();
    pakrun_.setProcessChannelMode(QProcess::ForwardedChannels);
}

FakePravon::~FakePravon() {
    if (pakrun_.state() != QProcess::NotRunning) {
        pakrun_.kill();
        pakrun_.waitForFinished(10000);
    }
}

QStringList FakePravon::arguments(const QString &origin) const {
    return {QString::number(QCoreApplication::applicationPid()), socketPath_,
            origin.isNull() ? PakrunTestbed::origin() : origin};
}

bool FakePravon::start(const QStringList &arguments) {
    pakrun_.start(PakrunTestbed::pakrunPath(), arguments);
    return pakrun_.waitForStarted(30000);
}

bool FakePravon::waitForConnection(int timeoutMs) {
    if (!listener_)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!connection_) {
        Result<std::optional<TVKIPCSocketRef>> accepted = listener_->accept();
        if (accepted && accepted.value()) {
            connection_ = *accepted.value();
            return true;
        }
        // Once Pakrun has ended, a connection it made is already queued.
        if (pakrun_.state() == QProcess::NotRunning) {
            accepted = listener_->accept();
            if (accepted && accepted.value())
                connection_ = *accepted.value();
            return connection_ != nullptr;
        }
        if (deadline.hasExpired())
            return false;
        pakrun_.waitForFinished(20);
    }
    return true;
}

bool FakePravon::readOne(int timeoutMs) {
    Result<std::optional<QByteArray>> datagram = connection_->receive(timeoutMs, TVKInstallerMessageCodec::MaxDatagramBytes);
    if (!datagram || !datagram.value())
        return false;
    const Result<TVKInstallerMessage> message = TVKInstallerMessageCodec::decode(*datagram.value());
    if (!message)
        return true;
    const QString text = QString::fromUtf8(message.value().payload);
    switch (message.value().identifier) {
    case TVKInstallerMessageReady:
        if (++readyMessages == 1)
            readyNonce = message.value().payload;
        break;
    case TVKInstallerMessageOutput:
    case TVKInstallerMessageRelayedOutput:
        output += text;
        if (message.value().identifier == TVKInstallerMessageRelayedOutput)
            break;
        ownOutput += text;
        if (ownOutput.endsWith(TVKInstallerChannel::EndOfStreamMarker)) {
            ownOutput.chop(TVKInstallerChannel::EndOfStreamMarker.size());
            output.chop(TVKInstallerChannel::EndOfStreamMarker.size());
            outputEnded = true;
        }
        break;
    case TVKInstallerMessageError:
    case TVKInstallerMessageRelayedError:
        error += text;
        if (message.value().identifier == TVKInstallerMessageRelayedError)
            break;
        ownError += text;
        if (ownError.endsWith(TVKInstallerChannel::EndOfStreamMarker)) {
            ownError.chop(TVKInstallerChannel::EndOfStreamMarker.size());
            error.chop(TVKInstallerChannel::EndOfStreamMarker.size());
            errorEnded = true;
        }
        break;
    default:
        break;
    }
    return true;
}

bool FakePravon::waitForReady(int timeoutMs) {
    if (!waitForConnection(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (readyMessages == 0 && !deadline.hasExpired())
        if (!readOne(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
    return readyMessages > 0;
}

QByteArray FakePravon::packageList(const QByteArray &marker, const QString &paths) {
    // Where Pravon's private folder lies, without making it or mending its mode as Pravon's own
    // look-up does (a test may have spoilt it on purpose).
    const QFileInfo folder(QDir(QDir::tempPath()).filePath(UserFolders::temporaryFolderName(::geteuid())));
    const QString path = folder.canonicalFilePath().isEmpty() ? folder.absoluteFilePath() : folder.canonicalFilePath();
    return TVKInstallerChannel::packageListText(QString::fromUtf8(marker), path, {paths}).toUtf8();
}

bool FakePravon::send(std::uint32_t identifier, const QByteArray &payload) {
    return connection_ && connection_->send(TVKInstallerMessageCodec::encode(identifier, payload), 30000).ok();
}

void FakePravon::collect(int timeoutMs) {
    if (!connection_ && !waitForConnection(timeoutMs))
        return;
    QDeadlineTimer deadline(timeoutMs);
    while (!(outputEnded && errorEnded) && !deadline.hasExpired())
        if (!readOne(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
}

int FakePravon::waitForExit(int timeoutMs) {
    if (!pakrun_.waitForFinished(timeoutMs) && pakrun_.state() != QProcess::NotRunning)
        return -1;
    return pakrun_.exitStatus() == QProcess::NormalExit ? pakrun_.exitCode() : -1;
}

} // namespace pravon::test
