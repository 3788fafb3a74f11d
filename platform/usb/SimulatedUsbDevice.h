// A USB device that tests build in-process for the simulated backend: its descriptors and
// strings (answered to the standard requests), the IEEE 1284 device ID of each printer-class
// interface setting, the IPP-over-USB class descriptor, interfaces with alternate settings and
// endpoints, and the bytes on its bulk pipes. A function object per interface number receives
// what the host writes and queues what the host reads. Tests script faults: scripted control
// answers, an interface held by another client, stalls, failing writes.
//
// Threads: every method may be called from any thread (one lock guards the state); blocking
// reads wait on a condition until bytes arrive, the time-out passes, the pipe is aborted or the
// device is unplugged. Owns its state and its functions.
#pragma once

#include "platform/usb/UsbTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pravon {

class SimulatedUsbDevice;

// Receives the host's writes to one interface; answers by queueing input on the device. Told
// when the host claims the interface and when it releases it (outside the device's lock, on the
// host's thread), so that a function can tie its own state to one claim.
class ISimulatedUsbFunction {
public:
    virtual ~ISimulatedUsbFunction() = default;
    virtual void received(SimulatedUsbDevice &device, std::uint8_t interfaceNumber, QByteArrayView bytes) = 0;
    virtual void claimed(SimulatedUsbDevice &, std::uint8_t) {}
    virtual void released(SimulatedUsbDevice &, std::uint8_t) {}
};

class SimulatedUsbDevice : public std::enable_shared_from_this<SimulatedUsbDevice> {
public:
    struct Endpoint {
        std::uint8_t address = 0; // bit 7 set: IN
        UsbTransferType type = UsbTransferType::Bulk;
        std::uint16_t maxPacketSize = 512;
        std::uint8_t interval = 0;
    };
    // One interface descriptor (one alternate setting of one interface).
    struct Setting {
        std::uint8_t number = 0;
        std::uint8_t alternate = 0;
        std::uint8_t interfaceClass = 7;
        std::uint8_t interfaceSubClass = 1;
        std::uint8_t interfaceProtocol = 2;
        QString name;        // iInterface string; none when empty
        QByteArray deviceID; // answered to GET_DEVICE_ID; none when empty
        std::vector<Endpoint> endpoints;
    };
    struct Blueprint {
        std::uint16_t vendorID = 0;
        std::uint16_t productID = 0;
        QString manufacturer;
        QString product;
        QString serialNumber;
        std::uint8_t configurationValue = 1;
        std::uint32_t locationID = 0x01100000;
        std::vector<Setting> settings; // in descriptor order
        // The IPP-over-USB class descriptor's bytes; none when empty.
        QByteArray ippInfoDescriptor;
        // Answers the configuration request with these bytes instead of the built ones.
        std::optional<QByteArray> rawConfiguration;
    };
    // A scripted control answer: the status and the bytes that come back (cut to wLength).
    struct ControlAnswer {
        UsbStatus status = UsbStatus::Success;
        QByteArray bytes;
    };
    using ControlScript = std::function<std::optional<ControlAnswer>(const UsbControlSetup &setup)>;

    static std::shared_ptr<SimulatedUsbDevice> make(Blueprint blueprint);

    const Blueprint &blueprint() const { return blueprint_; }
    // The configuration descriptor with its interfaces and endpoints, as built from the blueprint.
    QByteArray configurationBytes() const;
    // Two bulk endpoints (0x01 out, 0x81 in) of the given packet size.
    static std::vector<Endpoint> bulkPair(std::uint16_t maxPacketSize = 512, std::uint8_t number = 1);
    // "<length high><length low><text>", the length counting its own two bytes.
    static QByteArray deviceIDAnswer(const QByteArray &deviceID);

    // Answers before the built-in answers; nullopt falls through to them.
    void setControlScript(ControlScript script);
    void setFunction(std::uint8_t interfaceNumber, std::shared_ptr<ISimulatedUsbFunction> function);
    // Another client holds the interface: claiming it fails with ExclusiveAccess.
    void setHeldElsewhere(std::uint8_t interfaceNumber, bool held);
    void setStalled(std::uint8_t endpointAddress, bool stalled);
    // The next `count` writes fail with the status (nothing is received).
    void failNextWrites(int count, UsbStatus status = UsbStatus::NotResponding);
    // Queues bytes for the host to read from the interface's IN pipe.
    void queueInput(std::uint8_t interfaceNumber, QByteArrayView bytes);

    // What the host did.
    std::vector<UsbControlSetup> controlRequests() const;
    std::vector<std::uint32_t> writeSizes() const;
    int stallClears(std::uint8_t endpointAddress) const;
    std::uint8_t currentAlternate(std::uint8_t interfaceNumber) const;
    bool isClaimed(std::uint8_t interfaceNumber) const;

    // Used by the simulated backend's objects.
    bool isAttached() const;
    void setAttached(bool attached);
    UsbStatus control(const UsbControlSetup &setup, void *buffer, std::uint32_t *transferred);
    UsbStatus claim(std::uint8_t number);
    void release(std::uint8_t number);
    UsbStatus setAlternate(std::uint8_t number, std::uint8_t alternate);
    std::optional<Setting> currentSetting(std::uint8_t number) const;
    std::vector<std::uint8_t> interfaceNumbers() const;
    UsbStatus read(std::uint8_t number, std::uint8_t endpoint, void *buffer, std::uint32_t *size,
                   std::uint32_t noDataTimeoutMs);
    UsbStatus write(std::uint8_t number, std::uint8_t endpoint, QByteArrayView bytes);
    bool isStalled(std::uint8_t endpointAddress) const;
    void clearStall(std::uint8_t endpointAddress);
    void abort(std::uint8_t number);
    // Bytes ready for the interface's IN pipe without waiting (asynchronous reads).
    std::optional<QByteArray> takeInput(std::uint8_t number, std::uint32_t max);
    void setInputObserver(std::uint8_t number, std::function<void()> observer);

private:
    explicit SimulatedUsbDevice(Blueprint blueprint) : blueprint_(std::move(blueprint)) {}
    QByteArray stringDescriptor(std::uint8_t index) const;
    std::map<std::uint8_t, QString> stringTable() const;

    // Bytes queued for the host on one interface: taken from the front, appended at the back;
    // the consumed front is dropped once it is the larger part, so both are amortised O(1).
    struct InputQueue {
        QByteArray bytes;
        qsizetype head = 0;
        bool empty() const { return head == bytes.size(); }
        qsizetype size() const { return bytes.size() - head; }
        void append(QByteArrayView more) { bytes.append(more.data(), more.size()); }
        void take(char *to, qsizetype count);
    };

    const Blueprint blueprint_;
    mutable std::mutex mutex_;
    std::condition_variable inputArrived_;
    bool attached_ = false;
    ControlScript controlScript_;
    std::map<std::uint8_t, std::shared_ptr<ISimulatedUsbFunction>> functions_;
    std::map<std::uint8_t, std::uint8_t> alternates_;
    std::map<std::uint8_t, bool> claimed_;
    std::map<std::uint8_t, bool> heldElsewhere_;
    std::map<std::uint8_t, bool> stalled_;
    std::map<std::uint8_t, int> stallClears_;
    std::map<std::uint8_t, InputQueue> input_;
    std::map<std::uint8_t, int> aborts_;
    std::map<std::uint8_t, std::function<void()>> inputObservers_;
    int failWrites_ = 0;
    UsbStatus failStatus_ = UsbStatus::NotResponding;
    std::vector<UsbControlSetup> controlLog_;
    std::vector<std::uint32_t> writeLog_;
};

} // namespace pravon
