// A run-loop operation that runs the kit's USB device search (VKUSBDevicesSearcher) on its
// thread until it is cancelled, and reports each arriving device, each departed device's service
// number and a failed start to its delegate on the main queue. Nothing is reported once the
// operation is cancelled.
//
// Threads: the task runs on an operation queue's thread and spins its run loop; the delegate is
// called on the main thread. The delegate is not owned: its holder sets it to null (on the main
// thread) before letting the operation go. Owns its searcher while the task runs.
#pragma once

#include "devicekit/runloop/VKRunLoopOperation.h"
#include "devicekit/usb/VKUSBDevicesSearcher.h"
#include "platform/foundation/Error.h"

#include <atomic>
#include <memory>

namespace pravon {

class TVKUSBDevicesDiscoveryOperation;

class ITVKUSBDevicesDiscoveryOperationDelegate {
public:
    virtual ~ITVKUSBDevicesDiscoveryOperationDelegate() = default;
    virtual void USBDevicesDiscoveryOperationDidFindDevice(TVKUSBDevicesDiscoveryOperation &operation,
                                                           const VKUSBDeviceRef &device) = 0;
    virtual void USBDevicesDiscoveryOperationDidLoseDeviceService(TVKUSBDevicesDiscoveryOperation &operation,
                                                                  std::uint32_t service) = 0;
    virtual void USBDevicesDiscoveryOperationDidReportError(TVKUSBDevicesDiscoveryOperation &operation,
                                                            const Error &error) = 0;
};

class TVKUSBDevicesDiscoveryOperation : public VKRunLoopOperation, private VKUSBDevicesSearcherDelegate {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.USB.error");

    // The process's USB backend unless one is given.
    explicit TVKUSBDevicesDiscoveryOperation(std::shared_ptr<IUsbBackend> backend = nullptr)
        : backend_(std::move(backend)) {}

    ITVKUSBDevicesDiscoveryOperationDelegate *delegate() const { return delegate_.load(); }
    void setDelegate(ITVKUSBDevicesDiscoveryOperationDelegate *delegate) { delegate_.store(delegate); }

    void performOperationTask() override;

private:
    void USBDevicesSearcherDidDiscoverDevice(VKUSBDevicesSearcher &searcher, const VKUSBDeviceRef &device) override;
    void USBDevicesSearcherDidLoseDeviceService(VKUSBDevicesSearcher &searcher, std::uint32_t service) override;
    std::shared_ptr<TVKUSBDevicesDiscoveryOperation> self();

    std::shared_ptr<IUsbBackend> backend_;
    std::atomic<ITVKUSBDevicesDiscoveryOperationDelegate *> delegate_{nullptr};
};

} // namespace pravon
