#include "controls/TVKStackView.h"

namespace pravon {

TVKStackView::TVKStackView(QWidget *parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->setSizeConstraint(QLayout::SetMinAndMaxSize);
}

void TVKStackView::addSubview(QWidget *subview) {
    if (subview)
        layout_->addWidget(subview);
}

void TVKStackView::removeSubview(QWidget *subview) {
    if (!subview || layout_->indexOf(subview) < 0)
        return;
    layout_->removeWidget(subview);
    subview->hide();
    subview->setParent(nullptr);
}

QList<QWidget *> TVKStackView::stackedSubviews() const {
    QList<QWidget *> out;
    for (int i = 0; i < layout_->count(); ++i)
        if (QWidget *w = layout_->itemAt(i)->widget())
            out.append(w);
    return out;
}

} // namespace pravon
