// The archive reader's functions that the zip unpacking calls, looked up in the system library
// when first needed rather than linked, so that a start that unpacks nothing does not load it
// and the libraries it brings.
//
// Threads: load() is safe from any thread (the table is filled once); the functions keep the
// library's own rules (one archive object per thread at a time). Owns nothing: the library
// stays loaded for the life of the process.
#pragma once

#include "platform/foundation/Error.h"

#include <archive.h>
#include <archive_entry.h>

namespace pravon {

struct TVKArchiveLibrary {
    // The table, or why the library or one of its functions is missing; the same answer for
    // the life of the process.
    static const Result<const TVKArchiveLibrary *> &load();

    decltype(&::archive_read_new) read_new = nullptr;
    decltype(&::archive_read_support_format_zip) read_support_format_zip = nullptr;
    decltype(&::archive_read_open_filename) read_open_filename = nullptr;
    decltype(&::archive_read_next_header) read_next_header = nullptr;
    decltype(&::archive_read_data_block) read_data_block = nullptr;
    decltype(&::archive_read_free) read_free = nullptr;
    decltype(&::archive_write_disk_new) write_disk_new = nullptr;
    decltype(&::archive_write_disk_set_options) write_disk_set_options = nullptr;
    decltype(&::archive_write_header) write_header = nullptr;
    decltype(&::archive_write_data_block) write_data_block = nullptr;
    decltype(&::archive_write_finish_entry) write_finish_entry = nullptr;
    decltype(&::archive_write_close) write_close = nullptr;
    decltype(&::archive_write_free) write_free = nullptr;
    decltype(&::archive_error_string) error_string = nullptr;
    decltype(&::archive_entry_pathname) entry_pathname = nullptr;
    decltype(&::archive_entry_copy_pathname) entry_copy_pathname = nullptr;
    decltype(&::archive_entry_filetype) entry_filetype = nullptr;
    decltype(&::archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&::archive_entry_copy_hardlink) entry_copy_hardlink = nullptr;
    decltype(&::archive_entry_symlink) entry_symlink = nullptr;
    decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
    decltype(&::archive_entry_size) entry_size = nullptr;
};

} // namespace pravon
