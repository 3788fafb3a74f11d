/*
 * Binds the kit to SQLite at run time: the library is opened by its soname and each pointer of the
 * table is looked up by its exported name. Callers go through load() and then call SQLite through
 * the table's members, so they depend on its result being checked first. A failure comes back as
 * an error in the result.
 */
#include "analytics/kit/SQLiteLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace pravon {

const Result<const SQLiteLibrary *> &SQLiteLibrary::load() {
    return loadLibraryTable<SQLiteLibrary>([](SQLiteLibrary &table) {
        SharedLibrary library(SQLiteLibrary::kSoname);
        // The member's type comes from the SQLite header, but the name is only a string, so the
        // compiler cannot check that the two belong together. Keep each pair matched.
        library.resolve(table.open_v2, "sqlite3_open_v2");
        library.resolve(table.close_v2, "sqlite3_close_v2");
        library.resolve(table.busy_timeout, "sqlite3_busy_timeout");
        library.resolve(table.extended_result_codes, "sqlite3_extended_result_codes");
        library.resolve(table.get_autocommit, "sqlite3_get_autocommit");
        library.resolve(table.changes, "sqlite3_changes");
        library.resolve(table.last_insert_rowid, "sqlite3_last_insert_rowid");
        library.resolve(table.errcode, "sqlite3_errcode");
        library.resolve(table.errmsg, "sqlite3_errmsg");
        library.resolve(table.errstr, "sqlite3_errstr");
        library.resolve(table.exec, "sqlite3_exec");
        library.resolve(table.free, "sqlite3_free");
        library.resolve(table.prepare_v2, "sqlite3_prepare_v2");
        library.resolve(table.prepare_v3, "sqlite3_prepare_v3");
        library.resolve(table.step, "sqlite3_step");
        library.resolve(table.reset, "sqlite3_reset");
        library.resolve(table.clear_bindings, "sqlite3_clear_bindings");
        library.resolve(table.finalize, "sqlite3_finalize");
        library.resolve(table.bind_blob, "sqlite3_bind_blob");
        library.resolve(table.bind_double, "sqlite3_bind_double");
        library.resolve(table.bind_int, "sqlite3_bind_int");
        library.resolve(table.bind_int64, "sqlite3_bind_int64");
        library.resolve(table.bind_text, "sqlite3_bind_text");
        library.resolve(table.column_type, "sqlite3_column_type");
        library.resolve(table.column_blob, "sqlite3_column_blob");
        library.resolve(table.column_bytes, "sqlite3_column_bytes");
        library.resolve(table.column_double, "sqlite3_column_double");
        library.resolve(table.column_int, "sqlite3_column_int");
        library.resolve(table.column_int64, "sqlite3_column_int64");
        library.resolve(table.column_text, "sqlite3_column_text");
        // Read after the last lookup, so one answer covers them all. A member added to the table
        // needs its lookup above this line, or it stays null.
        return library.error();
    });
}

} // namespace pravon
