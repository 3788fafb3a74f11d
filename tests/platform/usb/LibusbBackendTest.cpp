// The libusb backend against devices that umockdev presents (UmockdevUsbBed): watches report the
// maker's attached devices with their descriptors, and devices plugged and unplugged later to
// every watch under one service number; the device opens, answers a control request and moves
// bulk data both ways; a write the device does not take ends at its time-out or when it is
// cancelled; libusb's failures reach the callers as their own statuses; and libusb itself is
// opened only when the first watch starts.
#include "platform/usb/LibusbBackend.h"
#include "platform/usb/LibusbLibrary.h"
#include "tests/platform/usb/UmockdevUsbBed.h"
#include "tests/support/RunLoopWait.h"

#include <QFile>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::UmockdevUsbBed;

constexpr std::uint16_t kMakersVendor = 0x2F3C;

// What one watch heard: the service numbers of arrivals and departures, in order.
struct WatchLog {
    std::vector<IUsbDeviceRef> added;
    std::vector<std::uint32_t> removed;
    std::unique_ptr<IUsbMonitor> start(LibusbBackend &backend) {
        UsbStatus status = UsbStatus::GeneralError;
        auto monitor = backend.monitor(
            kMakersVendor, [this](const IUsbDeviceRef &device) { added.push_back(device); },
            [this](std::uint32_t service) { removed.push_back(service); }, &status);
        EXPECT_EQ(status, UsbStatus::Success);
        return monitor;
    }
};

// The maker's first device, opened, with its Vesk interface claimed (pipe 1 out, pipe 2 in).
struct OpenedVeskInterface {
    std::shared_ptr<LibusbBackend> backend = LibusbBackend::make();
    WatchLog log;
    std::unique_ptr<IUsbMonitor> monitor;
    IUsbInterfaceRef vesk;
    OpenedVeskInterface() {
        monitor = log.start(*backend);
        if (log.added.size() != 1)
            return;
        std::vector<IUsbInterfaceRef> found;
        if (log.added[0]->interfaces({0xFF, UsbInterfaceRequest::DontCare, UsbInterfaceRequest::DontCare,
                                      UsbInterfaceRequest::DontCare},
                                     &found) == UsbStatus::Success &&
            found.size() == 1 && found[0]->open() == UsbStatus::Success)
            vesk = found[0];
    }
};

// Takes the file-access override away from the calling thread while it lives (a test run as root
// would otherwise open any node whatever its mode), and gives it back.
class WithoutAccessOverride {
public:
    WithoutAccessOverride() {
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &header_, reduced);
    }
    ~WithoutAccessOverride() { syscall(SYS_capset, &header_, saved_); }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

