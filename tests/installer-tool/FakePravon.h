// Pravon's half of the installer channel, played by the test itself: listens at a socket in the
// test's runtime folder, starts the real pakrun with this process as its parent, and lets the
// test send messages and collect both streams. Blocking calls with generous deadlines.
// Test thread only.
#pragma once

#include "software/installer/TVKIPCSocket.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace pravon::test {

class PakrunTestbed;

class FakePravon {
public:
    explicit FakePravon(const PakrunTestbed &bed, const QString &serviceName = QStringLiteral("com.qz.pravon-test"));
    // Listens at the given socket path (a process that has no testbed of its own).
    explicit FakePravon(const QString &socketPath);
    ~FakePravon();

    QString socketPath() const { return socketPath_; }
    // Pakrun's usual arguments: this process, the socket path and the development origin.
    QStringList arguments(const QString &origin = QString()) const;
    bool start(const QStringList &arguments);
    qint64 pakrunPid() const { return pakrun_.processId(); }

    // Waits for Pakrun's connection; false when Pakrun ended (or nothing came) first.
    bool waitForConnection(int timeoutMs = 60000);
    bool waitForReady(int timeoutMs = 60000);
    bool send(std::uint32_t identifier, const QByteArray &payload);
    // The package list's text as Pravon sends it: the start marker, this process's private
    // folder (which Pakrun takes packages from below), then the paths joined by ";".
    static QByteArray packageList(const QByteArray &marker, const QString &paths);
    // The start marker message as Pravon sends it: the nonce of Pakrun's ready message, then
    // the marker.
    bool sendStartMarker(const QByteArray &marker) { return send(1, readyNonce + marker); }
    // Closes this end of the connection; Pakrun reads what was sent before, then the close.
    void hangUp() {
        if (connection_)
            connection_->close();
    }
    // Reads until both streams have ended or the channel closed.
    void collect(int timeoutMs = 120000);
    // Pakrun's exit status (-1 when it did not end in time or crashed).
    int waitForExit(int timeoutMs = 120000);

    // Each stream as it came (without its end marker), and Pakrun's own texts of it alone (the
    // package tool's travel apart).
    QString output;
    QString error;
    QString ownOutput;
    QString ownError;
    bool outputEnded = false;
    bool errorEnded = false;
    int readyMessages = 0;
    QByteArray readyNonce;

private:
    bool readOne(int timeoutMs);

    QString socketPath_;
    TVKIPCSocketRef listener_;
    TVKIPCSocketRef connection_;
    QProcess pakrun_;
};

} // namespace pravon::test
