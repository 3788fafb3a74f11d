// Layout constraints between a child widget and its parent: "first.attribute = second.attribute
// * multiplier + constant", kept in force by a small per-parent solver (TVKConstraintLayout)
// that re-places the constrained children whenever the parent is resized or a constant changes.
// Only relations between a widget and its direct parent are supported, which is every relation
// the control kit and the shell make (pinning a child to its container with an offset).
// Main thread only. A constraint is owned by whoever made it (shared_ptr); the solver of an
// active constraint holds it too until it is deactivated.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace pravon {

class TVKLayoutConstraint : public std::enable_shared_from_this<TVKLayoutConstraint> {
public:
    enum class Attribute { Left, Right, Top, Bottom, Width, Height };

    static std::shared_ptr<TVKLayoutConstraint> make(QWidget *firstItem, Attribute firstAttribute,
                                                     QWidget *secondItem, Attribute secondAttribute,
                                                     double multiplier = 1.0, double constant = 0.0);

    QWidget *firstItem() const { return first_; }
    QWidget *secondItem() const { return second_; }
    Attribute firstAttribute() const { return firstAttribute_; }
    Attribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    // Changing the constant of an active constraint re-places its child at once.
    void setConstant(double constant);

    bool isActive() const { return active_; }
    // Activation registers the constraint with the solver of the parent item; a constraint whose
    // items are not a child and its parent cannot be activated and stays inactive.
    void setActive(bool active);

    // The child item of the relation (the one whose geometry the solver sets), or null.
    QWidget *childItem() const;
    QWidget *parentItem() const;

private:
    TVKLayoutConstraint() = default;
    QPointer<QWidget> first_;
    QPointer<QWidget> second_;
    Attribute firstAttribute_ = Attribute::Left;
    Attribute secondAttribute_ = Attribute::Left;
    double multiplier_ = 1.0;
    double constant_ = 0.0;
    bool active_ = false;
};

using TVKLayoutConstraintPtr = std::shared_ptr<TVKLayoutConstraint>;

} // namespace pravon
