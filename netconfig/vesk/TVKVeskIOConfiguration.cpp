/*
 * Registers a document class with its node factory, once on first use; its behaviour comes from
 * the base class.
 */
#include "netconfig/vesk/TVKVeskIOConfiguration.h"

namespace pravon {

const VKClass &TVKVeskIOConfiguration::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskIOConfiguration"), &TVKBonjourNameConfiguration::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskIOConfiguration>()).registered();
    return done;
}

} // namespace pravon
