// The installer channel's message decoder: any datagram decodes to a message within the limits
// (a known identifier, a payload no longer than allowed and exactly as long as the header says)
// or to an error, and a decoded message encodes back to the same bytes.
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerMessageCodec.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using pravon::TVKInstallerMessage;
using pravon::TVKInstallerMessageCodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const pravon::Result<TVKInstallerMessage> message = TVKInstallerMessageCodec::decode(datagram);
    if (message) {
        if (message.value().identifier > pravon::TVKInstallerMessageRelayedError)
            std::abort();
        if (message.value().payload.size() > TVKInstallerMessageCodec::MaxPayloadBytes)
            std::abort();
        if (TVKInstallerMessageCodec::encode(message.value().identifier, message.value().payload) != datagram)
            std::abort();
    }
    const qsizetype cut = TVKInstallerMessageCodec::utf8PrefixLength(datagram, datagram.size() / 2 + 1);
    if (cut < 0 || cut > datagram.size() / 2 + 1)
        std::abort();
    return 0;
}
