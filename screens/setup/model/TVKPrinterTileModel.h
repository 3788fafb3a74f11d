// The device tile's rules, without widgets: the right-hand spacing that spreads the tiles across
// the row's width, the tile's two-line text, which picture it shows and which devices await
// their setup. Pure functions; any thread (a device is only read).
#pragma once

#include <QString>

namespace pravon {

class ITVKPrinter;

class TVKPrinterTileModel {
public:
    // The space right of tile `index` of `count` shown tiles with selection boxes `boxWidth` wide
    // in a row `rowWidth` wide: 0 when there are no tiles or they do not fit; otherwise the
    // tile's share of the free width, between 0 and rowWidth / count - boxWidth.
    static double rightSpacing(double rowWidth, double boxWidth, qsizetype count, qsizetype index);

    // The name, a blank and the display identifier when there is one; the location details as
    // a second line when there are any.
    static QString printerDescription(const QString &name, const QString &displayIdentifier,
                                      const QString &locationDetails);

    // A placeholder of a new wireless device or a device in Wi-Fi setup mode: its tile shows the
    // placeholder picture of a device that is not set up yet.
    static bool awaitsSetup(const ITVKPrinter &device);

    enum class Picture {
        DeviceImage,                 // the device's own picture
        UnconfiguredPrinter,         // a placeholder or setup-mode device that can print
        UnconfiguredPrinterSelected,
        ConfiguredPrinter,           // any other device that can print
        ConfiguredPrinterSelected,
        Scanner,                     // a device that can only scan
        None,
    };
    static Picture picture(bool hasImage, bool canPrint, bool canScan, bool awaitingSetup, bool selected);
    // The resource name of a placeholder picture (empty for DeviceImage, Scanner and None).
    static QString pictureName(Picture picture);
};

} // namespace pravon
