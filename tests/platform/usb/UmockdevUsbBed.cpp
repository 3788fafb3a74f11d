/*
 * Answers the usbdevfs ioctls that libusb makes on the maker's device node, so that a device made
 * of plain lists and byte arrays behaves like real hardware. On umockdev's thread handleIoctl
 * passes a request to handle, which answers it or hands a new URB to submit. A URB stays
 * referenced from its submission until it is reaped: submit puts it in a held list or in
 * completed_, and a reap takes the oldest completed one. The test's thread steers the model
 * through the setters, and queueToHost can itself complete waiting reads. Both threads touch this
 * state under mutex_.
 */
#include "tests/platform/usb/UmockdevUsbBed.h"

#include "buildpaths/UmockdevTestPaths.h"

// Qt's keyword macro "signals" would break GLib's headers.
#pragma push_macro("signals")
#undef signals
#include <umockdev.h>
#pragma pop_macro("signals")

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace pravon::test {

namespace {

// The maker's second device: the first one's descriptors on hub port 4, device number 6.
const char *const kSecondDevice =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.4\n"
    "N: bus/usb/001/006\n"
    "E: DEVNAME=/dev/bus/usb/001/006\n"
    "E: DEVTYPE=usb_device\n"
    "E: DRIVER=usb\n"
    "E: SUBSYSTEM=usb\n"
    "E: BUSNUM=001\n"
    "E: DEVNUM=006\n"
    "E: PRODUCT=2f3c/421/100\n"
    "A: busnum=1\n"
    "A: devnum=6\n"
    "A: idVendor=2f3c\n"
    "A: idProduct=0421\n"
    "A: bConfigurationValue=1\n"
    "A: bNumConfigurations=1\n"
    "A: speed=480\n"
    "H: descriptors=12010002000000403c2f210400010102030109024e00020100c00109040000020701020007050102000200"
    "0705810200020009040001020701040007050102000200070581020002000904010002ff0102000705020200020007058202"
    "000200\n";

// Accepts null, so the result of umockdev_ioctl_data_resolve can be passed straight in, as submit
// does for the buffer.
void unref(UMockdevIoctlData *data) {
    if (data)
        umockdev_ioctl_data_unref(data);
}

// A view into data's own bytes, not a copy: status and actual_length written through it are what
// the client gets back. It is valid while data is referenced.
usbdevfs_urb *urbOf(UMockdevIoctlData *data) {
    return reinterpret_cast<usbdevfs_urb *>(data->data);
}

} // namespace

UmockdevUsbBed::UmockdevUsbBed() {
    testbed_ = umockdev_testbed_new();
    // The returned string belongs to the caller, hence the copy into root_ and the g_free.
    gchar *root = umockdev_testbed_get_root_dir(testbed_);
    root_ = QString::fromUtf8(root);
    g_free(root);
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect_after(handler_, "handle-ioctl", G_CALLBACK(&UmockdevUsbBed::handleIoctl), this);
    GError *error = nullptr;
    // The handler is attached before the devices are added. If attaching fails, || skips the
    // second call, so error is set by one call at most.
    if (!umockdev_testbed_attach_ioctl(testbed_, kMakersDeviceNode, handler_, &error) ||
        !umockdev_testbed_add_from_file(testbed_, pravon::buildpaths::umockdevDevices(), &error)) {
        // Copied before g_error_free, because error->message goes with the error.
        const std::string message = error ? error->message : "umockdev refused the devices";
        if (error)
            g_error_free(error);
        throw std::runtime_error(message);
    }
}

UmockdevUsbBed::~UmockdevUsbBed() {
    // The ioctl thread ends with the handler's detachment; then nothing touches the lists.
    umockdev_testbed_detach_ioctl(testbed_, kMakersDeviceNode, nullptr);
    // A URB is in exactly one of the three lists at a time, so these loops drop each remaining
    // reference once.
    for (auto *list : {&heldReads_, &heldWrites_})
        for (const Urb &urb : *list)
            unref(urb.data);
    for (const Urb &urb : completed_)
        unref(urb.data);
    g_object_unref(handler_);
    g_object_unref(testbed_);
}

QString UmockdevUsbBed::plugSecondDevice() {
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, kSecondDevice, &error)) {
        const std::string message = error ? error->message : "umockdev refused the device";
        if (error)
            g_error_free(error);
        throw std::runtime_error(message);
    }
    // The P: line of kSecondDevice with /sys in front; the two must change together, since unplug
    // takes this path.
    return QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.4");
}

