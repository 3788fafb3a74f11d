// Measuring text: the size that text in its formats takes when laid out in a box of the given
// size (no hyphenation), and the width a label needs to show its text on one line. Main thread
// (fonts).
#pragma once

#include "controls/TVKBoldMarkerText.h"

#include <QSizeF>

class QLabel;

namespace pravon {

// The zero size for an empty text; otherwise the used size when laid out `width` wide.
QSizeF com_qz_tarvik_sizeForWidth(const TVKAttributedString &text, double width, double height);
// 0 for an empty label; otherwise the width its text needs on one line in the label's font.
double com_qz_tarvik_requestedSingleLineWidth(const QLabel *control);

} // namespace pravon
