// The shared table of interface fonts. Every entry is answered by the class's provider; the
// collection keeps no copy, so each call answers the provider's one font object (contolTitleFont
// is the very object of descriptionRegularFont). Main thread only.
#pragma once

#include "controls/TVKFontsProvider.h"

namespace pravon {

class TVKFontsCollection {
public:
    virtual ~TVKFontsCollection() = default;
    static TVKFontsCollection &sharedCollection();
    static TVKFontsProvider &fonstProvider();

    const QFont &headerFont() const { return provider().headerFont(); }
    const QFont &sectionNameFont() const { return provider().sectionNameFont(); }
    const QFont &checkGroupFont() const { return provider().checkGroupFont(); }
    const QFont &descriptionRegularFont() const { return provider().descriptionRegularFont(); }
    const QFont &descriptionBoldFont() const { return provider().descriptionBoldFont(); }
    const QFont &descriptionSmallFont() const { return provider().descriptionSmallFont(); }
    const QFont &tableCellMainLabelFont() const { return provider().tableCellMainLabelFont(); }
    const QFont &footnoteFont() const { return provider().footnoteFont(); }
    const QFont &navigationButtonsFont() const { return provider().navigationButtonsFont(); }
    const QFont &contolTitleFont() const { return provider().contolTitleFont(); }
    const QFont &searchFieldFont() const { return provider().searchFieldFont(); }
    const QFont &controlLightFont() const { return provider().controlLightFont(); }
    const QFont &textFieldFont() const { return provider().textFieldFont(); }
    const QFont &inlineLinkFont() const { return provider().inlineLinkFont(); }
    const QFont &smallInlineLinkFont() const { return provider().smallInlineLinkFont(); }

protected:
    virtual const TVKFontsProvider &provider() const { return fonstProvider(); }
};

} // namespace pravon
