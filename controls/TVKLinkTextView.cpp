#include "controls/TVKLinkTextView.h"

#include <QTextBlock>
#include <QTextDocument>

namespace pravon {

TVKLinkTextView::TVKLinkTextView(QWidget *parent) : QTextBrowser(parent) {
    setOpenExternalLinks(true);
    setReadOnly(true);
}

void TVKLinkTextView::applyLinkRangeToFirstFoundLink() {
    focusableLink_.clear();
    for (QTextBlock block = document()->begin(); block.isValid() && focusableLink_.isEmpty(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                focusableLink_ = format.anchorHref();
                break;
            }
        }
}

void TVKLinkTextView::resetFocusItitiation() {
    clearFocus();
    viewport()->update();
}

bool TVKLinkTextView::focusNextPrevChild(bool next) {
    return QTextBrowser::focusNextPrevChild(next);
}

void TVKLinkTextView::focusInEvent(QFocusEvent *event) {
    if (!canBecomeKeyView()) {
        clearFocus();
        return;
    }
    QTextBrowser::focusInEvent(event);
}

} // namespace pravon
