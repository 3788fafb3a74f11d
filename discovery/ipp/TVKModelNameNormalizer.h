// Brings a model string into the one form that the software listing, the PPD search and the USB
// printer compare: the maker's short name, one blank, the rest. Class operations only; the
// regular expression is compiled once for the process. Any thread.
#pragma once

#include <QString>
#include <optional>

namespace pravon {

class TVKModelNameNormalizer {
public:
    // Nullopt for a null or empty name.
    static std::optional<QString> normalizedModelNameForName(const QString &name);
};

} // namespace pravon
