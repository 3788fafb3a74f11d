// Frames as a scanner describes them, for the band assembly tests: a frame of that kind, depth
// and size, with the bytes per line its pixels take; the last frame of a scan is a one-pass
// frame (gray, colour) or the blue pass of a three-pass scan. And an assembled image read as the
// toolkit's image of the same layout, to check its pixels by value.
#pragma once

#include "discovery/scanning/TVKScanBandAssembler.h"

#include <QImage>

#include <cstring>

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

// A copy of the image's bytes, row by row, as the toolkit's image of the layout of the same name
// (null for a null image). A copy: holding it keeps no share of the assembler's pixels.
inline QImage shown(const ScanImage &image) {
    QImage::Format format = QImage::Format_Invalid;
    switch (image.format()) {
    case ScanImage::Format::Grayscale8: format = QImage::Format_Grayscale8; break;
    case ScanImage::Format::Grayscale16: format = QImage::Format_Grayscale16; break;
    case ScanImage::Format::RGB888: format = QImage::Format_RGB888; break;
    case ScanImage::Format::RGBX64: format = QImage::Format_RGBX64; break;
    case ScanImage::Format::Invalid: return QImage();
    }
    QImage copy(image.width(), image.height(), format);
    if (copy.bytesPerLine() != image.bytesPerLine())
        return QImage(); // another layout: no test's expectation can hold
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), std::size_t(image.bytesPerLine()));
    return copy;
}

} // namespace pravon::test