// Whether libusb is loaded in this process (asking does not load it).
bool libusbLoaded() {
    return dlopen(LibusbLibrary::kSoname, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// Neither the program's start nor making the backend loads libusb (the first window never needs
// it); the first watch does, and finds the devices through it. In a process of its own: the other
// tests of this program load it.
TEST(LibusbBackendDeathTest, LibusbIsLoadedByTheFirstWatchNotBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UmockdevUsbBed bed;
            auto backend = LibusbBackend::make();
            const bool beforeWatch = libusbLoaded();
            WatchLog log;
            auto monitor = log.start(*backend);
            const bool afterWatch = libusbLoaded();
            std::fprintf(stderr, "loaded before the watch: %d; devices: %zu; loaded after: %d\n", beforeWatch,
                         log.added.size(), afterWatch);
            std::_Exit(!beforeWatch && log.added.size() == 1 && afterWatch ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LibusbBackend, ReportsTheVendorsAttachedDevicesWithTheirDescriptors) {
    UmockdevUsbBed bed;
    auto backend = LibusbBackend::make();
    WatchLog log;
    auto monitor = log.start(*backend);
    ASSERT_TRUE(monitor);
    ASSERT_EQ(log.added.size(), 1u); // during monitor(); the other vendor's printer is not reported
    IUsbDevice &device = *log.added[0];
    EXPECT_NE(device.service(), 0u);

    std::uint8_t configuration = 0;
    ASSERT_EQ(device.configuration(&configuration), UsbStatus::Success);
    EXPECT_EQ(configuration, 1);
    std::uint32_t location = 0;
    ASSERT_EQ(device.locationID(&location), UsbStatus::Success);
    EXPECT_EQ(location, 0x01230000u); // bus 1, ports 2 and 3

    // Interfaces are listed under their current (first) alternate's triple.
    std::vector<IUsbInterfaceRef> found;
    ASSERT_EQ(device.interfaces({7, 1, 4, UsbInterfaceRequest::DontCare}, &found), UsbStatus::Success);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(device.interfaces({7, 1, 2, UsbInterfaceRequest::DontCare}, &found), UsbStatus::Success);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->interfaceNumber(), 0);
    ASSERT_EQ(device.interfaces({}, &found), UsbStatus::Success);
    ASSERT_EQ(found.size(), 2u);
    IUsbInterface &vesk = *found[1];
    EXPECT_EQ(vesk.interfaceNumber(), 1);
    EXPECT_EQ(vesk.interfaceClass(), 0xFF);
    std::uint16_t vendor = 0;
    ASSERT_EQ(vesk.deviceVendor(&vendor), UsbStatus::Success);
    EXPECT_EQ(vendor, 0x2F3C);
    std::uint8_t pipes = 0;
    ASSERT_EQ(vesk.numberOfPipes(&pipes), UsbStatus::Success);
    ASSERT_EQ(pipes, 2);
    UsbPipeProperties out, in;
    ASSERT_EQ(vesk.pipeProperties(1, &out), UsbStatus::Success);
    ASSERT_EQ(vesk.pipeProperties(2, &in), UsbStatus::Success);
    EXPECT_EQ(out.direction, UsbDirection::Out);
    EXPECT_EQ(in.direction, UsbDirection::In);
    EXPECT_EQ(in.transferType, UsbTransferType::Bulk);
    EXPECT_EQ(in.maxPacketSize, 512);
}

// A long-lived search and a shorter watch beside it (as the discovery search and a Vesk
// connection's own search): each hears a device plugged after both started, and each hears it
// leave under the number it arrived with, however libusb orders the two callbacks.
TEST(LibusbBackend, TwoOverlappingWatchesBothSeeADeviceArriveAndLeave) {
    UmockdevUsbBed bed;
    auto backend = LibusbBackend::make();
    WatchLog search, connection;
    auto searchMonitor = search.start(*backend);
    auto connectionMonitor = connection.start(*backend);
    ASSERT_TRUE(searchMonitor && connectionMonitor);
    ASSERT_EQ(search.added.size(), 1u);
    ASSERT_EQ(connection.added.size(), 1u);
    EXPECT_EQ(search.added[0]->service(), connection.added[0]->service());

    const QString second = bed.plugSecondDevice();
    ASSERT_TRUE(test::spinUntil([&] { return search.added.size() == 2 && connection.added.size() == 2; }, 60s));
    const std::uint32_t service = search.added[1]->service();
    EXPECT_NE(service, 0u);
    EXPECT_NE(service, search.added[0]->service());
    EXPECT_EQ(connection.added[1]->service(), service);
    std::uint32_t location = 0;
    ASSERT_EQ(search.added[1]->locationID(&location), UsbStatus::Success);
    EXPECT_EQ(location, 0x01240000u);

    bed.unplug(second);
    ASSERT_TRUE(test::spinUntil([&] { return !search.removed.empty() && !connection.removed.empty(); }, 60s));
    EXPECT_EQ(search.removed, std::vector<std::uint32_t>{service});
    EXPECT_EQ(connection.removed, std::vector<std::uint32_t>{service});

    // A watch that ends leaves the other one hearing: the first device leaves too.
    connectionMonitor.reset();
    bed.unplug(QString::fromLatin1(UmockdevUsbBed::kMakersDeviceSysPath));
    ASSERT_TRUE(test::spinUntil([&] { return search.removed.size() == 2; }, 60s));
    EXPECT_EQ(search.removed[1], search.added[0]->service());
    EXPECT_EQ(connection.removed.size(), 1u);
}

TEST(LibusbBackend, OpensTheDeviceAndAsksItsDeviceID) {
    UmockdevUsbBed bed;
    auto backend = LibusbBackend::make();
    WatchLog log;
    auto monitor = log.start(*backend);
    ASSERT_EQ(log.added.size(), 1u);
    IUsbDevice &device = *log.added[0];
    ASSERT_EQ(device.open(), UsbStatus::Success);

    // GET_DEVICE_ID of interface 0, alternate 0.
    QByteArray answer(512, '\0');
    std::uint32_t transferred = 0;
    ASSERT_EQ(device.deviceRequest({0xA1, 0, 0, 0x0000, 512}, answer.data(), &transferred), UsbStatus::Success);
    ASSERT_EQ(transferred, std::uint32_t(UmockdevUsbBed::kDeviceID.size() + 2));
    EXPECT_EQ(answer.mid(2, UmockdevUsbBed::kDeviceID.size()), UmockdevUsbBed::kDeviceID);
    const auto setups = bed.controlSetups();
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0], QByteArray::fromHex("a100000000000002"));

    // A request the device does not know stalls the default pipe.
    EXPECT_EQ(device.deviceRequest({0xC0, 0x42, 0, 0, 16}, answer.data(), &transferred), UsbStatus::PipeStalled);
    EXPECT_EQ(transferred, 0u);
    EXPECT_EQ(device.close(), UsbStatus::Success);
}

