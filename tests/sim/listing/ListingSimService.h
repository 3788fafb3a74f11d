// The simulated software-listing service: the maker's listing service on loopback, over HTTP and
// HTTPS (a self-signed certificate for 127.0.0.1), answering GET <path>?lc=..&cc=..&ModelName=..
// by a script per (language, country, model): a JSON listing, a "NOT SUPPORTED" listing, an
// HTML error page with status 500, silence (the connection stays open, nothing is sent) or a
// listing sent late. Unscripted requests get the default answer (an empty array unless set).
// It serves the package files the listings name under /files/<name> (GET: the bytes; HEAD:
// Content-Length without a body), may keep a file's HEAD silent, and may add a delay to every
// request. It records what it was asked.
//
// Threads: two HTTP servers, each on a thread of its own; configure and read from any thread
// (everything is under one lock). Owns its servers.
#pragma once

#include "tests/support/http/HTTPTestServer.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon::test {

class ListingSimService {
public:
    // What one listing request asked for (decoded).
    struct ListingRequest {
        QString language;
        QString country;
        QString model;
        QString os;
        QString client;
        QStringList parameterNames; // in order, as sent
    };

    struct Options {
        quint16 port = 0;    // HTTP; 0: any free port
        quint16 tlsPort = 0; // HTTPS; 0: any free port
        bool tls = true;     // also serve HTTPS
        QString path = QStringLiteral("/vornel/solutions/software/v3");
        // Told of every listing request as it arrives, on the server's thread (the program
        // writes each to its log, where tests that use it as a peer read it).
        std::function<void(const ListingRequest &)> requestObserver;
    };

    // One listed component: identifier, version, the kinds' texts, and a file of this service.
    struct Component {
        QString identifier;
        QString version;
        QString file; // served under /files/<file>; empty: no download URL
        QString identifierType = QStringLiteral("OSXPackageMakerPackage");
        QString type = QStringLiteral("ESSENTIAL-REQUIRED");
        QString title;
    };

    struct Answer {
        enum class Kind { Listing, NotSupported, ServerError, Silence };
        Kind kind = Kind::Listing;
        QByteArray body;              // the listing as given...
        QList<Component> components;  // ...or made from these when the answer is sent
        int delayMs = 0;              // a slow answer
        // When set, the answer waits until this returns true (asked on the server's thread), then
        // delayMs: a test holds it back for exactly as long as it needs.
        std::function<bool()> holdUntil;
        static Answer listing(const QByteArray &json, int delayMs = 0) {
            return {Kind::Listing, json, {}, delayMs, {}};
        }
        static Answer listing(const QList<Component> &components, int delayMs = 0) {
            return {Kind::Listing, {}, components, delayMs, {}};
        }
        static Answer notSupported() { return {Kind::NotSupported, {}, {}, 0, {}}; }
        static Answer serverError() { return {Kind::ServerError, {}, {}, 0, {}}; }
        static Answer silence() { return {Kind::Silence, {}, {}, 0, {}}; }
    };

    ListingSimService();
    explicit ListingSimService(Options options);
    ~ListingSimService();

    bool start();
    void stop();
    QString errorString() const;

    // http(s)://127.0.0.1:<port><path>
    QUrl baseURL(bool tls = false) const;
    QUrl fileURL(const QString &name, bool tls = false) const;
    QString certificateFile() const;

    void script(const QString &language, const QString &country, const QString &model, const Answer &answer);
    void setDefaultAnswer(const Answer &answer);
    void clearScripts();
    // A file of `size` bytes (made of one repeated byte).
    void addFile(const QString &name, qint64 size);
    // A file with the given bytes.
    void addFile(const QString &name, const QByteArray &content);
    void setHeadSilent(const QString &name, bool silent);
    void setRequestDelayMs(int delayMs);

    // A listing body for the components, their files on this service (HTTP form).
    QByteArray listingJSON(const QList<Component> &components) const;

    QList<ListingRequest> listingRequests() const;
    // Connections of either server accepted and not yet closed.
    int openConnectionCount() const;
    // HEAD requests for that file, on either server.
    int headCount(const QString &name) const;
    int headCount() const;
    void clearRequests();

    // Reads a script file (see listing-sim) into this service: true when it was well-formed.
    bool loadScriptFile(const QString &path, QString *error);

private:
    std::optional<HTTPScriptedResponse> answer(const HTTPRecordedRequest &request);

    Options options_;
    std::unique_ptr<HTTPTestServer> http_;
    std::unique_ptr<HTTPTestServer> https_;
    mutable std::mutex mutex_;
    QHash<QString, Answer> scripts_;
    Answer defaultAnswer_ = Answer::listing("[]");
    QHash<QString, qint64> files_;
    QHash<QString, QByteArray> fileContents_;
    QSet<QString> silentHeads_;
    int requestDelayMs_ = 0;
    QList<ListingRequest> listingRequests_;
    QHash<QString, int> headCounts_;
    QString error_;
};

} // namespace pravon::test
