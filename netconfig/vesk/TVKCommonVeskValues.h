// Values shared by the Vesk device documents: the states and the access attribute. Constants;
// any thread.
#pragma once

#include <QString>

namespace pravon {

struct TVKCommonVeskValues {
    static QString enabledState() { return QStringLiteral("enabled"); }
    static QString disabledState() { return QStringLiteral("disabled"); }
    static QString readWriteAccessAttributeValue() { return QStringLiteral("readWrite"); }
    // Exactly "readWrite", letter case included.
    static bool isAccessAttributeReadWrite(const QString &value) {
        return value == readWriteAccessAttributeValue();
    }
};

} // namespace pravon
