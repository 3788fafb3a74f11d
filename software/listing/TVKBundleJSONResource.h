// The root object of a JSON resource of the main bundle ("<name>.json"): the listing's resource
// tables are read through it. A missing, oversized or unreadable file, or one whose root is no
// object, gives an empty map. Any thread.
#pragma once

#include <QString>
#include <QVariantMap>

namespace pravon {

// Resource tables are ours and small; a larger file is not read.
inline constexpr qint64 TVKMaximumJSONResourceBytes = 1024 * 1024;

QVariantMap TVKBundleJSONResource(const QString &name);

} // namespace pravon
