// Unescaping never fails and never produces broken text: the result holds no lone surrogate,
// and a text without "%" and "&" comes back unchanged.
#include "base/core/TVKBonjourPrinting1284DeviceID.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString output = pravon::TVKBonjourPrinting1284DeviceID::com_qz_tarvik_stringByUnescapingHTMLSymbols(input);
    for (qsizetype i = 0; i < output.size(); ++i) {
        const QChar c = output.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= output.size() || !output.at(i + 1).isLowSurrogate())
                std::abort();
            ++i;
        } else if (c.isLowSurrogate()) {
            std::abort();
        }
    }
    if (!input.contains(QLatin1Char('%')) && !input.contains(QLatin1Char('&')) && output != input)
        std::abort();
    return 0;
}
