// The functions of the colour management library (lcms2) that the band assembler calls to convert
// scanned rows through a scanner's colour profile, looked up when the first band naming a profile
// arrives rather than linked at program start: the first window never converts colours, and most
// scans name no profile at all.
//
// Threads: load() may be called from any thread; the table is filled once and never changes.
// Owns the table, which lives as long as the program (the library is never closed).
#pragma once

#include "platform/foundation/Error.h"

#include <lcms2.h>

namespace pravon {

// One pointer per library function, named and typed as the library declares it.
struct Lcms2Library {
    // Debian 12's soname of the library (package liblcms2-2).
    static constexpr const char *kSoname = "liblcms2.so.2";

    // The table, or the loader's error when the library or one of its functions is missing.
    static const Result<const Lcms2Library *> &load();

    decltype(&::cmsOpenProfileFromMem) cmsOpenProfileFromMem = nullptr;
    decltype(&::cmsCloseProfile) cmsCloseProfile = nullptr;
    decltype(&::cmsGetColorSpace) cmsGetColorSpace = nullptr;
    decltype(&::cmsCreate_sRGBProfile) cmsCreate_sRGBProfile = nullptr;
    decltype(&::cmsCreateGrayProfile) cmsCreateGrayProfile = nullptr;
    decltype(&::cmsD50_xyY) cmsD50_xyY = nullptr;
    decltype(&::cmsBuildGamma) cmsBuildGamma = nullptr;
    decltype(&::cmsFreeToneCurve) cmsFreeToneCurve = nullptr;
    decltype(&::cmsCreateTransform) cmsCreateTransform = nullptr;
    decltype(&::cmsDoTransform) cmsDoTransform = nullptr;
    decltype(&::cmsDeleteTransform) cmsDeleteTransform = nullptr;
};

} // namespace pravon
