// The state images of the kit's cells, looked up by name among the application's images (SVG
// files "<name>.svg" in the images folder of the main bundle's resources) and rendered at the
// painter's device pixel ratio; rendered images are kept per name, size and ratio. Main thread
// only.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace pravon {

class TVKCellImages {
public:
    // The named image rendered at `size` points for `devicePixelRatio` (the image's own size when
    // `size` is empty); a null image when there is no such image.
    static QImage imageNamed(const QString &name, QSize size = {}, qreal devicePixelRatio = 1.0);
    // The image's natural size in points (empty when there is no such image).
    static QSize naturalSize(const QString &name);
    // The pressed look of an image: the image with 20 % black laid over its painted pixels only.
    static QImage highlightedImageWithImage(const QImage &image);
};

} // namespace pravon
