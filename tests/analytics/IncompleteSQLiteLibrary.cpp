// An SQLite library with the system library's soname that has sqlite3_open_v2 and nothing else
// of what the activity store calls: the library the program finds when an incomplete or foreign
// libsqlite3.so.0 comes first in the loader's search (LD_LIBRARY_PATH). It opens nothing.
// pravon_incomplete_library names it, so that a test can tell it from the system's library.
#include <sqlite3.h>

extern "C" {

__attribute__((visibility("default"))) extern const char pravon_incomplete_library[];
const char pravon_incomplete_library[] = "libsqlite3.so.0";

__attribute__((visibility("default"))) int sqlite3_open_v2(const char *, sqlite3 **db, int, const char *) {
    *db = nullptr;
    return SQLITE_CANTOPEN;
}

} // extern "C"
