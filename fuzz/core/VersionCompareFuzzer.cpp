// Version comparison: answers -1, 0 or 1, is antisymmetric, and a string equals itself. The
// input is split at its first newline into the two versions.
#include "base/core/TVKSystemVersionHelper.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using pravon::TVKSystemVersionHelper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf(QLatin1Char('\n'));
    const QString a = split < 0 ? input : input.left(split);
    const QString b = split < 0 ? QString() : input.mid(split + 1);
    const int ab = TVKSystemVersionHelper::compareVersion(a, b);
    const int ba = TVKSystemVersionHelper::compareVersion(b, a);
    if (ab < -1 || ab > 1 || ab != -ba)
        std::abort();
    if (TVKSystemVersionHelper::compareVersion(a, QString(a)) != 0)
        std::abort();
    return 0;
}
