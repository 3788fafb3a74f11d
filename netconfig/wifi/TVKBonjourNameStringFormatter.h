// Text-field formatter of a device's Bonjour name: at most maximumLength bytes in UTF-8; complete
// when something but blanks and line breaks remains.
// Main thread; owns nothing.
#pragma once

#include "base/core/TVKStringFormatter.h"

namespace pravon {

class TVKBonjourNameStringFormatter : public TVKStringFormatter {
public:
    explicit TVKBonjourNameStringFormatter(unsigned maximumLength) : maximumLength_(maximumLength) {}
    unsigned maximumLength() const { return maximumLength_; }
    bool isPartialStringValidForDisplay(const QString &partialString) const override;
    bool isPartialStringValid(const QString &string) const override;
    using TVKStringFormatter::isPartialStringValid;

private:
    const unsigned maximumLength_;
};

} // namespace pravon
