#include "platform/print/CupsPrintSystemBackend.h"

#include <QFile>
#include <QStringList>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace pravon {

namespace {

struct HttpCloser {
    void operator()(http_t *http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

struct IppDeleter {
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// Gives up a request at the first time-out: a stalled server does not hold the caller.
int giveUp(http_t *, void *) {
    return 0;
}

Error lastError(const QString &what) {
    return Error::make(PrintSystemErrorDomain, static_cast<int>(cupsLastError()),
                       QStringLiteral("%1: %2").arg(what, QString::fromUtf8(cupsLastErrorString())));
}

QString text(ipp_attribute_t *attribute) {
    const char *value = ippGetString(attribute, 0, nullptr);
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

CupsPrintSystemBackend::CupsPrintSystemBackend(QString host, int port, Seconds timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout) {}

std::mutex &CupsPrintSystemBackend::processLock() {
    static std::mutex lock;
    return lock;
}

QUrl CupsPrintSystemBackend::ppdURLForQueue(const QString &identifier) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host_);
    url.setPort(port_);
    url.setPath(QStringLiteral("/printers/%1.ppd").arg(identifier));
    return url;
}

namespace {

Result<HttpPtr> connectTo(const QString &host, int port, Seconds timeout) {
    const QByteArray h = host.toUtf8();
    const int msec = static_cast<int>(timeout.count() * 1000);
    http_t *http = httpConnect2(h.constData(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, msec,
                                nullptr);
    if (!http)
        return Error::make(PrintSystemErrorDomain, -1,
                           QStringLiteral("Cannot connect to the print server %1:%2").arg(host).arg(port));
    httpSetTimeout(http, timeout.count(), giveUp, nullptr);
    return HttpPtr(http);
}

} // namespace

Result<std::vector<PrintSystemPrinter>> CupsPrintSystemBackend::printers() {
    auto connection = connectTo(host_, port_, timeout_);
    if (!connection)
        return connection.error();
    http_t *http = connection.value().get();

    QString defaultName;
    {
        ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
        static const char *const wanted[] = {"printer-name"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
        IppPtr response(cupsDoRequest(http, request, "/"));
        if (response)
            if (ipp_attribute_t *a = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME))
                defaultName = text(a);
    }

    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char *const wanted[] = {"printer-name", "printer-info", "device-uri"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    IppPtr response(cupsDoRequest(http, request, "/"));
    const ipp_status_t status = cupsLastError();
    std::vector<PrintSystemPrinter> result;
    // A server without queues answers "not found".
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return result;
    if (!response || status > IPP_STATUS_OK_CONFLICTING)
        return lastError(QStringLiteral("Listing the print queues failed"));

    PrintSystemPrinter current;
    auto flush = [&] {
        if (!current.identifier.isEmpty()) {
            if (current.name.isEmpty())
                current.name = current.identifier;
            current.ppdURL = ppdURLForQueue(current.identifier);
            current.isDefault = current.identifier == defaultName;
            result.push_back(current);
        }
        current = PrintSystemPrinter();
    };
    for (ipp_attribute_t *a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
        const char *name = ippGetName(a);
        if (!name) { // group separator
            flush();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER)
            continue;
        const QByteArray key(name);
        if (key == "printer-name") {
            current.identifier = text(a);
        } else if (key == "printer-info") {
            current.name = text(a);
        } else if (key == "device-uri") {
            const QString uri = text(a);
            if (!uri.isEmpty())
                current.deviceURI = uri;
        }
    }
    flush();
    return result;
}

Result<QStringList> CupsPrintSystemBackend::destinationNames() {
    auto connection = connectTo(host_, port_, timeout_);
    if (!connection)
        return connection.error();
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(connection.value().get(), &dests);
    QStringList names;
    std::optional<Error> error;
    if (count > 0 && dests) {
        for (int i = 0; i < count; ++i)
            if (dests[i].name)
                names.append(QString::fromUtf8(dests[i].name));
    } else if (cupsLastError() != IPP_STATUS_OK && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        error = lastError(QStringLiteral("Listing the destinations failed"));
    }
    cupsFreeDests(count, dests);
    if (error)
        return *error;
    return names;
}

Result<QList<PrintSystemPaper>> CupsPrintSystemBackend::papers(const QString &identifier) {
    auto connection = connectTo(host_, port_, timeout_);
    if (!connection)
        return connection.error();
    http_t *http = connection.value().get();
    const QByteArray name = identifier.toUtf8();
    cups_dest_t *dest = cupsGetNamedDest(http, name.constData(), nullptr);
    if (!dest)
        return lastError(QStringLiteral("No queue %1").arg(identifier));
    cups_dinfo_t *info = cupsCopyDestInfo(http, dest);
    if (!info) {
        Error e = lastError(QStringLiteral("No information on queue %1").arg(identifier));
        cupsFreeDests(1, dest);
        return e;
    }
    QList<PrintSystemPaper> result;
    const int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t size;
        if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        PrintSystemPaper paper;
        paper.identifier = pwgMediaIdentifier(QString::fromUtf8(size.media));
        const char *localized = cupsLocalizeDestMedia(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
        paper.localizedName = localized ? QString::fromUtf8(localized) : paper.identifier;
        paper.width = hundredthsOfMillimetreToPoints(size.width);
        paper.height = hundredthsOfMillimetreToPoints(size.length);
        paper.marginTop = hundredthsOfMillimetreToPoints(size.top);
        paper.marginLeft = hundredthsOfMillimetreToPoints(size.left);
        paper.marginBottom = hundredthsOfMillimetreToPoints(size.bottom);
        paper.marginRight = hundredthsOfMillimetreToPoints(size.right);
        result.append(paper);
    }
    cupsFreeDestInfo(info);
    cupsFreeDests(1, dest);
    return result;
}

Result<QByteArray> CupsPrintSystemBackend::copyPPDData(const QUrl &url) {
    if (url.isLocalFile())
        return readPPDFile(url.toLocalFile());
    // Only the PPDs of this server's queues: a URL elsewhere is not fetched.
    const QString path = url.path();
    const QString prefix = QStringLiteral("/printers/");
    const QString suffix = QStringLiteral(".ppd");
    if (url.scheme() != QLatin1String("http") || url.host().compare(host_, Qt::CaseInsensitive) != 0 ||
        url.port() != port_ || !path.startsWith(prefix) || !path.endsWith(suffix) ||
        path.size() <= prefix.size() + suffix.size())
        return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("Not a PPD of this print server: %1").arg(url.toString()));
    const QString queue = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (queue.contains(QLatin1Char('/')))
        return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("Not a PPD of this print server: %1").arg(url.toString()));

    auto connection = connectTo(host_, port_, timeout_);
    if (!connection)
        return connection.error();
    char file[1024] = "";
    time_t modified = 0;
    const QByteArray name = queue.toUtf8();
    // The library marks its PPD functions deprecated; CUPS-Get-PPD is still how a queue's PPD is
    // read from the server.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const http_status_t status = cupsGetPPD3(connection.value().get(), name.constData(), &modified, file, sizeof file);
#pragma GCC diagnostic pop
    if (status != HTTP_STATUS_OK) {
        if (file[0])
            ::unlink(file);
        return Error::make(PrintSystemErrorDomain, static_cast<int>(status),
                           QStringLiteral("No PPD for queue %1 (HTTP %2)").arg(queue).arg(static_cast<int>(status)));
    }
    Result<QByteArray> data = readPPDFile(QString::fromLocal8Bit(file));
    ::unlink(file);
    return data;
}

} // namespace pravon
