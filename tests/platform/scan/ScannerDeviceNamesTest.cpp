// What a scanner's listing tells: module, transport, network service name and USB location from
// the device names of the modules, over a folder that stands in for the kernel's USB device tree.
#include "platform/scan/ScannerDeviceNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

// A USB device folder of the tree: "<bus>-<ports>" with busnum and devnum.
void addUsbFolder(const QString &root, const QString &name, int bus, int address) {
    QDir(root).mkpath(name);
    const auto write = [&](const QString &file, int value) {
        QFile f(root + QLatin1Char('/') + name + QLatin1Char('/') + file);
        // ASSERT_TRUE returns from the lambda only, which must therefore return nothing; the
        // caller goes on to the next file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The number ends in a newline, as in the kernel's own attribute files, so the reader has
        // to accept one.
        f.write(QByteArray::number(value) + "\n");
    };
    write(QStringLiteral("busnum"), bus);
    write(QStringLiteral("devnum"), address);
}

} // namespace

TEST(ScannerDeviceNames, DescribesEachModulesNames) {
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    addUsbFolder(tree.path(), QStringLiteral("1-2.3"), 1, 7);
    addUsbFolder(tree.path(), QStringLiteral("3-4"), 3, 2);
    addUsbFolder(tree.path(), QStringLiteral("usb1"), 1, 1); // a root hub: no port path
    // This tree is handed to each describe() call below, so the USB devices of the machine running
    // the test cannot change the answers.
    const UsbPortPaths portPaths(tree.path());

    struct Case {
        const char *label;
        ScannerDeviceEntry entry;
        QString module;
        // The module decides before the rest of the name does: "net:host:qz:libusb:001:007" is a
        // network scanner without a location, although bus 1, address 7 is in the tree, because
        // those numbers belong to the other computer.
        ScannerTransport transport;
        // For an "e" entry of the AirScan module, everything after the second colon is the name,
        // further colons included; a "w" entry gives an empty one.
        QString serviceName;
        // The bus fills the top byte and each port takes one hex digit after it, with zeros
        // behind: folder "1-2.3" gives 01, 2, 3 and so 0x01230000, and "3-4" gives 0x03400000.
        std::optional<std::uint32_t> location;
        bool isScanner;
    };
    // A USB name whose numbers lead to no port path keeps the USB transport and loses only its
    // location. Address 9 has no folder, and address 1 is "usb1", whose name holds no ports. A
    // name without a colon is its own module.
    const std::vector<Case> cases = {
        {"eSCL device of the AirScan module",
         {"airscan:e0:QZ Model 400 [A1B2C3]", "eSCL", "QZ Model 400 [A1B2C3]", "ip=127.0.0.1"},
         "airscan",
         ScannerTransport::TCPIP,
         "QZ Model 400 [A1B2C3]",
         std::nullopt,
         true},
        {"service name holding colons",
         {"airscan:e12:Office: 2nd floor", "eSCL", "x", ""},
         "airscan",
         ScannerTransport::TCPIP,
         "Office: 2nd floor",
         std::nullopt,
         true},
        {"WSD device: no DNS-SD name",
         {"airscan:w1:QZ Model 400", "WSD", "QZ Model 400", ""},
         "airscan",
         ScannerTransport::TCPIP,
         "",
         std::nullopt,
         true},
        {"other network module",
         {"escl:http://127.0.0.1:8080", "QZ", "Model", "flatbed scanner"},
         "escl",
         ScannerTransport::TCPIP,
         "",
         std::nullopt,
         true},
        {"scanner shared by another computer",
         {"net:host:qz:libusb:001:007", "QZ", "Model", ""},
         "net",
         ScannerTransport::TCPIP,
         "",
         std::nullopt,
         true},
        {"USB scanner found in the tree",
         {"qz:libusb:001:007", "QZ", "Model 400", "multi-function peripheral"},
         "qz",
         ScannerTransport::USB,
         "",
         0x01230000u,
         true},
        {"USB scanner on one port",
         {"qz:libusb:003:002", "QZ", "Model 400", "flatbed scanner"},
         "qz",
         ScannerTransport::USB,
         "",
         0x03400000u,
         true},
        {"USB scanner gone from the tree",
         {"qz:libusb:001:009", "QZ", "Model 400", "flatbed scanner"},
         "qz",
         ScannerTransport::USB,
         "",
         std::nullopt,
         true},
        {"root hub address is no port path",
         {"qz:libusb:001:001", "QZ", "Model 400", "flatbed scanner"},
         "qz",
         ScannerTransport::USB,
         "",
         std::nullopt,
         true},
        {"virtual device",
         {"test:0", "Noname", "frontend-tester", "virtual device"},
         "test",
         ScannerTransport::Unknown,
         "",
         std::nullopt,
         true},
        {"camera",
         {"gphoto2:usb:", "Canon", "Camera", "still camera"},
         "gphoto2",
         ScannerTransport::Unknown,
         "",
         std::nullopt,
         false},
        {"name without module part",
         {"lonely", "", "", "frame grabber"},
         "lonely",
         ScannerTransport::Unknown,
         "",
         std::nullopt,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const ScannerDevice d = ScannerDeviceNames::describe(c.entry, portPaths);
        EXPECT_EQ(d.entry, c.entry);
        EXPECT_EQ(d.module, c.module);
        EXPECT_EQ(d.transport, c.transport);
        EXPECT_EQ(d.bonjourServiceName, c.serviceName);
        EXPECT_EQ(d.locationDescription(), c.serviceName);
        EXPECT_EQ(d.usbLocationID, c.location);
        EXPECT_EQ(d.isScanner, c.isScanner);
    }
}

TEST(ScannerDeviceNames, UsbTreeFolderNames) {
    struct Case {
        const char *name;
        // The bus number, then the ports in the order of the name, so "2-1.4.3" is 2 with 1, 4, 3.
        std::optional<std::pair<int, std::vector<int>>> parsed;
    };
    // The refused numbers would not fit the location either: bus 300 is more than one byte holds,
    // and eight ports need more than the six hex digits left beside the bus.
    const std::vector<Case> cases = {
        {"1-2", std::make_pair(1, std::vector<int>{2})},
        {"2-1.4.3", std::make_pair(2, std::vector<int>{1, 4, 3})},
        {"usb2", std::nullopt},
        {"2-1.4:1.0", std::nullopt}, // an interface
        {"2-", std::nullopt},
        {"300-1", std::nullopt}, // no such bus number
        {"1-1.1.1.1.1.1.1.1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals checks refusal and value at once, since two empty ones are
        // equal.
        EXPECT_EQ(UsbPortPaths::parseFolderName(QString::fromLatin1(c.name)), c.parsed);
    }
}

TEST(ScannerDeviceNames, AnUnreadableTreeLocatesNothing) {
    const UsbPortPaths portPaths(QStringLiteral("/nonexistent/pravon-usb-tree"));
    // A missing folder gives the same empty answer as a device that is not in the tree, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(portPaths.locationID(1, 2), std::nullopt);
}

} // namespace pravon::test
