// The application's images by name. Any thread (QImage needs no display); owns the process-wide
// cache of the images it has looked up.
#pragma once

#include <QImage>
#include <QString>

namespace pravon {

// The image of that name among the main bundle's resources (the file "<name>.png", "<name>"
// itself, or either in the subfolder "images"); a null image for an empty name, without
// looking anything up. A name is looked up and decoded once in the process: the bundle's
// resources do not change while it runs, so later calls answer the same image (shared, as
// QImage copies are) or the same null image.
QImage TVKImageNamed(const QString &name);

} // namespace pravon
