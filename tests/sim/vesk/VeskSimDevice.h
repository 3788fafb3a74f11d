// A simulated Vesk device: an HTTP/1.1 server on a loopback address that serves the documents of
// a folder ("<root>/DevMgmt/DiscoveryTree.xml" answers GET /DevMgmt/DiscoveryTree.xml; a path
// without a file is also tried with ".xml" appended), accepts PUT and POST and records them (a
// PUT replaces the served document), can require Basic or Digest credentials, and can be scripted
// per resource: a queue of actions (a status such as 202 several times, 401, 404 or 500, a body,
// a delay, a stall, a dropped connection) consumed before the resource is served normally.
//
// A PUT merges the written change ticket into the served document (each element of the ticket
// replaces the text of the same element, found by qualified name under the same parent, or is
// added), so the device's documents show what was written. A PUT of the active wireless profile is an
// association: as scripted through /vesk-sim/join, the Wi-Fi adapter reports itself connected to
// the written network after a delay (and the device then announces an IPP service with its UUID
// over DNS-SD through avahi-publish, when asked: inside the isolated network only), or never, or
// the device leaves the setup network (its adapters then answer 503). The announced service lies
// on the device's own port (which serves no IPP) unless the join names the IPP printer that
// serves the device's printing once it is on the network: its host name (whose address record
// that printer's owner publishes) and port; the announcement then carries the TXT record of an
// IPP Everywhere printer that also scans.
//
// Control requests under /vesk-sim/ (never recorded, never authenticated) let a test in another
// process drive it:
//   POST /vesk-sim/script   {"path": "/x", "method": "GET", "actions": [{"status": 202, "count": 3}]}
//                           (an action with "location" answers a redirection there)
//   POST /vesk-sim/auth     {"scheme": "basic"|"digest"|"none", "user": "u", "password": "p", "realm": "r"}
//   POST /vesk-sim/join     {"mode": "join"|"never"|"leave", "delayMs": 0, "announce": false,
//                            "ippHost": "printer.local", "ippPort": 8505,
//                            "networks": [{"ssid": "<hex>", "passPhrase": "..."}]}
//                           (with "networks", the networks in the device's air: a profile for
//                           any other network, or with another pass phrase or security, is
//                           refused as a device refuses it: the adapter never connects)
//   POST /vesk-sim/reset    scripts, records, authentication, written documents, association and
//                           announcement back to the start
//   GET  /vesk-sim/state    {"openConnections": n (besides the asking one), "associatedSSID": "..",
//                            "joined": bool, "refused": bool, "announced": bool}
//   GET  /vesk-sim/requests [{"method": "GET", "path": "/x", "body": "...", "contentType": "...",
//                             "authorization": true}, ...]
//
// Thread: requests are answered on the server's own thread; every method may be called from any
// thread (one lock guards the state). Owns the server and the documents in memory.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace pravon::test {

class HTTPTestServer;
struct HTTPRecordedRequest;
struct HTTPScriptedResponse;

class VeskSimDevice {
public:
    // The fixed loopback port of the CTest fixture and the demo device.
    static constexpr quint16 kDefaultPort = 8601;

    struct Action {
        int status = 200;  // 0: serve the resource normally
        int count = 1;     // how many requests this action answers
        QByteArray body;   // with a status other than 0; empty: no body
        QByteArray location; // with a status other than 0: sent as the Location field (a redirection)
        int delayMs = 0;
        bool stall = false;
        bool drop = false;
        static Action fromJson(const QJsonObject &object);
    };
    struct Auth {
        QString scheme; // "basic", "digest" or empty for none
        QString user;
        QString password;
        QString realm = QStringLiteral("Vesk Device");
        static Auth fromJson(const QJsonObject &object);
    };

    // A network in the device's air: its name's bytes and its WPA pass phrase (empty: an open
    // network).
    struct KnownNetwork {
        QByteArray ssid;
        QString passPhrase;
    };
    struct Join {
        QString mode = QStringLiteral("join"); // "join", "never" or "leave"
        // Empty: the device joins whatever it is given. Otherwise only these networks, each with
        // its own pass phrase (an open one with none), as a device does.
        QList<KnownNetwork> networks;
        int delayMs = 0;       // after the profile was written
        bool announce = false; // announce over DNS-SD once joined
        // The IPP printer behind the announcement: its host name (empty: this computer's) and
        // port (0: the device's own port, where no IPP is served).
        QString ippHost;
        quint16 ippPort = 0;
        static Join fromJson(const QJsonObject &object);
    };
    // The resources of the simulated association.
    static inline const QString kActiveProfileResource =
        QStringLiteral("/IoMgmt/Adapters/wifi0/Profiles/Active.xml");
    static inline const QString kAdaptersResource = QStringLiteral("/IoMgmt/Adapters.xml");

