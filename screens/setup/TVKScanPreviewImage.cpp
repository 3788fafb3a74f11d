#include "screens/setup/TVKScanPreviewImage.h"

#include <QColorSpace>

namespace pravon {

namespace {

QImage::Format toolkitFormat(ScanImage::Format format) {
    switch (format) {
    case ScanImage::Format::Grayscale8: return QImage::Format_Grayscale8;
    case ScanImage::Format::Grayscale16: return QImage::Format_Grayscale16;
    case ScanImage::Format::RGB888: return QImage::Format_RGB888;
    case ScanImage::Format::RGBX64: return QImage::Format_RGBX64;
    case ScanImage::Format::Invalid: break;
    }
    return QImage::Format_Invalid;
}

} // namespace

QImage TVKScanPreviewImage(const ScanImage &image) {
    const QImage::Format format = toolkitFormat(image.format());
    if (image.isNull() || format == QImage::Format_Invalid)
        return QImage();
    // The share of the pixels the toolkit's image holds, let go with its last copy.
    auto *held = new ScanImage(image);
    QImage shown(
        held->constBits(), held->width(), held->height(), held->bytesPerLine(), format,
        [](void *share) { delete static_cast<ScanImage *>(share); }, held);
    if (shown.isNull()) {
        delete held;
        return shown;
    }
    if (image.colorSpace() == ScanImage::ColorSpace::SRgb)
        shown.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return shown;
}

} // namespace pravon
