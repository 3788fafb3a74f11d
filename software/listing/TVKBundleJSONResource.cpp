/*
 * Loads a bundled JSON table into a map, reading and parsing the file afresh on each call.
 */
#include "software/listing/TVKBundleJSONResource.h"

#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace pravon {

QVariantMap TVKBundleJSONResource(const QString &name) {
    QFile file(Bundle::mainBundle().pathForResource(name, QStringLiteral("json")));
    if (!file.open(QIODevice::ReadOnly) || file.size() > TVKMaximumJSONResourceBytes)
        return QVariantMap();
    // Malformed text gives a null document, whose object() is empty, so a parse failure needs no
    // branch here.
    return QJsonDocument::fromJson(file.read(TVKMaximumJSONResourceBytes)).object().toVariantMap();
}

} // namespace pravon
