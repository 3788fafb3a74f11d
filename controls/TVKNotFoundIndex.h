// The index that means "none" in the list controls: the largest signed 64-bit value, as the
// screens pass it around (a selection index, a chosen menu row). A constant; any thread.
#pragma once

#include <QtGlobal>
#include <limits>

namespace pravon {

inline constexpr quint64 TVKNotFoundIndex = quint64(std::numeric_limits<qint64>::max());

} // namespace pravon
