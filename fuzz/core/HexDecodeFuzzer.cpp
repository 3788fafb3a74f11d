// Hexadecimal decoding: what decodes re-encodes to the same digits (upper case), and every
// encoding decodes back to its bytes.
#include "base/core/TVKBonjourPrinting1284DeviceID.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace pravon::TVKBonjourPrinting1284DeviceID;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto bytes = com_qz_tarvik_hexBinaryDecodedData(text)) {
        if (bytes->size() * 2 != text.size())
            std::abort();
        if (QString::fromLatin1(bytes->toHex().toUpper()) != text.toUpper())
            std::abort();
    }
    (void)com_qz_tarvik_hexBinaryDecodedString(text);
    if (const auto encoded = com_qz_tarvik_hexBinaryEncodedString(text)) {
        const auto decoded = com_qz_tarvik_hexBinaryDecodedString(*encoded);
        if (!decoded || *decoded != text)
            std::abort();
    }
    return 0;
}
