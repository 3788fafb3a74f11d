/*
 * Opens lcms2 by its soname and fills the table with the address of each function, looked up by
 * name, inside the callback given to loadLibraryTable.
 */
#include "discovery/scanning/Lcms2Library.h"

#include "platform/foundation/SharedLibrary.h"

namespace pravon {

const Result<const Lcms2Library *> &Lcms2Library::load() {
    return loadLibraryTable<Lcms2Library>([](Lcms2Library &table) {
        SharedLibrary library(Lcms2Library::kSoname);
        // Each pointer in the struct needs its line here; one added there alone would stay null
        // and crash when called.
        library.resolve(table.cmsOpenProfileFromMem, "cmsOpenProfileFromMem");
        library.resolve(table.cmsCloseProfile, "cmsCloseProfile");
        library.resolve(table.cmsGetColorSpace, "cmsGetColorSpace");
        library.resolve(table.cmsCreate_sRGBProfile, "cmsCreate_sRGBProfile");
        library.resolve(table.cmsCreateGrayProfile, "cmsCreateGrayProfile");
        library.resolve(table.cmsD50_xyY, "cmsD50_xyY");
        library.resolve(table.cmsBuildGamma, "cmsBuildGamma");
        library.resolve(table.cmsFreeToneCurve, "cmsFreeToneCurve");
        library.resolve(table.cmsCreateTransform, "cmsCreateTransform");
        library.resolve(table.cmsDoTransform, "cmsDoTransform");
        library.resolve(table.cmsDeleteTransform, "cmsDeleteTransform");
        // Asked for after the last lookup, so that it can cover the opening and every function.
        return library.error();
    });
}

} // namespace pravon
