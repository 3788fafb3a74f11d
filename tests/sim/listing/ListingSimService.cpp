#include "tests/sim/listing/ListingSimService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace pravon::test {

namespace {

QString scriptKey(const QString &language, const QString &country, const QString &model) {
    return language + QLatin1Char('\n') + country + QLatin1Char('\n') + model;
}

// A query value as a form decoder reads it: "+" is a blank, then percent escapes.
QString formValue(const QByteArray &raw) {
    QByteArray bytes = raw;
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

const QByteArray kErrorPage = "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>"
                              "<body><h1>Internal Server Error</h1><p>The server could not complete the request."
                              "</p></body></html>\n";

} // namespace

ListingSimService::ListingSimService() : ListingSimService(Options()) {}

ListingSimService::ListingSimService(Options options) : options_(std::move(options)) {}

ListingSimService::~ListingSimService() {
    stop();
}

bool ListingSimService::start() {
    if (http_)
        return true;
    const auto handler = [this](const HTTPRecordedRequest &request) { return answer(request); };
    HTTPTestServer::Options plain;
    plain.port = options_.port;
    auto http = std::make_unique<HTTPTestServer>(plain);
    http->setHandler(handler);
    if (!http->start()) {
        error_ = http->errorString();
        return false;
    }
    std::unique_ptr<HTTPTestServer> https;
    if (options_.tls) {
        HTTPTestServer::Options secure;
        secure.tls = true;
        secure.port = options_.tlsPort;
        https = std::make_unique<HTTPTestServer>(secure);
        https->setHandler(handler);
        if (!https->start()) {
            error_ = https->errorString();
            http->stop();
            return false;
        }
    }
    http_ = std::move(http);
    https_ = std::move(https);
    return true;
}

void ListingSimService::stop() {
    if (https_)
        https_->stop();
    if (http_)
        http_->stop();
    https_.reset();
    http_.reset();
}

QString ListingSimService::errorString() const {
    return error_;
}

QUrl ListingSimService::baseURL(bool tls) const {
    const HTTPTestServer *server = tls ? https_.get() : http_.get();
    return server ? server->url(options_.path) : QUrl();
}

QUrl ListingSimService::fileURL(const QString &name, bool tls) const {
    const HTTPTestServer *server = tls ? https_.get() : http_.get();
    return server ? server->url(QStringLiteral("/files/") + QString::fromLatin1(QUrl::toPercentEncoding(name))) : QUrl();
}

QString ListingSimService::certificateFile() const {
    return https_ ? https_->certificateFile() : QString();
}

void ListingSimService::script(const QString &language, const QString &country, const QString &model,
                               const Answer &answer) {
    std::lock_guard lock(mutex_);
    scripts_.insert(scriptKey(language, country, model), answer);
}

void ListingSimService::setDefaultAnswer(const Answer &answer) {
    std::lock_guard lock(mutex_);
    defaultAnswer_ = answer;
}

void ListingSimService::clearScripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
    defaultAnswer_ = Answer::listing("[]");
}

void ListingSimService::addFile(const QString &name, qint64 size) {
    std::lock_guard lock(mutex_);
    files_.insert(name, size);
    fileContents_.remove(name);
}

void ListingSimService::addFile(const QString &name, const QByteArray &content) {
    std::lock_guard lock(mutex_);
    files_.insert(name, content.size());
    fileContents_.insert(name, content);
}

void ListingSimService::setHeadSilent(const QString &name, bool silent) {
    std::lock_guard lock(mutex_);
    if (silent)
        silentHeads_.insert(name);
    else
        silentHeads_.remove(name);
}

void ListingSimService::setRequestDelayMs(int delayMs) {
    std::lock_guard lock(mutex_);
    requestDelayMs_ = delayMs;
}

