/*
 * Stacks widgets through a private box layout that corrects the sizes it reports. The layout
 * writes its minimum and maximum onto the widget, so the width limits live in the layout and pass
 * through the same clamp as the children's sizes.
 */
#include "controls/TVKStackView.h"

#include <algorithm>

namespace pravon {

// A vertical box whose size limits also hold the stack's width limits.
class TVKStackView::StackLayout : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    int minimumWidth = 0;
    int maximumWidth = QWIDGETSIZE_MAX;

    QSize minimumSize() const override { return limited(QVBoxLayout::minimumSize()); }
    QSize maximumSize() const override { return limited(QVBoxLayout::maximumSize()); }
    QSize sizeHint() const override { return limited(QVBoxLayout::sizeHint()); }

private:
    QSize limited(QSize size) const {
        // A maximum below the minimum would make std::clamp undefined, so the minimum wins: limits
        // 300 and 200 give 300.
        size.setWidth(std::clamp(size.width(), minimumWidth, std::max(minimumWidth, maximumWidth)));
        return size;
    }
};

TVKStackView::TVKStackView(QWidget *parent) : QWidget(parent), layout_(new StackLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Makes the layout set the widget's own size limits from the two overrides above.
    layout_->setSizeConstraint(QLayout::SetMinAndMaxSize);
}

void TVKStackView::addSubview(QWidget *subview) {
    if (subview)
        layout_->addWidget(subview);
}

void TVKStackView::removeSubview(QWidget *subview) {
    // A widget that is not in this stack is left untouched, neither hidden nor detached.
    if (!subview || layout_->indexOf(subview) < 0)
        return;
    layout_->removeWidget(subview);
    subview->hide();
    // From here the stack no longer deletes the widget; the caller must.
    subview->setParent(nullptr);
}

void TVKStackView::setWidthLimits(int minimum, int maximum) {
    layout_->minimumWidth = minimum;
    layout_->maximumWidth = maximum;
    // Drops the cached sizes, so that activating applies the new limits at once.
    layout_->invalidate();
    layout_->activate();
}

QList<QWidget *> TVKStackView::stackedSubviews() const {
    QList<QWidget *> out;
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget *w = layout_->itemAt(i)->widget())
            out.append(w);
    return out;
}

} // namespace pravon
