// Setup-network names: a match keeps the readable name a tail of the input and the serial
// suffix two hexadecimal digits.
#include "netconfig/wifi/TVKSnapjoinNetworkNameParser.h"

#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto components = TVKSnapjoinNetworkNameParser::componentsForNetworkName(name);
    if (!components)
        return 0;
    const QString readable = components->value(TVKSnapjoinNetworkNameParser::HumanReadableNameKey).toString();
    if (!name.endsWith(readable) || readable.size() >= name.size())
        std::abort();
    if (components->contains(TVKSnapjoinNetworkNameParser::SerialNumberKey)) {
        const QString serial = components->value(TVKSnapjoinNetworkNameParser::SerialNumberKey).toString();
        bool ok = false;
        if (serial.size() != 2 || (serial.toInt(&ok, 16), !ok))
            std::abort();
    }
    return 0;
}
