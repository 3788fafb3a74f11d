/*
 * Answers questions about the queues of one print server through libcups: which queues exist,
 * which papers one takes and what its PPD says. A call gets the library's function table, opens a
 * connection that lives no longer than the call, and copies the answers into Qt values before the
 * library's own objects are freed. The URL built for a queue's PPD in the listing is the one taken
 * apart again when the PPD is fetched, so both sides must change together. libcups keeps its last
 * error per thread, so an error text has to be taken before the next request on that thread
 * overwrites it.
 */
#include "platform/print/CupsPrintSystemBackend.h"

#include "platform/print/CupsLibrary.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pravon {

namespace {

// Carries the function table because ippDelete is reached through the loaded library. A unique_ptr
// skips its deleter for a null pointer, so a request without an answer needs no special case. Only
// responses are held this way: the library frees a request itself when it is sent.
struct IppDeleter {
    const CupsLibrary *cups = nullptr;
    void operator()(ipp_t *ipp) const { cups->ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// The client library's table; a library that cannot be loaded fails the call like any other
// failure of the print system, with the loader's description.
Result<const CupsLibrary *> printSystemLibrary() {
    const Result<const CupsLibrary *> &loaded = CupsLibrary::load();
    if (!loaded)
        return Error::make(PrintSystemErrorDomain, -1, loaded.error().localizedDescription(), loaded.error());
    return loaded.value();
}

// Reads the calling thread's last status and text, so it must run before any other library call
// that could replace them.
Error lastError(const CupsLibrary &cups, const QString &what) {
    return Error::make(PrintSystemErrorDomain, static_cast<int>(cups.cupsLastError()),
                       QStringLiteral("%1: %2").arg(what, QString::fromUtf8(cups.cupsLastErrorString())));
}

// Takes the first value only; an attribute without a string value gives an empty string, which
// callers treat as absent.
QString text(const CupsLibrary &cups, ipp_attribute_t *attribute) {
    const char *value = cups.ippGetString(attribute, 0, nullptr);
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

CupsPrintSystemBackend::CupsPrintSystemBackend(QString host, int port, Seconds timeout)
    : host_(std::move(host)), port_(port), timeout_(timeout) {}

// The function-local static is created once, on first use, even when threads race for it. The
// methods here do not take this lock, since each call has a connection of its own.
std::mutex &CupsPrintSystemBackend::processLock() {
    static std::mutex lock;
    return lock;
}

// The counterpart of queueOfPPDURL, which accepts only this scheme, host, port and path form. QUrl
// stores the host in lower case, so the URL's host can differ from host_ in capitals.
QUrl CupsPrintSystemBackend::ppdURLForQueue(const QString &identifier) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host_);
    url.setPort(port_);
    url.setPath(QStringLiteral("/printers/%1.ppd").arg(identifier));
    return url;
}

namespace {

// One call's way to the server: the client library and a connection of the call's own.
struct ServerConnection {
    const CupsLibrary *cups = nullptr;
    CupsHttpPtr http;
};

// Loads the library and connects, failing as the print system fails when either cannot be had.
Result<ServerConnection> connectToServer(const QString &host, int port, Seconds timeout) {
    // Both failures here carry code -1, as no server status exists yet.
    auto library = printSystemLibrary();
    if (!library)
        return library.error();
    const CupsLibrary &cups = *library.value();
    CupsHttpPtr http = cups.connect(host, port, timeout);
    if (!http)
        return Error::make(PrintSystemErrorDomain, -1,
                           QStringLiteral("Cannot connect to the print server %1:%2").arg(host, QString::number(port)));
    return ServerConnection{&cups, std::move(http)};
}

} // namespace

Result<std::vector<PrintSystemPrinter>> CupsPrintSystemBackend::printers() {
    auto connection = connectToServer(host_, port_, timeout_);
    if (!connection)
        return connection.error();
    const CupsLibrary &cups = *connection.value().cups;
    http_t *http = connection.value().http.get();

    QString defaultName;
    {
        // The default queue is asked for first because the listing below compares each queue with
        // it. A failure here is not an error of the listing: defaultName stays empty, and since no
        // queue without a name is listed, none is then marked as default.
        ipp_t *request = cups.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
        static const char *const wanted[] = {"printer-name"};
        cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                           wanted);
        IppPtr response(cups.cupsDoRequest(http, request, "/"), IppDeleter{&cups});
        if (response)
            if (ipp_attribute_t *a = cups.ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME))
                defaultName = text(cups, a);
    }

