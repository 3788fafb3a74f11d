/*
 * Plays an eSCL scanner over HTTP for tests. The constructor reads two XML documents, start()
 * serves them on fixed routes and installs answer() for scan jobs: a POST opens a job, a GET of
 * its NextDocument yields one generated JPEG and ends the job, a DELETE drops it. Job state lives
 * in jobs_ behind a mutex, so the counters can be read while requests are answered. It outlives
 * stop(), unlike the request record, which goes with the server.
 */
#include "tests/sim/escl/EsclSimDevice.h"

#include "buildpaths/EsclSimPaths.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace pravon::test {

namespace {

// An unreadable file and an empty one both give empty bytes, which start() later refuses.
QByteArray readEsclDocument(const QString &folder, const QString &name) {
    QFile file(folder + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a posted job asks for.
struct JobSettings {
    int width = 2550, height = 3508, xOffset = 0, yOffset = 0; // ThreeHundredthsOfInches
    int xResolution = 300, yResolution = 300;
    bool grey = false;
};

// Elements are matched by local name, whatever their namespace prefix. A missing element keeps its
// default, text that is no number gives 0, and malformed XML ends the loop with what was read so
// far.
JobSettings readJobSettings(const QByteArray &body) {
    JobSettings settings;
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("Width"))
            settings.width = reader.readElementText().toInt();
        else if (name == QLatin1String("Height"))
            settings.height = reader.readElementText().toInt();
        else if (name == QLatin1String("XResolution"))
            settings.xResolution = reader.readElementText().toInt();
        else if (name == QLatin1String("YResolution"))
            settings.yResolution = reader.readElementText().toInt();
        else if (name == QLatin1String("ColorMode"))
            settings.grey = reader.readElementText().startsWith(QLatin1String("Grayscale"));
    }
    return settings;
}

// Draws a vertical gradient from black to white: with height 3508, row 0 is 0, row 1754 is 127 and
// row 3507 is 255. The max keeps a one-row page from dividing by zero. Filling all bytes of a row
// alike makes RGB pixels grey too.
QByteArray makePage(const QSize &size, bool grey) {
    QImage image(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        const uchar value = uchar(y * 255 / std::max(1, size.height() - 1));
        std::memset(image.scanLine(y), value, std::size_t(image.bytesPerLine()));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

struct EsclSimDevice::Jobs {
    std::mutex mutex;
    // Also the number of the newest job; it never goes down, so a job number is not reused.
    int count = 0;
    // Jobs still owed their page; serving or deleting one removes it.
    QMap<int, JobSettings> open;
    QMap<QString, QByteArray> pages; // by "<width>x<height>:<mode>"
    QSize lastPageSize;
    int pagesServed = 0;
};

EsclSimDevice::EsclSimDevice() : EsclSimDevice(Options()) {}

EsclSimDevice::EsclSimDevice(Options options) : options_(std::move(options)), jobs_(std::make_shared<Jobs>()) {
    if (options_.documentsFolder.isEmpty())
        options_.documentsFolder = QString::fromUtf8(pravon::buildpaths::esclSimDefaultDocuments());
    capabilities_ = readEsclDocument(options_.documentsFolder, QStringLiteral("ScannerCapabilities.xml"));
    status_ = readEsclDocument(options_.documentsFolder, QStringLiteral("ScannerStatus.xml"));
}

EsclSimDevice::~EsclSimDevice() {
    stop();
}

// Returns true at once when already running. After a failure server_ stays null, so baseURL() and
// port() keep answering as stopped.
bool EsclSimDevice::start() {
    if (server_)
        return true;
    if (capabilities_.isEmpty() || status_.isEmpty())
        return false;
    HTTPTestServer::Options serverOptions;
    serverOptions.port = options_.port;
    auto server = std::make_unique<HTTPTestServer>(serverOptions);
    const QByteArray root = options_.root.toUtf8();
    server->route(root + "/ScannerCapabilities", HTTPScriptedResponse::ok(capabilities_, "text/xml"));
    server->route(root + "/ScannerStatus", HTTPScriptedResponse::ok(status_, "text/xml"));
    HTTPTestServer *raw = server.get();
    // The handler needs the server for its URLs, but server_ is set only once starting succeeded.
    // The raw pointer stays valid because moving the unique_ptr does not move the server.
    server->setHandler([this, raw](const HTTPRecordedRequest &request) { return answer(request, *raw); });
    if (!server->start())
        return false;
    server_ = std::move(server);
    return true;
}

void EsclSimDevice::stop() {
    if (server_) {
        server_->stop();
        server_.reset();
    }
}

std::optional<HTTPScriptedResponse> EsclSimDevice::answer(const HTTPRecordedRequest &request, const HTTPTestServer &server) {
    const QByteArray jobs = options_.root.toUtf8() + "/ScanJobs";
    const QByteArray path = request.path();
    // Held for the whole answer, page encoding included, so a counter read meanwhile waits.
    std::lock_guard lock(jobs_->mutex);
    if (request.method == "POST" && path == jobs) {
        const int job = ++jobs_->count;
        jobs_->open.insert(job, readJobSettings(request.body));
        HTTPScriptedResponse created = HTTPScriptedResponse::status_(201);
        // The client learns the job's number only from this URL.
        created.header("Location", server.url(QString::fromUtf8(jobs) + QLatin1Char('/') + QString::number(job))
                                       .toString()
                                       .toUtf8());
        return created;
    }
    if (!path.startsWith(jobs + "/"))
        return std::nullopt;
    // The rest "3/NextDocument" splits into "3" and "NextDocument"; a first part that is no
    // number, or no open job, gets a 404.
    const QList<QByteArray> parts = path.mid(jobs.size() + 1).split('/');
    bool ok = false;
    const int job = parts.value(0).toInt(&ok);
    if (!ok || !jobs_->open.contains(job))
        return HTTPScriptedResponse::status_(404);
    if (request.method == "DELETE" && parts.size() == 1) {
        jobs_->open.remove(job);
        return HTTPScriptedResponse::ok({});
    }
    if (request.method == "GET" && parts.size() == 2 && parts[1] == "NextDocument") {
        // Taking the job out makes its next NextDocument request a 404, which tells an eSCL client
        // that there are no more pages.
        const JobSettings settings = jobs_->open.take(job);
        // Lengths come in 1/300 inch: 2550 at 600 dpi gives 5100 pixels, at 75 dpi 637.
        // Multiplying first matters, as 75 / 300 is 0 in integers. The lower bound of 1 covers
        // zero sizes.
        const QSize size(std::max(1, settings.width * settings.xResolution / 300),
                         std::max(1, settings.height * settings.yResolution / 300));
        const QString key = QStringLiteral("%1x%2:%3").arg(size.width()).arg(size.height()).arg(settings.grey);
        // Jobs of equal size and mode share one encoded page.
        if (!jobs_->pages.contains(key))
            jobs_->pages.insert(key, makePage(size, settings.grey));
        jobs_->lastPageSize = size;
        ++jobs_->pagesServed;
        return HTTPScriptedResponse::ok(jobs_->pages.value(key), "image/jpeg");
    }
    return HTTPScriptedResponse::status_(404);
}

int EsclSimDevice::scanJobCount() const {
    std::lock_guard lock(jobs_->mutex);
    return jobs_->count;
}

int EsclSimDevice::pagesServed() const {
    std::lock_guard lock(jobs_->mutex);
    return jobs_->pagesServed;
}

QSize EsclSimDevice::lastPageSize() const {
    std::lock_guard lock(jobs_->mutex);
    return jobs_->lastPageSize;
}

QUrl EsclSimDevice::baseURL() const {
    return server_ ? server_->url(options_.root) : QUrl();
}

quint16 EsclSimDevice::port() const {
    return server_ ? server_->port() : 0;
}

// Counts GETs whose target equals root and resource exactly, and only those the current server
// recorded.
int EsclSimDevice::requestCount(const QString &resource) const {
    if (!server_)
        return 0;
    const QByteArray path = (options_.root + QLatin1Char('/') + resource).toUtf8();
    int count = 0;
    for (const HTTPRecordedRequest &request : server_->requests())
        if (request.method == "GET" && request.target == path)
            ++count;
    return count;
}

} // namespace pravon::test
