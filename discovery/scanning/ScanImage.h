// A scanned image: rows of pixels in one of the layouts scans are assembled into, in storage that
// copies share, without Qt Gui (the scan helper's processes load Qt Core alone). The layouts are
// those of the toolkit's images of the same names, row for row and byte for byte (each row padded
// to a multiple of four bytes), so that a view can show the pixels as they are, without a copy.
//
// Copies share their pixels. A copy changed through scanLine() first takes pixels of its own when
// another copy still shares them, so an image a caller keeps never changes under it. cacheKey()
// tells images apart as the toolkit's cache keys do: copies that share unchanged pixels have the
// same key, and an image gets a new one when it is made or changed.
//
// Threads: an image is used by one thread at a time; copies may go to other threads (the shared
// storage's count is atomic). Owns its share of the pixels.
#pragma once

#include <QtGlobal>

#include <memory>

namespace pravon {

class ScanImage {
public:
    enum class Format {
        Invalid,
        // One byte per pixel.
        Grayscale8,
        // Two bytes per pixel, in the machine's byte order.
        Grayscale16,
        // Three bytes per pixel: red, green, blue.
        RGB888,
        // Four 16-bit samples per pixel, in the machine's byte order: red, green, blue, 0xffff.
        RGBX64,
    };
    // What the pixels' colours mean: unknown, or converted into sRGB.
    enum class ColorSpace { Unknown, SRgb };

    // A null image.
    ScanImage() = default;
    // An image of that size whose pixels start zeroed (black), without a pass over them: a small
    // image's memory comes zeroed from the allocator; a large one's is mapped from the kernel,
    // whose pages are zero and cost nothing until first written (in huge pages where the system
    // allows). Null for an empty size or an invalid format, and without memory.
    static ScanImage zeroed(int width, int height, Format format);
    static int bytesPerPixel(Format format);
    // The bytes of a row of that width: its pixels, padded to a multiple of four.
    static qsizetype bytesPerLineFor(int width, Format format);

    bool isNull() const { return !bits_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    qsizetype bytesPerLine() const { return bytesPerLine_; }
    // The bytes of every row together, the padding included.
    qsizetype sizeInBytes() const { return bytesPerLine_ * height_; }
    ColorSpace colorSpace() const { return colorSpace_; }
    void setColorSpace(ColorSpace space) { colorSpace_ = space; }
    qint64 cacheKey() const { return key_; }

    const uchar *constBits() const { return bits_; }
    const uchar *constScanLine(int y) const { return bits_ + y * bytesPerLine_; }
    // The row to change: the image takes pixels of its own first when a copy shares them (null
    // when there is no memory for them, the image then unchanged).
    uchar *scanLine(int y);

    // The first `rows` rows, sharing these pixels (read through it; changing it takes a copy).
    ScanImage firstRows(int rows) const;
    // The first `rows` rows in storage of their own size.
    ScanImage copy(int rows) const;

    // Same size, layout, colour space and the same bytes in every row (padding aside).
    bool operator==(const ScanImage &other) const;

private:
    struct Pixels;
    bool detach();

    std::shared_ptr<Pixels> pixels_;
    uchar *bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    qsizetype bytesPerLine_ = 0;
    Format format_ = Format::Invalid;
    ColorSpace colorSpace_ = ColorSpace::Unknown;
    qint64 key_ = 0;
};

} // namespace pravon
