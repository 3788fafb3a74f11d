// Splitting a Bonjour service name into the device's name and its location: "QZ Model 400
// [3C4A92]" gives "QZ Model 400" and "[3C4A92]", "Office (Floor 2)" gives "Office" and
// "[Floor 2]", and, for services that a computer shares, "Laser @ Office Mac" gives "Laser" and
// "Office Mac". Stateless; any thread.
#pragma once

#include <QString>

namespace pravon::TVKBonjourPrinting1284DeviceID {

// Sets *name to the device's name (the whole text when it does not split) and *location to the
// location (null when there is none; empty when the brackets hold only blanks). Either output
// may be null. With handleSharedServices, a name ending in "@ <host>" splits at the last "@".
void com_qz_tarvik_splitServiceName(const QString &serviceName, QString *name, QString *location,
                                    bool handleSharedServices);
// The location of the split with handleSharedServices on; null when none.
QString com_qz_tarvik_serviceNameLocationPart(const QString &serviceName);

} // namespace pravon::TVKBonjourPrinting1284DeviceID
