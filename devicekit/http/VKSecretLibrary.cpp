/*
 * Fills a table of function pointers from the Secret Service client library at run time, so that
 * the program starts without it. One loader opens the library, looks up each name and reports a
 * single error for the whole table.
 */
#include "devicekit/http/VKSecretLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace pravon {

namespace {

// The soname of the Secret Service client library of the supported system (Debian 12); the
// headers we build against declare the same interface.
constexpr const char *SecretSoname = "libsecret-1.so.0";

} // namespace

// Callers keep references into the table for good: the detached Secret Service thread captures it
// and each look-up stores it. It must therefore never be moved or freed.
const Result<const VKSecretLibrary *> &VKSecretLibrary::load() {
    return loadLibraryTable<VKSecretLibrary>([](VKSecretLibrary &table) {
        // This object is local while the pointers outlive it, so they rely on the library staying
        // loaded.
        SharedLibrary library(SecretSoname);
        // The member's type comes from the library's header, but the compiler cannot check the
        // name in the string against it. A new entry needs both to name the same function, or
        // calls go through a wrong signature.
        library.resolve(table.password_searchv, "secret_password_searchv");
        library.resolve(table.password_search_finish, "secret_password_search_finish");
        library.resolve(table.item_get_type, "secret_item_get_type");
        library.resolve(table.item_get_secret, "secret_item_get_secret");
        library.resolve(table.item_get_attributes, "secret_item_get_attributes");
        library.resolve(table.value_get, "secret_value_get");
        library.resolve(table.value_unref, "secret_value_unref");
        // A data symbol, not a function: the look-up yields the address of the library's schema
        // pointer, which is why the caller dereferences the member once.
        library.resolve(table.compat_network_schema, "SECRET_SCHEMA_COMPAT_NETWORK");
        library.resolve(table.type_check_instance_is_a, "g_type_check_instance_is_a");
        library.resolve(table.object_unref, "g_object_unref");
        library.resolve(table.cancellable_new, "g_cancellable_new");
        library.resolve(table.cancellable_cancel, "g_cancellable_cancel");
        library.resolve(table.free, "g_free");
        library.resolve(table.strdup, "g_strdup");
        library.resolve(table.str_hash, "g_str_hash");
        library.resolve(table.str_equal, "g_str_equal");
        library.resolve(table.hash_table_new_full, "g_hash_table_new_full");
        library.resolve(table.hash_table_insert, "g_hash_table_insert");
        library.resolve(table.hash_table_lookup, "g_hash_table_lookup");
        library.resolve(table.hash_table_unref, "g_hash_table_unref");
        library.resolve(table.list_free_full, "g_list_free_full");
        library.resolve(table.error_free, "g_error_free");
        library.resolve(table.main_context_new, "g_main_context_new");
        library.resolve(table.main_context_push_thread_default, "g_main_context_push_thread_default");
        library.resolve(table.main_context_iteration, "g_main_context_iteration");
        library.resolve(table.main_context_invoke_full, "g_main_context_invoke_full");
        // Asked once after all the look-ups, so no single call above needs a check of its own.
        return library.error();
    });
}

} // namespace pravon
