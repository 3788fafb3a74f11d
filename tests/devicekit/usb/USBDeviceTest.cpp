// Device search, devices, interfaces, pipes and the USB trace on the simulated backend.
#include "devicekit/usb/VKUSBDevicesSearcher.h"
#include "devicekit/usb/VKUSBInterfaceError.h"
#include "devicekit/usb/VKUSBPipe.h"
#include "devicekit/usb/VKUSBTrace.h"
#include "platform/foundation/LogSecrets.h"
#include "platform/usb/SimulatedUsbBackend.h"
#include "platform/usb/SimulatedUsbDeviceHandle.h"
#include "tests/devicekit/usb/USBTestDevices.h"
#include "tests/support/RunLoopWait.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pravon {
namespace {

// Keeps references to the devices, so a device can still be compared after it was unplugged. A
// loss brings just the service number, which is why the two lists have different types.
struct Recorder : VKUSBDevicesSearcherDelegate {
    std::vector<VKUSBDeviceRef> found;
    std::vector<std::uint32_t> lost;
    void USBDevicesSearcherDidDiscoverDevice(VKUSBDevicesSearcher &, const VKUSBDeviceRef &device) override {
        found.push_back(device);
    }
    void USBDevicesSearcherDidLoseDeviceService(VKUSBDevicesSearcher &, std::uint32_t service) override {
        lost.push_back(service);
    }
};

// Each test traces into a file of its own.
class USBTest : public ::testing::Test {
protected:
    // The trace path is set for the whole process, so it is moved into this test's directory
    // before the body runs. If the directory can't be made, the failed assertion keeps the body
    // from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        VKUSBTrace::setPath(dir.filePath("TarvikUSB.log"));
    }
    // Runs before the fixture's members are destroyed, so the trace has let go of its file before
    // the temporary directory is removed.
    void TearDown() override { VKUSBTrace::setPath({}); }
    QByteArray trace() const {
        // Records are held back in batches, so without the flush the file could lack the latest
        // lines. A file that can't be opened reads as an empty array.
        VKUSBTrace::flush();
        QFile f(dir.filePath("TarvikUSB.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::shared_ptr<SimulatedUsbBackend> backend = SimulatedUsbBackend::make();
};

TEST_F(USBTest, SearcherReportsArrivalsAndLossesOfTheMakersDevices) {
    auto attached = SimulatedUsbDevice::make(test::multifunctionBlueprint());
    backend->plug(attached);
    auto other = test::multifunctionBlueprint(QStringLiteral("OTHER1"));
    // Flipping the lowest bit gives a different vendor ID whatever the real one is.
    other.vendorID = std::uint16_t(VKUSBConstatns::QZVendorID() ^ 0x1);
    backend->plug(SimulatedUsbDevice::make(other));

    // Declared before the searcher and therefore destroyed after it, so the delegate pointer stays
    // valid for the searcher's whole life.
    Recorder recorder;
    VKUSBDevicesSearcher searcher(backend);
    searcher.setDelegate(&recorder);
    ASSERT_TRUE(searcher.start());
    // Attached before the start: reported during it.
    ASSERT_EQ(recorder.found.size(), 1u);
    EXPECT_EQ(recorder.found[0]->serialNumber(), QStringLiteral("QZSN0001"));
    EXPECT_EQ(recorder.found[0]->deviceIDReportedModels(), QStringList{"QZ Model 400"});
    EXPECT_EQ(recorder.found[0]->deviceIDReportedSerialNumber(), QStringLiteral("QZSN0001"));
    EXPECT_TRUE(recorder.found[0]->hasNonAirPrintVeskInterfaces());
    EXPECT_FALSE(recorder.found[0]->hasSeparatePrintInterfaces());

    // A second start registers nothing new.
    EXPECT_TRUE(searcher.start());
    EXPECT_EQ(backend->monitorCount(), 1);

    auto later = SimulatedUsbDevice::make(test::multifunctionBlueprint(QStringLiteral("QZSN0002")));
    const std::uint32_t service = backend->plug(later);
    // An arrival after the start comes through the run loop and not from inside plug(), so the
    // test has to spin until it is there.
    ASSERT_TRUE(test::spinUntil([&] { return recorder.found.size() == 2; }));
    EXPECT_EQ(recorder.found[1]->serialNumber(), QStringLiteral("QZSN0002"));
    EXPECT_TRUE(recorder.found[1]->matchesService(service));

    backend->unplug(later);
    ASSERT_TRUE(test::spinUntil([&] { return recorder.lost.size() == 1; }));
    EXPECT_EQ(recorder.lost[0], service);
    // The lost device still matches itself: the comparison must not need the device to be
    // attached.
    EXPECT_TRUE(recorder.found[1]->matchesDevice(recorder.found[1].get()));
    EXPECT_FALSE(recorder.found[0]->matchesDevice(recorder.found[1].get()));

    searcher.stop();
    backend->plug(SimulatedUsbDevice::make(test::multifunctionBlueprint(QStringLiteral("QZSN0003"))));
    // Waits the full 200 ms, because an immediate check would pass even if a late callback were
    // still on its way.
    EXPECT_FALSE(test::spinUntil([&] { return recorder.found.size() > 2; }, std::chrono::milliseconds(200)));
}

TEST_F(USBTest, CapabilitiesDecideWhatIsReported) {
    // Interface class and product name decide together. Class 7 makes the plain model a printer,
    // but the scanner line is not print capable even with class 7, and its name has to match in
    // capitals too. The document-sender line is reported by name alone, on a vendor-specific
    // interface. A device with neither capability is not reported.
    struct Case {
        const char *name;
        QString product;
        std::uint8_t interfaceClass;
        bool reported, print, scan;
    } cases[] = {
        {"printer class, plain name", "QZ Model 400", 7, true, true, false},
        {"no printer class, no product-line word", "QZ Widget", 0xFF, false, false, false},
        {"the scanner line in capitals", "QZ SKIVORN 300", 7, true, false, true},
        {"the document-sender line", "QZ Tarrow Belvine 2", 0xFF, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto blueprint = test::multifunctionBlueprint();
        blueprint.product = c.product;
        // Replaces the blueprint's interfaces with a single one, interface 0 in alternate 0, so
        // nothing from the multifunction device affects the result.
        blueprint.settings = {{0, 0, c.interfaceClass, 1, 2, {}, "MFG:QZ;", SimulatedUsbDevice::bulkPair()}};
        auto device = SimulatedUsbDevice::make(blueprint);
        backend->plug(device);
        Recorder recorder;
        VKUSBDevicesSearcher searcher(backend);
        searcher.setDelegate(&recorder);
        ASSERT_TRUE(searcher.start());
        ASSERT_EQ(recorder.found.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(recorder.found[0]->isPrintCapable(), c.print);
            EXPECT_EQ(recorder.found[0]->isScanCapable(), c.scan);
            // No "VeskDIS:" in any device ID.
            EXPECT_FALSE(recorder.found[0]->deviceIDReportedVeskIS());
            EXPECT_FALSE(recorder.found[0]->hasNonAirPrintVeskInterfaces());
        }
        searcher.stop();
        // The backend is shared by the cases. A device left plugged in would be reported to the
        // next case's searcher and spoil its count.
        backend->unplug(device);
    }
}

TEST_F(USBTest, AFailedStartReportsTheStatusAsCode) {
    backend->failNextMonitor(UsbStatus::NoDevice);
    VKUSBDevicesSearcher searcher(backend);
    const Status status = searcher.start();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().domain, QStringLiteral("NSURLErrorDomain"));
    // This is 0xE00002C0 read as a signed 32-bit number, the IOKit code for "no device". The
    // status is passed on as its number, not as a code of the searcher's own.
    EXPECT_EQ(status.error().code, -536870208);
    EXPECT_TRUE(searcher.isRunning());
}

// A device found through a searcher, with its simulated side.
struct Found {
    std::shared_ptr<SimulatedUsbDevice> sim;
    VKUSBDeviceRef device;
};

// Builds the device straight from a handle, with no searcher running, so the vendor and capability
// filters of the search play no part. The device may be null if its information can't be read.
Found find(SimulatedUsbBackend &backend,
           SimulatedUsbDevice::Blueprint blueprint = test::multifunctionBlueprint()) {
    Found f{SimulatedUsbDevice::make(std::move(blueprint)), nullptr};
    backend.plug(f.sim);
    f.device = VKUSBDevice::deviceWithService(
        std::make_shared<SimulatedUsbDeviceHandle>(f.sim, 1)); // the handle the backend would give
    return f;
}

TEST_F(USBTest, InterfacesAreFoundUnderAnyAlternateAndRestoredOnClose) {
    Found f = find(*backend);
    ASSERT_TRUE(f.device);
    const auto ipp = f.device->deviceInfo()->descriptorForClass(7, 1, 4); // interface 0, alternate 1
    ASSERT_TRUE(ipp);
    // The interface is listed as 7/1/2 (its current alternate 0), yet found for the 7/1/4 descriptor.
    auto interface = f.device->interfaceForDescriptor(ipp);
    ASSERT_TRUE(interface);
    EXPECT_EQ(interface->requestedAlternate(), 1);
    ASSERT_TRUE(interface->open());
    // The switch happens in open(), not in the look-up: the interface merely remembers the
    // alternate it was asked for until then. close() has to put back the one that was current
    // before, here 0.
    EXPECT_EQ(f.sim->currentAlternate(0), 1);
    interface->close();
    EXPECT_EQ(f.sim->currentAlternate(0), 0);
    // The trace names the interface by the triple it is listed under, 7-1-2, although 7-1-4 was
    // asked for.
    EXPECT_TRUE(trace().contains(
        "\n---Trying open interface: (7-1-2 #1)\nOpening USB interface\nUSB interface is opened"
        "\nClosing USB interface\nUSB interface closed"));

    // Already on the requested alternate: nothing switches either way.
    auto vesk = f.device->interfaceForDescriptor(f.device->deviceInfo()->descriptorForClass(0xFF, 1, 2));
    ASSERT_TRUE(vesk && vesk->open());
    vesk->close();
    EXPECT_TRUE(trace().contains(
        "\nOpening USB interface\nNo need to change USB interface alternate\nClosing USB interface"));

    // A device whose triple is listed but under another number answers nothing.
    auto stray = std::make_shared<VKUSBInterfaceDescriptor>(*ipp);
    stray->interfaceNumber = 9;
    EXPECT_FALSE(f.device->interfaceForDescriptor(stray, 0));

    // Gone: the look-up disconnects the device; a disconnected device hands out nothing.
    backend->unplug(f.sim);
    // The look-up is what notices the loss. Callers should check its result and not rely on
    // isConnected() having changed beforehand.
    EXPECT_FALSE(f.device->interfaceForDescriptor(ipp));
    EXPECT_FALSE(f.device->isConnected());
}

TEST_F(USBTest, HeldInterfaceAndGoneDeviceMapToTheirCodes) {
    Found f = find(*backend);
    const auto d = f.device->deviceInfo()->descriptorForClass(0xFF, 1, 2);
    f.sim->setHeldElsewhere(1, true);
    // An interface held by someone else can still be looked up. The conflict shows when it is
    // opened, as code 0.
    auto interface = f.device->interfaceForDescriptor(d);
    ASSERT_TRUE(interface);
    const Status held = interface->open();
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), VKUSBInterfaceError::errorWithCode(0));
    EXPECT_TRUE(trace().endsWith("\nOpening USB interface\nFailed to open USB interface"));

    // The same interface object can be opened once the other holder lets go; the failed attempt
    // leaves nothing behind that blocks it.
    f.sim->setHeldElsewhere(1, false);
    VKUSBPipe pipe(interface);
    ASSERT_TRUE(pipe.open());
    backend->unplug(f.sim);
    char buffer[64];
    const auto read = pipe.readToBuffer(buffer, sizeof buffer, 1, 1);
    // A device that is gone must give an error. Without this check it could be mistaken for a
    // time-out, which also brings no bytes but counts as a success.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, 5);
}

TEST_F(USBTest, PipeReadsWithAndWithoutTimeouts) {
    Found f = find(*backend);
    auto interface = f.device->interfaceForDescriptor(f.device->deviceInfo()->descriptorForClass(0xFF, 1, 2));
    VKUSBPipe pipe(interface);
    ASSERT_TRUE(pipe.open());
    char buffer[1024];

    // Nothing comes: the time-out answers 0 without an error.
    const auto empty = pipe.readToBuffer(buffer, sizeof buffer, 0.05, 0.2);
    // The result converts to true when there is no error, even with 0 bytes, so callers have to
    // look at the count to tell a time-out from data.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value(), 0u);
    EXPECT_TRUE(trace().endsWith("\n--- Read (0.05/0.20): Result:timeout, count: 0\n"));

    // A no-data time-out of 0 reads without time-out; at most one packet is asked for.
    f.sim->queueInput(1, QByteArray(600, 'x'));
    const auto read = pipe.readToBuffer(buffer, sizeof buffer, 0, 60);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), 512u);
    // After a read without time-out the data follows the count directly, with no line break
    // between them, unlike the timed form above.
    EXPECT_TRUE(trace().endsWith("\n--- Read (w/t): Result:0, count: 512" + QByteArray(512, 'x')));
}

