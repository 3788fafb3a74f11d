// Text-field formatter of a Wi-Fi network name: at most 32 bytes in UTF-8, and not empty when complete.
// Main thread; owns nothing.
#pragma once

#include "base/core/TVKStringFormatter.h"

namespace pravon {

class TVKSSIDFormatter : public TVKStringFormatter {
public:
    bool isPartialStringValidForDisplay(const QString &partialString) const override;
    bool isPartialStringValid(const QString &string) const override;
    using TVKStringFormatter::isPartialStringValid;
};

} // namespace pravon