QByteArray ListingSimService::listingJSON(const QList<Component> &components) const {
    QJsonArray array;
    for (const Component &component : components) {
        QJsonObject object{{QStringLiteral("Identifier"), component.identifier},
                           {QStringLiteral("Version"), component.version},
                           {QStringLiteral("IdentifierType"), component.identifierType},
                           {QStringLiteral("Type"), component.type},
                           {QStringLiteral("Title"), component.title.isEmpty() ? component.identifier : component.title}};
        if (!component.file.isEmpty())
            object.insert(QStringLiteral("FtpURL"), fileURL(component.file).toString(QUrl::FullyEncoded));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<HTTPScriptedResponse> ListingSimService::answer(const HTTPRecordedRequest &request) {
    const QByteArray path = request.path();
    std::unique_lock lock(mutex_);
    const int delayMs = requestDelayMs_;

    if (path.startsWith("/files/")) {
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(7)));
        if (request.method == "HEAD")
            ++headCounts_[name];
        const auto file = files_.constFind(name);
        if (file == files_.constEnd()) {
            HTTPScriptedResponse missing = HTTPScriptedResponse::status_(404, "no such file\n");
            missing.delayMs = delayMs;
            return missing;
        }
        HTTPScriptedResponse response;
        response.delayMs = delayMs;
        if (request.method == "HEAD") {
            if (silentHeads_.contains(name)) {
                response.stall = true;
                return response;
            }
            // The length alone: no body is made for a HEAD.
            response.framing = HTTPScriptedResponse::Framing::AsIs;
            response.header("Content-Length", QByteArray::number(*file));
            response.header("Content-Type", "application/vnd.debian.binary-package");
            return response;
        }
        response.body = fileContents_.value(name, QByteArray(*file, 'x'));
        response.header("Content-Type", "application/vnd.debian.binary-package");
        return response;
    }

    if (path != options_.path.toUtf8())
        return std::nullopt; // 404

    const qsizetype mark = request.target.indexOf('?');
    const QByteArray query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
    ListingRequest asked;
    for (const QByteArray &parameter : query.split('&')) {
        const qsizetype equals = parameter.indexOf('=');
        const QByteArray name = equals < 0 ? parameter : parameter.left(equals);
        const QString value = equals < 0 ? QString() : formValue(parameter.mid(equals + 1));
        asked.parameterNames.append(formValue(name));
        if (name == "lc")
            asked.language = value;
        else if (name == "cc")
            asked.country = value;
        else if (name == "ModelName")
            asked.model = value;
        else if (name == "OS")
            asked.os = value;
        else if (name == "client")
            asked.client = value;
    }
    listingRequests_.append(asked);
    const Answer script = scripts_.value(scriptKey(asked.language, asked.country, asked.model), defaultAnswer_);
    lock.unlock();
    if (options_.requestObserver)
        options_.requestObserver(asked);

    HTTPScriptedResponse response;
    response.delayMs = delayMs + script.delayMs;
    response.holdUntil = script.holdUntil;
    switch (script.kind) {
    case Answer::Kind::Listing:
        response.body = script.components.isEmpty() ? script.body : listingJSON(script.components);
        response.header("Content-Type", "application/json");
        break;
    case Answer::Kind::NotSupported:
        response.body = R"([{"Type":"NOT SUPPORTED"}])";
        response.header("Content-Type", "application/json");
        break;
    case Answer::Kind::ServerError:
        response.status = 500;
        response.body = kErrorPage;
        response.header("Content-Type", "text/html");
        break;
    case Answer::Kind::Silence:
        response.stall = true;
        break;
    }
    return response;
}

int ListingSimService::openConnectionCount() const {
    return (http_ ? http_->openConnectionCount() : 0) + (https_ ? https_->openConnectionCount() : 0);
}

QList<ListingSimService::ListingRequest> ListingSimService::listingRequests() const {
    std::lock_guard lock(mutex_);
    return listingRequests_;
}

int ListingSimService::headCount(const QString &name) const {
    std::lock_guard lock(mutex_);
    return headCounts_.value(name);
}

int ListingSimService::headCount() const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (int n : headCounts_)
        count += n;
    return count;
}

void ListingSimService::clearRequests() {
    std::lock_guard lock(mutex_);
    listingRequests_.clear();
    headCounts_.clear();
}

namespace {

std::optional<ListingSimService::Answer> answerFromJSON(const QJsonObject &object, QString *error) {
    using Answer = ListingSimService::Answer;
    const QString kind = object.value(QStringLiteral("answer")).toString(QStringLiteral("listing"));
    const int delayMs = object.value(QStringLiteral("delayMs")).toInt();
    if (kind == QLatin1String("not-supported"))
        return Answer::notSupported();
    if (kind == QLatin1String("server-error"))
        return Answer::serverError();
    if (kind == QLatin1String("silence"))
        return Answer::silence();
    if (kind != QLatin1String("listing")) {
        *error = QStringLiteral("unknown answer \"%1\"").arg(kind);
        return std::nullopt;
    }
    QList<ListingSimService::Component> components;
    for (const QJsonValue &value : object.value(QStringLiteral("components")).toArray()) {
        const QJsonObject c = value.toObject();
        ListingSimService::Component component;
        component.identifier = c.value(QStringLiteral("identifier")).toString();
        component.version = c.value(QStringLiteral("version")).toString();
        component.file = c.value(QStringLiteral("file")).toString();
        component.identifierType = c.value(QStringLiteral("identifierType")).toString(component.identifierType);
        component.type = c.value(QStringLiteral("type")).toString(component.type);
        component.title = c.value(QStringLiteral("title")).toString();
        components.append(component);
    }
    return components.isEmpty() ? Answer::listing("[]", delayMs) : Answer::listing(components, delayMs);
}

} // namespace

bool ListingSimService::loadScriptFile(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = parseError.errorString();
        return false;
    }
    const QJsonObject root = document.object();
    if (root.contains(QStringLiteral("default"))) {
        const auto answer = answerFromJSON(root.value(QStringLiteral("default")).toObject(), error);
        if (!answer)
            return false;
        setDefaultAnswer(*answer);
    }
    for (const QJsonValue &value : root.value(QStringLiteral("scripts")).toArray()) {
        const QJsonObject entry = value.toObject();
        const auto answer = answerFromJSON(entry, error);
        if (!answer)
            return false;
        script(entry.value(QStringLiteral("language")).toString(), entry.value(QStringLiteral("country")).toString(),
               entry.value(QStringLiteral("model")).toString(), *answer);
    }
    const QJsonObject files = root.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        addFile(it.key(), qint64(it.value().toDouble()));
    setRequestDelayMs(root.value(QStringLiteral("requestDelayMs")).toInt());
    return true;
}

} // namespace pravon::test
