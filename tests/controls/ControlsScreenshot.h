// Writes a widget's picture to test-output/screenshots/<name>.png, for a person to look at, and
// answers it for the test to inspect.
#pragma once

#include "controls/TVKCellImages.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QWidget>
#include <cstdlib>
#include <limits>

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

// The pixel of `area` farthest from `background`: the full colour of what is drawn there (a
// text's strokes, a line), not the blends at its edges.
inline QColor inkColour(const QImage &image, const QRect &area, const QColor &background = Qt::white) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QColor ink = background;
    int farthest = -1;
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < rgb.height(); ++y)
        for (int x = std::max(0, area.left()); x <= area.right() && x < rgb.width(); ++x) {
            const QColor pixel = rgb.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            if (distance > farthest) {
                farthest = distance;
                ink = pixel;
            }
        }
    return ink;
}

// Whether two colours differ by at most `tolerance` in each channel.
inline bool coloursNear(const QColor &a, const QColor &b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Of the kit's images `names`, the one that, drawn on white into `frame`, looks most like what
// `image` (drawn on white) shows there.
inline QString nearestKitImage(const QImage &image, const QRect &frame, const QStringList &names) {
    const QImage shown = image.copy(frame).convertToFormat(QImage::Format_RGB32);
    QString nearest;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QString &name : names) {
        QImage candidate(frame.size(), QImage::Format_RGB32);
        candidate.fill(Qt::white);
        {
            QPainter painter(&candidate);
            painter.drawImage(QRect(QPoint(0, 0), frame.size()), TVKCellImages::imageNamed(name, frame.size()));
        }
        qint64 difference = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = candidate.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        if (difference < best) {
            best = difference;
            nearest = name;
        }
    }
    return nearest;
}

} // namespace pravon::test
