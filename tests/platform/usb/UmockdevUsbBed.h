// A umockdev testbed with the devices of devices.umockdev (a hub on bus 1 port 2, the maker's
// multifunction device on its port 3, another vendor's printer on bus 2) and a usbdevfs model of
// the maker's device behind its node, so that libusb opens it, claims interfaces and moves
// control and bulk transfers as on a real device:
//  - GET_DEVICE_ID (class request 0xA1/0) answers the device ID; any other control request stalls;
//  - the Vesk interface's bulk OUT endpoint (0x02) takes what is written (or, while not draining,
//    holds the transfer until it is cancelled); its bulk IN endpoint (0x82) hands out the bytes
//    queued for the host, and a read waits until there are some;
//  - claiming an interface marked held elsewhere fails with EBUSY.
// Devices are plugged and unplugged after start with uevents, as the kernel announces them.
//
// The testbed must exist before the libusb context is made (it points the process's device
// access at its own folder through the preload library, see with-umockdev).
//
// Threads: made and driven on the test's thread; umockdev answers the device's requests on a
// thread of its own, so the device model's state is under a lock. Owns the testbed.
#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace pravon::test {

class UmockdevUsbBed {
public:
    static constexpr const char *kMakersDeviceNode = "/dev/bus/usb/001/005";
    static constexpr const char *kMakersDeviceSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3";
    static inline const QByteArray kDeviceID = "MFG:QZ;MDL:QZ Model 400;CMD:PDF,URF;SN:UMOCK0001;";

    UmockdevUsbBed();
    ~UmockdevUsbBed();
    UmockdevUsbBed(const UmockdevUsbBed &) = delete;
    UmockdevUsbBed &operator=(const UmockdevUsbBed &) = delete;

    // A second device of the maker on bus 1 port 2.4, plugged (its sysfs entry and an "add"
    // uevent); its sysfs path.
    QString plugSecondDevice();
    void unplug(const QString &sysPath);

    // The device node's file in the testbed, for its access rights.
    QString nodeFile(const char *node) const;

    // The model of the maker's device.
    void setDraining(bool draining);
    void queueToHost(const QByteArray &bytes);
    void setHeldElsewhere(std::uint8_t interfaceNumber, bool held);
    QByteArray received() const;
    // Bulk OUT transfers the device holds now (not draining), bulk IN ones waiting for bytes.
    int heldWrites() const;
    int heldReads() const;
    // The control set-ups the device saw, 8 bytes each.
    std::vector<QByteArray> controlSetups() const;

private:
    struct Urb {
        UMockdevIoctlData *data; // referenced
    };
    static int handleIoctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, UmockdevUsbBed *bed);
    bool handle(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client);
    void completeHeldReads();

    UMockdevTestbed *testbed_ = nullptr;
    UMockdevIoctlBase *handler_ = nullptr;
    QString root_;

    mutable std::mutex mutex_;
    bool draining_ = true;
    QByteArray toHost_;
    QByteArray received_;
    std::set<std::uint8_t> heldInterfaces_;
    std::vector<QByteArray> setups_;
    std::vector<Urb> heldReads_, heldWrites_; // in flight, not complete
    std::deque<Urb> completed_;               // complete, to be reaped
};

} // namespace pravon::test
