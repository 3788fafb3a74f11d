// The simulated eSCL scanner: the scan side of the maker's device as a network scanner of the
// AirScan protocol, enough to be listed and opened by the system's AirScan module. It answers
// GET <root>/ScannerCapabilities and GET <root>/ScannerStatus with the documents of its folder
// (tests/sim/escl/device) and 404 to everything else. Loopback only.
//
// Threads: the HTTP server runs on a thread of its own; start, stop and the reads on any thread.
// Owns its server.
#pragma once

#include "tests/support/http/HTTPTestServer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

namespace pravon::test {

class EsclSimDevice {
public:
    struct Options {
        quint16 port = 0;                       // 0: any free port
        QString root = QStringLiteral("/eSCL"); // the base path of the scanner's resources
        QString documentsFolder;                // empty: the sources' device folder
    };

    EsclSimDevice();
    explicit EsclSimDevice(Options options);
    ~EsclSimDevice();

    bool start();
    void stop();
    // The base URL a device entry of the AirScan module names: http://127.0.0.1:<port><root>.
    QUrl baseURL() const;
    quint16 port() const;
    // How many requests asked for that resource ("ScannerCapabilities", "ScannerStatus").
    int requestCount(const QString &resource) const;

private:
    Options options_;
    QByteArray capabilities_;
    QByteArray status_;
    std::unique_ptr<HTTPTestServer> server_;
};

} // namespace pravon::test
