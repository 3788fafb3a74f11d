// Stand-in for the check's own test: the context's makers, two of them of workers.
#pragma once
class TVKModelContext {
public:
    std::shared_ptr<TVKDeviceQueueProcessor> makeQueueProcessor(std::shared_ptr<ITVKPrinter> device) const;
    std::shared_ptr<TVKAdvancedSettingsManager> makeScannerQueueManager() const;
    std::shared_ptr<TVKDeviceDiscoveryManager> makeDiscoveryManager() const;
};
