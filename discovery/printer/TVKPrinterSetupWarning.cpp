/*
 * Answers with one of two finished title and description maps, chosen by whether the device can
 * still be used for printing; both hold the same two keys, so a caller can show either alike.
 */
#include "discovery/printer/TVKPrinterSetupWarning.h"

#include "base/core/TVKLocalized.h"
#include "discovery/printer/TVKPrinterTypes.h"

#include "platform/foundation/Bundle.h"

namespace pravon {

QMap<QString, QString> TVKPrinterSetupWarning::unsupportedConnectionWarning(Origin origin, bool printCapable) {
    // Without printing nothing is left to set up, so this text tells the user to enable Bonjour;
    // the origin plays no part in it.
    if (!printCapable)
        return {{TVKSetupWarningTitleKey, localized("Unsupported connection type.")},
                {TVKSetupWarningDescriptionKey,
                 localized("This system supports scanning for devices connected via Bonjour only, but this device can not be "
                           "discovered via Bonjour. Please enable Bonjour on your device, ensure that the device is "
                           "connected to the same local network as this computer.")}};
    // Only the literal is chosen here. It is looked up by its own English text below, so rewording
    // it also changes the lookup key.
    const char *title = origin == Origin::NetworkPrinter ? "Some of your device functions may be unavailable."
                                                         : "Scanning functions will not be available";
    return {{TVKSetupWarningTitleKey, localized(title)},
            {TVKSetupWarningDescriptionKey,
             localized("This system supports scanning and faxing features for devices connected via Bonjour only, but this "
                       "device can not be discovered via Bonjour. You may continue to setup this device for printing "
                       "only. To use all device functions, enable Bonjour on your device, ensure that the device is "
                       "connected to the same local network as this computer.")}};
}

} // namespace pravon
