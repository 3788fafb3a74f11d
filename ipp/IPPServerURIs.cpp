#include "ipp/IPPServerURIs.h"

#include "ipp/IPPLimits.h"
#include "ipp/IPPServerSettings.h"

#include <QStringList>

namespace pravon::TVKFallbackURLs {

namespace {
QString pathLastComponent(const QUrl &url) {
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}
bool hasPathComponent(const QUrl &url, const QString &component) {
    return url.path().split(QLatin1Char('/')).contains(component);
}
} // namespace

QUrl namedServer(const QString &server, const QString &resource) {
    if (server.isEmpty() || resource.isNull())
        return {};
    const QUrl url(QStringLiteral("ipp://%1/%2").arg(server, resource), QUrl::StrictMode);
    if (!url.isValid() || !isIPPURL(url))
        return {};
    return url;
}

QUrl namedServerURI(const QString &server) { return namedServer(server, QStringLiteral("")); }
QUrl namedServerAdminURI(const QString &server) { return namedServer(server, QStringLiteral("admin")); }
QUrl namedServerAdminConfURI(const QString &server) { return namedServer(server, QStringLiteral("admin/conf")); }
QUrl namedServerAdminLogURI(const QString &server) { return namedServer(server, QStringLiteral("admin/log")); }
QUrl namedServerClassesURI(const QString &server) { return namedServer(server, QStringLiteral("classes")); }
QUrl namedServerNamedClassURI(const QString &server, const QString &className) {
    return namedServer(server, className);
}
QUrl namedServerJobsURI(const QString &server) { return namedServer(server, QStringLiteral("jobs")); }
QUrl namedServerJobURI(const QString &server, qint64 id) { return namedServer(server, QString::number(id)); }
QUrl namedServerPrintersURI(const QString &server) { return namedServer(server, QStringLiteral("printers")); }
QUrl namedCUPSServerNamedPrinterURI(const QString &server, const QString &queueName) {
    if (queueName.isEmpty())
        return {};
    return namedServer(server, QStringLiteral("printers/%1").arg(queueName));
}
QUrl namedIPPServerNamedPrinterURI(const QString &server, const QString &queueName) {
    if (queueName.isEmpty())
        return {};
    return namedServer(server, queueName);
}
QUrl namedServerNamedPrinterPPDURI(const QString &server, const QString &queueName) {
    if (queueName.isEmpty())
        return {};
    return namedServer(server, QStringLiteral("printers/%1.ppd").arg(queueName));
}

QUrl localServerURI() { return namedServerURI(IPPServerSettings::localServer()); }
QUrl localServerAdminURI() { return namedServerAdminURI(IPPServerSettings::localServer()); }
QUrl localServerAdminConfURI() { return namedServerAdminConfURI(IPPServerSettings::localServer()); }
QUrl localServerAdminLogURI() { return namedServerAdminLogURI(IPPServerSettings::localServer()); }
QUrl localServerClassesURI() { return namedServerClassesURI(IPPServerSettings::localServer()); }
QUrl localServerNamedClassURI(const QString &className) {
    return namedServerNamedClassURI(IPPServerSettings::localServer(), className);
}
QUrl localServerJobsURI() { return namedServerJobsURI(IPPServerSettings::localServer()); }
QUrl localServerJobURI(qint64 id) { return namedServerJobURI(IPPServerSettings::localServer(), id); }
QUrl localServerPrintersURI() { return namedServerPrintersURI(IPPServerSettings::localServer()); }
QUrl localServerNamedPrinterURI(const QString &queueName) {
    return namedCUPSServerNamedPrinterURI(IPPServerSettings::localServer(), queueName);
}
QUrl localServerNamedPrinterPPDURI(const QString &queueName) {
    return namedServerNamedPrinterPPDURI(IPPServerSettings::localServerHost(), queueName);
}

int defaultIPPPort() { return IPPServerSettings::kDefaultIPPPort; }

bool isIPPURL(const QUrl &url) {
    static const QStringList schemes = {QStringLiteral("ipp"), QStringLiteral("ipps"), QStringLiteral("http"),
                                        QStringLiteral("https")};
    return schemes.contains(url.scheme()) && url.toString(QUrl::FullyEncoded).size() < IPPLimits::kMaxURILength;
}

bool isLocalCUPSServerURL(const QUrl &url) {
    if (url.port() == -1 || url.port() != IPPServerSettings::localServerPort())
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")
           || host == IPPServerSettings::localServerHost();
}

bool isValidPrinterURI(const QUrl &url) {
    return isIPPURL(url) && hasPathComponent(url, QStringLiteral("printers"));
}

std::optional<QString> printQueueName(const QUrl &url) {
    if (!isValidPrinterURI(url))
        return std::nullopt;
    return pathLastComponent(url);
}

bool isValidJobURI(const QUrl &url) {
    if (!isIPPURL(url))
        return false;
    return hasPathComponent(url, QStringLiteral("jobs")) || pathLastComponent(url).toLongLong() != 0;
}

std::optional<qint64> jobId(const QUrl &url) {
    if (!isValidJobURI(url))
        return std::nullopt;
    return pathLastComponent(url).toLongLong();
}

QUrl hostURL(const QUrl &url) {
    // Made from the URL itself rather than from text, so that an IPv6 host keeps its brackets
    // and its zone.
    QUrl host;
    host.setScheme(url.scheme());
    host.setHost(url.host());
    host.setPort(url.port());
    host.setPath(QStringLiteral("/"));
    return host;
}

} // namespace pravon::TVKFallbackURLs
