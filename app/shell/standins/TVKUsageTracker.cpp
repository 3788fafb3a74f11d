#include "app/shell/standins/TVKUsageTracker.h"

namespace pravon {

TVKUsageTracker &TVKUsageTracker::defaultTracker() {
    static TVKUsageTracker tracker;
    return tracker;
}

} // namespace pravon
