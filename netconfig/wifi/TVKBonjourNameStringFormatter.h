// Text-field formatter of a device's Bonjour name (a DNS-SD service instance name): at most
// maximumLength bytes in UTF-8; complete when something but blanks and line breaks remains.
//
// What the name may hold (RFC 6763, section 4.1.1: no ASCII control characters), checked on the
// text without the blanks and line breaks around it (those are dropped before the name is used):
// no control character (C0, DEL, C1), no format character (bidirectional embeddings, overrides
// and isolates, marks, invisible separators, the byte-order mark, tags), no line or paragraph
// separator and no unpaired surrogate. The zero-width non-joiner and joiner stay allowed: scripts
// and emoji sequences need them. A text that breaks the rule cannot stand in the field.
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
    // Why a text cannot be the name: a character it may not hold, or more than maximumLength bytes.
    std::optional<QString> refusalDescription(const QString &string) const override;
    // Whether the name, without the blanks and line breaks around it, holds only characters a
    // service instance name may hold (see above).
    static bool holdsOnlyAllowedCharacters(const QString &name);

private:
    const unsigned maximumLength_;
};

} // namespace pravon
