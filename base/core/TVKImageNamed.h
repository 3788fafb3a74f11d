// The application's images by name. Any thread (QImage needs no display); owns nothing.
#pragma once

#include <QImage>
#include <QString>

namespace pravon {

// The image of that name among the main bundle's resources (the file "<name>.png", "<name>"
// itself, or either in the subfolder "images"); a null image for an empty name, without
// looking anything up.
QImage TVKImageNamed(const QString &name);

} // namespace pravon
