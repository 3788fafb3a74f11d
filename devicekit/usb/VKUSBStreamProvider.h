// The transport of a "veskusb://SERIAL/" base URL: resolving searches the USB devices for the
// maker's device with that serial number and keeps it with the Vesk interfaces its device ID
// names; then it hands out one USB stream per request. Every stream disconnects the device when
// it closes, so the next resolving searches again, and so does a further request made without
// resolving again (a repeat with credentials).
//
// Threads: the thread of the operation that resolves it and runs its requests (the searcher's
// notices come on its run loop). Owns its searcher and the device found.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/usb/VKUSBDevicesSearcher.h"
#include "devicekit/usb/VKUSBHTTPStreamTiming.h"
#include "devicekit/usb/VKUSBStreamClock.h"

#include <QUrl>

namespace pravon {

class VKUSBStreamProvider : public IVKHTTPStreamProvider, public VKUSBDevicesSearcherDelegate {
public:
    enum State : qint64 { Idle = 0, Resolving = 1, Resolved = 2, Failed = 3 };
    static inline const QString Scheme = QStringLiteral("veskusb");

    // The backend, timing and clock are the process's and the device's unless given (tests).
    explicit VKUSBStreamProvider(QUrl baseURL, std::shared_ptr<IUsbBackend> backend = nullptr,
                                 VKUSBHTTPStreamTiming timing = {},
                                 std::shared_ptr<VKUSBStreamClock> clock = nullptr);
    ~VKUSBStreamProvider() override;

    void startResolving() override;
    void cancelResolving() override;
    IVKHTTPStreamRef streamForRequest(const VKHTTPMessageRef &request) override;
    bool isResolved() const override { return state_ == Resolved; }
    bool isResolvingCompleted() const override { return state_ == Resolved || state_ == Failed; }
    std::optional<Error> resolvingError() const override { return resolvingError_; }
    bool isResolveCacheSupported() const { return device_ && device_->isConnected(); }

    State state() const { return state_; }
    const QUrl &baseURL() const { return baseURL_; }
    const VKUSBDeviceRef &device() const { return device_; }

    void USBDevicesSearcherDidDiscoverDevice(VKUSBDevicesSearcher &searcher,
                                             const VKUSBDeviceRef &device) override;
    void USBDevicesSearcherDidLoseDeviceService(VKUSBDevicesSearcher &, std::uint32_t) override {}

private:
    QUrl baseURL_;
    std::shared_ptr<IUsbBackend> backend_;
    VKUSBHTTPStreamTiming timing_;
    std::shared_ptr<VKUSBStreamClock> clock_;
    QString expectedSerialNumber_;
    std::unique_ptr<VKUSBDevicesSearcher> devicesSearcher_;
    VKUSBDeviceRef device_;
    QList<std::shared_ptr<VKUSBIterfaceLocator>> VeskIS_;
    State state_ = Idle;
    std::optional<Error> resolvingError_;
};

} // namespace pravon