    ipp_t *request = cups.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    // The count passed with this array must equal its length, 3. An attribute that the loop below
    // is to read has to be named here as well.
    static const char *const wanted[] = {"printer-name", "printer-info", "device-uri"};
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                       wanted);
    IppPtr response(cups.cupsDoRequest(http, request, "/"), IppDeleter{&cups});
    // Taken at once, so that the checks below judge this request and not the one for the default
    // queue.
    const ipp_status_t status = cups.cupsLastError();
    std::vector<PrintSystemPrinter> result;
    // A server without queues answers "not found".
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return result;
    // IPP success codes start at 0 and IPP_STATUS_OK_CONFLICTING is 2, so 0, 1 and 2 pass. The
    // "not found" test has to come first, because that status is above 2 and would end here as an
    // error.
    if (!response || status > IPP_STATUS_OK_CONFLICTING)
        return lastError(cups, QStringLiteral("Listing the print queues failed"));

    // The answer is a flat run of attributes in which a nameless one separates the groups. Values
    // gather in current until its group ends, and flush then turns them into a queue. A group
    // without a printer name, such as the leading operation attributes, adds nothing.
    PrintSystemPrinter current;
    auto flush = [&] {
        if (!current.identifier.isEmpty()) {
            if (current.name.isEmpty())
                current.name = current.identifier;
            current.ppdURL = ppdURLForQueue(current.identifier);
            current.isDefault = current.identifier == defaultName;
            result.push_back(current);
        }
        // Starting afresh keeps a queue that lacks a device URI or a description from inheriting
        // those of the queue before it.
        current = PrintSystemPrinter();
    };
    for (ipp_attribute_t *a = cups.ippFirstAttribute(response.get()); a;
         a = cups.ippNextAttribute(response.get())) {
        const char *name = cups.ippGetName(a);
        if (!name) { // group separator
            flush();
            continue;
        }
        // The operation group has attributes too; only those of a printer group describe a queue.
        if (cups.ippGetGroupTag(a) != IPP_TAG_PRINTER)
            continue;
        const QByteArray key(name);
        if (key == "printer-name") {
            current.identifier = text(cups, a);
        } else if (key == "printer-info") {
            current.name = text(cups, a);
        } else if (key == "device-uri") {
            const QString uri = text(cups, a);
            // An empty text leaves deviceURI unset, so that callers see "none" rather than an
            // empty URI.
            if (!uri.isEmpty())
                current.deviceURI = uri;
        }
    }
    // No separator follows the last group, so its queue is added here. If current is already
    // blank, this adds nothing.
    flush();
    return result;
}

Result<QStringList> CupsPrintSystemBackend::destinationNames() {
    auto connection = connectToServer(host_, port_, timeout_);
    if (!connection)
        return connection.error();
    const CupsLibrary &cups = *connection.value().cups;
    http_t *http = connection.value().http.get();
    cups_dest_t *dests = nullptr;
    // A count of 0 may mean no destinations or a failure; only the last status tells them apart,
    // and "not found" counts as an empty list.
    const int count = cups.cupsGetDests2(http, &dests);
    QStringList names;
    std::optional<Error> error;
    if (count > 0 && dests) {
        // Only the name is taken, not the instance, so a queue with saved instances can appear
        // more than once.
        for (int i = 0; i < count; ++i)
            if (dests[i].name)
                names.append(QString::fromUtf8(dests[i].name));
    } else if (cups.cupsLastError() != IPP_STATUS_OK &&
               cups.cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        // Built before the list is freed, while the status still belongs to the listing.
        error = lastError(cups, QStringLiteral("Listing the destinations failed"));
    }
    cups.cupsFreeDests(count, dests);
    if (error)
        return *error;
    return names;
}

