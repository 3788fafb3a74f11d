// A USB library with the system library's soname that has libusb_init and nothing else of what
// the backend calls: the library the program finds when an incomplete or foreign
// libusb-1.0.so.0 comes first in the loader's search (LD_LIBRARY_PATH). It makes no context.
// pravon_incomplete_library names it, so that a test can tell it from the system's library.
#include <libusb-1.0/libusb.h>

extern "C" {

__attribute__((visibility("default"))) extern const char pravon_incomplete_library[];
const char pravon_incomplete_library[] = "libusb-1.0.so.0";

__attribute__((visibility("default"))) int libusb_init(libusb_context **context) {
    *context = nullptr;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

} // extern "C"
