#include "IPPArchiver.h"

#include "IPPMessage.h"

namespace pravon {

void IPPArchiver::encodeString(std::string_view utf8, const IPPTextEncoding &encoding) {
    utf8 = cutAtZero(utf8);
    if (encoding.isUTF8()) {
        encodeBytes(utf8);
        return;
    }
    if (encoding.kind() == IPPTextEncoding::Kind::ASCII) {
        encodeBytes(IPPTextEncoding::isASCII(utf8) ? utf8 : std::string_view());
        return;
    }
    std::string converted;
    if (!encoding.fromUTF8(utf8, converted))
        converted.clear();
    encodeBytes(converted);
}

void IPPArchiver::encodeRootObject(const IPPMessage &message) {
    message.encodeWithCoder(*this);
}

} // namespace pravon
