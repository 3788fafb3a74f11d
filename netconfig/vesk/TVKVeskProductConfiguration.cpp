/*
 * Turns the device's product document into plain strings for its model, identity and settings. The
 * getters go through one of two section elements, and a missing root, section or field ends as a
 * null string, so callers need not examine the document first. Model names pass one more filter
 * that drops unusable texts, and the password status is also offered as a three-way answer.
 * Nothing is cached; each call searches the document again.
 */
#include "netconfig/vesk/TVKVeskProductConfiguration.h"

namespace pravon {

const VKClass &TVKVeskProductConfiguration::staticClass() {
    using T = TVKVeskProductConfiguration;
    static VKClass cls(QStringLiteral("TVKVeskProductConfiguration"), &VKXMLDocument::staticClass());
    // These getters are registered under string names too. Renaming a method does not change its
    // string, so the two have to be kept in step by hand.
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<T>())
                                     .addMethod(QStringLiteral("modelName"), &T::modelName)
                                     .addMethod(QStringLiteral("serialNumber"), &T::serialNumber)
                                     .addMethod(QStringLiteral("deviceUUID"), &T::deviceUUID)
                                     .registered();
    return done;
}

namespace {

// Accepts a null parent, which lets the callers pass on a section lookup without testing it.
QString childText(const VKXMLElementPtr &parent, const char *localName) {
    const auto element = parent ? parent->elementForLocalName(QString::fromLatin1(localName)) : nullptr;
    return element ? element->stringValue() : QString();
}

} // namespace

VKXMLElementPtr TVKVeskProductConfiguration::productInformation() const {
    const auto root = rootElement();
    return root ? root->elementForLocalName(QStringLiteral("ProductInformation")) : nullptr;
}

VKXMLElementPtr TVKVeskProductConfiguration::productSettings() const {
    const auto root = rootElement();
    return root ? root->elementForLocalName(QStringLiteral("ProductSettings")) : nullptr;
}

QString TVKVeskProductConfiguration::informationText(const char *localName) const {
    return childText(productInformation(), localName);
}

QString TVKVeskProductConfiguration::settingsText(const char *localName) const {
    return childText(productSettings(), localName);
}

// Null is the signal for "no valid name", and the callers test isNull(). For example, " Undefined
// " gives null and " X 100 " gives "X 100".
QString TVKVeskProductConfiguration::validModelForName(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("undefined"), Qt::CaseInsensitive) == 0)
        return {};
    return trimmed;
}

// A rejected name does not end the search: with the family "undefined", the base blank and the
// full name "X 100", the third round returns "X 100".
QString TVKVeskProductConfiguration::modelName() const {
    for (const char *name : {"MakeAndModelFamily", "MakeAndModelBase", "MakeAndModel"})
        if (const QString model = validModelForName(informationText(name)); !model.isNull())
            return model;
    return {};
}

// Prefers the full name and does not fall back to the family, so it can be null while modelName()
// has a text.
QString TVKVeskProductConfiguration::modelDescription() const {
    for (const char *name : {"MakeAndModel", "MakeAndModelBase"})
        if (const QString model = validModelForName(informationText(name)); !model.isNull())
            return model;
    return {};
}

QString TVKVeskProductConfiguration::deviceUUID() const {
    return informationText("UUID");
}
QString TVKVeskProductConfiguration::serialNumber() const {
    return informationText("SerialNumber");
}
QString TVKVeskProductConfiguration::productNumber() const {
    return informationText("ProductNumber");
}
QString TVKVeskProductConfiguration::SKUIdentifier() const {
    return informationText("SKUIdentifier");
}
QString TVKVeskProductConfiguration::serviceIdentifier() const {
    return informationText("ServiceID");
}
QString TVKVeskProductConfiguration::passwordStatus() const {
    return informationText("PasswordStatus");
}
QString TVKVeskProductConfiguration::controlPanelAccess() const {
    return settingsText("ControlPanelAccess");
}
// The element is spelt "OobePhase", unlike the method; XML names depend on letter case.
QString TVKVeskProductConfiguration::OOBEPhase() const {
    return settingsText("OobePhase");
}
QString TVKVeskProductConfiguration::countryAndRegionName() const {
    return settingsText("CountryAndRegionName");
}
QString TVKVeskProductConfiguration::countryAndRegionNameNoReboot() const {
    return settingsText("CountryAndRegionNameNoReboot");
}

// The language lies inside ProductLanguage, so it is read by a path starting at the
// ProductSettings element instead of by a single local name.
QString TVKVeskProductConfiguration::deviceLanguage() const {
    const auto settings = productSettings();
    const auto node =
        settings ? settings->nodeForXPath(QStringLiteral("prdcfgdyn:ProductLanguage/dd:DeviceLanguage"))
                 : nullptr;
    return node ? node->stringValue() : QString();
}

// The comparison is case-sensitive, and a missing element yields a null string that matches
// neither word. So nullopt means "not known" and has to be kept apart from false.
std::optional<bool> TVKVeskProductConfiguration::passwordIsSet() const {
    const QString status = passwordStatus();
    if (status == QLatin1String("set"))
        return true;
    if (status == QLatin1String("notSet"))
        return false;
    return std::nullopt;
}

} // namespace pravon
