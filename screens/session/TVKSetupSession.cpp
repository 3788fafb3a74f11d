/*
 * Each setter returns early on an equal value and otherwise stores the new one before it emits, so
 * a directly connected slot that reads the getter finds what the signal announces.
 */
#include "screens/session/TVKSetupSession.h"

namespace pravon {

TVKSetupSession::TVKSetupSession(QObject *parent) : QObject(parent) {}

TVKSetupSession::~TVKSetupSession() = default;

void TVKSetupSession::setLicenseAccepted(bool accepted) {
    if (accepted == licenseAccepted_)
        return;
    licenseAccepted_ = accepted;
    emit licenseAcceptedChanged(accepted);
}

void TVKSetupSession::setAppUsageTrackingEnabled(bool enabled) {
    if (enabled == appUsageTrackingEnabled_)
        return;
    appUsageTrackingEnabled_ = enabled;
    emit appUsageTrackingEnabledChanged(enabled);
}

void TVKSetupSession::setDeviceUsageTrackingEnabled(bool enabled) {
    if (enabled == deviceUsageTrackingEnabled_)
        return;
    deviceUsageTrackingEnabled_ = enabled;
    emit deviceUsageTrackingEnabledChanged(enabled);
}

void TVKSetupSession::setSelectedDevice(std::shared_ptr<ITVKPrinter> device) {
    // Devices are compared by pointer, so another object for the same printer counts as a new
    // device.
    if (device == selectedDevice_)
        return;
    selectedDevice_ = std::move(device);
    emit selectedDeviceChanged();
    // Cleared after the signal above, so a slot run directly by selectedDeviceChanged still reads
    // the earlier queue; madeQueueChanged follows only if a queue was set.
    setMadeQueue(std::nullopt);
}

void TVKSetupSession::setSetupManager(std::shared_ptr<TVKNimboSetupManager> manager) {
    if (manager == setupManager_)
        return;
    setupManager_ = std::move(manager);
    emit setupManagerChanged();
}

void TVKSetupSession::setMadeQueue(std::optional<TVKSetupQueue> queue) {
    if (queue == madeQueue_)
        return;
    madeQueue_ = std::move(queue);
    emit madeQueueChanged();
}

} // namespace pravon
