/*
 * Answers a host's USB calls from a fixed blueprint and a little mutable state. Control requests
 * go to the test's script first and then to descriptors built on demand; writes are checked for
 * faults, logged and handed to the interface's function, which usually replies through
 * queueInput(), where read() or takeInput() picks the bytes up. One lock that is not recursive
 * guards the mutable state, so scripts, functions and observers are copied under it and called
 * after it is released; they may then call the device again. Blocked reads of all interfaces share
 * one condition variable, and each wakened read checks its own state again.
 */
#include "platform/usb/SimulatedUsbDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

namespace pravon {

namespace {

// Low byte first, as USB descriptors want it: 0x0200 becomes 00 02.
void putLE16(QByteArray &bytes, std::uint16_t value) {
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

} // namespace

std::shared_ptr<SimulatedUsbDevice> SimulatedUsbDevice::make(Blueprint blueprint) {
    return std::shared_ptr<SimulatedUsbDevice>(new SimulatedUsbDevice(std::move(blueprint)));
}

// Both endpoints share the number and differ in the direction bit: number 2 gives 0x02 out and
// 0x82 in.
std::vector<SimulatedUsbDevice::Endpoint> SimulatedUsbDevice::bulkPair(std::uint16_t maxPacketSize,
                                                                       std::uint8_t number) {
    return {Endpoint{std::uint8_t(number), UsbTransferType::Bulk, maxPacketSize, 0},
            Endpoint{std::uint8_t(0x80 | number), UsbTransferType::Bulk, maxPacketSize, 0}};
}

// The length is high byte first, unlike the descriptors: a 300-byte ID gives 302, sent as 01 2E.
QByteArray SimulatedUsbDevice::deviceIDAnswer(const QByteArray &deviceID) {
    const int length = int(deviceID.size()) + 2;
    QByteArray answer;
    answer.append(char((length >> 8) & 0xFF));
    answer.append(char(length & 0xFF));
    return answer + deviceID;
}

// Fixes the string indices: 1 to 3 for the device's own strings, then from 4 one for each named
// setting in blueprint order. The descriptors carry these numbers, so configurationBytes() and the
// device descriptor in control() must number them the same way.
std::map<std::uint8_t, QString> SimulatedUsbDevice::stringTable() const {
    std::map<std::uint8_t, QString> table;
    if (!blueprint_.manufacturer.isEmpty())
        table[1] = blueprint_.manufacturer;
    if (!blueprint_.product.isEmpty())
        table[2] = blueprint_.product;
    if (!blueprint_.serialNumber.isEmpty())
        table[3] = blueprint_.serialNumber;
    std::uint8_t next = 4;
    for (const Setting &setting : blueprint_.settings)
        if (!setting.name.isEmpty())
            table[next++] = setting.name;
    return table;
}

QByteArray SimulatedUsbDevice::configurationBytes() const {
    if (blueprint_.rawConfiguration)
        return *blueprint_.rawConfiguration;
    // The header counts interfaces, not settings: interface 0 with two alternates adds two
    // descriptors but counts once.
    std::set<std::uint8_t> numbers;
    for (const Setting &setting : blueprint_.settings)
        numbers.insert(setting.number);
    QByteArray body;
    std::uint8_t nameIndex = 4;
    for (const Setting &setting : blueprint_.settings) {
        body.append(char(9));
        body.append(char(4));
        body.append(char(setting.number));
        body.append(char(setting.alternate));
        body.append(char(setting.endpoints.size()));
        body.append(char(setting.interfaceClass));
        body.append(char(setting.interfaceSubClass));
        body.append(char(setting.interfaceProtocol));
        // Advances only for named settings, in step with stringTable(); index 0 tells the host
        // there is no string.
        body.append(char(setting.name.isEmpty() ? 0 : nameIndex++));
        for (const Endpoint &endpoint : setting.endpoints) {
            body.append(char(7));
            body.append(char(5));
            body.append(char(endpoint.address));
            body.append(char(std::uint8_t(endpoint.type)));
            putLE16(body, endpoint.maxPacketSize);
            body.append(char(endpoint.interval));
        }
    }
    // Built after the body because it holds the total length, its own 9 bytes included. One
    // setting with a bulk pair gives 9 + 9 + 2 * 7 = 32.
    QByteArray header;
    header.append(char(9));
    header.append(char(2));
    putLE16(header, std::uint16_t(9 + body.size()));
    header.append(char(numbers.size()));
    header.append(char(blueprint_.configurationValue));
    header.append(char(0));
    header.append(char(0xC0));
    header.append(char(1));
    return header + body;
}

// Index 0 is the list of languages, here only 0x0409, US English. An unknown index gives empty
// bytes, which control() answers with a stall.
QByteArray SimulatedUsbDevice::stringDescriptor(std::uint8_t index) const {
    if (index == 0)
        return QByteArray::fromHex("04030904");
    const auto table = stringTable();
    const auto it = table.find(index);
    if (it == table.end())
        return {};
    QByteArray bytes;
    // The length counts the two header bytes and two bytes per UTF-16 unit: "ABC" gives 8. The
    // single length byte has room for at most 126 units.
    bytes.append(char(2 + 2 * it->second.size()));
    bytes.append(char(3));
    for (QChar c : it->second)
        putLE16(bytes, c.unicode());
    return bytes;
}

void SimulatedUsbDevice::setControlScript(ControlScript script) {
    std::lock_guard lock(mutex_);
    controlScript_ = std::move(script);
}

// The function is looked up at each claim, write and release. One swapped in during a claim gets
// the released() call without having had claimed().
void SimulatedUsbDevice::setFunction(std::uint8_t interfaceNumber,
                                     std::shared_ptr<ISimulatedUsbFunction> function) {
    std::lock_guard lock(mutex_);
    functions_[interfaceNumber] = std::move(function);
}

void SimulatedUsbDevice::setHeldElsewhere(std::uint8_t interfaceNumber, bool held) {
    std::lock_guard lock(mutex_);
    heldElsewhere_[interfaceNumber] = held;
}

void SimulatedUsbDevice::setStalled(std::uint8_t endpointAddress, bool stalled) {
    std::lock_guard lock(mutex_);
    stalled_[endpointAddress] = stalled;
}

// Replaces what is left of an earlier count rather than adding to it.
void SimulatedUsbDevice::failNextWrites(int count, UsbStatus status) {
    std::lock_guard lock(mutex_);
    failWrites_ = count;
    failStatus_ = status;
}

// Works whether or not the device is attached or the interface claimed; the bytes wait in the
// queue until they are taken.
void SimulatedUsbDevice::queueInput(std::uint8_t interfaceNumber, QByteArrayView bytes) {
    std::function<void()> observer;
    {
        std::lock_guard lock(mutex_);
        auto &queue = input_[interfaceNumber];
        queue.append(bytes);
        observer = inputObservers_[interfaceNumber];
    }
    // Wakes every waiter, since the one read that wants these bytes cannot be singled out on the
    // shared condition.
    inputArrived_.notify_all();
    if (observer)
        observer();
}

std::vector<UsbControlSetup> SimulatedUsbDevice::controlRequests() const {
    std::lock_guard lock(mutex_);
    return controlLog_;
}

std::vector<std::uint32_t> SimulatedUsbDevice::writeSizes() const {
    std::lock_guard lock(mutex_);
    return writeLog_;
}

int SimulatedUsbDevice::stallClears(std::uint8_t endpointAddress) const {
    std::lock_guard lock(mutex_);
    const auto it = stallClears_.find(endpointAddress);
    return it == stallClears_.end() ? 0 : it->second;
}

std::uint8_t SimulatedUsbDevice::currentAlternate(std::uint8_t interfaceNumber) const {
    std::lock_guard lock(mutex_);
    const auto it = alternates_.find(interfaceNumber);
    return it == alternates_.end() ? 0 : it->second;
}

bool SimulatedUsbDevice::isClaimed(std::uint8_t interfaceNumber) const {
    std::lock_guard lock(mutex_);
    const auto it = claimed_.find(interfaceNumber);
    return it != claimed_.end() && it->second;
}

bool SimulatedUsbDevice::isAttached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

// The wake-up lets blocked reads end with NoDevice on an unplug. Claims, stalls, alternates and
// queued bytes are left as they were, so they are still there after plugging in again.
void SimulatedUsbDevice::setAttached(bool attached) {
    {
        std::lock_guard lock(mutex_);
        attached_ = attached;
    }
    inputArrived_.notify_all();
}

// Tries the script, then the built-in answers, and stalls on whatever neither knows, as a real
// device does. The buffer must hold setup.length bytes.
UsbStatus SimulatedUsbDevice::control(const UsbControlSetup &setup, void *buffer,
                                      std::uint32_t *transferred) {
    *transferred = 0;
    ControlScript script;
    {
        std::lock_guard lock(mutex_);
        if (!attached_)
            return UsbStatus::NoDevice;
        // Logged before it is answered, so controlRequests() also lists stalled requests, but none
        // made while detached.
        controlLog_.push_back(setup);
        script = controlScript_;
    }
    std::optional<ControlAnswer> answer = script ? script(setup) : std::nullopt;
    if (!answer) {
        answer = ControlAnswer{UsbStatus::PipeStalled, {}};
        const std::uint8_t type = setup.value >> 8;
        // GET_DESCRIPTOR: the high byte of value is the descriptor type and the low byte its
        // index, so 0x0302 asks for string 2.
        if (setup.requestType == 0x80 && setup.request == 6) {
            if (type == 1) {
                // The 18 bytes of the device descriptor in their fixed order; the first byte
                // states that length, so a field added or dropped breaks it.
                QByteArray d;
                d.append(char(18));
                d.append(char(1));
                putLE16(d, 0x0200);
                d.append(QByteArray(3, 0));
                d.append(char(64));
                putLE16(d, blueprint_.vendorID);
                putLE16(d, blueprint_.productID);
                putLE16(d, 0x0100);
                // These must be the indices stringTable() gives, and 0 where the blueprint has no
                // string.
                d.append(char(blueprint_.manufacturer.isEmpty() ? 0 : 1));
                d.append(char(blueprint_.product.isEmpty() ? 0 : 2));
                d.append(char(blueprint_.serialNumber.isEmpty() ? 0 : 3));
                d.append(char(1));
                answer = ControlAnswer{UsbStatus::Success, d};
            } else if (type == 2 && (setup.value & 0xFF) == 0) {
                answer = ControlAnswer{UsbStatus::Success, configurationBytes()};
            } else if (type == 3) {
                const QByteArray s = stringDescriptor(setup.value & 0xFF);
                if (!s.isEmpty())
                    answer = ControlAnswer{UsbStatus::Success, s};
            } else if (type == 0x21 && !blueprint_.ippInfoDescriptor.isEmpty()) {
                answer = ControlAnswer{UsbStatus::Success, blueprint_.ippInfoDescriptor};
            }
        } else if (setup.requestType == 0xA1 && setup.request == 0) {
            // Here index carries the interface in its high byte and the alternate in its low byte:
            // 0x0100 means interface 1, alternate 0. A setting without a device ID leaves the
            // stall in place.
            for (const Setting &setting : blueprint_.settings)
                if (setting.number == (setup.index >> 8) && setting.alternate == (setup.index & 0xFF) &&
                    !setting.deviceID.isEmpty())
                    answer = ControlAnswer{UsbStatus::Success, deviceIDAnswer(setting.deviceID)};
        }
    }
    if (answer->status != UsbStatus::Success)
        return answer->status;
    // A longer answer is cut and still succeeds. Hosts rely on this when they read the 9-byte
    // configuration header first to learn the total length.
    const std::uint32_t count = std::min<std::uint32_t>(setup.length, std::uint32_t(answer->bytes.size()));
    if (count)
        std::memcpy(buffer, answer->bytes.constData(), count);
    *transferred = count;
    return UsbStatus::Success;
}

// A claim is exclusive: a second one fails until release(), whoever makes it. The function hears
// of it after the flag is set and the lock released, so it can queue input at once.
UsbStatus SimulatedUsbDevice::claim(std::uint8_t number) {
    std::shared_ptr<ISimulatedUsbFunction> function;
    {
        std::lock_guard lock(mutex_);
        if (!attached_)
            return UsbStatus::NoDevice;
        if (heldElsewhere_[number] || claimed_[number])
            return UsbStatus::ExclusiveAccess;
        claimed_[number] = true;
        function = functions_[number];
    }
    if (function)
        function->claimed(*this, number);
    return UsbStatus::Success;
}

// Does nothing without a claim, so a repeated release does not reach the function twice.
// Attachment is not checked, which lets a function free what it tied to the claim even after an
// unplug.
void SimulatedUsbDevice::release(std::uint8_t number) {
    std::shared_ptr<ISimulatedUsbFunction> function;
    {
        std::lock_guard lock(mutex_);
        if (!claimed_[number])
            return;
        claimed_[number] = false;
        function = functions_[number];
    }
    if (function)
        function->released(*this, number);
}

// Accepts only a pair the blueprint describes; otherwise the previous alternate stays.
UsbStatus SimulatedUsbDevice::setAlternate(std::uint8_t number, std::uint8_t alternate) {
    std::lock_guard lock(mutex_);
    if (!attached_)
        return UsbStatus::NoDevice;
    for (const Setting &setting : blueprint_.settings)
        if (setting.number == number && setting.alternate == alternate) {
            alternates_[number] = alternate;
            return UsbStatus::Success;
        }
    return UsbStatus::GeneralError;
}

// An interface never switched counts as being on alternate 0; without a setting of that number the
// answer is nullopt.
std::optional<SimulatedUsbDevice::Setting> SimulatedUsbDevice::currentSetting(std::uint8_t number) const {
    std::lock_guard lock(mutex_);
    const auto it = alternates_.find(number);
    const std::uint8_t alternate = it == alternates_.end() ? 0 : it->second;
    for (const Setting &setting : blueprint_.settings)
        if (setting.number == number && setting.alternate == alternate)
            return setting;
    return std::nullopt;
}

// The set makes each number appear once, in ascending order, however many alternates it has.
std::vector<std::uint8_t> SimulatedUsbDevice::interfaceNumbers() const {
    std::set<std::uint8_t> numbers;
    for (const Setting &setting : blueprint_.settings)
        numbers.insert(setting.number);
    return {numbers.begin(), numbers.end()};
}

// On entry size is the room in the buffer, on return the bytes delivered, 0 on every failure. A
// time-out of 0 waits without limit.
UsbStatus SimulatedUsbDevice::read(std::uint8_t number, std::uint8_t endpoint, void *buffer,
                                   std::uint32_t *size, std::uint32_t noDataTimeoutMs) {
    const std::uint32_t wanted = *size;
    *size = 0;
    std::unique_lock lock(mutex_);
    // The reference stays good while the wait gives up the lock: map entries do not move when
    // others are added, and input_ is never erased from.
    auto &queue = input_[number];
    // Comparing with the count at the start lets an abort end only reads already under way; one
    // made earlier has no effect on this read.
    const int abortsAtStart = aborts_[number];
    const auto ready = [&] {
        return !attached_ || stalled_[endpoint] || !queue.empty() || aborts_[number] != abortsAtStart;
    };
    if (noDataTimeoutMs > 0) {
        if (!inputArrived_.wait_for(lock, std::chrono::milliseconds(noDataTimeoutMs), ready))
            return UsbStatus::Timeout;
    } else {
        inputArrived_.wait(lock, ready);
    }
    // The order decides when several things hold at once: an unplug or a stall hides queued bytes,
    // while bytes that came along with an abort are still delivered.
    if (!attached_)
        return UsbStatus::NoDevice;
    if (stalled_[endpoint])
        return UsbStatus::PipeStalled;
    if (queue.empty())
        return UsbStatus::GeneralError; // aborted
    // Returns what is there rather than waiting to fill the buffer: with 100 bytes queued, a read
    // of 64 gets 64 and the next one 36.
    const std::uint32_t count = std::min<std::uint32_t>(wanted, std::uint32_t(queue.size()));
    queue.take(static_cast<char *>(buffer), count);
    *size = count;
    return UsbStatus::Success;
}

// The count must not exceed size(); both callers cut it first. With 100 bytes, taking 40 only
// moves head to 40; taking 20 more moves it to 60, past half, so the front is removed and 40 bytes
// remain with head at 0.
void SimulatedUsbDevice::InputQueue::take(char *to, qsizetype count) {
    std::memcpy(to, bytes.constData() + head, size_t(count));
    head += count;
    if (head == bytes.size()) {
        bytes.clear();
        head = 0;
    } else if (head > bytes.size() / 2) {
        bytes.remove(0, head);
        head = 0;
    }
}

// The non-blocking counterpart of read(). It looks at neither attachment nor stall; nullopt means
// nothing is queued.
std::optional<QByteArray> SimulatedUsbDevice::takeInput(std::uint8_t number, std::uint32_t max) {
    std::lock_guard lock(mutex_);
    auto &queue = input_[number];
    if (queue.empty())
        return std::nullopt;
    const std::uint32_t count = std::min<std::uint32_t>(max, std::uint32_t(queue.size()));
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    queue.take(bytes.data(), count);
    return bytes;
}

// One observer per interface, replaced by the next call. It is called for later input only, so
// bytes already queued have to be fetched with takeInput().
void SimulatedUsbDevice::setInputObserver(std::uint8_t number, std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    inputObservers_[number] = std::move(observer);
}

UsbStatus SimulatedUsbDevice::write(std::uint8_t number, std::uint8_t endpoint, QByteArrayView bytes) {
    std::shared_ptr<ISimulatedUsbFunction> function;
    {
        std::lock_guard lock(mutex_);
        if (!attached_)
            return UsbStatus::NoDevice;
        if (stalled_[endpoint])
            return UsbStatus::PipeStalled;
        // Comes after the stall check, so a write refused by a stall does not use up a scripted
        // failure. Refused writes are neither logged nor passed on.
        if (failWrites_ > 0) {
            --failWrites_;
            return failStatus_;
        }
        writeLog_.push_back(std::uint32_t(bytes.size()));
        function = functions_[number];
    }
    // Runs on the writer's thread, so a slow function delays the write. It has no way to report
    // failure, and the write succeeds regardless.
    if (function)
        function->received(*this, number, bytes);
    return UsbStatus::Success;
}

bool SimulatedUsbDevice::isStalled(std::uint8_t endpointAddress) const {
    std::lock_guard lock(mutex_);
    const auto it = stalled_.find(endpointAddress);
    return it != stalled_.end() && it->second;
}

// Counts each call, even when the endpoint was not stalled, so tests can see that the host asked.
void SimulatedUsbDevice::clearStall(std::uint8_t endpointAddress) {
    std::lock_guard lock(mutex_);
    stalled_[endpointAddress] = false;
    ++stallClears_[endpointAddress];
}

// A count needs no resetting, as a flag would. Reads on other interfaces wake too, find their own
// count unchanged and wait on.
void SimulatedUsbDevice::abort(std::uint8_t number) {
    {
        std::lock_guard lock(mutex_);
        ++aborts_[number];
    }
    inputArrived_.notify_all();
}

} // namespace pravon
