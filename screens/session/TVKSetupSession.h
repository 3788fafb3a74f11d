// The state of one setup that the screens share: the agreements, the two usage-data consents
// (application data, device data) and the device being set up. Each value is a plain field
// with a change signal, emitted only when the value changes. Values that later screens share
// are added here, each with its own signal.
//
// The application owns the one session of the program and hands it to the screens through
// their context; models and screens hold a reference and never reach the application for it.
// Main thread only; holds the selected device (shared with whoever else holds it).
#pragma once

#include <QObject>
#include <memory>

namespace pravon {

class ITVKPrinter;

class TVKSetupSession : public QObject {
    Q_OBJECT
public:
    explicit TVKSetupSession(QObject *parent = nullptr);
    ~TVKSetupSession() override;

    // The user accepted the licence agreement and privacy statement.
    bool isLicenseAccepted() const { return licenseAccepted_; }
    void setLicenseAccepted(bool accepted);
    // The usage-data consents; both on until the user says otherwise.
    bool isAppUsageTrackingEnabled() const { return appUsageTrackingEnabled_; }
    void setAppUsageTrackingEnabled(bool enabled);
    bool isDeviceUsageTrackingEnabled() const { return deviceUsageTrackingEnabled_; }
    void setDeviceUsageTrackingEnabled(bool enabled);
    // The device being set up; none until one is selected.
    const std::shared_ptr<ITVKPrinter> &selectedDevice() const { return selectedDevice_; }
    void setSelectedDevice(std::shared_ptr<ITVKPrinter> device);

signals:
    void licenseAcceptedChanged(bool accepted);
    void appUsageTrackingEnabledChanged(bool enabled);
    void deviceUsageTrackingEnabledChanged(bool enabled);
    void selectedDeviceChanged();

private:
    bool licenseAccepted_ = false;
    bool appUsageTrackingEnabled_ = true;
    bool deviceUsageTrackingEnabled_ = true;
    std::shared_ptr<ITVKPrinter> selectedDevice_;
};

} // namespace pravon
