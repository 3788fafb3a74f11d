/*
 * Stacks the views of configuration steps from top to bottom with thin dividers between them and
 * keeps at most one step expanded. initializeSteps fills the stack once and gives each step an
 * entry in contentHeightConstraints_ at the same index as in steps_; displayedStepIndex_ selects
 * from both. expandContentOfStep then moves the old and new steps' fixed heights to their targets,
 * at once or animated, between the will and did notifications. Outside an animation, the event
 * filter keeps the expanded step's height in line with what its content asks for.
 */
#include "screens/setup/TVKConfigurationStepsContainer.h"

#include "controls/TVKViewExtensions.h"

#include <QEvent>
#include <QFrame>
#include <QParallelAnimationGroup>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace pravon {

TVKConfigurationStepsContainer::HeightConstraint::HeightConstraint(QWidget *view, double constant)
    : view_(view), constant_(constant) {
    setConstant(constant);
}

void TVKConfigurationStepsContainer::HeightConstraint::setConstant(double constant) {
    // The unrounded value is kept while the widget gets whole pixels (66.4 is stored, 66 is set),
    // so animations start from the exact height and the event filter compares against it.
    constant_ = constant;
    if (view_)
        view_->setFixedHeight(int(std::lround(constant)));
}

TVKConfigurationStepsContainer::TVKConfigurationStepsContainer(QWidget *view, QObject *parent)
    : QObject(parent), view_(view) {
    if (view_) {
        // An existing vertical box layout is reused. A layout of another kind leaves layout_ null,
        // and addView then adds nothing and returns null.
        layout_ = qobject_cast<QVBoxLayout *>(view_->layout());
        if (!layout_ && !view_->layout()) {
            layout_ = new QVBoxLayout(view_);
            layout_->setContentsMargins(0, 0, 0, 0);
            layout_->setSpacing(0);
            // Nothing ties the last view to the bottom: the stack hangs from the top.
            layout_->addStretch(1);
        }
        TVKViewExtensions::com_qz_tarvik_setupLayerForProgressIndicator(view_);
    }
}

TVKConfigurationStepsContainer::~TVKConfigurationStepsContainer() {
    // The finished handler calls into the steps, so it is cut off before the container goes; the
    // group itself is a child and is deleted with it.
    if (animation_)
        animation_->disconnect(this);
}

QColor TVKConfigurationStepsContainer::dividerColor() {
    static const QColor colour = QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f);
    return colour;
}

QWidget *TVKConfigurationStepsContainer::makeDivider() {
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::NoFrame);
    // Without this a plain child widget would not paint the palette's Window colour set below.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, dividerColor());
    divider->setPalette(palette);
    divider->setObjectName(QStringLiteral("stepDivider"));
    return divider;
}

TVKConfigurationStepsContainer::HeightConstraintPtr
TVKConfigurationStepsContainer::addView(QWidget *view, QWidget *bellowView, double initialHeight) {
    if (!view || !layout_)
        return nullptr;
    // With no view to go below, the new one goes to the top. Otherwise it goes right after that
    // view, or, if that view is not in the layout, before the last item, which is the stretch in a
    // layout made here.
    int index = 0;
    if (bellowView) {
        const int above = layout_->indexOf(bellowView);
        index = above >= 0 ? above + 1 : layout_->count() - 1;
    }
    layout_->insertWidget(index, view);
    view->show();
    return std::make_shared<HeightConstraint>(view, initialHeight);
}

void TVKConfigurationStepsContainer::initializeSteps(
    std::vector<std::shared_ptr<ITVKConfigurationStepController>> steps) {
    // Steps can be set only once; a later call is ignored as soon as there are any.
    if (!steps_.empty())
        return;
    displayedStepIndex_ = NotFound;
    steps_ = std::move(steps);
    QWidget *previous = nullptr;
    for (const auto &step : steps_) {
        QWidget *below = previous;
        if (previous) {
            QWidget *divider = makeDivider();
            addView(divider, previous, 1.0);
            below = divider;
        }
        QWidget *content = step ? step->contentView() : nullptr;
        // A step without a view still gets a null entry, so that the indices of both lists keep
        // matching.
        contentHeightConstraints_.push_back(content ? addView(content, below, step->headerHeight())
                                                    : nullptr);
        if (content) {
            content->installEventFilter(this);
            previous = content;
        }
    }
}

