// Pravon's receiving end of the installer channel: listens at the service's socket path, takes
// the one connection of the Pakrun process it was told to expect (any other process is turned
// away), assembles Pakrun's output and error streams from its messages, finds the package
// markers (each one a whole message of Pakrun's) and the installer's progress figures, and judges
// the run at the first installer-error marker (Pakrun stops there) or else once both streams have
// ended. Markers and progress figures are read only in Pakrun's own texts (messages 3 and 4); what
// the package tool printed (messages 6 and 7) is part of the streams but never a marker, and
// never moves the progress. When the connection
// closes before both streams have ended (Pakrun died), the run is reported as failed.
//
// Threads: the main thread (socket notifiers on its event loop). Owns: the listening socket
// (its file goes with it) and the connection.
#pragma once

#include "software/installer/TVKIPCPeerIdentity.h"
#include "software/installer/TVKIPCSocket.h"

#include <QObject>
#include <QRegularExpression>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class QSocketNotifier;

namespace pravon {

class TVKInstallerOutputReaderDelegate;

class TVKInstallerOutputReader : public QObject {
    Q_OBJECT
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.software_installation");
    static inline const QString InstallerErrorMessageKey = QStringLiteral("InstallerErrorMessage");
    static constexpr int InstallerErrorCode = 5;

    // Decides whether the process at the other end of a new connection is the expected Pakrun.
    using PeerCheck = std::function<bool(const TVKIPCPeerIdentity &)>;

    // A reader listening at `name` (a socket path); nullptr for an empty name or when the
    // socket cannot be made there.
    static std::unique_ptr<TVKInstallerOutputReader> outputReaderRegisteredWithName(const QString &name);
    TVKInstallerOutputReader(TVKIPCSocketRef port, QString name);
    ~TVKInstallerOutputReader() override;

    static const QRegularExpression &packageMatchingExpression();
    static const QRegularExpression &progressMatchingExpression();

    const TVKIPCSocketRef &port() const { return port_; }
    QString name() const { return name_; }
    void setDelegate(TVKInstallerOutputReaderDelegate *delegate) { delegate_ = delegate; }
    // Without a check every connection is turned away.
    void setPeerCheck(PeerCheck check) { peerCheck_ = std::move(check); }

    void open();
    void close();
    bool isOpened() const { return opened_; }

    // Reads every message that has already arrived (before the caller judges Pakrun's end).
    void drain();

    // One received message (identifier and payload), as the connection delivers it.
    void handlePortMessage(std::uint32_t identifier, const QByteArray &payload);

    // The nonce of Pakrun's ready message, which its start marker message must begin with.
    QByteArray readyNonce() const { return readyNonce_; }

    // Each stream as it came (Pakrun's texts and the package tool's), without its end marker.
    QString outputData() const { return outputData_; }
    QString errorData() const { return errorData_; }

private:
    void acceptConnections();
    void readConnection();
    void connectionClosed();
    // `own`: a text of Pakrun's own, read for markers; false when the stream has ended.
    bool handleOutputData(const QString &text, bool own);
    bool handleErrorData(const QString &text, bool own);
    void reportProgressBefore(qsizetype position);
    void handleCompletion();

    TVKIPCSocketRef port_;
    QString name_;
    TVKInstallerOutputReaderDelegate *delegate_ = nullptr;
    PeerCheck peerCheck_;
    TVKIPCSocketRef connection_;
    QSocketNotifier *listenNotifier_ = nullptr;
    QSocketNotifier *connectionNotifier_ = nullptr;
    bool opened_ = false;
    QString outputData_;
    QString errorData_;
    // Pakrun's own output texts alone, where its end marker is read.
    QString ownOutputData_;
    QString ownErrorData_;
    // The error stream in its pieces, each Pakrun's own (true) or the package tool's.
    QList<std::pair<bool, QString>> errorSegments_;
    qsizetype lastProgressLocation_ = 0;
    bool outputDataFinished_ = false;
    bool errorDataFinished_ = false;
    bool readyForData_ = false;
    // The run has been judged: nothing that arrives later counts.
    bool judged_ = false;
    QByteArray readyNonce_;
};

} // namespace pravon
