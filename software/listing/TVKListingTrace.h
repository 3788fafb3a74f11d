// The trace lines of the loader factory: written to the system log (syslog, facility user,
// level notice), not to Pravon's log file. A test installs a sink of its own to read them.
//
// Threads: any; the sink is swapped and read under a lock and called outside it.
#pragma once

#include <QString>
#include <functional>

namespace pravon {

class TVKListingTrace {
public:
    using Sink = std::function<void(const QString &line)>;

    static void trace(const QString &line);
    // Replaces the sink; an empty one restores the system log.
    static void setSink(Sink sink);
};

} // namespace pravon
