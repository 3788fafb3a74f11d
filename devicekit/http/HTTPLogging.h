// Log entry of the HTTP client: the kit's log at a syslog level (3 error ... 7 debug).
// Callable from any thread.
#pragma once

#include <QString>

namespace pravon::httplog {

void log(int level, const QString &message);

} // namespace pravon::httplog
