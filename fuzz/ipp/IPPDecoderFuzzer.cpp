// Fuzzes the IPP message decoder: any input must end in a message or an error value, and a
// decoded message, once written and read again, must write the same bytes a second time.
#include "ipp/IPPMessage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace pravon;
    auto first = IPPMessage::fromData(QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!first.ok())
        return 0;
    // Exercise the lookups and object values as readers of a response do.
    (void)first.value()->attributeValueForKey(u"printer-*");
    for (const auto &g : first.value()->groups())
        (void)g->namedValues();
    const QByteArray once = first.value()->dataRepresentation();
    auto second = IPPMessage::fromData(once);
    if (!second.ok())
        std::abort(); // what we write must read back
    if (second.value()->dataRepresentation() != once)
        std::abort(); // and write the same bytes again
    return 0;
}