void TVKConfigurationStepsContainer::expandContentOfStep(ITVKConfigurationStepController *step,
                                                         bool animated) {
    // A null or unknown step leaves NotFound here, which collapses the expanded step and opens
    // none.
    std::size_t newIndex = NotFound;
    for (std::size_t i = 0; step && i < steps_.size(); ++i)
        if (steps_[i].get() == step) {
            newIndex = i;
            break;
        }
    const std::size_t oldIndex = displayedStepIndex_;
    if (newIndex == oldIndex)
        return;
    displayedStepIndex_ = newIndex;

    // An expansion still under way ends first, with its own notifications, so that the steps hear
    // of one change after the other.
    if (animation_)
        animation_->setCurrentTime(animation_->totalDuration());

    // Shared copies, captured by the handlers below, keep both steps and their constraints alive
    // until the change has finished.
    std::shared_ptr<ITVKConfigurationStepController> oldStep, newStep;
    HeightConstraintPtr oldConstraint, newConstraint;
    if (oldIndex != NotFound && oldIndex < steps_.size()) {
        oldStep = steps_[oldIndex];
        oldConstraint = contentHeightConstraints_[oldIndex];
    }
    if (newIndex != NotFound) {
        newStep = steps_[newIndex];
        newConstraint = contentHeightConstraints_[newIndex];
    }

    // Told before the heights are read below, because a step may show its content area here and
    // measure its expanded height from it.
    if (oldStep)
        oldStep->stepContentWillCollapse(animated);
    if (newStep)
        newStep->stepContentWillExpand(animated);

    // The 0.0 is never applied: where there is no step, its constraint is null too.
    const double oldTarget = oldStep ? oldStep->headerHeight() : 0.0;
    const double newTarget = newStep ? newStep->entireContentHeight() : 0.0;
    auto finish = [oldStep, newStep, animated] {
        if (oldStep)
            oldStep->stepContentDidCollapse(animated);
        if (newStep)
            newStep->stepContentDidExpand(animated);
    };

    if (!animated) {
        if (oldConstraint)
            oldConstraint->setConstant(oldTarget);
        if (newConstraint)
            newConstraint->setConstant(newTarget);
        finish();
        return;
    }

    auto *group = new QParallelAnimationGroup(this);
    auto animate = [group](const HeightConstraintPtr &constraint, double to) {
        if (!constraint)
            return;
        auto *animation = new QVariantAnimation;
        // Starts from the current height; with the default step heights, an opening step runs from
        // 66 to 214 while the closing one runs from 214 to 66.
        animation->setStartValue(constraint->constant());
        animation->setEndValue(to);
        animation->setDuration(AnimationDurationMs);
        std::weak_ptr<HeightConstraint> weak = constraint;
        QObject::connect(animation, &QVariantAnimation::valueChanged, [weak](const QVariant &value) {
            if (auto c = weak.lock())
                c->setConstant(value.toDouble());
        });
        group->addAnimation(animation);
    };
    animate(oldConstraint, oldTarget);
    animate(newConstraint, newTarget);
    // Stored before the start, so that layout requests during the run find the group running and
    // leave the heights to it.
    animation_ = group;
    // The expanded step ends at the height its content asks for at the end (the content may have
    // been laid out anew while the step grew).
    connect(group, &QAbstractAnimation::finished, this,
            [oldConstraint, newConstraint, oldTarget, newStep, finish] {
                if (oldConstraint)
                    oldConstraint->setConstant(oldTarget);
                if (newConstraint)
                    newConstraint->setConstant(newStep->entireContentHeight());
                finish();
            });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TVKConfigurationStepsContainer::eventFilter(QObject *watched, QEvent *event) {
    // The expanded step's content asks for another height: it gets it, unless an expansion is
    // under way (which ends at the height the step asks for then).
    if (event->type() == QEvent::LayoutRequest && displayedStepIndex_ < steps_.size() &&
        !(animation_ && animation_->state() != QAbstractAnimation::Stopped)) {
        const auto &step = steps_[displayedStepIndex_];
        const HeightConstraintPtr &constraint = contentHeightConstraints_[displayedStepIndex_];
        // Every step's view has this filter, but only the expanded one may change its height;
        // collapsed steps stay at their header's.
        if (step && constraint && step->contentView() == watched) {
            const double wanted = step->entireContentHeight();
            // Differences under half a pixel are ignored: 214.3 against 214 changes nothing, 215
            // does. This also ends the cycle in which a new height brings another layout request.
            if (std::abs(wanted - constraint->constant()) >= 0.5)
                constraint->setConstant(wanted);
        }
    }
    // The event is not consumed, so the step's view still handles its own layout request.
    return QObject::eventFilter(watched, event);
}

} // namespace pravon
