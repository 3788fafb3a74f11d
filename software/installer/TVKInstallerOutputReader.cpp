/*
 * Listens on a local socket, accepts one checked peer and turns its messages into delegate
 * reports. Socket notifiers, or drain without them, lead through acceptConnections and
 * readConnection to handlePortMessage, which sorts texts into an output and an error stream. Each
 * stream ends with its own end marker; when both have ended, or an installer-error marker arrives,
 * handleCompletion closes the reader and judges the run once. A delegate may delete the reader
 * during a report, so code that goes on after one checks a QPointer first.
 */
#include "software/installer/TVKInstallerOutputReader.h"

#include "base/logging/TVKLog.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"
#include "software/installer/TVKInstallerOutputReaderDelegate.h"

#include <QPointer>
#include <algorithm>
#include <QSocketNotifier>
#include <QStringDecoder>

namespace pravon {

// The name is used directly as the address to listen at. The result is null for an empty name or a
// failed listen; otherwise the reader is already listening but accepts nothing until open() is
// called.
std::unique_ptr<TVKInstallerOutputReader> TVKInstallerOutputReader::outputReaderRegisteredWithName(const QString &name) {
    if (name.isEmpty())
        return nullptr;
    Result<TVKIPCSocketRef> socket = TVKIPCSocket::listenAt(name);
    if (!socket) {
        TVKLog(LogLevel::Error, "[TVKInstallerOutputReader] - Cannot listen at %@: %@", name, socket.error().toString());
        return nullptr;
    }
    return std::make_unique<TVKInstallerOutputReader>(socket.value(), name);
}

TVKInstallerOutputReader::TVKInstallerOutputReader(TVKIPCSocketRef port, QString name)
    : port_(std::move(port)), name_(std::move(name)) {}

TVKInstallerOutputReader::~TVKInstallerOutputReader() { close(); }

// Pakrun sends each package marker as a message of its own: the whole message is the marker, and
// the path is everything between its fixed head and its fixed tail, whatever the path holds (a
// downloaded file's name may hold a marker's pieces). A path that breaks the marker's line is no
// path: that package is never named.
const QRegularExpression &TVKInstallerOutputReader::packageMatchingExpression() {
    static const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QStringLiteral("\\[---- running package <(.+)> ---\\]")),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

const QRegularExpression &TVKInstallerOutputReader::progressMatchingExpression() {
    // The per cent sign comes before the figure and a decimal point is required: "%42.50" and "%
    // 42.5" match, "42.5%" and "%42" do not.
    static const QRegularExpression expression(QStringLiteral("\\%\\s*(\\d+\\.\\d+)"), QRegularExpression::CaseInsensitiveOption);
    return expression;
}

void TVKInstallerOutputReader::open() {
    if (opened_)
        return;
    opened_ = true;
    lastProgressLocation_ = 0;
    outputDataFinished_ = false;
    errorDataFinished_ = false;
    // Without a valid port the reader still counts as open, but no notifier will wake it.
    if (port_ && port_->isValid()) {
        listenNotifier_ = new QSocketNotifier(port_->descriptor(), QSocketNotifier::Read, this);
        connect(listenNotifier_, &QSocketNotifier::activated, this, &TVKInstallerOutputReader::acceptConnections);
    }
}

void TVKInstallerOutputReader::close() {
    if (!opened_)
        return;
    // Cleared first: readConnection tests this flag before each receive, so a close() made while a
    // message is handled ends its loop. Calling close() again does nothing.
    opened_ = false;
    // A notifier has to go before its descriptor is closed, or it would watch a descriptor number
    // that is no longer valid.
    delete listenNotifier_;
    listenNotifier_ = nullptr;
    delete connectionNotifier_;
    connectionNotifier_ = nullptr;
    if (port_)
        port_->close();
    lastProgressLocation_ = 0;
}

void TVKInstallerOutputReader::acceptConnections() {
    // One activation may stand for several waiting connections, so it accepts until none is left
    // or accept fails.
    for (;;) {
        Result<std::optional<TVKIPCSocketRef>> accepted = port_->accept();
        if (!accepted || !accepted.value())
            return;
        TVKIPCSocketRef connection = *accepted.value();
        const Result<TVKIPCPeerIdentity> peer = TVKIPCPeerIdentity::ofSocketPeer(connection->descriptor());
        // Refuses everyone when no peer check is set, and refuses further connections while one is
        // held, so a later peer cannot replace the first.
        if (connection_ || !peer || !peerCheck_ || !peerCheck_(peer.value())) {
            TVKLog(LogLevel::Warning, "[TVKInstallerOutputReader] - Refused a connection from process %d",
                   peer ? int(peer.value().pid) : -1);
            connection->close();
            continue;
        }
        connection_ = connection;
        connectionNotifier_ = new QSocketNotifier(connection_->descriptor(), QSocketNotifier::Read, this);
        connect(connectionNotifier_, &QSocketNotifier::activated, this, &TVKInstallerOutputReader::readConnection);
    }
}

// Takes in what already waits on the sockets without going through the event loop. It accepts
// first, so a peer that connected and sent its messages before any notifier fired is still read.
void TVKInstallerOutputReader::drain() {
    if (!opened_)
        return;
    acceptConnections();
    if (connection_)
        readConnection();
}

void TVKInstallerOutputReader::readConnection() {
    QPointer<TVKInstallerOutputReader> alive(this);
    while (alive && opened_ && connection_) {
        const TVKIPCSocketRef connection = connection_;
        Result<std::optional<QByteArray>> datagram = connection->receive(-1, TVKInstallerMessageCodec::MaxDatagramBytes);
        if (!datagram) {
            // An oversized datagram costs only itself and reading goes on; any other receive error
            // counts as the end of the connection.
            if (datagram.error().domain == TVKIPCSocket::ErrorDomain && datagram.error().code == TVKIPCSocket::Oversized)
                continue;
            connectionClosed();
            return;
        }
        // Nothing more waits for now; the notifier calls again when data arrives.
        if (!datagram.value())
            return;
        const Result<TVKInstallerMessage> message = TVKInstallerMessageCodec::decode(*datagram.value());
        if (message)
            handlePortMessage(message.value().identifier, message.value().payload);
    }
}

void TVKInstallerOutputReader::connectionClosed() {
    delete connectionNotifier_;
    connectionNotifier_ = nullptr;
    connection_.reset();
    // A close after both end markers is the normal end. Before that the run cannot be judged from
    // its streams, so it is reported as an error.
    if (outputDataFinished_ && errorDataFinished_)
        return;
    TVKLog(LogLevel::Error, "[TVKInstallerOutputReader] - The installer tool closed the channel before the end of its streams");
    // Closed before the report, because the delegate may delete the reader and nothing may touch
    // it afterwards.
    close();
    if (delegate_)
        delegate_->installerOutputReaderDidReportError(
            *this, Error(ErrorDomain, InstallerErrorCode,
                         {{InstallerErrorMessageKey, QStringLiteral("The installer tool ended unexpectedly")}}));
}

void TVKInstallerOutputReader::handlePortMessage(std::uint32_t identifier, const QByteArray &payload) {
    if (judged_)
        return;
    if (identifier == TVKInstallerMessageReady) {
        if (readyForData_)
            return;
        // Only the first ready message counts. Flag and nonce are stored before the report, so
        // they are in place if the delegate answers from within it.
        readyForData_ = true;
        readyNonce_ = payload;
        if (delegate_)
            delegate_->installerOutputReaderIsReadyForData(*this, connection_);
        return;
    }
    const bool output = identifier == TVKInstallerMessageOutput || identifier == TVKInstallerMessageRelayedOutput;
    const bool error = identifier == TVKInstallerMessageError || identifier == TVKInstallerMessageRelayedError;
    if (!output && !error)
        return;
    if (payload.isEmpty())
        return;
    // Stateless decoding takes each message alone: a character cut between two messages is an
    // error in both, and both are dropped whole. Senders therefore have to cut at character
    // boundaries, as utf8PrefixLength does.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(payload);
    if (decoder.hasError() || text.isEmpty())
        return;
    // Only Pakrun's own texts carry markers; the package tool's are read as plain text.
    const bool own = identifier == TVKInstallerMessageOutput || identifier == TVKInstallerMessageError;
    QPointer<TVKInstallerOutputReader> alive(this);
    if (output) {
        if (outputDataFinished_)
            return;
        const bool goesOn = handleOutputData(text, own);
        if (!alive)
            return;
        if (!goesOn)
            outputDataFinished_ = true;
    } else {
        if (errorDataFinished_)
            return;
        // Needs no check that the reader still exists, since handleErrorData calls no delegate.
        if (!handleErrorData(text, own))
            errorDataFinished_ = true;
    }
    // An installer error is final: Pakrun stops at it, so the run is judged at once rather than
    // seconds later at the end of both streams. Pakrun sends its output before its error texts,
    // over one connection, so everything the failed package printed has been read by now.
    if ((outputDataFinished_ && errorDataFinished_) || ownErrorData_.contains(TVKInstallerChannel::ErrorMarker))
        handleCompletion();
}

bool TVKInstallerOutputReader::handleOutputData(const QString &text, bool own) {
    TVKLog(LogLevel::Debug, "[TVKInstallerOutputReader] - Output data: %@", text);
    QPointer<TVKInstallerOutputReader> alive(this);
    outputData_ += text;
    // The package tool's output is never a marker nor a progress figure: its scripts print what
    // they like.
    if (!own)
        return true;
    // Pakrun's own text: a package marker when the whole text is one; the figures of Pakrun's
    // texts before it are reported before it.
    const qsizetype base = ownOutputData_.size();
    ownOutputData_ += text;
    if (const QRegularExpressionMatch match = packageMatchingExpression().match(text); match.hasMatch()) {
        reportProgressBefore(base);
        if (!alive)
            return false;
        if (delegate_)
            delegate_->installerOutputReaderDidStartProcessingPackage(*this, match.captured(1));
        if (!alive)
            return false;
    }
    reportProgressBefore(ownOutputData_.size());
    if (!alive)
        return false;
    // Tested on the collected own text, so an end marker spread over several messages is still
    // found. The full output loses it only when it stands last there, as relayed output may have
    // come between its pieces.
    if (ownOutputData_.endsWith(TVKInstallerChannel::EndOfStreamMarker)) {
        ownOutputData_.chop(TVKInstallerChannel::EndOfStreamMarker.size());
        if (outputData_.endsWith(TVKInstallerChannel::EndOfStreamMarker))
            outputData_.chop(TVKInstallerChannel::EndOfStreamMarker.size());
        if (delegate_) {
            TVKLog(LogLevel::Debug, "[TVKInstallerOutputReader] - Report progress: 100%%");
            delegate_->installerOutputReaderDidReportProgress(*this, 100.0f);
        }
        return false;
    }
    return true;
}

void TVKInstallerOutputReader::reportProgressBefore(qsizetype position) {
    if (lastProgressLocation_ >= position)
        return;
    const QStringView region = QStringView(ownOutputData_).left(position);
    // A figure has to begin with a per cent sign, so text without one can be passed over for good.
    if (!region.mid(lastProgressLocation_).contains(QLatin1Char('%'))) {
        lastProgressLocation_ = position;
        return;
    }
    QRegularExpressionMatchIterator matches = progressMatchingExpression().globalMatch(region, lastProgressLocation_);
    const qsizetype searchStart = lastProgressLocation_;
    std::optional<float> figure;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        lastProgressLocation_ = match.capturedEnd();
        // Later figures overwrite earlier ones: a piece with several gives one report, the latest.
        if (match.hasCaptured(1))
            figure = match.captured(1).toFloat();
    }
    // Only a figure that begins at the last per cent sign may still grow into a match.
    const qsizetype percentInRest = region.mid(searchStart).lastIndexOf(QLatin1Char('%'));
    const qsizetype percent = percentInRest < 0 ? -1 : searchStart + percentInRest;
    // After "%12.50", a line feed and "%4", the match ends at 6 and the last sign is at 7, so the
    // next search starts at 7 and "0.00" completes 40.00. If the last sign belongs to a finished
    // match, the search moves on to position.
    lastProgressLocation_ = std::max(lastProgressLocation_, percent >= lastProgressLocation_ ? percent : position);
    if (figure && delegate_) {
        TVKLog(LogLevel::Debug, "[TVKInstallerOutputReader] - Report progress: %f", double(*figure));
        delegate_->installerOutputReaderDidReportProgress(*this, *figure);
    }
}

