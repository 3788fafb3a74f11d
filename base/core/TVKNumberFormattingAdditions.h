// Byte counts as human-readable sizes for the software screens. Stateless; any thread.
// The texts come from the main bundle's default strings table; a key without translation
// falls back to the built-in English text.
#pragma once

#include <QString>
#include <QVariant>

namespace pravon::TVKNumberFormattingAdditions {

// Which format key and which argument a byte count is shown with (decimal units).
struct TVKSizeFormatChoice {
    QString formatKey;   // "TVKByteSizeFormat", "TVKBytesSizeFormat", "TVKKBSizeFormat", ...
    QVariant argument;   // quint64 for bytes and kilobytes, double for the larger units
};
TVKSizeFormatChoice com_qz_tarvik_customHumanReadableFileSizeChoice(quint64 byteCount);

// The count formatted with the table of decimal units above.
QString com_qz_tarvik_customHumanReadableFileSize(quint64 byteCount);
// The system's file-size formatting (decimal units, as the custom one).
QString com_qz_tarvik_humanReadableFileSize(quint64 byteCount);
// A number taken as an unsigned 64-bit byte count.
QString com_qz_tarvik_humanReadableFileSizeStringValue(const QVariant &number);

} // namespace pravon::TVKNumberFormattingAdditions
