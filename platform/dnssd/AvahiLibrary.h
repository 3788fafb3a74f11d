// The functions of the DNS-SD client library that the Avahi backend calls, looked up when the
// backend first needs a session or the host name rather than bound at program start (the first
// window browses and resolves nothing). The library comes as two: libavahi-client (the client,
// its browsers) over libavahi-common (error texts, time values, the simple poll); one table holds
// the functions of both, each looked up in its own library. Loaded once, on whichever thread asks
// first; the table is read-only afterwards and shared by every thread. Owns nothing: both
// libraries stay loaded.
//
// The members drop the "avahi_" prefix: avahi-common defines avahi_new and avahi_new0 as macros
// (over inline functions of its header), which a member of the same name would run into. The code
// allocates nothing through the library, so neither has an entry.
#pragma once

#include "platform/foundation/Error.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/timeval.h>

namespace pravon {

struct AvahiLibrary {
    // Debian 12's sonames of the two libraries (packages libavahi-client3 and libavahi-common3).
    static constexpr const char *kClientSoname = "libavahi-client.so.3";
    static constexpr const char *kCommonSoname = "libavahi-common.so.3";

    // libavahi-common
    decltype(&::avahi_strerror) strerror = nullptr;
    decltype(&::avahi_age) age = nullptr;
    decltype(&::avahi_simple_poll_new) simple_poll_new = nullptr;
    decltype(&::avahi_simple_poll_get) simple_poll_get = nullptr;
    decltype(&::avahi_simple_poll_free) simple_poll_free = nullptr;

    // libavahi-client
    decltype(&::avahi_client_new) client_new = nullptr;
    decltype(&::avahi_client_free) client_free = nullptr;
    decltype(&::avahi_client_get_state) client_get_state = nullptr;
    decltype(&::avahi_client_errno) client_errno = nullptr;
    decltype(&::avahi_client_get_host_name) client_get_host_name = nullptr;
    decltype(&::avahi_service_browser_new) service_browser_new = nullptr;
    decltype(&::avahi_service_browser_free) service_browser_free = nullptr;

    // The table with every function set, or why one of the libraries or one of their functions
    // is missing (the common library's failure first). The first call loads both libraries
    // (thread-safe); later calls return the same answer.
    static const Result<const AvahiLibrary *> &load();
};

} // namespace pravon
