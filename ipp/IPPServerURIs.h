// The URIs of a print server and its queues (scheme "ipp"), and the checks that recognise IPP,
// printer and job URLs. Free functions of the URL extension "TVKFallbackURLs"; the local print
// server is the one IPPServerSettings names ("localhost:631" by default). Any thread.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace pravon::TVKFallbackURLs {

// "ipp://<server>/<resource>"; an invalid QUrl when either is missing, the text is not a valid
// URL (a queue name with a space, say) or the result is not an IPP URL.
QUrl namedServer(const QString &server, const QString &resource);

QUrl namedServerURI(const QString &server);
QUrl namedServerAdminURI(const QString &server);
QUrl namedServerAdminConfURI(const QString &server);
QUrl namedServerAdminLogURI(const QString &server);
QUrl namedServerClassesURI(const QString &server);
QUrl namedServerNamedClassURI(const QString &server, const QString &className);
QUrl namedServerJobsURI(const QString &server);
QUrl namedServerJobURI(const QString &server, qint64 jobId);
QUrl namedServerPrintersURI(const QString &server);
QUrl namedCUPSServerNamedPrinterURI(const QString &server, const QString &queueName);
QUrl namedIPPServerNamedPrinterURI(const QString &server, const QString &queueName);
QUrl namedServerNamedPrinterPPDURI(const QString &server, const QString &queueName);

QUrl localServerURI();
QUrl localServerAdminURI();
QUrl localServerAdminConfURI();
QUrl localServerAdminLogURI();
QUrl localServerClassesURI();
QUrl localServerNamedClassURI(const QString &className);
QUrl localServerJobsURI();
QUrl localServerJobURI(qint64 jobId);
QUrl localServerPrintersURI();
QUrl localServerNamedPrinterURI(const QString &queueName);
// On the local server's host without a port.
QUrl localServerNamedPrinterPPDURI(const QString &queueName);

int defaultIPPPort();

// Scheme "ipp", "ipps", "http" or "https" and fewer than 1024 characters.
bool isIPPURL(const QUrl &url);
// On the local print server: its port (631 unless set otherwise), given explicitly, and the
// host "localhost", "127.0.0.1" or the configured host.
bool isLocalCUPSServerURL(const QUrl &url);
bool isValidPrinterURI(const QUrl &url);
std::optional<QString> printQueueName(const QUrl &url);
bool isValidJobURI(const QUrl &url);
std::optional<qint64> jobId(const QUrl &url);
// "scheme://host:port/" (without a port when the URL has none).
QUrl hostURL(const QUrl &url);

} // namespace pravon::TVKFallbackURLs