bool TVKInstallerOutputReader::handleErrorData(const QString &text, bool own) {
    TVKLog(LogLevel::Warning, "[TVKInstallerOutputReader] - Error data: %@", text);
    errorData_ += text;
    // Segments keep arrival order and origin, which the joined strings lose; the end marker and
    // the error marker are cut out by them.
    errorSegments_.append({own, text});
    if (!own)
        return true;
    ownErrorData_ += text;
    if (ownErrorData_.endsWith(TVKInstallerChannel::EndOfStreamMarker)) {
        // The marker goes from Pakrun's texts, wherever they were cut.
        qsizetype length = TVKInstallerChannel::EndOfStreamMarker.size();
        ownErrorData_.chop(length);
        // Walks backwards over own segments only. If the 26-character marker came as 16 and 10
        // characters with relayed text between, it cuts 10 from the last, skips the relayed one
        // and cuts 16 from the first.
        for (qsizetype i = errorSegments_.size() - 1; i >= 0 && length > 0; --i) {
            auto &[segmentOwn, segment] = errorSegments_[i];
            if (!segmentOwn)
                continue;
            const qsizetype cut = std::min(length, segment.size());
            segment.chop(cut);
            length -= cut;
        }
        errorData_.clear();
        for (const auto &segment : std::as_const(errorSegments_))
            errorData_ += segment.second;
        return false;
    }
    return true;
}

