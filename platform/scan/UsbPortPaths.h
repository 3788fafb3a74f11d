// Finds a USB device's location identifier from its bus number and device address through the
// kernel's device tree (the folders of /sys/bus/usb/devices, named "<bus>-<port>.<port>...",
// each with the files "busnum" and "devnum"). The tree's root is a parameter, so tests give a
// folder of their own.
//
// Threads: any thread; reads the tree at every call and keeps nothing.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace pravon {

class UsbPortPaths {
public:
    static inline const QString DefaultRoot = QStringLiteral("/sys/bus/usb/devices");

    explicit UsbPortPaths(QString root = DefaultRoot) : root_(std::move(root)) {}

    // The location of the device at that bus and address; none when no folder of the tree
    // describes it (gone, or the tree is not readable).
    std::optional<std::uint32_t> locationID(int bus, int address) const;
    // The bus and port path of a folder name of the tree ("3-1.4" -> 3, {1, 4}); none for root
    // hubs ("usb3"), interfaces ("3-1.4:1.0") and anything else. At most 7 ports (USB 3.x).
    static std::optional<std::pair<int, std::vector<int>>> parseFolderName(const QString &name);

    const QString &root() const { return root_; }

private:
    QString root_;
};

} // namespace pravon
