// What queue creation keeps of the scanner found for a device, copied when made: the scanner's
// identity (its device name: the scanning system gives scanners no UUID, and the name is what
// opens the scanner later), the module that serves it, and its icon (the scanning system has no
// icons, so it stays null).
//
// Threads: read-only; any thread. Owns its copies.
#pragma once

#include "platform/scan/ScanTypes.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>

namespace pravon {

class TVKICDeviceInfo {
public:
    // Null for no scanner.
    static std::shared_ptr<TVKICDeviceInfo> infoWithICDevice(const std::optional<ScannerDevice> &device);
    explicit TVKICDeviceInfo(const ScannerDevice &device);

    const QString &deviceUUID() const { return deviceUUID_; }
    const QString &deviceModulePath() const { return deviceModulePath_; }
    const QImage &deviceIcon() const { return deviceIcon_; }

private:
    QString deviceUUID_;
    QString deviceModulePath_;
    QImage deviceIcon_;
};

} // namespace pravon
