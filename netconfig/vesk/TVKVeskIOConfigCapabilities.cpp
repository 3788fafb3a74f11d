/*
 * Supplies the element path under which this capabilities document describes its Bonjour name, and
 * registers the class with a node factory. What is done with the path lies in the base class.
 */
#include "netconfig/vesk/TVKVeskIOConfigCapabilities.h"

namespace pravon {

const VKClass &TVKVeskIOConfigCapabilities::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskIOConfigCapabilities"),
                       &TVKBonjourNameCapabilities::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskIOConfigCapabilities>()).registered();
    return done;
}

QString TVKVeskIOConfigCapabilities::bonjourNameElementPath() const {
    return QStringLiteral("iocfgcap2:IOAdaptorConfigSupportCap/iocfgcap:ApplicationConfigSupport/"
                          "iocfgcap:BonjourConfigSupport/iocfgcap:BonjourServiceName");
}

} // namespace pravon
