// Stand-in for the check's own test: the context's makers.
#pragma once
// Declares what a view or model can ask the context for, without bodies; wirelessSetupPortMaker
// differs from the makers in handing out a callable that the caller then invokes with a device.
class TVKModelContext {
public:
    std::shared_ptr<TVKDeviceQueueProcessor> makeQueueProcessor(std::shared_ptr<ITVKPrinter> device) const;
    std::shared_ptr<TVKAdvancedSettingsManager> makeScannerQueueManager() const;
    std::shared_ptr<TVKDeviceDiscoveryManager> makeDiscoveryManager() const;
    TVKInstallationPackageRunner *makePackageRunner(QObject *parent) const;
    std::shared_ptr<TVKDorskComponentsInfoLoader> makeComponentsListing(const QString &name) const;
    const auto &wirelessSetupPortMaker() const;
    QVariant setting(const QString &key) const;
};
