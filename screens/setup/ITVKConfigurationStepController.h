// What the steps container (TVKConfigurationStepsContainer) needs of a configuration step: the view
// it stacks, the step's heights when collapsed and expanded, and the four notifications around an
// expansion or collapse (each told whether the change is animated; the defaults do nothing).
// Main thread only.
#pragma once

class QWidget;

namespace pravon {

class ITVKConfigurationStepController {
public:
    virtual ~ITVKConfigurationStepController() = default;

    // The view the container places in its stack.
    virtual QWidget *contentView() = 0;
    // The height of the step when collapsed (its header row), in points.
    virtual double headerHeight() const = 0;
    // The height of the step when expanded, in points.
    virtual double entireContentHeight() const = 0;

    virtual void stepContentWillExpand(bool animated) {}
    virtual void stepContentDidExpand(bool animated) {}
    virtual void stepContentWillCollapse(bool animated) {}
    virtual void stepContentDidCollapse(bool animated) {}
};

} // namespace pravon
