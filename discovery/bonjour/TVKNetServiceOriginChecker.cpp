/*
 * Judges origin by host name text alone: names are lower-cased and compared, with no address
 * lookup. The local name comes from the DNS-SD backend, while the two IPP-over-USB tests compare
 * with one fixed name.
 */
#include "discovery/bonjour/TVKNetServiceOriginChecker.h"

#include "discovery/bonjour/TVKIPPPrintService.h"
#include "discovery/bonjour/TVKNetServiceInfo.h"
#include "discovery/bonjour/TVKUScanNetworkService.h"
#include "platform/dnssd/DNSSDBackend.h"

namespace pravon {

bool TVKNetServiceOriginChecker::serviceBelongsToLocalhost(const TVKService &service) {
    return serviceBelongsToLocalhost(service, *DNSSDBackend::shared());
}

bool TVKNetServiceOriginChecker::serviceBelongsToLocalhost(const TVKService &service, IDNSSDBackend &backend) {
    if (service.serviceType() != TVKService::Bonjour)
        return false;
    const QString local = backend.localHostName().toLower();
    // An empty local name would otherwise match a service whose host is just ".local".
    if (local.isEmpty())
        return false;
    const QString host = service.hostName().toLower();
    // With the local name "Office", the hosts "office.local" and "OFFICE.local." match, but plain
    // "office" does not.
    return host == local + QLatin1String(".local") || host == local + QLatin1String(".local.");
}

bool TVKNetServiceOriginChecker::isIPPUSBServiceInfo(const TVKNetServiceInfo &info) {
    // The final dot counts: "localhost" without it gives false.
    return info.hostName().toLower() == QLatin1String("localhost.");
}

bool TVKNetServiceOriginChecker::isIPPUSBPrintService(const TVKService &service) {
    if (!dynamic_cast<const TVKIPPPrintService *>(&service) && !dynamic_cast<const TVKUScanNetworkService *>(&service))
        return false;
    return service.hostName().toLower() == QLatin1String("localhost.");
}

} // namespace pravon
