// The HTTP request that carries one hit to the collection endpoint: method, URL, body and
// time-out. It is always loaded from the origin (no cached answer) and carries no header field
// set by the kit. A plain value; any thread.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace pravon {

struct TLKURLRequest {
    QByteArray method = "GET";
    QUrl url;
    QByteArray body;             // POST only
    double timeoutInterval = 60; // seconds

    bool operator==(const TLKURLRequest &) const = default;
    QString description() const {
        return QStringLiteral("<TLKURLRequest> { %1 %2 (%3 body bytes) }")
            .arg(QString::fromLatin1(method), url.toString(QUrl::FullyEncoded), QString::number(body.size()));
    }
};

} // namespace pravon

Q_DECLARE_METATYPE(pravon::TLKURLRequest)
