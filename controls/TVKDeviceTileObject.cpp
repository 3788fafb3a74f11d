#include "controls/TVKDeviceTileObject.h"

namespace pravon {

QString TVKDeviceTileObject::printerDescription() const {
    QString name = humanReadableName_;
    if (!displayIdentifier_.isEmpty())
        name += QLatin1Char(' ') + displayIdentifier_;
    return locationDetails_.isEmpty() ? name : name + QLatin1Char('\n') + locationDetails_;
}

void TVKDeviceTileObject::setPrinterImage(const QImage &value) {
    if (printerImage_.cacheKey() == value.cacheKey() || (printerImage_.isNull() && value.isNull()))
        return;
    printerImage_ = value;
    emit changed();
}

} // namespace pravon
