// The simulated eSCL scanner: the scan side of the maker's device as a network scanner of the
// AirScan protocol, enough to be listed, opened and scanned from by the system's AirScan module.
// It answers GET <root>/ScannerCapabilities and GET <root>/ScannerStatus with the documents of
// its folder (tests/sim/escl/device); a scan job posted to <root>/ScanJobs (201, its Location
// <root>/ScanJobs/<n>) yields one page at <job>/NextDocument, a JPEG image of the job's region
// (ThreeHundredthsOfInches) at its resolution and colour mode, with a grey ramp down the page,
// and 404 after it; DELETE of a job answers 200. Everything else is 404. Loopback only.
//
// Threads: the HTTP server runs on a thread of its own; start, stop and the reads on any thread.
// Owns its server and the images it made (one per size and colour mode).
#pragma once

#include "tests/support/http/HTTPTestServer.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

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
    // How many scan jobs were posted, how many pages were served, and the pixel size of the
    // last page served.
    int scanJobCount() const;
    int pagesServed() const;
    QSize lastPageSize() const;

private:
    struct Jobs;
    std::optional<HTTPScriptedResponse> answer(const HTTPRecordedRequest &request, const HTTPTestServer &server);

    Options options_;
    std::shared_ptr<Jobs> jobs_;
    QByteArray capabilities_;
    QByteArray status_;
    std::unique_ptr<HTTPTestServer> server_;
};

} // namespace pravon::test
