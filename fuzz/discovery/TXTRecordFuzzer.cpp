// DNS-SD TXT decoding: a record that decodes re-encodes (from its entries) to a record that
// decodes to the same dictionary, and nothing read lies outside the input.
#include "platform/dnssd/DNSSDTXTRecord.h"

#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray record(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto dictionary = DNSSDTXTRecord::dictionaryFromTXTRecordData(record);
    if (!dictionary)
        return 0;
    if (dictionary->size() > DNSSDTXTRecordLimits::MaxEntries)
        std::abort();
    QList<QByteArray> entries;
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it) {
        if (it.key().isEmpty() || (it.value() && it.value()->size() > 254))
            std::abort();
        entries.append(it.value() ? it.key().toUtf8() + '=' + *it.value() : it.key().toUtf8());
    }
    const auto again = DNSSDTXTRecord::dictionaryFromTXTRecordData(DNSSDTXTRecord::dataFromEntries(entries));
    if (!again || *again != *dictionary)
        std::abort();
    return 0;
}
