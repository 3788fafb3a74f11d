#include "controls/TVKFontsCollection.h"

namespace pravon {

TVKFontsCollection &TVKFontsCollection::sharedCollection() {
    static TVKFontsCollection *shared = new TVKFontsCollection;
    return *shared;
}

TVKFontsProvider &TVKFontsCollection::fonstProvider() {
    static TVKFontsProvider *provider = new TVKFontsProvider;
    return *provider;
}

} // namespace pravon
