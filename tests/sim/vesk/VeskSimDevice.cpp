#include "tests/sim/vesk/VeskSimDevice.h"

#include "tests/support/http/HTTPTestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>

namespace pravon::test {

namespace {

const QString kControlPrefix = QStringLiteral("/vesk-sim/");

HTTPScriptedResponse xmlAnswer(const QByteArray &body) {
    return HTTPScriptedResponse::ok(body, "text/xml");
}

HTTPScriptedResponse jsonAnswer(const QJsonDocument &document) {
    return HTTPScriptedResponse::ok(document.toJson(QJsonDocument::Compact), "application/json");
}

} // namespace

VeskSimDevice::Action VeskSimDevice::Action::fromJson(const QJsonObject &object) {
    Action action;
    action.status = object.value(QStringLiteral("status")).toInt(0);
    action.count = qMax(1, object.value(QStringLiteral("count")).toInt(1));
    action.body = object.value(QStringLiteral("body")).toString().toUtf8();
    action.delayMs = object.value(QStringLiteral("delayMs")).toInt(0);
    action.stall = object.value(QStringLiteral("stall")).toBool(false);
    action.drop = object.value(QStringLiteral("drop")).toBool(false);
    return action;
}

VeskSimDevice::Auth VeskSimDevice::Auth::fromJson(const QJsonObject &object) {
    Auth auth;
    auth.scheme = object.value(QStringLiteral("scheme")).toString().toLower();
    if (auth.scheme == QLatin1String("none"))
        auth.scheme.clear();
    auth.user = object.value(QStringLiteral("user")).toString();
    auth.password = object.value(QStringLiteral("password")).toString();
    if (object.contains(QStringLiteral("realm")))
        auth.realm = object.value(QStringLiteral("realm")).toString();
    return auth;
}

VeskSimDevice::VeskSimDevice(QString rootFolder) : root_(std::move(rootFolder)) {
    loadDocuments();
}

VeskSimDevice::~VeskSimDevice() {
    stop();
}

void VeskSimDevice::loadDocuments() {
    documents_.clear();
    const QDir root(root_);
    QDirIterator it(root_, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            documents_.insert(QLatin1Char('/') + root.relativeFilePath(file), f.readAll());
    }
}

bool VeskSimDevice::start(const QHostAddress &address, quint16 port) {
    if (!address.isLoopback()) {
        server_.reset();
        return false;
    }
    HTTPTestServer::Options options;
    options.address = address;
    options.port = port;
    server_ = std::make_unique<HTTPTestServer>(options);
    server_->setHandler([this](const HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
        return answer(request);
    });
    return server_->start();
}

void VeskSimDevice::stop() {
    if (server_)
        server_->stop();
}

QString VeskSimDevice::errorString() const {
    if (!server_)
        return QStringLiteral("the simulated device listens on loopback addresses only");
    return server_->errorString();
}

QUrl VeskSimDevice::baseURL() const {
    return server_ ? server_->url(QStringLiteral("/")) : QUrl();
}

void VeskSimDevice::setScript(const QString &path, const QString &method, const QList<Action> &actions) {
    std::lock_guard lock(mutex_);
    scripts_.insert(method.toUpper() + QLatin1Char(' ') + path, actions);
}

void VeskSimDevice::setAuth(const Auth &auth) {
    std::lock_guard lock(mutex_);
    auth_ = auth;
}

void VeskSimDevice::setStartAuth(const Auth &auth) {
    std::lock_guard lock(mutex_);
    startAuth_ = auth;
    auth_ = auth;
}

void VeskSimDevice::reset() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
    records_ = QJsonArray();
    auth_ = startAuth_;
    loadDocuments();
}

QJsonArray VeskSimDevice::recordedRequests() const {
    std::lock_guard lock(mutex_);
    return records_;
}

QByteArray VeskSimDevice::document(const QString &path) const {
    std::lock_guard lock(mutex_);
    return documents_.value(resourcePath(path));
}

int VeskSimDevice::documentCount() const {
    std::lock_guard lock(mutex_);
    return int(documents_.size());
}

QString VeskSimDevice::resourcePath(const QString &path) const {
    if (documents_.contains(path))
        return path;
    if (documents_.contains(path + QStringLiteral(".xml")))
        return path + QStringLiteral(".xml");
    return path;
}

bool VeskSimDevice::authorized(const HTTPRecordedRequest &request) const {
    if (auth_.scheme == QLatin1String("basic"))
        return HTTPTestServer::checkBasic(request, auth_.user, auth_.password);
    if (auth_.scheme == QLatin1String("digest"))
        return HTTPTestServer::checkDigest(request, auth_.user, auth_.password, auth_.realm, nonce_);
    return true;
}

