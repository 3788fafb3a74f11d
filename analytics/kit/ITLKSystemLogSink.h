// Where the kit's system logger hands its lines: the system log (journal or syslog daemon),
// reached through a connection of the sink's own so that the process-wide syslog settings the
// program's own traces use stay untouched. Levels follow the syslog numbering (0 emergency to 7
// debug). Used from the logger's serial write queue only; owns its connection.
#pragma once

#include <QString>

namespace pravon {

class ITLKSystemLogSink {
public:
    virtual ~ITLKSystemLogSink() = default;
    // Opens the connection under the given identity; false when the system log cannot be reached.
    virtual bool open(const QString &ident) = 0;
    virtual void write(int level, const QString &text) = 0;
    virtual void close() = 0;
};

} // namespace pravon
