// Device images from bytes. Only PNG is accepted: device web images, IPP printer icons, queue
// icons and the device-data server's images are all PNG. Data above MaxImageDataSize, images
// whose stored size passes MaxImageDimension, and bytes that are not a whole PNG give a null
// image. Any thread (QImage needs no display); owns nothing.
#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace pravon {

namespace TVKImageLimits {
// Largest image file decoded (device and server images are a few hundred kilobytes).
inline constexpr qsizetype MaxImageDataSize = 8 * 1024 * 1024;
// Largest width or height accepted, checked from the header before decoding.
inline constexpr int MaxImageDimension = 4096;
} // namespace TVKImageLimits

// A null image for absent or empty data and for data that does not decode as a PNG image.
QImage TVKImageWithData(const std::optional<QByteArray> &data);

} // namespace pravon
