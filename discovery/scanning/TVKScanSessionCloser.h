// The process's one closer of scanner sessions. A scanner is open in one session at a time, and
// closing a session takes a while: a helper that ends its session hands the device to the
// closer, which becomes the device's delegate, closes the session (waiting first for an open
// still in flight), and, 2 seconds after the close was confirmed (or the device was removed, or
// its session failed to open), tells the helpers that wait to open the same device, in the
// order in which they began waiting. Devices are told apart by their identity (UUIDString).
//
// Threads: main thread only. Holds the devices it is closing until they are done; the waiting
// delegates are not held (each removes itself when it goes). Released: its delayed notices are
// cancelled and every device it holds loses its delegate.
#pragma once

#include "platform/scan/ScannerSessionDevice.h"

#include <QList>
#include <QString>
#include <map>
#include <memory>

class QObject;

namespace pravon {

class TVKScanSessionCloser;

class TVKScanSessionCloserDelegate {
public:
    virtual ~TVKScanSessionCloserDelegate() = default;
    virtual void scanSessionCloserDidCloseSessionForDevice(TVKScanSessionCloser &closer,
                                                           const std::shared_ptr<ScannerSessionDevice> &device) = 0;
};

class TVKScanSessionCloser : public IScannerSessionDeviceDelegate {
public:
    static constexpr int kGraceMilliseconds = 2000;

    TVKScanSessionCloser();
    ~TVKScanSessionCloser() override;
    TVKScanSessionCloser(const TVKScanSessionCloser &) = delete;
    TVKScanSessionCloser &operator=(const TVKScanSessionCloser &) = delete;

    void closeSessionForDevice(const std::shared_ptr<ScannerSessionDevice> &device);
    void waitForCloseDevice(const std::shared_ptr<ScannerSessionDevice> &device, TVKScanSessionCloserDelegate *delegate);
    // A null device (or one without identity): the delegate leaves every waiting list.
    void cancelWaitingForCloseDevice(const std::shared_ptr<ScannerSessionDevice> &device,
                                     TVKScanSessionCloserDelegate *delegate);
    // Whether a close of that device is pending.
    bool isSessionOpenedForDevice(const std::shared_ptr<ScannerSessionDevice> &device) const;

    const std::map<QString, std::shared_ptr<ScannerSessionDevice>> &pendingDevices() const { return pendingDevices_; }
    const std::map<QString, QList<TVKScanSessionCloserDelegate *>> &waitDelegates() const { return waitDelegates_; }

    // The device's reports while the closer is its delegate.
    void deviceDidOpenSession(ScannerSessionDevice &device, const std::optional<Error> &error) override;
    void deviceDidCloseSession(ScannerSessionDevice &device, const std::optional<Error> &error) override;
    void didRemoveDevice(ScannerSessionDevice &device) override;

private:
    void deviceIsDone(ScannerSessionDevice &device);
    void finishDevice(const QString &uuid);

    std::map<QString, std::shared_ptr<ScannerSessionDevice>> pendingDevices_;
    std::map<QString, QList<TVKScanSessionCloserDelegate *>> waitDelegates_;
    // The parent of the delayed notices' timers: deleting it cancels them.
    std::unique_ptr<QObject> timers_;
};

} // namespace pravon
