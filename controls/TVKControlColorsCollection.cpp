#include "controls/TVKControlColorsCollection.h"

namespace pravon {

TVKControlColorsCollection &TVKControlColorsCollection::sharedCollection() {
    static TVKControlColorsCollection *shared = new TVKControlColorsCollection;
    return *shared;
}

TVKControlColorsProvider &TVKControlColorsCollection::colorsProvider() {
    static TVKControlColorsProvider *provider = new TVKControlColorsProvider;
    return *provider;
}

} // namespace pravon
