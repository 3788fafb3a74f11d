/*
 * Keeps devices whose sessions are ending under their UUID until the close is confirmed and a
 * grace period has passed. closeSessionForDevice makes the closer the device's delegate and
 * requests the close, or leaves that to deviceDidOpenSession while an open is in flight. Reports
 * of a close, a removal or a failed open all meet in deviceIsDone, which starts the timer;
 * finishDevice then drops the device and calls the delegates that waitForCloseDevice listed. An
 * entry in pendingDevices_ is what marks a close as under way, so it stays through the grace
 * period.
 */
#include "discovery/scanning/TVKScanSessionCloser.h"

#include "base/logging/TVKLog.h"

#include <QObject>
#include <QTimer>

namespace pravon {

namespace {

const void *address(const ScannerSessionDevice &device) {
    return &device;
}

} // namespace

TVKScanSessionCloser::TVKScanSessionCloser() : timers_(std::make_unique<QObject>()) {}

TVKScanSessionCloser::~TVKScanSessionCloser() {
    timers_.reset();
    // deviceIsDone has already detached devices in their grace period, and another object may have
    // become their delegate since; only a device that still reports to this closer is detached.
    for (const auto &[uuid, device] : pendingDevices_)
        if (device->delegate() == this)
            device->setDelegate(nullptr);
}

void TVKScanSessionCloser::closeSessionForDevice(const std::shared_ptr<ScannerSessionDevice> &device) {
    if (!device)
        return;
    const QString &uuid = device->UUIDString();
    // Without a UUID there is no key for pendingDevices_, so the close is requested untracked,
    // with no delegate to hear its outcome.
    if (uuid.isEmpty()) {
        TVKLog(LogLevel::Warning, "[TVKScanSessionCloser] - No uuid is set for device: %p", address(*device));
        device->setDelegate(nullptr);
        device->requestCloseSession();
        return;
    }
    // A UUID has at most one entry. A repeated request leaves that entry and the object in it as
    // they are, because deviceIsDone accepts reports from that object alone.
    if (const auto pending = pendingDevices_.find(uuid); pending != pendingDevices_.end()) {
        if (device->delegate() != this) {
            device->setDelegate(nullptr);
            TVKLog(LogLevel::Warning, "[TVKScanSessionCloser] - Closing session already in progress for device: %p",
                   address(*device));
        }
        // Another object of the same scanner: its session is ended too, untracked.
        if (pending->second != device)
            device->requestCloseSession();
        return;
    }
    // Delegate and entry are set before the close is requested: a report arriving during
    // requestCloseSession would be dropped by deviceIsDone if the entry did not exist yet.
    device->setDelegate(this);
    pendingDevices_[uuid] = device;
    if (device->hasOpenSession()) {
        TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Closing session for %p (%@)", address(*device), uuid);
        device->requestCloseSession();
    } else if (device->isOpening()) {
        // Nothing is requested here; deviceDidOpenSession asks for the close when the open
        // succeeds.
        TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Session is not yet opened for %p (%@). Waiting for session open.",
               address(*device), uuid);
    } else {
        // Neither open nor opening: no open will be reported, so the close confirms at once.
        TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Closing session for %p (%@)", address(*device), uuid);
        device->requestCloseSession();
    }
}

void TVKScanSessionCloser::deviceDidOpenSession(ScannerSessionDevice &device, const std::optional<Error> &error) {
    TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Session is opened for %p, error: %@", address(device),
           error ? error->toString() : QStringLiteral("nil"));
    if (!pendingDevices_.count(device.UUIDString()))
        return;
    // A failed open leaves no session to close, so the device goes straight to its grace period.
    if (error)
        deviceIsDone(device);
    else
        device.requestCloseSession();
}

// The error is not examined: a close that reports one still counts as done, so the waiting
// delegates get their call.
void TVKScanSessionCloser::deviceDidCloseSession(ScannerSessionDevice &device, const std::optional<Error> &) {
    TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Session is closed for %p", address(device));
    deviceIsDone(device);
}

void TVKScanSessionCloser::didRemoveDevice(ScannerSessionDevice &device) {
    TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Device is removed %p", address(device));
    deviceIsDone(device);
}

void TVKScanSessionCloser::deviceIsDone(ScannerSessionDevice &device) {
    const QString uuid = device.UUIDString();
    const auto pending = pendingDevices_.find(uuid);
    // Two objects can share a UUID; a report from one that is not the tracked object must not end
    // the wait for the other.
    if (pending == pendingDevices_.end() || pending->second.get() != &device)
        return;
    if (device.delegate() == this)
        device.setDelegate(nullptr);
    // The entry stays until the timer fires, so delegates that ask meanwhile still wait. The
    // lambda holds its own copy of the UUID and looks the device up again.
    QTimer::singleShot(kGraceMilliseconds, Qt::PreciseTimer, timers_.get(), [this, uuid] { finishDevice(uuid); });
}

void TVKScanSessionCloser::finishDevice(const QString &uuid) {
    const auto pending = pendingDevices_.find(uuid);
    if (pending == pendingDevices_.end())
        return;
    // This copy keeps the device alive for the calls below once its entry is erased.
    const std::shared_ptr<ScannerSessionDevice> device = pending->second;
    TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Done with %p (%@)", address(*device), uuid);
    pendingDevices_.erase(pending);
    // Both entries are gone before any delegate is called, so a delegate may hand the device back
    // or wait again without disturbing this loop.
    QList<TVKScanSessionCloserDelegate *> waiting;
    if (const auto list = waitDelegates_.find(uuid); list != waitDelegates_.end()) {
        waiting = list->second;
        waitDelegates_.erase(list);
    }
    for (TVKScanSessionCloserDelegate *delegate : waiting)
        delegate->scanSessionCloserDidCloseSessionForDevice(*this, device);
}

void TVKScanSessionCloser::waitForCloseDevice(const std::shared_ptr<ScannerSessionDevice> &device,
                                              TVKScanSessionCloserDelegate *delegate) {
    if (!device)
        return;
    const QString &uuid = device->UUIDString();
    // With no close pending the delegate is called at once, before this method returns, so callers
    // must be ready for the call inside their own.
    if (uuid.isEmpty() || !pendingDevices_.count(uuid)) {
        TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Session is not opened for %p (%@)", address(*device), uuid);
        if (delegate)
            delegate->scanSessionCloserDidCloseSessionForDevice(*this, device);
        return;
    }
    if (!delegate)
        return;
    TVKLog(LogLevel::Debug, "[TVKScanSessionCloser] Waiting for closing of %p (%@)", address(*device), uuid);
    QList<TVKScanSessionCloserDelegate *> &list = waitDelegates_[uuid];
    // A delegate that asks twice keeps its first place and gets one call.
    if (!list.contains(delegate))
        list.append(delegate);
}

void TVKScanSessionCloser::cancelWaitingForCloseDevice(const std::shared_ptr<ScannerSessionDevice> &device,
                                                       TVKScanSessionCloserDelegate *delegate) {
    if (!device || device->UUIDString().isEmpty()) {
        for (auto &[uuid, list] : waitDelegates_)
            list.removeAll(delegate);
        return;
    }
    if (const auto list = waitDelegates_.find(device->UUIDString()); list != waitDelegates_.end())
        list->second.removeAll(delegate);
}

// Stays true through the grace period, after the session itself has closed.
bool TVKScanSessionCloser::isSessionOpenedForDevice(const std::shared_ptr<ScannerSessionDevice> &device) const {
    return device && !device->UUIDString().isEmpty() && pendingDevices_.count(device->UUIDString()) > 0;
}

} // namespace pravon
