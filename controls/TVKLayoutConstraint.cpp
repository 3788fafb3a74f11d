#include "controls/TVKLayoutConstraint.h"

#include "controls/TVKConstraintLayout.h"

namespace pravon {

std::shared_ptr<TVKLayoutConstraint> TVKLayoutConstraint::make(QWidget *firstItem, Attribute firstAttribute,
                                                               QWidget *secondItem, Attribute secondAttribute,
                                                               double multiplier, double constant) {
    std::shared_ptr<TVKLayoutConstraint> c(new TVKLayoutConstraint);
    c->first_ = firstItem;
    c->second_ = secondItem;
    c->firstAttribute_ = firstAttribute;
    c->secondAttribute_ = secondAttribute;
    c->multiplier_ = multiplier == 0.0 ? 1.0 : multiplier;
    c->constant_ = constant;
    return c;
}

QWidget *TVKLayoutConstraint::childItem() const {
    if (first_ && second_ && first_->parentWidget() == second_)
        return first_;
    if (first_ && second_ && second_->parentWidget() == first_)
        return second_;
    return nullptr;
}

QWidget *TVKLayoutConstraint::parentItem() const {
    QWidget *child = childItem();
    return child ? child->parentWidget() : nullptr;
}

void TVKLayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    if (!active_)
        return;
    if (QWidget *parent = parentItem())
        if (auto *layout = TVKConstraintLayout::forParent(parent, false))
            layout->apply(childItem());
}

void TVKLayoutConstraint::setActive(bool active) {
    if (active == active_)
        return;
    if (active) {
        QWidget *parent = parentItem();
        if (!parent)
            return;
        active_ = true;
        TVKConstraintLayout::forParent(parent, true)->addConstraint(shared_from_this());
    } else {
        active_ = false;
        // The parent may be gone already; look the solver up through either item.
        for (QWidget *w : {first_.data(), second_.data()}) {
            if (!w)
                continue;
            if (auto *layout = TVKConstraintLayout::forParent(w, false))
                layout->removeConstraint(this);
            if (w->parentWidget())
                if (auto *layout = TVKConstraintLayout::forParent(w->parentWidget(), false))
                    layout->removeConstraint(this);
        }
    }
}

} // namespace pravon
