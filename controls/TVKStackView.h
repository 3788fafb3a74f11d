// A view that stacks its child widgets vertically, each as wide as the stack, touching each other
// and the stack's top and bottom edges (no gaps). Children are stacked in the order they are
// added; removing one closes the gap. An empty stack has zero height. Main thread only; the
// children belong to the stack as usual for widgets.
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

private:
    QVBoxLayout *layout_;
};

} // namespace pravon
