// Stand-in for the check's own test: a model's accessors, some answering workers.
#pragma once
class TVKConnectToDeviceModel {
public:
    const std::shared_ptr<TVKDeviceQueueProcessor> &queueProcessor() const;
    std::shared_ptr<TVKDeviceConnectionManager> connectionManager() const;
    TVKScanHelper &scanHelper();
    TVKDeviceDiscoveryManager *discoveryManager() const;
    TVKScanTestRun &scanRun();
    const QString &printer() const;
};
