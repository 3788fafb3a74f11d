// Frames as a scanner describes them, for the band assembly tests: a frame of that kind, depth
// and size, with the bytes per line its pixels take; the last frame of a scan is a one-pass
// frame (gray, colour) or the blue pass of a three-pass scan.
#pragma once

#include "discovery/scanning/TVKScanBandAssembler.h"

namespace pravon::test {

inline ScanFrameParameters frameOf(ScanFrameFormat format, int depth, int width, int lines) {
    ScanFrameParameters frame;
    frame.format = format;
    frame.depth = depth;
    frame.pixelsPerLine = width;
    frame.lines = lines;
    frame.bytesPerLine = int((qint64(width) * frame.bitsPerPixel() + 7) / 8);
    frame.lastFrame = format == ScanFrameFormat::Gray || format == ScanFrameFormat::RGB || format == ScanFrameFormat::Blue;
    return frame;
}

} // namespace pravon::test
