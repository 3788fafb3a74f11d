// A scanner library with the system library's soname that has sane_init and nothing else: the
// library the program finds when an incomplete or foreign libsane.so.1 comes first in the
// loader's search (LD_LIBRARY_PATH). Every call of it answers that nothing is supported.
// pravon_incomplete_library names it, so that a test can tell it from the system's library.
#include <sane/sane.h>

extern "C" {

__attribute__((visibility("default"))) extern const char pravon_incomplete_library[];
const char pravon_incomplete_library[] = "libsane.so.1";

__attribute__((visibility("default"))) SANE_Status sane_init(SANE_Int *, SANE_Auth_Callback) {
    return SANE_STATUS_UNSUPPORTED;
}

} // extern "C"
