// What the print-queue step asks of the connect screen: add (or update) the device's queue,
// switch the queue to the maker's driver, keep the current driver, or look at the print server
// again after its queues could not be read. Each call names the step.
// Main thread only.
#pragma once

#include "screens/setup/TVKConfigurationStepControllerDelegate.h"

namespace pravon {

class TVKDeviceQueueSetupStepController;

class TVKDeviceQueueSetupStepControllerDelegate : public TVKConfigurationStepControllerDelegate {
public:
    virtual void
    deviceQueueSetupStepControllerDidRequestAddNewDevice(TVKDeviceQueueSetupStepController *step) = 0;
    virtual void
    deviceQueueSetupStepControllerDidRequestSwitchToQZDriver(TVKDeviceQueueSetupStepController *step) = 0;
    virtual void
    deviceQueueSetupStepControllerDidRequestUseCurrentDriver(TVKDeviceQueueSetupStepController *step) = 0;
    virtual void deviceQueueSetupStepControllerDidRequestRetry(TVKDeviceQueueSetupStepController *step) {}
    // Whether the work the step's buttons started still runs: while it does, an expansion of the
    // step leaves its buttons off and its progress shown.
    virtual bool deviceQueueSetupStepControllerIsBusy(TVKDeviceQueueSetupStepController *step) { return false; }
};

} // namespace pravon