Result<QList<PrintSystemPaper>> CupsPrintSystemBackend::papers(const QString &identifier) {
    auto connection = connectToServer(host_, port_, timeout_);
    if (!connection)
        return connection.error();
    const CupsLibrary &cups = *connection.value().cups;
    http_t *http = connection.value().http.get();
    const QByteArray name = identifier.toUtf8();
    // The destination is the caller's to free, as a list of one, on each path from here on.
    cups_dest_t *dest = cups.cupsGetNamedDest(http, name.constData(), nullptr);
    if (!dest)
        return lastError(cups, QStringLiteral("No queue %1").arg(identifier));
    cups_dinfo_t *info = cups.cupsCopyDestInfo(http, dest);
    if (!info) {
        // The error is made before the destination is freed, so that the cleanup cannot disturb
        // the status it reports.
        Error e = lastError(cups, QStringLiteral("No information on queue %1").arg(identifier));
        cups.cupsFreeDests(1, dest);
        return e;
    }
    QList<PrintSystemPaper> result;
    const int count = cups.cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t size;
        // A size that cannot be had is left out, so the result may be shorter than count.
        if (!cups.cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        PrintSystemPaper paper;
        paper.identifier = pwgMediaIdentifier(QString::fromUtf8(size.media));
        // The text belongs to the library, so it is copied into a QString while info still exists.
        // Without a localized name the identifier is shown instead.
        const char *localized = cups.cupsLocalizeDestMedia(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
        paper.localizedName = localized ? QString::fromUtf8(localized) : paper.identifier;
        // The library gives hundredths of a millimetre: an A4 width of 21000 becomes 21000 * 72 /
        // 2540, about 595.28 points. Its "length" is the paper's height.
        paper.width = hundredthsOfMillimetreToPoints(size.width);
        paper.height = hundredthsOfMillimetreToPoints(size.length);
        paper.marginTop = hundredthsOfMillimetreToPoints(size.top);
        paper.marginLeft = hundredthsOfMillimetreToPoints(size.left);
        paper.marginBottom = hundredthsOfMillimetreToPoints(size.bottom);
        paper.marginRight = hundredthsOfMillimetreToPoints(size.right);
        result.append(paper);
    }
    cups.cupsFreeDestInfo(info);
    cups.cupsFreeDests(1, dest);
    return result;
}

namespace {

// The queue whose PPD the URL names on this server ("http://host:port/printers/<queue>.ppd");
// an error for any other URL, which is never fetched.
Result<QString> queueOfPPDURL(const QUrl &url, const QString &host, int port) {
    const QString path = url.path();
    const QString prefix = QStringLiteral("/printers/");
    const QString suffix = QStringLiteral(".ppd");
    const auto foreign = [&] {
        return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("Not a PPD of this print server: %1").arg(url.toString()));
    };
    // The host is compared without regard to case because QUrl lowers it. A URL that states no
    // port yields -1 and does not match a usual port number. The size test refuses
    // "/printers/.ppd", whose 14 characters are just the prefix (10) and the suffix (4).
    if (url.scheme() != QLatin1String("http") || url.host().compare(host, Qt::CaseInsensitive) != 0 ||
        url.port() != port || !path.startsWith(prefix) || !path.endsWith(suffix) ||
        path.size() <= prefix.size() + suffix.size())
        return foreign();
    // For "/printers/Office.ppd", 20 characters long, this takes 20 - 10 - 4 = 6 characters from
    // position 10: "Office". A remaining slash, as in "/printers/a/b.ppd", means the path is not
    // that of a queue.
    const QString queue = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (queue.contains(QLatin1Char('/')))
        return foreign();
    return queue;
}

// An unnamed file in the temporary folder that is gone once closed; -1 when none can be made.
int anonymousTemporaryFile() {
    QByteArray folder = qgetenv("TMPDIR");
    if (folder.isEmpty())
        folder = "/tmp";
    // O_TMPFILE takes a folder, not a file name, and fails where the file system does not support
    // it. O_RDWR is needed because the library writes through this descriptor and readWholeFile
    // reads through it.
    return ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// What the file holds, at most kMaxPPDBytes; an error naming the queue otherwise.
Result<QByteArray> readWholeFile(int fd, const QString &queue) {
    struct stat st {};
    // Writing left the offset at the end of the file, so reading has to go back to the start. The
    // descriptor stays the caller's to close.
    if (::fstat(fd, &st) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("The PPD of queue %1 cannot be read").arg(queue));
    // Checked before the buffer is allocated; a file of exactly kMaxPPDBytes still passes.
    if (st.st_size > kMaxPPDBytes)
        return Error::make(PrintSystemErrorDomain, -1,
                           QStringLiteral("The PPD of queue %1 is longer than %2 bytes").arg(queue, QString::number(kMaxPPDBytes)));
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    // read may deliver less than asked for, so it repeats until the buffer is full. An interrupted
    // read is tried again, while an end of file before the expected size is an error. An empty
    // file needs no read and gives empty data.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("The PPD of queue %1 cannot be read").arg(queue));
        got += n;
    }
    return data;
}

} // namespace

