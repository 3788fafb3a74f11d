// The XML object model's log entry.
// Incomplete: the kit's log entry (VKLog) is not in the tree yet; until it is, messages are
// dropped, which is what VKLog does without a logger.
#include "VKXMLInternals.h"

namespace pravon::vkxml {

void log(int level, const QString &message) {
    Q_UNUSED(level);
    Q_UNUSED(message);
}

} // namespace pravon::vkxml
