// Pakrun's command line: its own path, Pravon's process id, the channel's service name (the
// path of Pravon's socket) and Pravon's signing origin; or "--help" alone. Parsing only; no I/O.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>

namespace pravon {

struct PakrunArguments {
    bool helpRequested = false;
    qint64 parentProcessId = -1;  // -1 when missing or unusable
    QString serviceName;
    QString signingOrigin;
    // One clear sentence per unusable argument, for the standard error.
    QStringList problems;

    static QString usage();

    // Reads what can be read: a missing word leaves its field empty, an unusable process id
    // leaves -1, and every fault is named in `problems`.
    static PakrunArguments read(const QStringList &arguments);
    // Fails ("Incorrect parameters") when read() found a fault; the first fault is the error's
    // underlying reason under "PakrunProblem".
    static Result<PakrunArguments> parse(const QStringList &arguments);
    // True when the words are enough to reach Pravon (a service name was given).
    bool hasServiceName() const { return !serviceName.isEmpty(); }
};

} // namespace pravon
