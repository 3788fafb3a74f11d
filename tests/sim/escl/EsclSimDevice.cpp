#include "tests/sim/escl/EsclSimDevice.h"

#include <QFile>

#ifndef ESCL_SIM_DEFAULT_DOCUMENTS
#define ESCL_SIM_DEFAULT_DOCUMENTS ""
#endif

namespace pravon::test {

namespace {

QByteArray readEsclDocument(const QString &folder, const QString &name) {
    QFile file(folder + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

EsclSimDevice::EsclSimDevice() : EsclSimDevice(Options()) {}

EsclSimDevice::EsclSimDevice(Options options) : options_(std::move(options)) {
    if (options_.documentsFolder.isEmpty())
        options_.documentsFolder = QString::fromUtf8(ESCL_SIM_DEFAULT_DOCUMENTS);
    capabilities_ = readEsclDocument(options_.documentsFolder, QStringLiteral("ScannerCapabilities.xml"));
    status_ = readEsclDocument(options_.documentsFolder, QStringLiteral("ScannerStatus.xml"));
}

EsclSimDevice::~EsclSimDevice() {
    stop();
}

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

QUrl EsclSimDevice::baseURL() const {
    return server_ ? server_->url(options_.root) : QUrl();
}

quint16 EsclSimDevice::port() const {
    return server_ ? server_->port() : 0;
}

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
