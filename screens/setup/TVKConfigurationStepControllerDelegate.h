// How a configuration step reports its progress to the screen that owns it: the step and its new
// progress state (0 not started, 1 in progress, 2 completed). The default does nothing. Main
// thread only.
#pragma once

namespace pravon {

class TVKConfigurationStepController;

class TVKConfigurationStepControllerDelegate {
public:
    virtual ~TVKConfigurationStepControllerDelegate() = default;
    virtual void configurationStepControllerDidChangeProgressState(TVKConfigurationStepController *step,
                                                                   unsigned state) {}
};

} // namespace pravon
