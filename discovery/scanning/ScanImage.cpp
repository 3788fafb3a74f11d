#include "discovery/scanning/ScanImage.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace pravon {

namespace {

// Images from this size on take their pixels straight from the kernel (see zeroed()).
constexpr std::size_t kMappedImageBytes = std::size_t(4) << 20;
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

qint64 nextKey() {
    static std::atomic<qint64> last{0};
    return ++last;
}

} // namespace

// Pixels from calloc or mapped from the kernel, given back when the last image lets go of them.
struct ScanImage::Pixels {
    void *address = nullptr;
    std::size_t mappedLength = 0; // 0: from calloc
    Pixels(void *at, std::size_t mapped) : address(at), mappedLength(mapped) {}
    ~Pixels() {
        if (mappedLength > 0)
            munmap(address, mappedLength);
        else
            std::free(address);
    }
    Pixels(const Pixels &) = delete;
    Pixels &operator=(const Pixels &) = delete;
};

namespace {

// Maps `length` bytes of fresh (zeroed, untouched) memory starting on a huge-page boundary, and
// asks for huge pages there; null when the kernel has no memory for it. `length` is rounded up
// to whole pages.
void *mapPixels(std::size_t &length) {
    const std::size_t pageBytes = std::size_t(sysconf(_SC_PAGESIZE));
    length = (length + pageBytes - 1) / pageBytes * pageBytes;
    void *mapped =
        mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // The mapping is trimmed to the aligned part (an aligned start lets whole huge pages back it).
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::size_t tail = kHugePageBytes - (aligned - start);
    if (tail > 0)
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    // Only a hint: without huge pages the memory is the same, in small pages.
    madvise(reinterpret_cast<void *>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}

} // namespace

int ScanImage::bytesPerPixel(Format format) {
    switch (format) {
    case Format::Grayscale8: return 1;
    case Format::Grayscale16: return 2;
    case Format::RGB888: return 3;
    case Format::RGBX64: return 8;
    case Format::Invalid: break;
    }
    return 0;
}

qsizetype ScanImage::bytesPerLineFor(int width, Format format) {
    return (qsizetype(width) * bytesPerPixel(format) + 3) / 4 * 4;
}

ScanImage ScanImage::zeroed(int width, int height, Format format) {
    if (width <= 0 || height <= 0 || bytesPerPixel(format) == 0)
        return ScanImage();
    const qsizetype bytesPerLine = bytesPerLineFor(width, format);
    if (bytesPerLine > std::numeric_limits<qsizetype>::max() / height)
        return ScanImage();
    std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
    std::shared_ptr<Pixels> pixels;
    if (bytes >= kMappedImageBytes) {
        void *address = mapPixels(bytes);
        if (!address)
            return ScanImage();
        pixels = std::make_shared<Pixels>(address, bytes);
    } else {
        void *address = std::calloc(std::size_t(height), std::size_t(bytesPerLine));
        if (!address)
            return ScanImage();
        pixels = std::make_shared<Pixels>(address, 0);
    }
    ScanImage image;
    image.bits_ = static_cast<uchar *>(pixels->address);
    image.pixels_ = std::move(pixels);
    image.width_ = width;
    image.height_ = height;
    image.bytesPerLine_ = bytesPerLine;
    image.format_ = format;
    image.key_ = nextKey();
    return image;
}

bool ScanImage::detach() {
    if (!pixels_ || pixels_.use_count() == 1)
        return true;
    ScanImage own = copy(height_);
    if (own.isNull())
        return false;
    *this = std::move(own);
    return true;
}

uchar *ScanImage::scanLine(int y) {
    if (isNull() || !detach())
        return nullptr;
    key_ = nextKey();
    return bits_ + y * bytesPerLine_;
}

ScanImage ScanImage::firstRows(int rows) const {
    if (isNull() || rows <= 0)
        return ScanImage();
    ScanImage view = *this;
    view.height_ = std::min(rows, height_);
    if (view.height_ != height_)
        view.key_ = nextKey();
    return view;
}

ScanImage ScanImage::copy(int rows) const {
    if (isNull() || rows <= 0)
        return ScanImage();
    rows = std::min(rows, height_);
    ScanImage made = zeroed(width_, rows, format_);
    if (made.isNull())
        return made;
    std::memcpy(made.bits_, bits_, std::size_t(bytesPerLine_) * std::size_t(rows));
    made.colorSpace_ = colorSpace_;
    return made;
}

bool ScanImage::operator==(const ScanImage &other) const {
    if (isNull() || other.isNull())
        return isNull() == other.isNull();
    if (width_ != other.width_ || height_ != other.height_ || format_ != other.format_ ||
        colorSpace_ != other.colorSpace_)
        return false;
    const std::size_t rowBytes = std::size_t(width_) * std::size_t(bytesPerPixel(format_));
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(constScanLine(y), other.constScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

} // namespace pravon
