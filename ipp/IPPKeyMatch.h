// Matching of attribute names against lookup keys: case- and diacritic-insensitive, with "*"
// for any run of characters and "?" for one character in the key ("*" alone matches every
// name). Names of IPP attributes are ASCII, which takes a fast path without allocation.
// Pure functions; any thread.
#pragma once

#include <QStringView>
#include <string>
#include <string_view>

namespace pravon::IPPKeyMatch {

struct Key {
    std::string folded; // the folded key (UTF-8)
    bool wildcard = false;
};

Key makeKey(QStringView key);
// Lower case, without diacritics (UTF-8 in, UTF-8 out).
std::string fold(std::string_view utf8);
// Whether `name` (as stored, not folded) matches the key.
bool matches(const Key &key, std::string_view name);

} // namespace pravon::IPPKeyMatch
