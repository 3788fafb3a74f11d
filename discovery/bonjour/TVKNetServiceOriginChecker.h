// Tells services that this machine announces itself: Bonjour services on the machine's own
// host name (as avahi-daemon gives it), and IPP-over-USB services, which the system announces on
// the host "localhost.". Stateless; any thread.
#pragma once

#include <memory>

namespace pravon {

class IDNSSDBackend;
class TVKNetServiceInfo;
class TVKService;

class TVKNetServiceOriginChecker {
public:
    // A Bonjour service whose host name, ignoring case, is the local host name followed by
    // ".local" or ".local.". The host name comes from the shared DNS-SD backend, or the one given.
    static bool serviceBelongsToLocalhost(const TVKService &service);
    static bool serviceBelongsToLocalhost(const TVKService &service, IDNSSDBackend &backend);
    // The snapshot's host name in lower case is "localhost.".
    static bool isIPPUSBServiceInfo(const TVKNetServiceInfo &info);
    // An IPP (or IPPS) print service or a network scanner service on "localhost.".
    static bool isIPPUSBPrintService(const TVKService &service);
};

} // namespace pravon
