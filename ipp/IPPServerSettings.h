// Where the local print server listens: a host with an optional port. In order of precedence:
// setLocalServer() (tests and callers that know better), the environment variable CUPS_SERVER
// (a host or host:port; a socket path is ignored), the setting LocalServerKey of the standard
// user defaults, and "localhost:631". Thread-safe.
#pragma once

#include <QString>

namespace pravon {

class IPPServerSettings {
public:
    static constexpr int kDefaultIPPPort = 631;
    static inline const QString LocalServerKey = QStringLiteral("LocalPrintServer");

    // "host" or "host:port".
    static QString localServer();
    static QString localServerHost();
    static int localServerPort();
    // An empty server goes back to the environment and the default.
    static void setLocalServer(const QString &server);
};

} // namespace pravon
