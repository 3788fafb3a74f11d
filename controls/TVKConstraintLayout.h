// The solver that keeps the active constraints of one parent widget in force. It watches the
// parent's resizes and places every constrained child: horizontally from any two of left, right
// and width, vertically from any two of top, bottom and height (a lone edge keeps the child's
// current size). Made on first activation as a child object of the parent; main thread only.
#pragma once

#include "controls/TVKLayoutConstraint.h"

#include <QObject>
#include <vector>

namespace pravon {

class TVKConstraintLayout : public QObject {
    Q_OBJECT
public:
    // The solver of the parent, made when create is true and there is none yet.
    static TVKConstraintLayout *forParent(QWidget *parent, bool create);

    void addConstraint(const TVKLayoutConstraintPtr &constraint);
    void removeConstraint(const TVKLayoutConstraint *constraint);
    std::vector<TVKLayoutConstraintPtr> constraints() const { return constraints_; }
    // Places every constrained child (or only the given child) from the parent's current size.
    void apply(QWidget *onlyChild = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TVKConstraintLayout(QWidget *parent);
    void place(QWidget *child);
    QWidget *parent_;
    std::vector<TVKLayoutConstraintPtr> constraints_;
};

} // namespace pravon
