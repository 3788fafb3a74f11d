// Text-field formatter of a WPA pass phrase: printable ASCII, at most 64 characters; complete at
// 8 to 63 characters. 64 hexadecimal digits (a raw key) may be typed but are never complete: the
// device's profile takes a pass phrase only, so a raw key is refused here, before the computer
// leaves its network, with the message the write itself would give.
// Main thread; owns nothing.
#pragma once

#include "base/core/TVKStringFormatter.h"

namespace pravon {

class TVKWPAPassphraseFormatter : public TVKStringFormatter {
public:
    // Whether the text is a raw 256-bit key written as 64 hexadecimal digits.
    static bool isRawKey(const QString &text);
    // Why a raw key is refused (the field's message, and the write's).
    static QString rawKeyRefusal();
    // The message for a text that is not complete for a reason worth telling: a raw key.
    static std::optional<QString> errorDescriptionForString(const QString &string);
    bool isPartialStringValidForDisplay(const QString &partialString) const override;
    bool isPartialStringValid(const QString &string) const override;
    // A raw key, a text longer than a pass phrase, a character outside printable ASCII.
    std::optional<QString> refusalDescription(const QString &string) const override;
    static QString tooLongRefusal();
    static QString charactersRefusal();
    using TVKStringFormatter::isPartialStringValid;
};

} // namespace pravon
