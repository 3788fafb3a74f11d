// The product configuration: the device's model, serial number, UUID and settings, read by
// local names below the root's ProductInformation and ProductSettings. Result class of
// "ProductConfigurationAccess". Thread: that of the document.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"

#include <optional>

namespace pravon {

class TVKVeskProductConfiguration : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // The first valid of MakeAndModelFamily, MakeAndModelBase, MakeAndModel; null when none is.
    QString modelName() const;
    // The first valid of MakeAndModel, MakeAndModelBase.
    QString modelDescription() const;
    // The text trimmed of white space and line breaks; null when that is empty or "undefined"
    // in any letter case.
    static QString validModelForName(const QString &name);

    QString deviceUUID() const;
    QString serialNumber() const;
    QString productNumber() const;
    QString SKUIdentifier() const;
    QString serviceIdentifier() const;
    QString passwordStatus() const;
    QString controlPanelAccess() const;
    QString OOBEPhase() const;
    QString countryAndRegionName() const;
    QString countryAndRegionNameNoReboot() const;
    // "prdcfgdyn:ProductLanguage/dd:DeviceLanguage" under ProductSettings.
    QString deviceLanguage() const;
    // true for "set", false for "notSet", nullopt otherwise.
    std::optional<bool> passwordIsSet() const;

    VKXMLElementPtr productInformation() const;
    VKXMLElementPtr productSettings() const;

private:
    QString informationText(const char *localName) const;
    QString settingsText(const char *localName) const;
};

} // namespace pravon
