/*
 * Turns a log of HTTP requests, one JSON object a line, into usage events that tests can compare.
 * requests() parses the lines, hits() keeps those sent to /collect and decodes their form data,
 * and events() keeps the hits of type "event". Nothing is cached: each call reads the file again,
 * so a test sees requests that arrived since the last one.
 */
#include "tests/support/usage/UsageCollectorRecord.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace pravon::test {

namespace {

// Plus signs become spaces before percent decoding, so an encoded plus survives: "a+b%2Bc" gives
// "a b+c".
QString formDecoded(QByteArray text) {
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

} // namespace

// Keeps the order and any duplicates. Only the first '=' splits a pair: "a=1&b&c=x=y" gives a "1",
// b an empty value and c "x=y".
MeasurementHit MeasurementHit::fromForm(const QByteArray &form) {
    MeasurementHit hit;
    for (const QByteArray &pair : form.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            hit.parameters_.append({formDecoded(pair), QString()});
        else
            hit.parameters_.append({formDecoded(pair.left(equals)), formDecoded(pair.mid(equals + 1))});
    }
    return hit;
}

// The first of several equal names wins. An absent name gives nullopt, unlike one present with an
// empty value.
std::optional<QString> MeasurementHit::value(const QString &name) const {
    for (const auto &[key, value] : parameters_)
        if (key == name)
            return value;
    return std::nullopt;
}

QString UsageEvent::toString() const {
    QString text = category + QStringLiteral(" / ") + action + QStringLiteral(" / ") + label;
    if (value)
        text += QStringLiteral(" = ") + QString::number(*value);
    return text;
}

// Empty when the variable is unset; the reading methods then find no requests and clear() returns
// false.
QString UsageCollectorRecord::defaultPath() {
    const QString peers = qEnvironmentVariable("PRAVON_PEERS_DIR");
    return peers.isEmpty() ? QString() : peers + QStringLiteral("/usage-collector/requests.jsonl");
}

bool UsageCollectorRecord::exists() const {
    return !path_.isEmpty() && QFile::exists(path_);
}

std::vector<UsageCollectorRecord::Request> UsageCollectorRecord::requests(int *malformed) const {
    std::vector<Request> out;
    int bad = 0;
    QFile file(path_);
    if (!path_.isEmpty() && file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonDocument document = QJsonDocument::fromJson(line);
            const QJsonObject object = document.object();
            // A line that is not a JSON object, or lacks a text method or target, counts as
            // malformed. A missing body does not; it reads as empty.
            if (!document.isObject() || !object.value(QStringLiteral("method")).isString() ||
                !object.value(QStringLiteral("target")).isString()) {
                ++bad;
                continue;
            }
            // The collector writes the body as Latin-1 text: one character a byte.
            out.push_back({object.value(QStringLiteral("method")).toString().toLatin1(),
                           object.value(QStringLiteral("target")).toString().toLatin1(),
                           object.value(QStringLiteral("body")).toString().toLatin1()});
        }
    }
    if (malformed)
        *malformed = bad;
    return out;
}

std::vector<MeasurementHit> UsageCollectorRecord::hits() const {
    std::vector<MeasurementHit> out;
    for (const Request &request : requests()) {
        // "/collect?t=event" splits into the path "/collect" and the form "t=event". A POST is
        // read from its body alone, and a GET without a query gives no hit.
        const qsizetype question = request.target.indexOf('?');
        const QByteArray path = question < 0 ? request.target : request.target.left(question);
        if (path != "/collect")
            continue;
        if (request.method == "POST")
            out.push_back(MeasurementHit::fromForm(request.body));
        else if (request.method == "GET" && question >= 0)
            out.push_back(MeasurementHit::fromForm(request.target.mid(question + 1)));
    }
    return out;
}

std::vector<UsageEvent> UsageCollectorRecord::events() const {
    std::vector<UsageEvent> out;
    for (const MeasurementHit &hit : hits()) {
        if (hit.value(QStringLiteral("t")) != QStringLiteral("event"))
            continue;
        UsageEvent event;
        event.category = hit.value(QStringLiteral("ec")).value_or(QString());
        event.action = hit.value(QStringLiteral("ea")).value_or(QString());
        event.label = hit.value(QStringLiteral("el")).value_or(QString());
        // Text that is not a whole number leaves the value unset; the raw text stays available
        // through the hit.
        if (const auto value = hit.value(QStringLiteral("ev"))) {
            bool ok = false;
            const qint64 number = value->toLongLong(&ok);
            if (ok)
                event.value = number;
        }
        event.hit = hit;
        out.push_back(std::move(event));
    }
    return out;
}

bool UsageCollectorRecord::clear() const {
    QFile file(path_);
    // Opening with Truncate does the emptying, and creates the file if it is missing.
    return !path_.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

QString UsageCollectorRecord::describe(const std::vector<UsageEvent> &events) {
    QStringList lines;
    for (const UsageEvent &event : events)
        lines << event.toString();
    return lines.isEmpty() ? QStringLiteral("(no events)") : lines.join(QLatin1Char('\n'));
}

} // namespace pravon::test