    explicit VeskSimDevice(QString rootFolder);
    ~VeskSimDevice();

    // Listens on the address (loopback only) and port; false with errorString() when it cannot.
    // With tls, it speaks HTTPS with a self-signed certificate made at start (as a device on its
    // first contact does), on the same port.
    bool start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = kDefaultPort,
               bool tls = false);
    void stop();
    QString errorString() const;
    QUrl baseURL() const;

    void setScript(const QString &path, const QString &method, const QList<Action> &actions);
    void setAuth(const Auth &auth);
    void setJoin(const Join &join);
    // The association's state and the open connections (see GET /vesk-sim/state).
    QJsonObject state() const;
    // `document` with `ticket` merged into it; the ticket itself when either is not XML or their
    // roots differ.
    static QByteArray mergedDocument(const QByteArray &document, const QByteArray &ticket);
    // Merges a change ticket into a served document as a PUT would, unrecorded (a device of
    // another identity, say); reset() returns to the folder's documents.
    void amendDocument(const QString &path, const QByteArray &ticket);
    // The authentication the device starts with (and returns to on reset).
    void setStartAuth(const Auth &auth);
    // Back to the documents of the folder, no scripts, no records, the start authentication.
    void reset();
    // Every request but the control requests, in order.
    QJsonArray recordedRequests() const;
    QByteArray document(const QString &path) const;
    int documentCount() const;

    // The answer to one request, whatever carried it (the HTTP server, a simulated USB pipe).
    HTTPScriptedResponse answer(const HTTPRecordedRequest &request);

private:
    HTTPScriptedResponse control(const HTTPRecordedRequest &request);
    bool authorized(const HTTPRecordedRequest &request) const;
    QString resourcePath(const QString &path) const;
    void loadDocuments();
    // With the lock held: the profile was written; the adapters once the join is due.
    void associate(const QByteArray &ticket);
    // Whether a device with the join's networks in its air could join the profile's network.
    bool acceptsProfile(const QByteArray &ticket) const;
    void updateAssociation();
    void announce();
    void withdraw();

    const QString root_;
    std::unique_ptr<HTTPTestServer> server_;
    mutable std::mutex mutex_;
    QHash<QString, QByteArray> documents_;
    QHash<QString, QList<Action>> scripts_; // key: "METHOD path"
    Auth auth_;
    Auth startAuth_;
    QJsonArray records_;
    Join join_;
    QString associatedSSID_;
    bool refused_ = false; // the written profile names no network of the air, or a wrong key
    std::optional<std::chrono::steady_clock::time_point> associatedAt_;
    bool joined_ = false;
    qint64 announcePid_ = 0; // the avahi-publish this device started, 0 for none
    QString nonce_ = QStringLiteral("b5f0c2a7d31e4c8f9a6e0d2c4b7a9e13");
};

// Drives a simulated device in another process through its control requests (blocking calls
// over loopback; any thread).
class VeskSimControl {
public:
    explicit VeskSimControl(QUrl baseURL);
    bool reset();
    bool script(const QString &path, const QJsonArray &actions, const QString &method = QStringLiteral("GET"));
    bool setAuth(const QString &scheme, const QString &user = {}, const QString &password = {},
                 const QString &realm = QStringLiteral("Vesk Device"));
    bool setJoin(const QString &mode, int delayMs = 0, bool announce = false, const QString &ippHost = {},
                 quint16 ippPort = 0);
    // The device's state (empty when it does not answer).
    QJsonObject state();
    QJsonArray requests();
    // The recorded requests of one path (every path for a null one), and method when given.
    QJsonArray requestsFor(const QString &path, const QString &method = {});

private:
    QByteArray exchange(const QByteArray &method, const QString &path, const QByteArray &body, bool *ok);
    QUrl baseURL_;
};

} // namespace pravon::test
