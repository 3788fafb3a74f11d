// The device row's object for one discovered device: a TVKDeviceTileObject that keeps its device
// and takes the device's values (name, display identifier, location, picture, abilities, setup
// warning, sort order), again whenever the device's picture changes. The selection screen makes
// one per device and finds the device back from the row's selected object.
// Main thread only; shares the device; owns its picture observation.
#pragma once

#include "controls/TVKDeviceTileObject.h"
#include "platform/foundation/Observation.h"

#include <memory>

namespace pravon {

class ITVKPrinter;

class TVKPrinterTileObject : public TVKDeviceTileObject {
    Q_OBJECT
public:
    explicit TVKPrinterTileObject(std::shared_ptr<ITVKPrinter> device, QObject *parent = nullptr);
    ~TVKPrinterTileObject() override;

    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    // The device behind a row object (null for any other object).
    static std::shared_ptr<ITVKPrinter> deviceOf(const QObject *object);
    // Takes the device's values again.
    void update();

private:
    std::shared_ptr<ITVKPrinter> device_;
    Observation imageObservation_;
};

} // namespace pravon
