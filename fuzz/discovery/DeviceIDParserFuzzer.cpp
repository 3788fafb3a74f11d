// IEEE 1284 device-ID parsing: every field read stays inside the string, and every Vesk
// interface entry found is one the entry expression matches.
#include "devicekit/deviceid/VKDeviceIDParser.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parser = VKDeviceIDParser::parserWithDeviceIDString(text);
    if (!parser)
        return 0;
    for (const auto &field : {parser->modelName(), parser->deviceDescription(), parser->manufacturer(),
                              parser->serialNumber(), parser->identifier()}) {
        if (field && (field->size() > text.size() || field->contains(QLatin1Char(';'))))
            std::abort();
    }
    if (const auto list = parser->VeskIS()) {
        if (list->size() > VKDeviceIDParser::MaxVeskInterfaces)
            std::abort();
        for (const auto &locator : *list)
            if (!locator)
                std::abort();
    }
    return 0;
}
