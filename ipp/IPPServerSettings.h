// Where the local print server listens: a host with an optional port, "localhost:631" unless
// set otherwise. The environment variable CUPS_SERVER overrides the default (a host or
// host:port; a socket path is ignored), and setLocalServer() overrides both, for the program's
// settings layer to feed. Thread-safe.
//
// Incomplete: the program's settings layer (user defaults over QSettings) is not wired in yet;
// when it is, it calls setLocalServer() with its stored value.
#pragma once

#include <QString>

namespace pravon {

class IPPServerSettings {
public:
    static constexpr int kDefaultIPPPort = 631;

    // "host" or "host:port".
    static QString localServer();
    static QString localServerHost();
    static int localServerPort();
    // An empty server goes back to the environment and the default.
    static void setLocalServer(const QString &server);
};

} // namespace pravon