TEST_F(USBTest, PipeWritesInPacketsAndKeepsUnrecordedBytesOutOfTheTrace) {
    Found f = find(*backend);
    auto interface = f.device->interfaceForDescriptor(f.device->deviceInfo()->descriptorForClass(0xFF, 1, 2));
    VKUSBPipe pipe(interface);
    ASSERT_TRUE(pipe.open());
    // Two full packets of 512, so both halves must appear in the list of write sizes.
    const QByteArray data(1024, 'w');
    ASSERT_TRUE(pipe.writeBuffer(data.constData(), 1024).value());
    EXPECT_EQ(f.sim->writeSizes(), (std::vector<std::uint32_t>{512, 512}));

    // Writing nothing is not an error, but the value is false: callers must look at the value as
    // well as at the error.
    const auto none = pipe.writeBuffer(data.constData(), 0);
    EXPECT_TRUE(none && !none.value());

    // From here the trace keeps the line with its count, 32 for this text, and leaves out the
    // bytes themselves.
    pipe.setRecordsWrittenBytes(false);
    const QByteArray secret = "psk=correct horse battery staple";
    ASSERT_TRUE(pipe.writeBuffer(secret.constData(), std::uint32_t(secret.size())).value());
    EXPECT_TRUE(trace().endsWith("\n--- Write: Result:0, count: 32\n"));
    EXPECT_FALSE(trace().contains("battery"));

    // The first failed packet ends the write with its error.
    f.sim->failNextWrites(1, UsbStatus::NotResponding);
    const auto failed = pipe.writeBuffer(data.constData(), 1024);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, 1);
}

