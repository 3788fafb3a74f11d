/*
 * Decodes PNG bytes into an image, applying the cheap checks of size and signature before a reader
 * is made.
 */
#include "discovery/images/TVKImageWithData.h"

#include <QBuffer>
#include <QImageReader>

namespace pravon {

namespace {
const QByteArray PNGSignature("\x89PNG\r\n\x1a\n", 8);
}

QImage TVKImageWithData(const std::optional<QByteArray> &data) {
    if (!data || data->isEmpty() || data->size() > TVKImageLimits::MaxImageDataSize)
        return {};
    if (!data->startsWith(PNGSignature))
        return {};
    QByteArray bytes = *data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // With both kinds of detection off, the reader keeps to the PNG format named above and does
    // not probe others.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > TVKImageLimits::MaxImageDimension ||
        size.height() > TVKImageLimits::MaxImageDimension)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace pravon
