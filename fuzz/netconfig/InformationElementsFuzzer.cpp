// The maker's information element: every field read stays inside the bytes given, texts are
// shorter than the input, and channels come from the channel table.
#include "netconfig/wifi/TVKInformationElementsParser.h"

#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TVKInformationElementsParser parser(bytes, QByteArray::fromHex("0A517E"));
    if (parser.data() != bytes)
        std::abort();
    for (const QString &text : {parser.deviceModelName(), parser.deviceSerialNumber()})
        if (text.size() >= bytes.size() && !text.isNull())
            std::abort();
    if (const auto &channels = parser.supported5GHzChannels()) {
        if (channels->isEmpty() || channels->size() > 28)
            std::abort();
        for (int channel : *channels)
            if (!TVKInformationElementsParser::fiveGHzChannelTable().contains(channel))
                std::abort();
    }
    return 0;
}
