#include "screens/setup/TVKPrinterTileObject.h"

#include "discovery/printer/ITVKPrinter.h"
#include "screens/setup/model/TVKPrinterTileModel.h"

#include <QPointer>

namespace pravon {

TVKPrinterTileObject::TVKPrinterTileObject(std::shared_ptr<ITVKPrinter> device, QObject *parent)
    : TVKDeviceTileObject(parent), device_(std::move(device)) {
    update();
    if (device_) {
        QPointer<TVKPrinterTileObject> self(this);
        imageObservation_ = device_->observePrinterImage([self] {
            if (self)
                self->update();
        });
    }
}

TVKPrinterTileObject::~TVKPrinterTileObject() = default;

std::shared_ptr<ITVKPrinter> TVKPrinterTileObject::deviceOf(const QObject *object) {
    const auto *tile = qobject_cast<const TVKPrinterTileObject *>(object);
    return tile ? tile->device() : nullptr;
}

void TVKPrinterTileObject::update() {
    if (!device_)
        return;
    setIdentifier(device_->identifier());
    setHumanReadableName(device_->humanReadableName());
    setDisplayIdentifier(device_->displayIdentifier());
    setLocationDetails(device_->locationDetails());
    setPrinterImage(device_->printerImage());
    setCanPrint(device_->isPrintCapable());
    setCanScan(device_->isScanCapable());
    setAwaitingSetup(TVKPrinterTileModel::awaitsSetup(*device_));
    if (const auto *representation = dynamic_cast<const ITVKPrinterRepresentation *>(device_.get())) {
        setRepresentationOrder(representation->representationOrder());
        QVariantMap warning;
        if (representation->respondsToSetupWarningInfo())
            if (const auto info = representation->setupWarningInfo())
                for (auto it = info->cbegin(); it != info->cend(); ++it)
                    warning.insert(it.key(), it.value());
        setSetupWarningInfo(warning);
    }
}

} // namespace pravon