HTTPScriptedResponse VeskSimDevice::answer(const HTTPRecordedRequest &request) {
    const QString path = QString::fromUtf8(request.path());
    if (path.startsWith(kControlPrefix))
        return control(request);

    std::lock_guard lock(mutex_);
    QJsonObject record{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("body"), QString::fromUtf8(request.body)},
                       {QStringLiteral("contentType"), QString::fromUtf8(request.header("Content-Type").value_or(QByteArray()))},
                       {QStringLiteral("authorization"), request.header("Authorization").has_value()}};
    records_.append(record);

    if (!authorized(request)) {
        const QByteArray challenge =
            auth_.scheme == QLatin1String("basic")
                ? QByteArray("Basic realm=\"") + auth_.realm.toUtf8() + '"'
                : HTTPTestServer::digestChallenge(auth_.realm, nonce_);
        return HTTPScriptedResponse::unauthorized({challenge});
    }

    const QString key = QString::fromLatin1(request.method).toUpper() + QLatin1Char(' ') + path;
    auto script = scripts_.find(key);
    if (script != scripts_.end() && !script->isEmpty()) {
        Action &action = script->first();
        const Action current = action;
        if (--action.count <= 0)
            script->removeFirst();
        HTTPScriptedResponse response;
        if (current.stall) {
            response.stall = true;
            return response;
        }
        if (current.drop) {
            response.drop = true;
            return response;
        }
        if (current.status != 0) {
            response = current.body.isEmpty() ? HTTPScriptedResponse::status_(current.status)
                                              : xmlAnswer(current.body);
            response.status = current.status;
            response.delayMs = current.delayMs;
            return response;
        }
        // Status 0: the normal answer, possibly delayed.
        HTTPScriptedResponse normal;
        normal.delayMs = current.delayMs;
        if (request.method == "GET" || request.method == "HEAD") {
            const QString resource = resourcePath(path);
            if (!documents_.contains(resource))
                return HTTPScriptedResponse::status_(404);
            normal = xmlAnswer(documents_.value(resource));
            normal.delayMs = current.delayMs;
        }
        return normal;
    }

    if (request.method == "GET" || request.method == "HEAD") {
        const QString resource = resourcePath(path);
        if (!documents_.contains(resource))
            return HTTPScriptedResponse::status_(404);
        return xmlAnswer(documents_.value(resource));
    }
    if (request.method == "PUT") {
        documents_.insert(resourcePath(path), request.body);
        return HTTPScriptedResponse::status_(200);
    }
    if (request.method == "POST")
        return HTTPScriptedResponse::status_(200);
    return HTTPScriptedResponse::status_(405);
}

HTTPScriptedResponse VeskSimDevice::control(const HTTPRecordedRequest &request) {
    const QString command = QString::fromUtf8(request.path()).mid(kControlPrefix.size());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (command == QLatin1String("requests") && request.method == "GET")
        return jsonAnswer(QJsonDocument(recordedRequests()));
    if (request.method != "POST")
        return HTTPScriptedResponse::status_(405);
    if (command == QLatin1String("reset")) {
        reset();
        return HTTPScriptedResponse::status_(200);
    }
    if (command == QLatin1String("auth")) {
        setAuth(Auth::fromJson(body));
        return HTTPScriptedResponse::status_(200);
    }
    if (command == QLatin1String("script")) {
        QList<Action> actions;
        for (const QJsonValue &value : body.value(QStringLiteral("actions")).toArray())
            actions.append(Action::fromJson(value.toObject()));
        const QString method = body.value(QStringLiteral("method")).toString(QStringLiteral("GET"));
        setScript(body.value(QStringLiteral("path")).toString(), method, actions);
        return HTTPScriptedResponse::status_(200);
    }
    return HTTPScriptedResponse::status_(404);
}

// VeskSimControl

VeskSimControl::VeskSimControl(QUrl baseURL) : baseURL_(std::move(baseURL)) {}

QByteArray VeskSimControl::exchange(const QByteArray &method, const QString &path, const QByteArray &body, bool *ok) {
    *ok = false;
    QTcpSocket socket;
    socket.connectToHost(baseURL_.host(), quint16(baseURL_.port(VeskSimDevice::kDefaultPort)));
    if (!socket.waitForConnected(3000))
        return {};
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: " + baseURL_.host().toUtf8() +
                         "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nContent-Type: application/json\r\n\r\n" + body;
    socket.write(request);
    if (!socket.waitForBytesWritten(3000))
        return {};
    QByteArray response;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        response += socket.readAll();
    response += socket.readAll();
    const qsizetype end = response.indexOf("\r\n\r\n");
    *ok = response.startsWith("HTTP/1.1 200") && end >= 0;
    return end >= 0 ? response.mid(end + 4) : QByteArray();
}

bool VeskSimControl::reset() {
    bool ok = false;
    exchange("POST", QStringLiteral("/vesk-sim/reset"), {}, &ok);
    return ok;
}

bool VeskSimControl::script(const QString &path, const QJsonArray &actions, const QString &method) {
    bool ok = false;
    const QJsonObject body{{QStringLiteral("path"), path}, {QStringLiteral("method"), method},
                           {QStringLiteral("actions"), actions}};
    exchange("POST", QStringLiteral("/vesk-sim/script"), QJsonDocument(body).toJson(QJsonDocument::Compact), &ok);
    return ok;
}

bool VeskSimControl::setAuth(const QString &scheme, const QString &user, const QString &password, const QString &realm) {
    bool ok = false;
    const QJsonObject body{{QStringLiteral("scheme"), scheme}, {QStringLiteral("user"), user},
                           {QStringLiteral("password"), password}, {QStringLiteral("realm"), realm}};
    exchange("POST", QStringLiteral("/vesk-sim/auth"), QJsonDocument(body).toJson(QJsonDocument::Compact), &ok);
    return ok;
}

QJsonArray VeskSimControl::requests() {
    bool ok = false;
    const QByteArray body = exchange("GET", QStringLiteral("/vesk-sim/requests"), {}, &ok);
    return ok ? QJsonDocument::fromJson(body).array() : QJsonArray();
}

QJsonArray VeskSimControl::requestsFor(const QString &path, const QString &method) {
    QJsonArray selected;
    for (const QJsonValue &value : requests()) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("path")).toString() == path &&
            (method.isEmpty() || record.value(QStringLiteral("method")).toString() == method))
            selected.append(record);
    }
    return selected;
}

} // namespace pravon::test
