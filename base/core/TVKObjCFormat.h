// Renders the program's printf-style texts whose arguments are strings: "%@" takes the next
// argument, "%n$@" the n-th, "%%" is a percent sign. Missing arguments render as nothing.
// Pure function; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace pravon {

QString TVKObjCFormat(const QString &format, const QStringList &arguments);

} // namespace pravon