TEST(LibusbBackend, MovesBulkDataBothWays) {
    UmockdevUsbBed bed;
    OpenedVeskInterface device;
    ASSERT_TRUE(device.vesk);
    const QByteArray request = "GET /DevMgmt/DiscoveryTree.xml HTTP/1.1\r\nHost: localhost\r\n\r\n";
    EXPECT_EQ(device.vesk->writePipe(1, request.constData(), std::uint32_t(request.size()), 30000),
              UsbStatus::Success);
    EXPECT_EQ(bed.received(), request);

    const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    bed.queueToHost(response);
    QByteArray buffer(512, '\0');
    std::uint32_t size = std::uint32_t(buffer.size());
    ASSERT_EQ(device.vesk->readPipe(2, buffer.data(), &size, 30000, 60000), UsbStatus::Success);
    EXPECT_EQ(buffer.left(qsizetype(size)), response);

    // A read made before the device has anything gets the bytes once they come.
    std::atomic<bool> done{false};
    std::uint32_t later = std::uint32_t(buffer.size());
    UsbStatus laterStatus = UsbStatus::GeneralError;
    std::thread reader([&] {
        laterStatus = device.vesk->readPipe(2, buffer.data(), &later, 60000, 60000);
        done = true;
    });
    ASSERT_TRUE(test::pollUntil([&] { return bed.heldReads() == 1; }, 60s));
    EXPECT_FALSE(done);
    bed.queueToHost("late");
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(laterStatus, UsbStatus::Success);
    EXPECT_EQ(buffer.left(qsizetype(later)), QByteArray("late"));
}

// A device that stops draining its pipe must not hold the writing thread for good.
TEST(LibusbBackend, AWriteTheDeviceDoesNotTakeEndsAtItsTimeOutOrWhenCancelled) {
    UmockdevUsbBed bed;
    OpenedVeskInterface device;
    ASSERT_TRUE(device.vesk);
    bed.setDraining(false);
    const QByteArray bytes(64, 'x');

    EXPECT_EQ(device.vesk->writePipe(1, bytes.constData(), 64, 200), UsbStatus::TransactionTimeout);
    EXPECT_EQ(bed.heldWrites(), 0) << "the timed-out transfer was taken back";

    // Cancelled by the caller's cancellation, with no time-out at all.
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        test::pollUntil([&] { return bed.heldWrites() == 1; }, 60s);
        cancel = true;
    });
    EXPECT_EQ(device.vesk->writePipe(1, bytes.constData(), 64, 0, [&] { return cancel.load(); }),
              UsbStatus::GeneralError);
    canceller.join();
    EXPECT_EQ(bed.heldWrites(), 0);

    // Aborted from another thread (a pipe being closed), with no time-out at all.
    std::thread aborter([&] {
        if (test::pollUntil([&] { return bed.heldWrites() == 1; }, 60s))
            (void)device.vesk->abortPipe(1);
    });
    EXPECT_EQ(device.vesk->writePipe(1, bytes.constData(), 64, 0), UsbStatus::GeneralError);
    aborter.join();
    EXPECT_TRUE(bed.received().isEmpty());
}

// libusb's failures as the device and the system produce them, each with its own status.
TEST(LibusbBackend, FailuresReachTheCallerAsTheirOwnStatuses) {
    {
        SCOPED_TRACE("another client holds the interface: exclusive access");
        UmockdevUsbBed bed;
        bed.setHeldElsewhere(1, true);
        auto backend = LibusbBackend::make();
        WatchLog log;
        auto monitor = log.start(*backend);
        ASSERT_EQ(log.added.size(), 1u);
        std::vector<IUsbInterfaceRef> found;
        ASSERT_EQ(log.added[0]->interfaces({0xFF, UsbInterfaceRequest::DontCare, UsbInterfaceRequest::DontCare,
                                            UsbInterfaceRequest::DontCare},
                                           &found),
                  UsbStatus::Success);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->open(), UsbStatus::ExclusiveAccess);
    }
    {
        SCOPED_TRACE("the node's access rights refuse this user: not permitted, not exclusive access");
        UmockdevUsbBed bed;
        ASSERT_TRUE(QFile::setPermissions(bed.nodeFile(UmockdevUsbBed::kMakersDeviceNode), QFileDevice::Permissions()));
        auto backend = LibusbBackend::make();
        WatchLog log;
        auto monitor = log.start(*backend);
        ASSERT_EQ(log.added.size(), 1u);
        WithoutAccessOverride user;
        EXPECT_EQ(log.added[0]->open(), UsbStatus::NotPermitted);
    }
    {
        SCOPED_TRACE("a read with nothing to read: time-out");
        UmockdevUsbBed bed;
        OpenedVeskInterface device;
        ASSERT_TRUE(device.vesk);
        QByteArray buffer(512, '\0');
        std::uint32_t size = 512;
        EXPECT_EQ(device.vesk->readPipe(2, buffer.data(), &size, 200, 200), UsbStatus::Timeout);
        EXPECT_EQ(size, 0u);
    }
}

} // namespace
} // namespace pravon
