// Configuration descriptors, as a device answers them, into the descriptor walk. Every
// descriptor the walk hands out must lie inside the bytes and within wTotalLength, and every
// interface and endpoint made must come from a descriptor of at least its standard length.
#include "devicekit/usb/VKUSBConfigurationDescriptor.h"

#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    qsizetype walked = 0;
    VKUSBConfigurationDescriptor::enumerateDescriptorsFollowingTo(bytes, [&](QByteArrayView d, qsizetype,
                                                                             bool *) {
        if (d.size() < 2 || d.data() < begin || d.data() + d.size() > end || std::uint8_t(d[0]) != d.size())
            abort();
        walked += d.size();
    });
    if (bytes.size() >= 4) {
        const qsizetype total = std::uint8_t(bytes[2]) | (std::uint8_t(bytes[3]) << 8);
        if (walked > total)
            abort();
    }
    const auto configuration = VKUSBConfigurationDescriptor::descriptorWithRawData(bytes);
    if (configuration) {
        qsizetype endpoints = 0;
        for (const auto &interface : configuration->interfaces)
            endpoints += interface->endpoints.size();
        // Interfaces take 9 bytes each and endpoints 7: no more can come out than went in.
        if (configuration->interfaces.size() * 9 + endpoints * 7 > bytes.size())
            abort();
    }
    return 0;
}
