// A scanned image as the toolkit's image, for a view to show: the same pixels, not a copy (the
// toolkit's image keeps a share of them, read-only, for as long as it or a copy of it lives; the
// scan's next band then draws into pixels of its own). Any thread.
#pragma once

#include "discovery/scanning/ScanImage.h"

#include <QImage>

namespace pravon {

// Null for a null image.
QImage TVKScanPreviewImage(const ScanImage &image);

} // namespace pravon
