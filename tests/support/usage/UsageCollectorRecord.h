// The record of the local usage collector (tests/peers/usage_collector.py): the requests it
// received, in the order they arrived, and the usage events they carried, each decoded from its
// measurement-protocol hit (the query of a GET, the form body of a POST, to /collect).
//
// Threads: any; every call reads (or empties) the file anew. Owns nothing but the file's path.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pravon::test {

// One hit's parameters in their order, names and values decoded.
class MeasurementHit {
public:
    // Decodes application/x-www-form-urlencoded text ("+" is a blank, %XX a byte, UTF-8).
    static MeasurementHit fromForm(const QByteArray &form);
    // The first value of the parameter, nullopt when the hit has none.
    std::optional<QString> value(const QString &name) const;
    const QList<QPair<QString, QString>> &parameters() const { return parameters_; }

private:
    QList<QPair<QString, QString>> parameters_;
};

struct UsageEvent {
    QString category;            // ec
    QString action;              // ea
    QString label;               // el (empty when the hit has none)
    std::optional<qint64> value; // ev
    MeasurementHit hit;          // all of the hit's parameters

    // "category / action / label [= value]", for failure messages.
    QString toString() const;
};

class UsageCollectorRecord {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as on the request line
        QByteArray body;
    };

    // The record of the collector of the isolated network the test runs in
    // ($PRAVON_PEERS_DIR/usage-collector/requests.jsonl); empty outside one.
    static QString defaultPath();

    explicit UsageCollectorRecord(QString path = defaultPath()) : path_(std::move(path)) {}

    const QString &path() const { return path_; }
    // Whether the collector has made its record (it does when it starts).
    bool exists() const;
    // Every recorded request, in order; lines that are not a request object are skipped and
    // counted in `malformed` when given.
    std::vector<Request> requests(int *malformed = nullptr) const;
    // The hits sent to /collect, in order.
    std::vector<MeasurementHit> hits() const;
    // The event hits (t=event) among them, in order.
    std::vector<UsageEvent> events() const;
    // Empties the record (the collector appends each later request to it).
    bool clear() const;

    // One event a line, for failure messages.
    static QString describe(const std::vector<UsageEvent> &events);

private:
    QString path_;
};

} // namespace pravon::test