Result<QByteArray> CupsPrintSystemBackend::copyPPDData(const QUrl &url) {
    // One URL gives exactly one answer, so front() exists.
    std::vector<Result<QByteArray>> answers = copyPPDDataList({url});
    return std::move(answers.front());
}

std::vector<Result<QByteArray>> CupsPrintSystemBackend::copyPPDDataList(const QList<QUrl> &urls) {
    std::vector<Result<QByteArray>> answers;
    answers.reserve(size_t(urls.size()));
    // One connection for every PPD of the server, made when the first one is asked for; a
    // connection that cannot be made fails each of them.
    std::optional<Result<ServerConnection>> connection;
    // Each pass adds exactly one answer, whichever branch it takes; that keeps answers matched to
    // their URLs by position.
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            answers.push_back(readPPDFile(url.toLocalFile()));
            continue;
        }
        const Result<QString> queue = queueOfPPDURL(url, host_, port_);
        if (!queue) {
            answers.push_back(queue.error());
            continue;
        }
        // A failed attempt is kept as well, so an unreachable server costs one time-out and not
        // one per URL. Lists of local files or foreign URLs never connect.
        if (!connection)
            connection = connectToServer(host_, port_, timeout_);
        if (!*connection) {
            answers.push_back(connection->error());
            continue;
        }
        const CupsLibrary &cups = *connection->value().cups;
        http_t *http = connection->value().http.get();
        // The body goes to an unnamed file, read back once complete.
        const int fd = anonymousTemporaryFile();
        // Past this check the pass must reach the close at its end, as closing is what makes the
        // unnamed file disappear.
        if (fd < 0) {
            answers.push_back(Error::make(PrintSystemErrorDomain, -1,
                                          QStringLiteral("No temporary file for the PPD of queue %1").arg(queue.value())));
            continue;
        }
        // CUPS-Get-PPD for the queue: the PPD follows the IPP response. A queue without a PPD is
        // an IPP status of an HTTP success, so the connection stays for the next queue (a refused
        // HTTP request would have the library connect again).
        char uri[1024];
        const QByteArray name = queue.value().toUtf8();
        // The name goes in as an argument, not as part of the format, so a percent sign in it is
        // not read as a conversion; the coding flag escapes what a URI cannot hold.
        cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, host_.toUtf8().constData(), port_,
                              "/printers/%s", name.constData());
        ipp_t *request = cups.ippNewRequest(IPP_OP_CUPS_GET_PPD);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        // The -1 says there is no file to send; fd receives the data that follows the IPP answer.
        // The request is freed by the library.
        IppPtr response(cups.cupsDoIORequest(http, request, "/", -1, fd), IppDeleter{&cups});
        const ipp_status_t status = cups.cupsLastError();
        if (!response || status > IPP_STATUS_OK_CONFLICTING)
            answers.push_back(Error::make(PrintSystemErrorDomain, static_cast<int>(status),
                                          QStringLiteral("No PPD for queue %1: %2")
                                              .arg(queue.value(), QString::fromUtf8(cups.cupsLastErrorString()))));
        else
            answers.push_back(readWholeFile(fd, queue.value()));
        ::close(fd);
    }
    return answers;
}

} // namespace pravon
