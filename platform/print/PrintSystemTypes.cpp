#include "platform/print/PrintSystemTypes.h"

#include <QFile>
#include <QStringList>

namespace pravon {

QString pwgMediaIdentifier(const QString &pwgName) {
    QStringList parts = pwgName.split(QLatin1Char('_'));
    // class_name_WxHunit: at least three parts, the last one the dimensions.
    if (parts.size() < 3)
        return pwgName;
    const QString &dims = parts.last();
    if (!(dims.endsWith(QLatin1String("mm")) || dims.endsWith(QLatin1String("in"))) || !dims.contains(QLatin1Char('x')))
        return pwgName;
    parts.removeLast();
    return parts.join(QLatin1Char('-'));
}

double hundredthsOfMillimetreToPoints(int value) {
    return value * 72.0 / 2540.0;
}

Result<QByteArray> readPPDFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // One byte more than the limit tells a file at the limit from a longer one.
    QByteArray data = file.read(kMaxPPDBytes + 1);
    if (data.size() > kMaxPPDBytes)
        return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("%1 is longer than %2 bytes").arg(path, QString::number(kMaxPPDBytes)));
    return data;
}

} // namespace pravon
