/*
 * Loads functions by name from libc.so.6, so the tests need a Linux system with glibc. The first
 * tests use SharedLibrary directly: resolve() fills a pointer, and failures are read afterwards
 * from error(). The later ones go through loadLibraryTable, which runs a fill callback for a table
 * type and keeps the outcome, either the table or the error, for later callers. The last test asks
 * for that outcome again while a child process is exiting.
 */
#include "platform/foundation/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace pravon {
namespace {

TEST(SharedLibrary, ResolvesFunctionsOfALoadedLibraryTypedByTheirDeclarations) {
    SharedLibrary library("libc.so.6");
    // Taking the type from the header's declaration keeps the pointer's signature in step with the
    // real function.
    decltype(&::strlen) length = nullptr;
    library.resolve(length, "strlen");
    ASSERT_FALSE(library.error().has_value()) << library.error()->toString().toStdString();
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("seven 7"), 7u);
}

struct FailureCase {
    const char *soname;
    std::vector<const char *> symbols;
    int expectedCode;
    const char *namedInMessage;
};

TEST(SharedLibrary, ReportsTheFirstFailureAndLeavesItsSlotsNull) {
    // In the second case two symbols are missing, yet the message must name
    // "pravon_no_such_function": a later failure does not replace the first one.
    const FailureCase cases[] = {
        {"libpravon-no-such-library.so.9",
         {"strlen"},
         SharedLibrary::LibraryNotLoaded,
         "libpravon-no-such-library.so.9"},
        {"libc.so.6",
         {"strlen", "pravon_no_such_function", "also_missing"},
         SharedLibrary::SymbolNotFound,
         "pravon_no_such_function"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.soname);
        SharedLibrary library(c.soname);
        // Slots start non-null, so a null afterwards shows that resolve() cleared the slot and did
        // not merely leave it alone.
        std::vector<void *> found(c.symbols.size(), reinterpret_cast<void *>(1));
        for (size_t i = 0; i < c.symbols.size(); ++i)
            library.resolve(found[i], c.symbols[i]);
        ASSERT_TRUE(library.error().has_value());
        EXPECT_EQ(library.error()->domain, SharedLibrary::errorDomain());
        EXPECT_EQ(library.error()->code, c.expectedCode);
        EXPECT_TRUE(library.error()->localizedDescription().contains(QLatin1String(c.namedInMessage)))
            << library.error()->localizedDescription().toStdString();
        for (size_t i = 0; i < c.symbols.size(); ++i) {
            // Only "strlen" in the libc.so.6 case may be found. With the library not loaded, the
            // same name must give null, even though the test process has a strlen of its own.
            const bool present = c.expectedCode == SharedLibrary::SymbolNotFound && i == 0;
            EXPECT_EQ(found[i] != nullptr, present) << c.symbols[i];
        }
    }
}

struct LengthTable {
    decltype(&::strlen) length = nullptr;
};
struct MissingTable {
    void *missing = nullptr;
};

TEST(SharedLibrary, ATableIsFilledOnceAndEveryCallGivesTheSameAnswer) {
    int fills = 0;
    // The explicit reference return type matters: a deduced one would return a copy, and the
    // address comparison below would not compile.
    const auto load = [&fills]() -> const Result<const LengthTable *> & {
        return loadLibraryTable<LengthTable>([&fills](LengthTable &table) {
            ++fills;
            SharedLibrary library("libc.so.6");
            library.resolve(table.length, "strlen");
            return library.error();
        });
    };
    const Result<const LengthTable *> &first = load();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value()->length("four"), 4u);
    // Compares addresses, so the second call must hand out the very same result object, not an
    // equal one; fills staying at 1 shows the callback was not run again.
    EXPECT_EQ(&load(), &first);
    EXPECT_EQ(load().value(), first.value());
    EXPECT_EQ(fills, 1);

    const auto loadMissing = []() -> const Result<const MissingTable *> & {
        return loadLibraryTable<MissingTable>([](MissingTable &table) {
            SharedLibrary library("libc.so.6");
            library.resolve(table.missing, "pravon_no_such_function");
            return library.error();
        });
    };
    // A failed load is an answer too: the next call must report the same missing symbol.
    ASSERT_FALSE(loadMissing().ok());
    EXPECT_EQ(loadMissing().error().code, SharedLibrary::SymbolNotFound);
}

// Separate from LengthTable so that the exit test uses its own instantiation of loadLibraryTable,
// whatever the test above has already loaded.
struct ExitTable {
    decltype(&::strlen) length = nullptr;
};
struct ExitMissingTable {
    void *missing = nullptr;
};

const Result<const ExitTable *> &loadExitTable() {
    return loadLibraryTable<ExitTable>([](ExitTable &table) {
        SharedLibrary library("libc.so.6");
        library.resolve(table.length, "strlen");
        return library.error();
    });
}

const Result<const ExitMissingTable *> &loadExitMissingTable() {
    return loadLibraryTable<ExitMissingTable>([](ExitMissingTable &table) {
        SharedLibrary library("libc.so.6");
        library.resolve(table.missing, "pravon_no_such_function");
        return library.error();
    });
}

// Whether the table's answer is still what its load gave: the table, or the missing function.
bool exitTableAnswers() {
    const Result<const ExitTable *> &loaded = loadExitTable();
    return loaded.ok() && loaded.value()->length("three") == 5;
}
// Reads the message text as well as the code, so the error's strings must still be usable during
// exit.
bool exitMissingTableAnswers() {
    const Result<const ExitMissingTable *> &loaded = loadExitMissingTable();
    return !loaded.ok() && loaded.error().code == SharedLibrary::SymbolNotFound &&
           loaded.error().localizedDescription().contains(QLatin1String("pravon_no_such_function"));
}

// Asks a table as the process ends, as an object of the program ended after the table's first
// load does (a document its last owner lets go of during exit); ends the process with 0 only
// when the table still answers as it did.
struct AsksTheTableAtExit {
    bool (*answers)() = nullptr;
    // _Exit stops the process on the spot with the status chosen here, cutting short the exit
    // already under way; calling std::exit again from a destructor would be undefined behaviour.
    // Status 3 means the answer changed during exit, while 2, used in the test, means it was wrong
    // from the start.
    ~AsksTheTableAtExit() { std::_Exit(answers() ? 0 : 3); }
};

TEST(SharedLibrary, ATableStillAnswersWhileTheProgramExits) {
    const struct {
        const char *what;
        bool (*answers)();
    } cases[] = {{"a loaded table", exitTableAnswers},
                 {"a table whose function is missing", exitMissingTableAnswers}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The statement runs in a child process, so ending it leaves the test runner alive, and
        // each case gets a fresh asker and an unloaded table.
        EXPECT_EXIT(
            {
                // Made before the table's first load, so ended after the static objects made later.
                static AsksTheTableAtExit asker;
                asker.answers = c.answers;
                if (!c.answers())
                    std::_Exit(2);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace pravon
