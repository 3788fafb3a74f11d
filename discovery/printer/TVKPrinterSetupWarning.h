// The setup warning of a device that discovery could not find through Bonjour (a network
// device seen only by WS-Discovery, or a device at a typed address): scanning and faxing need
// Bonjour. The texts are looked up in the main bundle's strings, with themselves as default.
// Stateless; any thread.
#pragma once

#include <QMap>
#include <QString>

namespace pravon {

class TVKPrinterSetupWarning {
public:
    enum class Origin { NetworkPrinter, TypedAddressPrinter };
    // The warning dictionary (TVKSetupWarningTitleKey, TVKSetupWarningDescriptionKey).
    static QMap<QString, QString> unsupportedConnectionWarning(Origin origin, bool printCapable);
};

} // namespace pravon
