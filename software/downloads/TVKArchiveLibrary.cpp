#include "software/downloads/TVKArchiveLibrary.h"

#include "platform/foundation/OpenSslRuntime.h"
#include "platform/foundation/SharedLibrary.h"

namespace pravon {

namespace {

// The soname of the archive library of the supported system (Debian 12); the headers we build
// against declare the same interface.
constexpr const char *ArchiveSoname = "libarchive.so.13";

} // namespace

const Result<const TVKArchiveLibrary *> &TVKArchiveLibrary::load() {
    return loadLibraryTable<TVKArchiveLibrary>([](TVKArchiveLibrary &table) {
        OpenSslRuntime::keepStateThroughExit(); // before the library starts libcrypto
        SharedLibrary library(ArchiveSoname);
        library.resolve(table.read_new, "archive_read_new");
        library.resolve(table.read_support_format_zip, "archive_read_support_format_zip");
        library.resolve(table.read_open_filename, "archive_read_open_filename");
        library.resolve(table.read_next_header, "archive_read_next_header");
        library.resolve(table.read_data_block, "archive_read_data_block");
        library.resolve(table.read_free, "archive_read_free");
        library.resolve(table.write_disk_new, "archive_write_disk_new");
        library.resolve(table.write_disk_set_options, "archive_write_disk_set_options");
        library.resolve(table.write_header, "archive_write_header");
        library.resolve(table.write_data_block, "archive_write_data_block");
        library.resolve(table.write_finish_entry, "archive_write_finish_entry");
        library.resolve(table.write_close, "archive_write_close");
        library.resolve(table.write_free, "archive_write_free");
        library.resolve(table.error_string, "archive_error_string");
        library.resolve(table.entry_pathname, "archive_entry_pathname");
        library.resolve(table.entry_copy_pathname, "archive_entry_copy_pathname");
        library.resolve(table.entry_filetype, "archive_entry_filetype");
        library.resolve(table.entry_hardlink, "archive_entry_hardlink");
        library.resolve(table.entry_copy_hardlink, "archive_entry_copy_hardlink");
        library.resolve(table.entry_symlink, "archive_entry_symlink");
        library.resolve(table.entry_size_is_set, "archive_entry_size_is_set");
        library.resolve(table.entry_size, "archive_entry_size");
        return library.error();
    });
}

} // namespace pravon
