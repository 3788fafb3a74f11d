// Pakrun's command line: its own path, Pravon's process id, the channel's service name and
// Pravon's signing origin. Parsing only; no I/O.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>

namespace pravon {

struct PakrunArguments {
    qint64 parentProcessId = 0;
    QString serviceName;
    QString signingOrigin;

    // Fails for fewer than four arguments or a process id that is 0 or not a number.
    static Result<PakrunArguments> parse(const QStringList &arguments);
};

} // namespace pravon
