// Writes a widget's picture to test-output/screenshots/<name>.png, for a person to look at, and
// answers it for the test to inspect.
#pragma once

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QWidget>

namespace pravon::test {

inline QImage writeScreenshot(QWidget *widget, const QString &name) {
    const QImage image = widget->grab().toImage();
    const QString folder = outputDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

// How many pixels of `image` inside `area` (the whole image when empty) are within `tolerance` of
// `colour` in each channel.
inline int countPixelsNear(const QImage &image, const QColor &colour, int tolerance = 40, QRect area = {}) {
    if (area.isNull())
        area = image.rect();
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = area.top(); y <= area.bottom() && y < rgb.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < rgb.width(); ++x) {
            const QColor pixel = rgb.pixelColor(x, y);
            if (pixel.alpha() > 128 && std::abs(pixel.red() - colour.red()) <= tolerance &&
                std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

} // namespace pravon::test
