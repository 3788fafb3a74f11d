#include "tests/software/DownloadTestPeers.h"

#include "tests/support/TestPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <csignal>

namespace pravon::test {

namespace {

bool runOpenssl(const QStringList &arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(' ')), p.readAll().constData());
        return false;
    }
    return true;
}

} // namespace

bool TestCertificateAuthority::make(const QString &folder, const QStringList &ipAddresses) {
    const QDir dir(folder);
    authorityFile = dir.filePath(QStringLiteral("authority.pem"));
    const QString authorityKey = dir.filePath(QStringLiteral("authority.key"));
    certificateFile = dir.filePath(QStringLiteral("server.pem"));
    keyFile = dir.filePath(QStringLiteral("server.key"));
    const QString request = dir.filePath(QStringLiteral("server.csr"));
    const QString extensions = dir.filePath(QStringLiteral("server.ext"));
    QStringList names{QStringLiteral("DNS:localhost")};
    for (const QString &address : ipAddresses)
        names << QStringLiteral("IP:") + address;
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
              "subjectAltName=" + names.join(',').toUtf8() + "\n");
    ext.close();
    return runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", authorityKey, "-out", authorityFile,
                       "-days", "2", "-subj", "/CN=Pravon Test Authority", "-addext",
                       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           runOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile, "-out", request, "-subj",
                       "/CN=localhost"}) &&
           runOpenssl({"x509", "-req", "-in", request, "-CA", authorityFile, "-CAkey", authorityKey, "-CAcreateserial",
                       "-out", certificateFile, "-days", "2", "-extfile", extensions});
}

bool FtpTestServer::start(const QString &root, const QString &address, quint16 port, int readLimit) {
    stop();
    address_ = address;
    process_ = std::make_unique<QProcess>();
    QStringList arguments{fixture(QStringLiteral("software/fixtures/ftp_server.py")), QStringLiteral("--root"), root,
                          QStringLiteral("--address"), address, QStringLiteral("--port"), QString::number(port)};
    if (readLimit > 0)
        arguments << QStringLiteral("--read-limit") << QString::number(readLimit);
    process_->start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process_->waitForStarted(30000))
        return false;
    const QDeadlineTimer deadline(60000);
    QByteArray output;
    while (!output.contains('\n') && !deadline.hasExpired() && process_->state() == QProcess::Running) {
        process_->waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
        output += process_->readAllStandardOutput();
    }
    errors_ = QString::fromUtf8(process_->readAllStandardError());
    if (!output.startsWith("ready ")) {
        stop();
        return false;
    }
    port_ = quint16(output.mid(6).trimmed().toUInt());
    return port_ != 0;
}

bool FtpTestServer::pause() {
    return isRunning() && ::kill(pid_t(process_->processId()), SIGSTOP) == 0;
}

bool FtpTestServer::resume() {
    return isRunning() && ::kill(pid_t(process_->processId()), SIGCONT) == 0;
}

void FtpTestServer::stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        resume();
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(10000);
        }
    }
    process_.reset();
}

QUrl FtpTestServer::url(const QString &path) const {
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(address_);
    url.setPort(port_);
    url.setPath(path);
    return url;
}

} // namespace pravon::test
