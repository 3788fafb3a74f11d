// The XML object model's log entry: the kit's log (VKLog).
#include "devicekit/xml/VKXMLInternals.h"

#include "devicekit/runloop/VKLog.h"

namespace pravon::vkxml {

void log(LogLevel level, const QString &message) {
    VKLog(level, "%@", message);
}

} // namespace pravon::vkxml
