/*
 * Fills the table of libcurl function pointers by looking up each function by name in the shared
 * library at run time. load() passes the filling step to loadLibraryTable and returns its result,
 * which holds either the table or the error left by the lookups.
 */
#include "platform/net/CurlLibrary.h"

#include "platform/foundation/OpenSslRuntime.h"
#include "platform/foundation/SharedLibrary.h"

#include <optional>

namespace pravon {

namespace {

// The runtime name of the libcurl whose headers we build against (Debian 12: libcurl4-openssl).
constexpr const char *kCurlSoname = "libcurl.so.4";

} // namespace

const Result<const CurlLibrary *> &CurlLibrary::load() {
    return loadLibraryTable<CurlLibrary>([](CurlLibrary &table) {
        OpenSslRuntime::keepStateThroughExit(); // before the library starts libcrypto
        SharedLibrary library(kCurlSoname);
        // The compiler cannot check that a string names the same function as its member, so the
        // two must be kept in step by hand. A member added to the struct without a line here stays
        // null.
        library.resolve(table.global_init, "curl_global_init");
        library.resolve(table.easy_init, "curl_easy_init");
        library.resolve(table.easy_setopt, "curl_easy_setopt");
        library.resolve(table.easy_getinfo, "curl_easy_getinfo");
        library.resolve(table.easy_pause, "curl_easy_pause");
        library.resolve(table.easy_cleanup, "curl_easy_cleanup");
        library.resolve(table.easy_strerror, "curl_easy_strerror");
        library.resolve(table.multi_init, "curl_multi_init");
        library.resolve(table.multi_setopt, "curl_multi_setopt");
        library.resolve(table.multi_add_handle, "curl_multi_add_handle");
        library.resolve(table.multi_remove_handle, "curl_multi_remove_handle");
        library.resolve(table.multi_socket_action, "curl_multi_socket_action");
        library.resolve(table.multi_info_read, "curl_multi_info_read");
        library.resolve(table.multi_cleanup, "curl_multi_cleanup");
        library.resolve(table.slist_append, "curl_slist_append");
        library.resolve(table.slist_free_all, "curl_slist_free_all");
        // Asked for after the last lookup, so that one answer covers them all.
        return library.error();
    });
}

} // namespace pravon
