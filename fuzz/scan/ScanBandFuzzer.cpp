// Bands of scanned rows as a scanner's module hands them over: frame parameters (kind, depth,
// pixels and bytes per line, lines) and band placement are the scanner's word, as is the data.
// The input is a sequence of bands: a 16-byte header each (kind, depth, last-frame flag, pixels
// per line, bytes per line, lines, start row, row count, little-endian 16-bit fields), then as
// many data bytes as the header's rows need (fewer at the end of the input). The assembler must
// refuse what does not fit without touching the image, and never make an image above its limit.
#include "discovery/scanning/TVKScanBandAssembler.h"

#include <cstdint>
#include <cstdlib>

using namespace pravon;

namespace {

int field(const uint8_t *at) {
    return int(at[0] | (at[1] << 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr qint64 kLimit = qint64(8) << 20;
    TVKScanBandAssembler assembler(kLimit);
    size_t at = 0;
    for (int bands = 0; bands < 16 && size - at >= 16; ++bands) {
        const uint8_t *header = data + at;
        at += 16;
        ScanBand band;
        ScanFrameParameters &frame = band.parameters;
        frame.format = ScanFrameFormat(header[0] % 5);
        frame.depth = header[1];
        frame.lastFrame = header[2] & 1;
        frame.pixelsPerLine = field(header + 4);
        frame.bytesPerLine = field(header + 6);
        frame.lines = header[3] & 1 ? -1 : field(header + 8);
        band.startRow = field(header + 10) - (header[3] & 2 ? 100 : 0);
        band.numRows = field(header + 12) % 512;
        const qint64 wanted = std::max<qint64>(0, qint64(band.numRows) * frame.bytesPerLine);
        const size_t taken = size_t(std::min<qint64>(wanted, qint64(size - at)));
        band.data = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(taken));
        at += taken;
        const ScanImage before = assembler.image();
        const qint64 beforeKey = before.cacheKey();
        const Status added = assembler.addBand(band);
        const ScanImage &image = assembler.image();
        if (!added.ok() && image.cacheKey() != beforeKey)
            abort(); // a refused band changed the image
        if (!image.isNull() && qint64(image.width()) * image.height() * ScanImage::bytesPerPixel(image.format()) > kLimit)
            abort();
        if (added.ok() && (image.isNull() || image.width() != frame.pixelsPerLine ||
                           band.startRow + band.numRows > image.height()))
            abort();
    }
    return 0;
}
