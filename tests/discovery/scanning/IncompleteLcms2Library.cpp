// A colour management library with the system library's soname that has cmsOpenProfileFromMem
// and nothing else of what the band assembler calls: the library the program finds when an
// incomplete or foreign liblcms2.so.2 comes first in the loader's search (LD_LIBRARY_PATH). It
// reads no profile. pravon_incomplete_library names it, so that a test can tell it from the
// system's library.
#include <lcms2.h>

extern "C" {

__attribute__((visibility("default"))) extern const char pravon_incomplete_library[];
const char pravon_incomplete_library[] = "liblcms2.so.2";

__attribute__((visibility("default"))) cmsHPROFILE cmsOpenProfileFromMem(const void *, cmsUInt32Number) {
    return nullptr;
}

} // extern "C"