TEST_F(USBTest, PipeOpeningChoosesTheLastBulkPairAndClearsStalls) {
    auto blueprint = test::multifunctionBlueprint();
    // settings[2] is interface 1, the vendor-specific one. Pipes are numbered from 1 in endpoint
    // order: 0x82 is 1, the interrupt endpoint 0x03 is 2, 0x02 is 3 and 0x84 is 4. The last bulk
    // input wins over the first, so the input is pipe 4 with its 512-byte packets and the output
    // is pipe 3.
    blueprint.settings[2].endpoints = {{0x82, UsbTransferType::Bulk, 64, 0},
                                       {0x03, UsbTransferType::Interrupt, 8, 4},
                                       {0x02, UsbTransferType::Bulk, 64, 0},
                                       {0x84, UsbTransferType::Bulk, 512, 0}};
    Found f = find(*backend, blueprint);
    f.sim->setStalled(0x84, true);
    auto interface = f.device->interfaceForDescriptor(f.device->deviceInfo()->descriptorForClass(0xFF, 1, 2));
    VKUSBPipe pipe(interface);
    ASSERT_TRUE(pipe.open());
    EXPECT_EQ(pipe.inputPipe(), 4u);
    EXPECT_EQ(pipe.maxInputSize(), 512u);
    EXPECT_EQ(pipe.outputPipe(), 3u);
    // The stalled input is cleared once. The output was not stalled and is left alone.
    EXPECT_EQ(f.sim->stallClears(0x84), 1);
    EXPECT_EQ(f.sim->stallClears(0x02), 0);
    pipe.close();
    EXPECT_FALSE(f.sim->isClaimed(1));

    // No bulk pair: the interface is closed again and the pipe fails without an error.
    auto bare = test::multifunctionBlueprint();
    // An input with no bulk output to go with it.
    bare.settings[2].endpoints = {{0x81, UsbTransferType::Bulk, 64, 0}};
    Found g = find(*backend, bare);
    auto lonely = g.device->interfaceForDescriptor(g.device->deviceInfo()->descriptorForClass(0xFF, 1, 2));
    VKUSBPipe half(lonely);
    const auto opened = half.open();
    // No error, but a false value: the interface did open, it just has no usable pair. The pipe
    // must then close it again, or it would stay claimed.
    EXPECT_TRUE(opened && !opened.value());
    EXPECT_FALSE(lonely->isOpened());
}

