/*
 * Works out a device tile's layout, text and picture from the values passed in, keeping no state
 * between calls. For the picture the functions form a chain: awaitsSetup() yields a flag that
 * picture() takes, and pictureName() turns the result into a resource name.
 */
#include "screens/setup/model/TVKPrinterTileModel.h"

#include "discovery/printer/ITVKPrinter.h"
#include "discovery/setupmode/TVKUnconfiguredPrinter.h"
#include "discovery/setupmode/TVKWirelessPrinter.h"

#include <algorithm>

namespace pravon {

double TVKPrinterTileModel::rightSpacing(double rowWidth, double boxWidth, qsizetype count, qsizetype index) {
    if (count <= 0 || rowWidth < boxWidth * double(count))
        return 0.0;
    const double n = double(count);
    const double next = double(index + 1);
    // The tile's share of the row minus its boxes and half the free width, so the first tiles get
    // less and the last ones more. For a 600 wide row and three 100 wide boxes the raw values are
    // -50, 50 and 150, clamped to 0, 50 and 100. The fit check above keeps the upper bound from
    // going negative.
    const double spacing = rowWidth * next / n - (next * boxWidth + (rowWidth - boxWidth * n) / 2.0);
    return std::min(std::max(spacing, 0.0), rowWidth / n - boxWidth);
}

QString TVKPrinterTileModel::printerDescription(const QString &name, const QString &displayIdentifier,
                                                const QString &locationDetails) {
    QString text = name;
    if (!displayIdentifier.isEmpty())
        text += QLatin1Char(' ') + displayIdentifier;
    if (!locationDetails.isEmpty())
        return text + QLatin1Char('\n') + locationDetails;
    return text;
}

bool TVKPrinterTileModel::awaitsSetup(const ITVKPrinter &device) {
    return dynamic_cast<const TVKUnconfiguredPrinter *>(&device) != nullptr ||
           dynamic_cast<const TVKWirelessPrinter *>(&device) != nullptr;
}

TVKPrinterTileModel::Picture TVKPrinterTileModel::picture(bool hasImage, bool canPrint, bool canScan,
                                                          bool awaitingSetup, bool selected) {
    // The order decides: a device's own picture wins over the placeholders, and printing wins over
    // scanning. Selection changes the picture just for placeholders of devices that can print.
    if (hasImage)
        return Picture::DeviceImage;
    if (canPrint) {
        if (awaitingSetup)
            return selected ? Picture::UnconfiguredPrinterSelected : Picture::UnconfiguredPrinter;
        return selected ? Picture::ConfiguredPrinterSelected : Picture::ConfiguredPrinter;
    }
    if (canScan)
        return Picture::Scanner;
    return Picture::None;
}

QString TVKPrinterTileModel::pictureName(Picture picture) {
    switch (picture) {
    case Picture::UnconfiguredPrinter:
        return QStringLiteral("UnconfiguredPrinterBlue");
    case Picture::UnconfiguredPrinterSelected:
        return QStringLiteral("UnconfiguredPrinterSelected");
    case Picture::ConfiguredPrinter:
        return QStringLiteral("ConfiguredPrinter");
    case Picture::ConfiguredPrinterSelected:
        return QStringLiteral("ConfiguredPrinterSelected");
    default:
        return QString();
    }
}

} // namespace pravon
