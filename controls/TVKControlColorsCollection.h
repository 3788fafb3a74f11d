// The shared table of interface colours. Every entry is answered by the class's provider (a
// subclass can install another provider and so change every value at once); the collection keeps
// no copy, so each call answers the provider's one colour object. Main thread only.
#pragma once

#include "controls/TVKControlColorsProvider.h"

#include <memory>

namespace pravon {

class TVKControlColorsCollection {
public:
    virtual ~TVKControlColorsCollection() = default;
    // The one collection, made on first use and kept for the life of the process.
    static TVKControlColorsCollection &sharedCollection();
    // The one provider, made on first use and kept for the life of the process.
    static TVKControlColorsProvider &colorsProvider();

    const QColor &backgroundBlueColor() const { return provider().backgroundBlueColor(); }
    const QColor &backgroundBlueHoverColor() const { return provider().backgroundBlueHoverColor(); }
    const QColor &backgroundGrayColor() const { return provider().backgroundGrayColor(); }
    const QColor &backgroundWhiteColor() const { return provider().backgroundWhiteColor(); }
    const QColor &backgroundGrayHoverColor() const { return provider().backgroundGrayHoverColor(); }
    const QColor &backgroundGrayHighlightedColor() const { return provider().backgroundGrayHighlightedColor(); }
    const QColor &disabledBackgroundColor() const { return provider().disabledBackgroundColor(); }
    const QColor &primaryTextColor() const { return provider().primaryTextColor(); }
    const QColor &secondaryTextColor() const { return provider().secondaryTextColor(); }
    const QColor &popupCellTextColor() const { return provider().popupCellTextColor(); }
    const QColor &borderDefaultColor() const { return provider().borderDefaultColor(); }
    const QColor &borderHoverColor() const { return provider().borderHoverColor(); }
    const QColor &borderHighlightedColor() const { return provider().borderHighlightedColor(); }
    const QColor &menuHighlightColor() const { return provider().menuHighlightColor(); }
    const QColor &errorIndicationColor() const { return provider().errorIndicationColor(); }
    const QColor &linkTextColor() const { return provider().linkTextColor(); }
    const QColor &linkTextHoverColor() const { return provider().linkTextHoverColor(); }
    const QColor &popupDisabledTextColor() const { return provider().popupDisabledTextColor(); }
    const QColor &popupDisabledBackgroundColor() const { return provider().popupDisabledBackgroundColor(); }

protected:
    // The provider this collection answers from; colorsProvider() unless overridden.
    virtual const TVKControlColorsProvider &provider() const { return colorsProvider(); }
};

// The shared collection, read-only: what drawing code asks its colours of.
inline const TVKControlColorsCollection &controlColours() {
    return TVKControlColorsCollection::sharedCollection();
}

} // namespace pravon
