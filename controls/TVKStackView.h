// A view that stacks its child widgets vertically, each as wide as the stack, touching each other
// and the stack's top and bottom edges (no gaps). Children are stacked in the order they are
// added; removing one closes the gap. An empty stack has zero height. The stack's own minimum and
// maximum size follow its children (set again by the layout on every change), so width limits
// are set with setWidthLimits, which the layout keeps, never with QWidget::setMinimumWidth or
// setMaximumWidth, which the next layout pass would overwrite. Main thread only; the children
// belong to the stack as usual for widgets.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace pravon {

class TVKStackView : public QWidget {
    Q_OBJECT
public:
    explicit TVKStackView(QWidget *parent = nullptr);
    // Adds the widget at the bottom of the stack.
    void addSubview(QWidget *subview);
    // Takes the widget out of the stack (it is hidden and loses its parent).
    void removeSubview(QWidget *subview);
    QList<QWidget *> stackedSubviews() const;
    // The stack is never narrower than `minimum` nor wider than `maximum` (QWIDGETSIZE_MAX: no
    // limit), whatever its children ask for.
    void setWidthLimits(int minimum, int maximum);

private:
    class StackLayout;
    StackLayout *layout_;
};

} // namespace pravon
