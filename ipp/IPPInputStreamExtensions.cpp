#include "ipp/IPPInputStreamExtensions.h"

#include <QIODevice>

namespace pravon::IPP_NSInputStreamExtensions {

qint64 transferContentsTo(QIODevice &input, QIODevice *output) {
    if (!output)
        return 0;
    constexpr qint64 kChunk = 4096;
    char buffer[kChunk];
    qint64 total = 0;
    for (;;) {
        const qint64 got = input.read(buffer, kChunk);
        if (got <= 0)
            return total;
        qint64 done = 0;
        while (done < got) {
            const qint64 put = output->write(buffer + done, got - done);
            if (put <= 0)
                return total + done;
            done += put;
        }
        total += done;
    }
}

} // namespace pravon::IPP_NSInputStreamExtensions
