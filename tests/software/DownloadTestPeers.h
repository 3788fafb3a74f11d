// Peers of the download tests: a private certificate authority with a server certificate it
// signed (made with the openssl command), and the FTP server of fixtures/ftp_server.py started as
// a child process. Used inside the isolated network only. Main thread.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace pravon::test {

struct TestCertificateAuthority {
    QString authorityFile;   // PEM, the authority's certificate
    QString certificateFile; // PEM, the server's certificate, for "localhost" and the addresses
    QString keyFile;         // PEM, the server's RSA key
    // Made in `folder`; false when openssl failed.
    bool make(const QString &folder, const QStringList &ipAddresses);
};

class FtpTestServer {
public:
    FtpTestServer() = default;
    ~FtpTestServer() { stop(); }
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;

    // Serves `root` anonymously on address:port (0: any free port); a read limit in bytes a
    // second throttles each transfer. False when it did not come up.
    bool start(const QString &root, const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0,
               int readLimit = 0);
    // Ends the server (by its process id) and waits for it; a paused server is resumed first.
    void stop();
    // Stops the server's process where it is (SIGSTOP), so that its transfers stall: they neither
    // deliver bytes nor end, whatever happens to their connections; resume() lets it go on.
    bool pause();
    bool resume();
    bool isRunning() const { return process_ && process_->state() == QProcess::Running; }
    quint16 port() const { return port_; }
    QUrl url(const QString &path) const;
    QString errorOutput() const { return errors_; }

private:
    std::unique_ptr<QProcess> process_;
    QString address_;
    quint16 port_ = 0;
    QString errors_;
};

} // namespace pravon::test
