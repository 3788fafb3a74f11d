#include "HTTPLogging.h"

namespace pravon::httplog {

// Incomplete: drops the message until the kit's log entry (VKLog) is available to forward to.
void log(int, const QString &) {}

} // namespace pravon::httplog
