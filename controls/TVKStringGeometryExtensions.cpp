/*
 * Measures text by laying it out in a temporary rich-text document; the label function wraps its
 * text in one format and uses the same path.
 */
#include "controls/TVKStringGeometryExtensions.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QTextDocument>
#include <limits>

namespace pravon {

QSizeF com_qz_tarvik_sizeForWidth(const TVKAttributedString &text, double width, double height) {
    if (text.string.isEmpty())
        return {};
    QTextDocument document;
    // The document's default margin would otherwise be added to the measured size.
    document.setDocumentMargin(0);
    text.applyTo(document);
    // A width past any screen means "one line": Qt wraps only when a width is set.
    if (width < 1e6)
        document.setTextWidth(width);
    const QSizeF used = document.documentLayout()->documentSize();
    // Text using 80 of a width of 200 reports 80. Without wrapping, the ideal width is the widest
    // line's.
    return {width < 1e6 ? std::min(used.width(), width) : document.idealWidth(), std::min(used.height(), height)};
}

double com_qz_tarvik_requestedSingleLineWidth(const QLabel *control) {
    if (!control || control->text().isEmpty())
        return 0;
    TVKAttributedString text;
    text.string = control->text();
    QTextLayout::FormatRange all;
    all.start = 0;
    all.length = int(text.string.size());
    all.format.setFont(control->font());
    text.formats.append(all);
    // The label's height limits only the returned height, which is dropped here.
    return com_qz_tarvik_sizeForWidth(text, std::numeric_limits<double>::max(), control->height()).width();
}

} // namespace pravon
