// The stack of configuration steps of the connect screen: the steps' views from top to bottom,
// separated by one-point grey dividers, each as tall as its header row while collapsed and as
// tall as its whole content while expanded. At most one step is expanded; expanding another
// collapses it, animated or at once, with the steps told before and after (will-collapse,
// will-expand, then did-collapse, did-expand).
//
// The container is the controller of a view that the connect screen's interface file provides
// (the stack is laid out in it from the top; the view's own size comes from the screen). An
// expanded step whose content comes to need another height (a text or a row of buttons changed)
// gets it once no expansion is under way. Main thread only; holds the steps it was given (shared)
// and their height constraints; the steps' views and the dividers become children of its view.
#pragma once

#include "screens/setup/ITVKConfigurationStepController.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <vector>

class QAbstractAnimation;
class QVBoxLayout;

namespace pravon {

class TVKConfigurationStepsContainer : public QObject {
    Q_OBJECT
public:
    // The largest signed 64-bit value: no step is expanded.
    static constexpr std::size_t NotFound = 0x7fffffffffffffffULL;
    // The length of an animated expansion.
    static constexpr int AnimationDurationMs = 250;

    // The height of one view of the stack: changing the constant re-sizes the view at once.
    class HeightConstraint {
    public:
        explicit HeightConstraint(QWidget *view, double constant);
        double constant() const { return constant_; }
        void setConstant(double constant);
        QWidget *view() const { return view_; }

    private:
        QPointer<QWidget> view_;
        double constant_;
    };
    using HeightConstraintPtr = std::shared_ptr<HeightConstraint>;

    // `view` is the container's view (from the screen's interface file); it gets a vertical layout
    // of its own when it has none.
    explicit TVKConfigurationStepsContainer(QWidget *view, QObject *parent = nullptr);
    ~TVKConfigurationStepsContainer() override;

    QWidget *view() const { return view_; }
    const std::vector<std::shared_ptr<ITVKConfigurationStepController>> &steps() const { return steps_; }
    const std::vector<HeightConstraintPtr> &contentHeightConstraints() const {
        return contentHeightConstraints_;
    }
    std::size_t displayedStepIndex() const { return displayedStepIndex_; }

    // Stacks the steps, all collapsed. Runs once: while the container holds a step, nothing happens.
    void initializeSteps(std::vector<std::shared_ptr<ITVKConfigurationStepController>> steps);
    // Expands the step (one of the stack's, or null to leave none expanded) and collapses the one
    // expanded before. Nothing happens when that step is expanded already.
    void expandContentOfStep(ITVKConfigurationStepController *step, bool animated);
    // Places `view` below `bellowView` (at the top when null) across the container's width with
    // the given height, and answers its height constraint.
    HeightConstraintPtr addView(QWidget *view, QWidget *bellowView, double initialHeight);

    static QColor dividerColor();
    // A new divider: a plain box filled with dividerColor.
    static QWidget *makeDivider();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> view_;
    QVBoxLayout *layout_ = nullptr;
    std::vector<std::shared_ptr<ITVKConfigurationStepController>> steps_;
    std::vector<HeightConstraintPtr> contentHeightConstraints_;
    std::size_t displayedStepIndex_ = NotFound;
    QPointer<QAbstractAnimation> animation_;
};

} // namespace pravon
