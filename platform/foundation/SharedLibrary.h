// A system library that the program loads when it first needs it rather than at start: the HTTP
// client, the print server's client library, the archive reader and the secret store each bring
// a dozen or more libraries of their own, and none is needed to show the first window.
//
// A backend keeps a table of the functions it calls, typed by the library's own declarations,
// and fills it once through loadLibraryTable and a SharedLibrary:
//
//     return loadLibraryTable<ExampleLibrary>([](ExampleLibrary &table) {
//         SharedLibrary library("libexample.so.1");
//         library.resolve(table.open, "example_open");
//         return library.error();
//     });
//
// The library is opened with every symbol bound at once (a missing function shows at loading,
// not at a call) and is never closed: the tables that point into it live as long as the program.
#pragma once

#include "platform/foundation/Error.h"

#include <optional>

namespace pravon {

class SharedLibrary {
public:
    static QString errorDomain() { return QStringLiteral("PravonSharedLibraryErrorDomain"); }
    enum ErrorCode { LibraryNotLoaded = 1, SymbolNotFound = 2 };

    // Opens the library by its soname (e.g. "libcurl.so.4"), through the dynamic loader's usual
    // search; the error, if any, is kept for error().
    explicit SharedLibrary(const char *soname);

    // Looks up a function (or object) of the library and stores it in slot, typed as the
    // library's declaration of it; the first failure is kept for error() and the slot is left
    // null. Does nothing once the library failed to open.
    template <typename T> void resolve(T &slot, const char *name) {
        slot = reinterpret_cast<T>(symbol(name));
    }

    // The first failure: the library missing, or one of its functions. Every slot resolved
    // before error() returned nothing is set.
    std::optional<Error> error() const { return error_; }

private:
    void *symbol(const char *name);

    const char *soname_;
    void *handle_ = nullptr;
    std::optional<Error> error_;
};

// A library's table of functions, filled once: the first call runs fill(table), which looks the
// functions up and gives the first failure or nothing, on whichever thread asks first (later
// callers wait for it); every later call gives the same answer. The table and the answer are
// read-only afterwards and are never destroyed, so that objects ended during the program's exit
// (after its static objects) still reach them. One call site per Table (each gets its own table).
template <typename Table, typename Fill> const Result<const Table *> &loadLibraryTable(Fill fill) {
    static const Result<const Table *> *const loaded = [&fill]() -> const Result<const Table *> * {
        auto *table = new Table;
        if (std::optional<Error> failed = fill(*table)) {
            delete table;
            return new Result<const Table *>(*failed);
        }
        return new Result<const Table *>(static_cast<const Table *>(table));
    }();
    return *loaded;
}

} // namespace pravon