TEST_F(USBTest, AsynchronousTransfers) {
    Found f = find(*backend);
    auto interface = f.device->interfaceForDescriptor(f.device->deviceInfo()->descriptorForClass(0xFF, 1, 2));
    VKUSBPipe pipe(interface);
    ASSERT_TRUE(pipe.open());
    // Completions are delivered on this run loop, so the pipe is scheduled before the first
    // asynchronous read.
    ASSERT_TRUE(pipe.scheduleInRunLoop(RunLoop::current()));
    char buffer[64];
    // An optional, so that "not called yet" differs from a completion with 0 bytes.
    std::optional<std::uint32_t> count;
    ASSERT_TRUE(pipe.readToBuffer(buffer, sizeof buffer, [&](const std::optional<Error> &e, std::uint32_t n) {
        EXPECT_FALSE(e);
        count = n;
    }));
    // One read at a time: while the first is pending, the second is refused at once with code 6
    // and the first goes on undisturbed.
    const Status second =
        pipe.readToBuffer(buffer, sizeof buffer, [](const std::optional<Error> &, std::uint32_t) {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, 6);
    f.sim->queueInput(1, "hello");
    ASSERT_TRUE(test::spinUntil([&] { return count.has_value(); }));
    EXPECT_EQ(*count, 5u);
    EXPECT_FALSE(pipe.isReading());

    // A completion after close is dropped.
    bool called = false;
    ASSERT_TRUE(pipe.readToBuffer(buffer, sizeof buffer,
                                  [&](const std::optional<Error> &, std::uint32_t) { called = true; }));
    // The read is still pending here. Its callback refers to locals of the caller, so after
    // close() it must not run even when data arrives later.
    pipe.close();
    f.sim->queueInput(1, "late");
    EXPECT_FALSE(test::spinUntil([&] { return called; }, std::chrono::milliseconds(200)));
}

TEST_F(USBTest, TraceIsPrivateAndBounded) {
    // The first record creates the file, so its mode can be checked straight away.
    VKUSBInterface::logUSBMessage(QStringLiteral("\nfirst"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("TarvikUSB.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A wider file left by someone is tightened when the trace opens it.
    const QString wide = dir.filePath("wide.log");
    QFile w(wide);
    // Creates an empty file. Its mode then depends on the umask, so the next step sets 0644
    // explicitly.
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.close();
    ::chmod(QFile::encodeName(wide).constData(), 0644);
    VKUSBTrace::setPath(wide);
    VKUSBInterface::logUSBMessage(QStringLiteral("x"));
    ASSERT_EQ(::stat(QFile::encodeName(wide).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Past the bound, the file moves aside and a new one starts.
    VKUSBTrace::setPath(dir.filePath("TarvikUSB.log"));
    // Nine chunks of 512 KiB make 4.5 MiB. That has to stay above kMaximumBytes, or the file would
    // never be moved aside and the check for the ".1" file would fail.
    const QByteArray chunk(512 * 1024, 'a');
    for (int i = 0; i < 9; ++i)
        VKUSBTrace::record(chunk);
    EXPECT_LE(QFileInfo(dir.filePath("TarvikUSB.log")).size(), VKUSBTrace::kMaximumBytes);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("TarvikUSB.log.1")));
    // The file started after the move must be private as well, not just the first one.
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("TarvikUSB.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A symbolic link in the trace's place is not followed.
    const QString target = dir.filePath("elsewhere");
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.log")));
    VKUSBTrace::setPath(dir.filePath("link.log"));
    VKUSBInterface::logUSBMessage(QStringLiteral("secret"));
    EXPECT_FALSE(QFileInfo::exists(target));
}

// What a device sends may carry a registered secret (a wireless profile's pass phrase in hex):
// the trace replaces it wherever the packets cut it, also when a batch is written between its
// pieces, and writes every other byte as it came, in order.
TEST_F(USBTest, TraceReplacesASecretThatPacketsAndBatchesCut) {
    // Contains a space and a slash, so that its escaped forms differ from the plain text: below,
    // the space also appears as %20 and the slash as \/.
    const QString secret = QStringLiteral("Tr4ce pass/phrase");
    ASSERT_TRUE(LogSecrets::registerSecret(secret));
    using T = VKUSBTrace::Transfer;
    const T read{T::TimedRead, false, 0, 512, 1.0, 60.0};
    const QByteArray line = VKUSBTrace::format(read);
    // Filler that a batch is written with when the first piece of the secret comes.
    const QByteArray filler(VKUSBTrace::kBatchBytes - 64, 'f');
    const QByteArray before = "<p>" + QByteArray(64, 'g');
    int run = 0;
    for (const QByteArray &form : {secret.toUtf8(), secret.toUtf8().toHex().toUpper(),
                                   QByteArray("Tr4ce%20pass\\/phrase")}) {
        // Each list holds the offsets where the form is cut. For the 17-byte plain form, {2, 9,
        // 16} gives pieces of 2, 7, 7 and 1 bytes; the empty list sends it whole.
        for (const QList<qsizetype> &cuts : {QList<qsizetype>{}, QList<qsizetype>{1}, QList<qsizetype>{5, 6},
                                             QList<qsizetype>{form.size() / 2}, QList<qsizetype>{2, 9, form.size() - 1}}) {
            SCOPED_TRACE(form.toStdString() + " cut " + QByteArray::number(cuts.value(0)).toStdString());
            const QString path = dir.filePath(QStringLiteral("cut%1.log").arg(run++));
            VKUSBTrace::setPath(path);
            VKUSBTrace::record(filler);
            QByteArray expected = filler;
            qsizetype at = 0;
            // One round more than there are cuts, since n cuts make n + 1 packets. With no cuts
            // the single packet is both first and last and gets the text before and after.
            for (qsizetype i = 0; i <= cuts.size(); ++i) {
                const qsizetype end = i < cuts.size() ? cuts[i] : form.size();
                QByteArray packet = form.sliced(at, end - at);
                if (i == 0)
                    packet.prepend(before);
                if (i == cuts.size())
                    packet.append("</p>");
                VKUSBTrace::record(read, packet);
                // The replacement stands where the secret began, in the first packet. Later
                // packets keep their own lines, but their part of the secret disappears. For cuts
                // {5, 6} that is the first line with "<secret>", a line with nothing after it, and
                // a line followed by "</p>".
                expected += line + (i == 0 ? before + "<secret>" : QByteArray()) + (i == cuts.size() ? "</p>" : "");
                if (i == 0) {
                    // Looks at the file without a flush. What came before the possible secret has
                    // to be written already, while the undecided piece is held back.
                    EXPECT_GT(QFileInfo(path).size(), 0) << "a batch was written with the first piece pending";
                }
                at = end;
            }
            VKUSBTrace::flush();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), expected);
        }
    }
}

TEST_F(USBTest, TraceWritesTransferLinesInOrderAndLosesNothingPendingAtPathChangeOrExit) {
    using T = VKUSBTrace::Transfer;
    struct Case {
        T line;
        const char *expected;
    };
    // Times are rounded to two decimals, so 0.055 prints as 0.06 and 1e-9 as 0.00. A time-out
    // prints the word instead of its status number. 4294967295 is the largest 32-bit count and
    // must not come out as -1.
    const Case cases[] = {
        {{T::TimedRead, false, 0, 512, 1.0, 60.0}, "\n--- Read (1.00/60.00): Result:0, count: 512\n"},
        {{T::TimedRead, true, -536854447, 0, 0.055, 0.2},
         "\n--- Read (0.06/0.20): Result:timeout, count: 0\n"},
        {{T::TimedRead, false, 0, 1, 12345.678, 1e-9}, "\n--- Read (12345.68/0.00): Result:0, count: 1\n"},
        {{T::UntimedRead, false, -536854449, 0, 0, 0}, "\n--- Read (w/t): Result:-536854449, count: 0"},
        {{T::Write, false, 0, 4294967295u, 0, 0}, "\n--- Write: Result:0, count: 4294967295\n"},
    };
    QByteArray expected;
    for (const Case &c : cases) {
        EXPECT_EQ(VKUSBTrace::format(c.line), QByteArray(c.expected));
        VKUSBTrace::record(c.line, "data");
        VKUSBTrace::record("plain");
        expected += c.expected + QByteArray("data") + "plain";
    }
    // Past a batch, records reach the file in the order they were made.
    const QByteArray big(VKUSBTrace::kBatchBytes, 'b');
    VKUSBTrace::record(cases[0].line, big);
    expected += cases[0].expected + big;
    VKUSBTrace::record("after");
    expected += "after";
    // What is pending goes to the old file when the path changes.
    VKUSBTrace::setPath(dir.filePath("other.log"));
    // trace() reads the first file, but its flush now serves other.log. The content can therefore
    // only be complete if setPath() itself wrote what was pending.
    EXPECT_EQ(trace(), expected);

    // ... and to the file when the process ends.
    const QString atExit = dir.filePath("exit.log");
    // The block runs in a child process. std::exit runs the exit handlers and static destructors,
    // where the pending record has to be written, since nothing flushes it explicitly. The parent
    // then reads the file.
    EXPECT_EXIT(
        {
            VKUSBTrace::setPath(atExit);
            VKUSBTrace::record(cases[4].line, "last");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    QFile f(atExit);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), cases[4].expected + QByteArray("last"));
}

} // namespace
} // namespace pravon
