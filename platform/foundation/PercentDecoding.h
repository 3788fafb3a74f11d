// Percent decoding of text: %XX escapes become the bytes they name and the result is read as
// UTF-8. Pure functions; any thread.
#pragma once

#include <QString>
#include <optional>

namespace pravon {

// The text with every %XX escape (either case of hex digit) replaced by its byte and the whole
// read as UTF-8; nullopt when an escape is cut short or not hex, or the bytes are no UTF-8.
std::optional<QString> percentDecodedUTF8(const QString &text);

} // namespace pravon
