// The functions of libcurl that the HTTP stream and its driver call, looked up when the first
// stream opens rather than bound at program start (libcurl brings some thirty libraries of its
// own that the first window never needs). Loaded once, on whichever thread asks first; the table
// is read-only afterwards and shared by every thread. Owns nothing: the library stays loaded.
//
// The members drop the "curl_" prefix: libcurl defines curl_easy_setopt and others as
// type-checking macros, which a member of the same name would run into.
#pragma once

#include "platform/foundation/Error.h"

#include <curl/curl.h>

namespace pravon {

struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_pause) easy_pause = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;

    // The table with every function set, or why libcurl or one of its functions is missing. The
    // first call loads the library (thread-safe); later calls return the same answer.
    static const Result<const CurlLibrary *> &load();
};

} // namespace pravon
