// Text-field formatter of a WPA pass phrase: printable ASCII, at most 64 characters; complete at
// 8 to 63 characters (a pass phrase) or at exactly 64 hexadecimal digits (a raw key).
// Main thread; owns nothing.
#pragma once

#include "base/core/TVKStringFormatter.h"

namespace pravon {

class TVKWPAPassphraseFormatter : public TVKStringFormatter {
public:
    // Whether the text is a raw 256-bit key written as 64 hexadecimal digits.
    static bool isRawKey(const QString &text);
    bool isPartialStringValidForDisplay(const QString &partialString) const override;
    bool isPartialStringValid(const QString &string) const override;
    using TVKStringFormatter::isPartialStringValid;
};

} // namespace pravon