void TVKInstallerOutputReader::handleCompletion() {
    // Set before any report, so messages that still arrive are ignored and the run is judged only
    // once.
    judged_ = true;
    close();
    // The begin marker counts only at the start of the stream, as Pakrun's own text.
    const QString &begin = TVKInstallerChannel::BeginOfStreamMarker;
    if (!errorSegments_.isEmpty() && errorSegments_.first().first && ownErrorData_.startsWith(begin) &&
        errorSegments_.first().second.size() >= begin.size()) {
        // All three copies lose the same leading characters, which keeps offsets in ownErrorData_
        // in step with the segments used below.
        errorSegments_.first().second.remove(0, begin.size());
        ownErrorData_.remove(0, begin.size());
        errorData_.remove(0, begin.size());
    }
    const qsizetype marker = ownErrorData_.indexOf(TVKInstallerChannel::ErrorMarker);
    // Error text alone does not fail a run; only the marker in Pakrun's own texts does.
    if (marker < 0) {
        TVKLog(LogLevel::Info, "[TVKInstallerOutputReader] - Completed successfully");
        if (delegate_)
            delegate_->installerOutputReaderDidFinish(*this);
        return;
    }
    TVKLog(LogLevel::Error, "[TVKInstallerOutputReader] - Completed with error");
    if (delegate_) {
        // The error stream as it came, without the first installer-error marker of Pakrun's own
        // texts (a marker's text the package tool printed stays as it was printed).
        const qsizetype markerEnd = marker + TVKInstallerChannel::ErrorMarker.size();
        QString message;
        qsizetype ownPosition = 0;
        for (const auto &[own, text] : std::as_const(errorSegments_)) {
            if (!own) {
                message += text;
                continue;
            }
            // Maps the marker's range onto this segment. With the 28-character marker at 10 and a
            // first own segment of 20, from is 10 and to is 20; in the next one from is 0 and to
            // is 18, so 10 + 18 characters go. Segments wholly before or after the marker are kept
            // entire.
            const qsizetype from = std::clamp(marker - ownPosition, qsizetype(0), text.size());
            const qsizetype to = std::clamp(markerEnd - ownPosition, qsizetype(0), text.size());
            message += QStringView(text).left(from);
            message += QStringView(text).mid(to);
            ownPosition += text.size();
        }
        delegate_->installerOutputReaderDidReportError(
            *this, Error(ErrorDomain, InstallerErrorCode, {{InstallerErrorMessageKey, message.trimmed()}}));
    }
}

} // namespace pravon
