/*
 * Chooses among the resolutions a unit accepts and checks a frame's announced sizes, from the
 * values alone.
 */
#include "platform/scan/ScanSessionTypes.h"

#include <algorithm>

namespace pravon {

std::optional<int> ScanResolutionChoices::smallestAtLeast(int floor) const {
    if (isRange) {
        if (maximum < minimum || maximum < floor)
            return std::nullopt;
        // A floor below the range still gives an accepted value, the range's lower end.
        if (minimum >= floor)
            return minimum;
        if (step <= 0)
            return floor;
        // Rounds up to the next step: for minimum 75, step 25 and floor 110 this is (35 + 24) / 25
        // = 2 steps, so 125.
        const int steps = (floor - minimum + step - 1) / step;
        const int value = minimum + steps * step;
        return value <= maximum ? std::optional(value) : std::nullopt;
    }
    // The list is ascending, so the first match is the smallest.
    const auto found = std::find_if(values.begin(), values.end(), [floor](int value) { return value >= floor; });
    return found == values.end() ? std::nullopt : std::optional(*found);
}

std::optional<int> ScanResolutionChoices::largest() const {
    if (isRange)
        return maximum >= minimum ? std::optional(maximum) : std::nullopt;
    return values.empty() ? std::nullopt : std::optional(*std::max_element(values.begin(), values.end()));
}

std::optional<QString> ScanFrameParameters::problem() const {
    if (depth != 1 && depth != 8 && depth != 16)
        return QStringLiteral("depth %1").arg(depth);
    if (pixelsPerLine < 1 || pixelsPerLine > kMaximumPixelsPerLine)
        return QStringLiteral("%1 pixels per line").arg(pixelsPerLine);
    if (lines != -1 && (lines < 1 || lines > kMaximumLines))
        return QStringLiteral("%1 lines").arg(lines);
    // Rounds up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2.
    const qint64 neededBytes = (qint64(pixelsPerLine) * bitsPerPixel() + 7) / 8;
    if (bytesPerLine < neededBytes || bytesPerLine > kMaximumBytesPerLine)
        return QStringLiteral("%1 bytes per line").arg(bytesPerLine);
    return std::nullopt;
}

} // namespace pravon