// Sends the uevent and does nothing else: URBs already in the lists stay there.
void UmockdevUsbBed::unplug(const QString &sysPath) {
    umockdev_testbed_uevent(testbed_, sysPath.toUtf8().constData(), "remove");
}

// Plain joining works because node is an absolute path, such as kMakersDeviceNode, and brings its
// own slash.
QString UmockdevUsbBed::nodeFile(const char *node) const {
    return root_ + QString::fromLatin1(node);
}

// Takes effect for later submissions: writes already held stay held until they are discarded, even
// when draining is turned on again.
void UmockdevUsbBed::setDraining(bool draining) {
    std::lock_guard lock(mutex_);
    draining_ = draining;
}

// Bytes that no waiting read takes stay in toHost_ for the next one that is submitted.
void UmockdevUsbBed::queueToHost(const QByteArray &bytes) {
    std::lock_guard lock(mutex_);
    toHost_ += bytes;
    completeHeldReads();
}

void UmockdevUsbBed::setHeldElsewhere(std::uint8_t interfaceNumber, bool held) {
    std::lock_guard lock(mutex_);
    if (held)
        heldInterfaces_.insert(interfaceNumber);
    else
        heldInterfaces_.erase(interfaceNumber);
}

// Holds the bytes of drained writes; a write that was held and then discarded never shows up here.
QByteArray UmockdevUsbBed::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int UmockdevUsbBed::heldWrites() const {
    std::lock_guard lock(mutex_);
    return int(heldWrites_.size());
}

int UmockdevUsbBed::heldReads() const {
    std::lock_guard lock(mutex_);
    return int(heldReads_.size());
}

// Includes the requests that were stalled, since submit records the set-up before it picks the
// answer.
std::vector<QByteArray> UmockdevUsbBed::controlSetups() const {
    std::lock_guard lock(mutex_);
    return setups_;
}

// TRUE tells umockdev that the request was answered here; FALSE leaves it to umockdev.
int UmockdevUsbBed::handleIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, UmockdevUsbBed *bed) {
    return bed->handle(client) ? TRUE : FALSE;
}

