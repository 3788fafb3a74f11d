#include "tests/sim/vesk/VeskSimDevice.h"

#include "tests/support/http/HTTPTestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include <csignal>
#include <sys/types.h>

namespace pravon::test {

namespace {

const QString kControlPrefix = QStringLiteral("/vesk-sim/");

HTTPScriptedResponse xmlAnswer(const QByteArray &body) {
    return HTTPScriptedResponse::ok(body, "text/xml");
}

HTTPScriptedResponse jsonAnswer(const QJsonDocument &document) {
    return HTTPScriptedResponse::ok(document.toJson(QJsonDocument::Compact), "application/json");
}

// The documents are handled without namespace processing, so that they are written back with
// their prefixes and declarations as they came (the device's readers rely on the declarations
// of the root element); elements are matched by their qualified names, which tickets keep.
QString localNameOf(const QDomElement &element) {
    const QString name = element.tagName();
    return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

QDomElement firstChildNamed(const QDomElement &parent, const QString &localName) {
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (localNameOf(child) == localName)
            return child;
    return {};
}

QDomElement firstDescendantNamed(const QDomElement &root, const QString &localName) {
    if (root.isNull())
        return {};
    if (localNameOf(root) == localName)
        return root;
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QDomElement found = firstDescendantNamed(child, localName);
        if (!found.isNull())
            return found;
    }
    return {};
}

void setText(QDomDocument &document, QDomElement element, const QString &text) {
    while (!element.firstChild().isNull())
        element.removeChild(element.firstChild());
    element.appendChild(document.createTextNode(text));
}

bool hasChildElements(const QDomElement &element) {
    return !element.firstChildElement().isNull();
}

// Each element of `from` replaces the text of the element of `into` of the same qualified name
// (the first such sibling), or is added with its subtree when there is none.
void mergeElement(QDomDocument &document, QDomElement into, const QDomElement &from) {
    for (QDomElement child = from.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        QDomElement target;
        for (QDomElement c = into.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            if (c.tagName() == child.tagName()) {
                target = c;
                break;
            }
        }
        if (target.isNull())
            into.appendChild(document.importNode(child, true));
        else if (hasChildElements(child))
            mergeElement(document, target, child);
        else
            setText(document, target, child.text());
    }
}

QString textOf(const QByteArray &xml, const QString &localName) {
    QDomDocument document;
    if (!document.setContent(xml, false))
        return {};
    return firstDescendantNamed(document.documentElement(), localName).text().trimmed();
}

} // namespace

QByteArray VeskSimDevice::mergedDocument(const QByteArray &document, const QByteArray &ticket) {
    QDomDocument into;
    QDomDocument from;
    if (!into.setContent(document, false) || !from.setContent(ticket, false))
        return ticket;
    QDomElement root = into.documentElement();
    const QDomElement ticketRoot = from.documentElement();
    if (root.tagName() != ticketRoot.tagName())
        return ticket;
    mergeElement(into, root, ticketRoot);
    return into.toByteArray(2);
}

VeskSimDevice::Join VeskSimDevice::Join::fromJson(const QJsonObject &object) {
    Join join;
    join.mode = object.value(QStringLiteral("mode")).toString(QStringLiteral("join"));
    join.delayMs = qMax(0, object.value(QStringLiteral("delayMs")).toInt(0));
    join.announce = object.value(QStringLiteral("announce")).toBool(false);
    join.ippHost = object.value(QStringLiteral("ippHost")).toString();
    const int port = object.value(QStringLiteral("ippPort")).toInt(0);
    join.ippPort = port > 0 && port <= 65535 ? quint16(port) : 0;
    for (const QJsonValue &value : object.value(QStringLiteral("networks")).toArray()) {
        const QJsonObject network = value.toObject();
        join.networks.append(
            {QByteArray::fromHex(network.value(QStringLiteral("ssid")).toString().toLatin1()),
             network.value(QStringLiteral("passPhrase")).toString()});
    }
    return join;
}

VeskSimDevice::Action VeskSimDevice::Action::fromJson(const QJsonObject &object) {
    Action action;
    action.status = object.value(QStringLiteral("status")).toInt(0);
    action.count = qMax(1, object.value(QStringLiteral("count")).toInt(1));
    action.body = object.value(QStringLiteral("body")).toString().toUtf8();
    action.location = object.value(QStringLiteral("location")).toString().toUtf8();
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

bool VeskSimDevice::start(const QHostAddress &address, quint16 port, bool tls) {
    if (!address.isLoopback()) {
        server_.reset();
        return false;
    }
    HTTPTestServer::Options options;
    options.address = address;
    options.port = port;
    options.tls = tls;
    server_ = std::make_unique<HTTPTestServer>(options);
    server_->setHandler([this](const HTTPRecordedRequest &request) -> std::optional<HTTPScriptedResponse> {
        return answer(request);
    });
    return server_->start();
}

void VeskSimDevice::stop() {
    if (server_)
        server_->stop();
    std::lock_guard lock(mutex_);
    withdraw();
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

void VeskSimDevice::setJoin(const Join &join) {
    std::lock_guard lock(mutex_);
    join_ = join;
}

void VeskSimDevice::reset() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
    records_ = QJsonArray();
    auth_ = startAuth_;
    join_ = Join();
    associatedSSID_.clear();
    associatedAt_.reset();
    joined_ = false;
    refused_ = false;
    withdraw();
    loadDocuments();
}

void VeskSimDevice::amendDocument(const QString &path, const QByteArray &ticket) {
    std::lock_guard lock(mutex_);
    const QString resource = resourcePath(path);
    documents_.insert(resource, mergedDocument(documents_.value(resource), ticket));
}

QJsonObject VeskSimDevice::state() const {
    const int open = server_ ? server_->openConnectionCount() : 0;
    std::lock_guard lock(mutex_);
    return {{QStringLiteral("openConnections"), open},
            {QStringLiteral("associatedSSID"), associatedSSID_},
            {QStringLiteral("joined"), joined_},
            {QStringLiteral("refused"), refused_},
            {QStringLiteral("announced"), announcePid_ > 0}};
}

void VeskSimDevice::associate(const QByteArray &ticket) {
    // Devices report network names in lower-case hexadecimal, whatever case they were written in.
    associatedSSID_ = textOf(ticket, QStringLiteral("SSID")).toLower();
    associatedAt_ = std::chrono::steady_clock::now();
    joined_ = false;
    refused_ = !acceptsProfile(ticket);
    withdraw();
}

bool VeskSimDevice::acceptsProfile(const QByteArray &ticket) const {
    if (join_.networks.isEmpty())
        return true;
    const QByteArray ssid = QByteArray::fromHex(textOf(ticket, QStringLiteral("SSID")).toLatin1());
    const QString encryption = textOf(ticket, QStringLiteral("EncryptionType"));
    // The pass phrase travels as the hexadecimal form of its bytes.
    const QString passPhrase =
        QString::fromUtf8(QByteArray::fromHex(textOf(ticket, QStringLiteral("PassPhrase")).toLatin1()));
    for (const KnownNetwork &network : join_.networks) {
        if (network.ssid != ssid)
            continue;
        if (network.passPhrase.isEmpty())
            return encryption.isEmpty() || encryption == QLatin1String("none");
        return encryption != QLatin1String("none") && passPhrase == network.passPhrase;
    }
    return false;
}

void VeskSimDevice::updateAssociation() {
    if (!associatedAt_ || joined_ || refused_ || join_.mode != QLatin1String("join") ||
        associatedSSID_.isEmpty())
        return;
    if (std::chrono::steady_clock::now() < *associatedAt_ + std::chrono::milliseconds(join_.delayMs))
        return;
    QDomDocument adapters;
    if (!adapters.setContent(documents_.value(kAdaptersResource), false))
        return;
    const QDomElement root = adapters.documentElement();
    for (QDomElement adapter = root.firstChildElement(); !adapter.isNull();
         adapter = adapter.nextSiblingElement()) {
        if (firstDescendantNamed(adapter, QStringLiteral("IoMgmtResourceType")).text().trimmed() !=
            QLatin1String("WifiAdapter"))
            continue;
        const QDomElement hardware = firstChildNamed(adapter, QStringLiteral("HardwareConfig"));
        setText(adapters, firstChildNamed(hardware, QStringLiteral("IsConnected")), QStringLiteral("true"));
        setText(adapters, firstDescendantNamed(firstChildNamed(hardware, QStringLiteral("WifiNetwork")),
                                               QStringLiteral("SSID")),
                associatedSSID_);
        break;
    }
    documents_.insert(kAdaptersResource, adapters.toByteArray(2));
    joined_ = true;
    if (join_.announce)
        announce();
}

// An IPP service under the device's Bonjour name, with its UUID (lower case, as devices announce
// it), on the device's own port or on the IPP printer the join names. avahi-publish talks to the
// avahi-daemon of the isolated network.
void VeskSimDevice::announce() {
    withdraw();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("avahi-publish"));
    if (program.isEmpty())
        return;
    const QByteArray netApps = documents_.value(QStringLiteral("/DevMgmt/NetAppsDyn.xml"));
    const QByteArray product = documents_.value(QStringLiteral("/DevMgmt/ProductConfigDyn.xml"));
    const QString name = textOf(netApps, QStringLiteral("ServiceName"));
    const QString uuid = textOf(product, QStringLiteral("UUID")).toLower();
    const QString model = textOf(product, QStringLiteral("MakeAndModel"));
    const quint16 port = join_.ippPort ? join_.ippPort : server_ ? server_->port() : kDefaultPort;
    QStringList arguments{QStringLiteral("-s")};
    if (!join_.ippHost.isEmpty())
        arguments << QStringLiteral("-H") << join_.ippHost;
    arguments << (name.isEmpty() ? QStringLiteral("QZ Vesk Device") : name) << QStringLiteral("_ipp._tcp")
              << QString::number(port) << QStringLiteral("ty=") + model << QStringLiteral("rp=ipp/print")
              << QStringLiteral("UUID=") + uuid;
    if (join_.ippPort) {
        // What an IPP Everywhere printer adds: its make and model apart, the formats it takes; a
        // multifunction device, it scans too (its scanner reached as the scanner library of the
        // road is configured).
        const QString make = model.section(QLatin1Char(' '), 0, 0);
        const QString bare = model.section(QLatin1Char(' '), 1);
        arguments << QStringLiteral("txtvers=1") << QStringLiteral("qtotal=1")
                  << QStringLiteral("product=(%1)").arg(bare) << QStringLiteral("usb_MFG=") + make
                  << QStringLiteral("usb_MDL=") + bare
                  << QStringLiteral("pdl=application/pdf,image/jpeg,image/pwg-raster,image/urf")
                  << QStringLiteral("Color=T") << QStringLiteral("Duplex=T") << QStringLiteral("Scan=T")
                  << QStringLiteral(
                         "URF=CP1,IS1-4-5-7-19,MT1-2-3-4-5-6-8-9-10-11-12-13,RS600,SRGB24,V1.4,W8,DM3");
    }
    qint64 pid = 0;
    if (QProcess::startDetached(program, arguments, QString(), &pid) && pid > 0)
        announcePid_ = pid;
}

void VeskSimDevice::withdraw() {
    if (announcePid_ > 0)
        ::kill(pid_t(announcePid_), SIGTERM);
    announcePid_ = 0;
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
            if (!current.location.isEmpty())
                response.headers.append({"Location", current.location});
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
        if (resource == kAdaptersResource) {
            if (associatedAt_ && join_.mode == QLatin1String("leave"))
                return HTTPScriptedResponse::status_(503);
            updateAssociation();
        }
        if (!documents_.contains(resource))
            return HTTPScriptedResponse::status_(404);
        return xmlAnswer(documents_.value(resource));
    }
    if (request.method == "PUT") {
        const QString resource = resourcePath(path);
        const auto existing = documents_.constFind(resource);
        documents_.insert(resource, existing == documents_.cend() ? request.body
                                                                  : mergedDocument(*existing, request.body));
        if (resource == kActiveProfileResource)
            associate(request.body);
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
    if (command == QLatin1String("state") && request.method == "GET") {
        QJsonObject current = state();
        // Not counting the connection that asks.
        current.insert(QStringLiteral("openConnections"),
                       qMax(0, current.value(QStringLiteral("openConnections")).toInt() - 1));
        return jsonAnswer(QJsonDocument(current));
    }
    if (request.method != "POST")
        return HTTPScriptedResponse::status_(405);
    if (command == QLatin1String("join")) {
        setJoin(Join::fromJson(body));
        return HTTPScriptedResponse::status_(200);
    }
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
    // Generous deadlines: the simulator is another process, slow to answer on a loaded machine.
    if (!socket.waitForConnected(30000))
        return {};
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: " + baseURL_.host().toUtf8() +
                         "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nContent-Type: application/json\r\n\r\n" + body;
    socket.write(request);
    if (!socket.waitForBytesWritten(30000))
        return {};
    QByteArray response;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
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

bool VeskSimControl::setJoin(const QString &mode, int delayMs, bool announce, const QString &ippHost,
                             quint16 ippPort) {
    bool ok = false;
    QJsonObject body{{QStringLiteral("mode"), mode},
                     {QStringLiteral("delayMs"), delayMs},
                     {QStringLiteral("announce"), announce}};
    if (ippPort) {
        body.insert(QStringLiteral("ippHost"), ippHost);
        body.insert(QStringLiteral("ippPort"), ippPort);
    }
    exchange("POST", QStringLiteral("/vesk-sim/join"), QJsonDocument(body).toJson(QJsonDocument::Compact), &ok);
    return ok;
}

QJsonObject VeskSimControl::state() {
    bool ok = false;
    const QByteArray body = exchange("GET", QStringLiteral("/vesk-sim/state"), {}, &ok);
    return ok ? QJsonDocument::fromJson(body).object() : QJsonObject();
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
        if ((path.isNull() || record.value(QStringLiteral("path")).toString() == path) &&
            (method.isEmpty() || record.value(QStringLiteral("method")).toString() == method))
            selected.append(record);
    }
    return selected;
}

} // namespace pravon::test
