#include "controls/TVKConstraintLayout.h"

#include <QEvent>
#include <cmath>
#include <optional>

namespace pravon {

namespace {
using Attr = TVKLayoutConstraint::Attribute;

double parentValue(const QWidget *parent, Attr a) {
    switch (a) {
    case Attr::Left:
    case Attr::Top:
        return 0.0;
    case Attr::Right:
    case Attr::Width:
        return parent->width();
    case Attr::Bottom:
    case Attr::Height:
        return parent->height();
    }
    return 0.0;
}
} // namespace

TVKConstraintLayout::TVKConstraintLayout(QWidget *parent) : QObject(parent), parent_(parent) {
    setObjectName(QStringLiteral("TVKConstraintLayout"));
    parent->installEventFilter(this);
}

TVKConstraintLayout *TVKConstraintLayout::forParent(QWidget *parent, bool create) {
    if (!parent)
        return nullptr;
    if (auto *existing = parent->findChild<TVKConstraintLayout *>(QStringLiteral("TVKConstraintLayout"),
                                                                   Qt::FindDirectChildrenOnly))
        return existing;
    return create ? new TVKConstraintLayout(parent) : nullptr;
}

void TVKConstraintLayout::addConstraint(const TVKLayoutConstraintPtr &constraint) {
    for (const auto &c : constraints_)
        if (c == constraint)
            return;
    constraints_.push_back(constraint);
    apply(constraint->childItem());
}

void TVKConstraintLayout::removeConstraint(const TVKLayoutConstraint *constraint) {
    std::erase_if(constraints_, [&](const TVKLayoutConstraintPtr &c) { return c.get() == constraint; });
}

void TVKConstraintLayout::apply(QWidget *onlyChild) {
    // Drop constraints whose child has gone away or left the parent.
    std::erase_if(constraints_, [this](const TVKLayoutConstraintPtr &c) { return c->parentItem() != parent_; });
    std::vector<QWidget *> children;
    for (const auto &c : constraints_) {
        QWidget *child = c->childItem();
        if (onlyChild && child != onlyChild)
            continue;
        if (std::find(children.begin(), children.end(), child) == children.end())
            children.push_back(child);
    }
    for (QWidget *child : children)
        place(child);
}

void TVKConstraintLayout::place(QWidget *child) {
    std::optional<double> left, right, width, top, bottom, height;
    for (const auto &c : constraints_) {
        if (c->childItem() != child)
            continue;
        Attr childAttr;
        double value;
        if (c->firstItem() == child) {
            childAttr = c->firstAttribute();
            value = parentValue(parent_, c->secondAttribute()) * c->multiplier() + c->constant();
        } else {
            childAttr = c->secondAttribute();
            value = (parentValue(parent_, c->firstAttribute()) - c->constant()) / c->multiplier();
        }
        switch (childAttr) {
        case Attr::Left: left = value; break;
        case Attr::Right: right = value; break;
        case Attr::Width: width = value; break;
        case Attr::Top: top = value; break;
        case Attr::Bottom: bottom = value; break;
        case Attr::Height: height = value; break;
        }
    }
    QRectF g = child->geometry();
    double x = g.x(), w = g.width(), y = g.y(), h = g.height();
    if (width)
        w = *width;
    else if (left && right)
        w = *right - *left;
    if (left)
        x = *left;
    else if (right)
        x = *right - w;
    if (height)
        h = *height;
    else if (top && bottom)
        h = *bottom - *top;
    if (top)
        y = *top;
    else if (bottom)
        y = *bottom - h;
    const QRect target(int(std::lround(x)), int(std::lround(y)), int(std::lround(std::max(0.0, w))),
                       int(std::lround(std::max(0.0, h))));
    if (child->geometry() != target)
        child->setGeometry(target);
}

bool TVKConstraintLayout::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        apply();
    return QObject::eventFilter(watched, event);
}

} // namespace pravon
