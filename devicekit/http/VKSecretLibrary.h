// The Secret Service client library's functions that the credential store calls, with the
// GLib, GObject and GIO functions it calls beside them, looked up when first needed rather than
// linked: the library and the object and I/O libraries it brings are loaded only by a look-up.
// GLib's and GObject's functions are found through the same library handle (a handle's look-up
// searches the libraries it depends on), so all of them come from the copies it uses.
//
// Threads: load() is safe from any thread (the table is filled once); the functions keep their
// libraries' own rules. Owns nothing: the libraries stay loaded for the life of the process.
#pragma once

#include "platform/foundation/Error.h"

#undef signals
#include <libsecret/secret.h>

namespace pravon {

struct VKSecretLibrary {
    // The table, or why a library or one of its functions is missing; the same answer for the
    // life of the process.
    static const Result<const VKSecretLibrary *> &load();

    // The Secret Service client.
    decltype(&::secret_password_searchv) password_searchv = nullptr;
    decltype(&::secret_password_search_finish) password_search_finish = nullptr;
    decltype(&::secret_item_get_type) item_get_type = nullptr;
    decltype(&::secret_item_get_secret) item_get_secret = nullptr;
    decltype(&::secret_item_get_attributes) item_get_attributes = nullptr;
    decltype(&::secret_value_get) value_get = nullptr;
    decltype(&::secret_value_unref) value_unref = nullptr;
    // The library's object SECRET_SCHEMA_COMPAT_NETWORK: where it keeps the network-password
    // schema.
    decltype(&::SECRET_SCHEMA_COMPAT_NETWORK) compat_network_schema = nullptr;

    // GObject and GIO.
    decltype(&::g_type_check_instance_is_a) type_check_instance_is_a = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_cancellable_new) cancellable_new = nullptr;
    decltype(&::g_cancellable_cancel) cancellable_cancel = nullptr;

    // GLib.
    decltype(&::g_free) free = nullptr;
    decltype(&::g_strdup) strdup = nullptr;
    decltype(&::g_str_hash) str_hash = nullptr;
    decltype(&::g_str_equal) str_equal = nullptr;
    decltype(&::g_hash_table_new_full) hash_table_new_full = nullptr;
    decltype(&::g_hash_table_insert) hash_table_insert = nullptr;
    decltype(&::g_hash_table_lookup) hash_table_lookup = nullptr;
    decltype(&::g_hash_table_unref) hash_table_unref = nullptr;
    decltype(&::g_list_free_full) list_free_full = nullptr;
    decltype(&::g_error_free) error_free = nullptr;
    decltype(&::g_main_context_new) main_context_new = nullptr;
    decltype(&::g_main_context_push_thread_default) main_context_push_thread_default = nullptr;
    decltype(&::g_main_context_iteration) main_context_iteration = nullptr;
    decltype(&::g_main_context_invoke_full) main_context_invoke_full = nullptr;
};

} // namespace pravon
