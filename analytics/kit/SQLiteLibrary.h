// The functions of SQLite that the analytics kit's offline store calls, looked up when a store
// first opens its file rather than linked at program start: the first window never reads or
// writes the store (the usage tracker opens it later, on its own queue).
//
// The members drop the "sqlite3_" prefix (sqlite.step(statement) reads as the library's
// sqlite3_step(statement)). The library's constants (SQLITE_OK, SQLITE_TRANSIENT and the like)
// are macros of its header and need no table.
//
// Threads: load() may be called from any thread; the table is filled once and never changes.
// Owns the table, which lives as long as the program (the library is never closed).
#pragma once

#include "platform/foundation/Error.h"

#include <sqlite3.h>

namespace pravon {

// One pointer per library function, typed as the library declares it.
struct SQLiteLibrary {
    // Debian 12's soname of the library (package libsqlite3-0).
    static constexpr const char *kSoname = "libsqlite3.so.0";

    // The table, or the loader's error when the library or one of its functions is missing.
    static const Result<const SQLiteLibrary *> &load();

    decltype(&::sqlite3_open_v2) open_v2 = nullptr;
    decltype(&::sqlite3_close_v2) close_v2 = nullptr;
    decltype(&::sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&::sqlite3_extended_result_codes) extended_result_codes = nullptr;
    decltype(&::sqlite3_get_autocommit) get_autocommit = nullptr;
    decltype(&::sqlite3_changes) changes = nullptr;
    decltype(&::sqlite3_last_insert_rowid) last_insert_rowid = nullptr;

    decltype(&::sqlite3_errcode) errcode = nullptr;
    decltype(&::sqlite3_errmsg) errmsg = nullptr;
    decltype(&::sqlite3_errstr) errstr = nullptr;

    decltype(&::sqlite3_exec) exec = nullptr;
    decltype(&::sqlite3_free) free = nullptr;

    decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&::sqlite3_prepare_v3) prepare_v3 = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_reset) reset = nullptr;
    decltype(&::sqlite3_clear_bindings) clear_bindings = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;

    decltype(&::sqlite3_bind_blob) bind_blob = nullptr;
    decltype(&::sqlite3_bind_double) bind_double = nullptr;
    decltype(&::sqlite3_bind_int) bind_int = nullptr;
    decltype(&::sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&::sqlite3_bind_text) bind_text = nullptr;

    decltype(&::sqlite3_column_type) column_type = nullptr;
    decltype(&::sqlite3_column_blob) column_blob = nullptr;
    decltype(&::sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&::sqlite3_column_double) column_double = nullptr;
    decltype(&::sqlite3_column_int) column_int = nullptr;
    decltype(&::sqlite3_column_int64) column_int64 = nullptr;
    decltype(&::sqlite3_column_text) column_text = nullptr;
};

} // namespace pravon
