#include "installer-tool/PakrunArguments.h"

namespace pravon {

Result<PakrunArguments> PakrunArguments::parse(const QStringList &arguments) {
    const Error incorrect(QStringLiteral("com.qz.software_installation"), 1,
                          {{Error::LocalizedDescriptionKey, QStringLiteral("Incorrect parameters")}});
    if (arguments.size() < 4)
        return incorrect;
    bool ok = false;
    const qint64 pid = arguments.at(1).toLongLong(&ok);
    if (!ok || pid <= 0)
        return incorrect;
    PakrunArguments a;
    a.parentProcessId = pid;
    a.serviceName = arguments.at(2);
    a.signingOrigin = arguments.at(3);
    return a;
}

} // namespace pravon
