// Text-field formatter of a WEP key: printable ASCII, at most 26 characters; complete at 5 or 13
// printable characters or at 10 or 26 hexadecimal digits.
// Main thread; owns nothing.
#pragma once

#include "base/core/TVKStringFormatter.h"

namespace pravon {

class TVKWEPPassphraseFormatter : public TVKStringFormatter {
public:
    bool isPartialStringValidForDisplay(const QString &partialString) const override;
    bool isPartialStringValid(const QString &string) const override;
    // A text longer than any key, a character outside printable ASCII.
    std::optional<QString> refusalDescription(const QString &string) const override;
    using TVKStringFormatter::isPartialStringValid;
};

} // namespace pravon
