/*
 * Renders the kit's SVG images to bitmaps and keeps them for the life of the process, with natural
 * sizes in one table and rendered images in another. The tables are function statics without a
 * lock, so calls must stay on one thread.
 */
#include "controls/TVKCellImages.h"

#include "platform/foundation/Bundle.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace pravon {

namespace {

QString imagePath(const QString &name) {
    return Bundle::mainBundle().pathForResource(name, QStringLiteral("svg"), QStringLiteral("images"));
}

} // namespace

QSize TVKCellImages::naturalSize(const QString &name) {
    static QHash<QString, QSize> sizes;
    const auto found = sizes.constFind(name);
    if (found != sizes.constEnd())
        return *found;
    const QString path = imagePath(name);
    QSize size;
    if (!path.isEmpty()) {
        QSvgRenderer renderer(path);
        if (renderer.isValid())
            size = renderer.defaultSize();
    }
    // A missing or invalid image is stored too, as an empty size, so its file is not looked up
    // again.
    sizes.insert(name, size);
    return size;
}

QImage TVKCellImages::imageNamed(const QString &name, QSize size, qreal devicePixelRatio) {
    static QHash<QString, QImage> cache;
    if (size.isEmpty())
        size = naturalSize(name);
    if (size.isEmpty())
        return {};
    // Size and pixel ratio are part of the key, because each combination is a bitmap of its own:
    // 16 by 16 at ratio 2 is rendered as 32 by 32 pixels.
    const QString key = QStringLiteral("%1/%2x%3@%4").arg(name).arg(size.width()).arg(size.height()).arg(devicePixelRatio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QSvgRenderer renderer(imagePath(name));
    if (!renderer.isValid())
        return {};
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    // Set after rendering, which fills the whole pixel area; from here on the 32 by 32 pixels
    // measure 16 by 16 when drawn.
    image.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, image);
    return image;
}

QImage TVKCellImages::highlightedImageWithImage(const QImage &image) {
    if (image.isNull())
        return image;
    QImage copy(image.size(), QImage::Format_ARGB32_Premultiplied);
    // The copy needs the ratio before painting starts, so that the image and the shade, both given
    // in points, cover all its pixels.
    copy.setDevicePixelRatio(image.devicePixelRatio());
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(0, 0), image);
    // This mode keeps the alpha already there: transparent pixels stay transparent, while opaque
    // white goes from 255 to 204.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), QColor::fromRgbF(0, 0, 0, 0.2));
    // Painting has to be finished before the image is returned.
    painter.end();
    return copy;
}

} // namespace pravon