// Runs on umockdev's thread. Requests it does not know answer "not supported" (umockdev's own
// answer when no handler takes them).
bool UmockdevUsbBed::handle(UMockdevIoctlClient *client) {
    // The raw ioctl argument. Where it is a pointer, umockdev_ioctl_data_resolve fetches the
    // client's memory behind it; DISCARDURB uses the address itself.
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData *caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
        // With the scatter-gather capability libusb submits a bulk transfer as one URB, so
        // heldWrites and heldReads count whole transfers.
        const guint32 value = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
                              USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
                              USBDEVFS_CAP_ZERO_PACKET;
        std::memcpy(caps->data, &value, sizeof value);
        unref(caps);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_CLAIMINTERFACE: {
        UMockdevIoctlData *number = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
        unsigned int interface = 0;
        std::memcpy(&interface, number->data, sizeof interface);
        unref(number);
        bool held;
        {
            // The lock covers just the lookup and is released before umockdev is called.
            std::lock_guard lock(mutex_);
            held = heldInterfaces_.count(std::uint8_t(interface)) > 0;
        }
        umockdev_ioctl_client_complete(client, held ? -1 : 0, held ? EBUSY : 0);
        return true;
    }
    // Accepted without effect: the model keeps no record of claims, and the URB lists stay as they
    // are.
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET:
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_GETDRIVER: // no kernel driver is bound
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return true;
    case USBDEVFS_SUBMITURB:
        submit(client);
        return true;
    // Both forms answer at once, with EAGAIN when nothing is complete; the blocking one does not
    // wait.
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        Urb urb{nullptr};
        {
            std::lock_guard lock(mutex_);
            if (!completed_.empty()) {
                // Taken off the list under the lock, so the reference from submit now belongs to
                // this call alone.
                urb = completed_.front();
                completed_.pop_front();
            }
        }
        if (!urb.data) {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return true;
        }
        // The URB's address goes back through the argument; umockdev writes the URB and its
        // buffer back to the client's memory as they are now.
        UMockdevIoctlData *pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
        // The URB must still be referenced here; its reference is dropped afterwards.
        umockdev_ioctl_data_set_ptr(pointer, 0, urb.data);
        unref(pointer);
        unref(urb.data);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_DISCARDURB: {
        gulong address = 0;
        // A URB is identified by its address in the client's memory, which umockdev keeps as
        // client_addr.
        std::memcpy(&address, arg->data, sizeof address);
        std::lock_guard lock(mutex_);
        for (auto *list : {&heldReads_, &heldWrites_}) {
            const auto it = std::find_if(list->begin(), list->end(),
                                         [&](const Urb &u) { return u.data->client_addr == address; });
            if (it == list->end())
                continue;
            // -ENOENT is the kernel's status for a discarded URB, which libusb reports as a
            // cancelled transfer. The URB still has to be reaped.
            urbOf(it->data)->status = -ENOENT;
            urbOf(it->data)->actual_length = 0;
            // Copied before the erase, which invalidates the iterator.
            completed_.push_back(*it);
            list->erase(it);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        // The URB is already complete or unknown; libusb takes EINVAL to mean that it is ready to
        // be reaped.
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    default:
        return false;
    }
}

void UmockdevUsbBed::submit(UMockdevIoctlClient *client) {
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData *data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    usbdevfs_urb *urb = urbOf(data);
    // From here on urb->buffer points at umockdev's copy of the client's buffer.
    if (urb->buffer_length > 0)
        unref(umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer), gsize(urb->buffer_length), nullptr));
    // Read after the resolve above, which is what makes the pointer usable in this process.
    auto *buffer = static_cast<unsigned char *>(urb->buffer);
    const Urb entry{data};
    {
        std::lock_guard lock(mutex_);
        // A control URB's buffer starts with the 8-byte set-up packet and the data follows. A
        // shorter one falls through to the stall at the end, unrecorded.
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL && urb->buffer_length >= 8) {
            setups_.push_back(QByteArray(reinterpret_cast<const char *>(buffer), 8));
            // Little-endian, as USB sends it: bytes 0x00 0x04 give 1024.
            const std::uint16_t wLength = std::uint16_t(buffer[6] | (buffer[7] << 8));
            if (buffer[0] == 0xA1 && buffer[1] == 0) {
                // The answer starts with its own length, high byte first, counting those two
                // bytes: the 49 characters of kDeviceID give 51, sent as 0x00 0x33.
                const int total = int(kDeviceID.size()) + 2;
                QByteArray answer;
                answer.append(char(total >> 8)).append(char(total & 0xFF)).append(kDeviceID);
                // Bounded by the answer, the request and the room after the set-up packet. With a
                // wLength of 2 just the length bytes go out.
                const int n = std::min({int(answer.size()), int(wLength), urb->buffer_length - 8});
                std::memcpy(buffer + 8, answer.constData(), std::size_t(n));
                urb->actual_length = n;
                urb->status = 0;
            } else {
                urb->actual_length = 0;
                // -EPIPE is how usbdevfs reports a stall.
                urb->status = -EPIPE;
            }
            completed_.push_back(entry);
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == 0x02) {
            if (draining_) {
                received_.append(reinterpret_cast<const char *>(buffer), urb->buffer_length);
                urb->actual_length = urb->buffer_length;
                urb->status = 0;
                completed_.push_back(entry);
            } else {
                heldWrites_.push_back(entry);
            }
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == 0x82) {
            // Queued first even when bytes are waiting, so that reads are served in the order of
            // their submission.
            heldReads_.push_back(entry);
            completeHeldReads();
        } else {
            urb->actual_length = 0;
            urb->status = -EPIPE;
            completed_.push_back(entry);
        }
    }
    // The submission succeeds even for a stalled URB; the client learns the outcome from the
    // status when it reaps.
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Under the lock.
void UmockdevUsbBed::completeHeldReads() {
    // A read completes with whatever there is and does not wait to be filled: with 10 bytes
    // queued, a read of 4 takes 4 and a following read of 64 completes with 6.
    while (!heldReads_.empty() && !toHost_.isEmpty()) {
        const Urb urb = heldReads_.front();
        heldReads_.erase(heldReads_.begin());
        usbdevfs_urb *u = urbOf(urb.data);
        const int n = std::min(int(toHost_.size()), u->buffer_length);
        std::memcpy(u->buffer, toHost_.constData(), std::size_t(n));
        toHost_.remove(0, n);
        u->actual_length = n;
        u->status = 0;
        completed_.push_back(urb);
    }
}

} // namespace pravon::test
