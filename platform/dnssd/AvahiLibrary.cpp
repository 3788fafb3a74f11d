/*
 * Fills one table with the Avahi functions the backend calls, by opening the two shared libraries
 * at run time and looking up each function by its C name. The common library is handled first; if
 * it fails, its error is the answer and the client library is not opened.
 */
#include "platform/dnssd/AvahiLibrary.h"

#include "platform/foundation/SharedLibrary.h"

#include <optional>

namespace pravon {

const Result<const AvahiLibrary *> &AvahiLibrary::load() {
    return loadLibraryTable<AvahiLibrary>([](AvahiLibrary &table) -> std::optional<Error> {
        SharedLibrary common(kCommonSoname);
        common.resolve(table.strerror, "avahi_strerror");
        common.resolve(table.age, "avahi_age");
        common.resolve(table.simple_poll_new, "avahi_simple_poll_new");
        common.resolve(table.simple_poll_get, "avahi_simple_poll_get");
        common.resolve(table.simple_poll_free, "avahi_simple_poll_free");
        // One check here stands for the five lookups above.
        if (std::optional<Error> failed = common.error())
            return failed;

        SharedLibrary client(kClientSoname);
        client.resolve(table.client_new, "avahi_client_new");
        client.resolve(table.client_free, "avahi_client_free");
        client.resolve(table.client_get_state, "avahi_client_get_state");
        client.resolve(table.client_errno, "avahi_client_errno");
        client.resolve(table.client_get_host_name, "avahi_client_get_host_name");
        client.resolve(table.service_browser_new, "avahi_service_browser_new");
        client.resolve(table.service_browser_free, "avahi_service_browser_free");
        // An empty result means success, so the client library's lookups decide the outcome from
        // here on.
        return client.error();
    });
}

} // namespace pravon
