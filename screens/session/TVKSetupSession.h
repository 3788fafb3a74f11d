// The state of one setup that the screens share: the agreements, the two usage-data consents
// (application data, device data), the device being set up, the web-setup manager of this setup
// and the print queue made for the device. Each value is a plain field with a change signal,
// emitted only when the value changes. A screen that makes something a later screen needs puts it
// here; the later screen reads it here (and follows its signal while it waits for it), so that no
// screen hands values to the screens made after it.
//
// The application owns the one session of the program and hands it to the screens through
// their context; models and screens hold a reference and never reach the application for it.
// Main thread only; holds the selected device and the setup's manager (shared with whoever else
// holds them); starting and shutting the manager down is the screens' (TVKWebSetupManagerHandling).
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKNimboSetupManager;

// A print queue on the local print server: the device URI it prints to (empty when the server
// names none) and its identifier (the queue's name on the server).
struct TVKSetupQueue {
    QString deviceURI;
    QString identifier;
    bool operator==(const TVKSetupQueue &) const = default;
};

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
    // A new device also clears the queue made (it was the earlier device's).
    void setSelectedDevice(std::shared_ptr<ITVKPrinter> device);
    // The web-setup manager of this setup; none when the device has no web setup or before one
    // started.
    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return setupManager_; }
    void setSetupManager(std::shared_ptr<TVKNimboSetupManager> manager);
    // The queue the connect screen found or made for the device; none until then.
    const std::optional<TVKSetupQueue> &madeQueue() const { return madeQueue_; }
    void setMadeQueue(std::optional<TVKSetupQueue> queue);

signals:
    void licenseAcceptedChanged(bool accepted);
    void appUsageTrackingEnabledChanged(bool enabled);
    void deviceUsageTrackingEnabledChanged(bool enabled);
    void selectedDeviceChanged();
    void setupManagerChanged();
    void madeQueueChanged();

private:
    bool licenseAccepted_ = false;
    bool appUsageTrackingEnabled_ = true;
    bool deviceUsageTrackingEnabled_ = true;
    std::shared_ptr<ITVKPrinter> selectedDevice_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    std::optional<TVKSetupQueue> madeQueue_;
};

} // namespace pravon
