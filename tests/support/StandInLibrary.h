// Tests against a stand-in of a system library (pravon_stand_in_library in cmake/): whether the
// library the loader finds under a soname is the stand-in, which names itself by the exported
// array `pravon_incomplete_library`. A test asserts it first, so that it cannot pass against the
// system's library when its LD_LIBRARY_PATH is lost.
#pragma once

#include <dlfcn.h>

namespace pravon::test {

// The stand-in's marker: `extern "C" const char pravon_incomplete_library[]`, exported.
inline constexpr const char *StandInMarker = "pravon_incomplete_library";

// Whether the library the loader finds by that soname is a stand-in (it stays loaded).
inline bool loaderFindsTheStandIn(const char *soname) {
    void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    return library && dlsym(library, StandInMarker);
}

} // namespace pravon::test
